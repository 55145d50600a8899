/*
 * Returns the settings, front-end choice, relevant predicates and subsystem state to their
 * starting point; without it, a second run in one process would append its relevant predicates to
 * those of the first.
 */
#include "checker/model_checker.h"
#include "driver/answers.h"
#include "driver/frontend.h"
#include "driver/input.h"
#include "driver/run.h"
#include "frontends/diagnosis/diagnosis.h"
#include "frontends/planning/planning.h"
#include "frontends/sql/sql_translation.h"
#include "instantiator/reset.h"
#include "parser/parser.h"
#include "program/options.h"
#include "program/reset.h"
#include "rewriting/rewriting.h"

void resetRun() {
    OPTIONS = OPTIONS_T();
    MODEL_CHECK_MODE = 0;
    selectFrontend(FRONTEND_PLAIN);
    RELEVANT_PREDICATES.clear();
    resetAnswers();
    resetProgram();
    resetParser();
    resetRewriting();
    resetInstantiator();
    resetModelChecker();
    resetDiagnosis();
    resetPlanning();
    resetSql();
}
