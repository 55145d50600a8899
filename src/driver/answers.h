// Answers leaving the system: answer sets, query verdicts and answer
// tuples, costs, and the orderly end of a run.
#pragma once

#include <memory>
#include <ostream>

#include "generator/model_generator.h"
#include "program/ground.h"

// The "#query" atoms that are answers so far (value above 3) of a
// non-ground brave or cautious query.
extern std::unique_ptr<INTERPRETATION> ANSWER_ACCUMULATOR;
// Set once a callback has printed the verdict of a ground query.
extern bool VERDICT_PRINTED;
// The answer output's state back to its start.
void resetAnswers();

void printModel(std::ostream& os, const ATOMSET* facts, const INTERPRETATION* model);
bool printModelCallback(MODEL_GENERATOR* mg, const ATOMSET* facts, const INTERPRETATION* model);
bool braveCallback(MODEL_GENERATOR* mg, const ATOMSET* facts, const INTERPRETATION* model);
bool cautiousCallback(MODEL_GENERATOR* mg, const ATOMSET* facts, const INTERPRETATION* model);
void printQueryAnswers(std::ostream& os, const ATOMSET* facts, const INTERPRETATION* accumulator);
// "<[w:1],[w:2],...>" with weights in thousandths.
void printCost(std::ostream& os, const COST& c);
// The driver's part of exitProgram: the final verdict and "-wait". Installed
// as the exit routine of every subsystem.
void finishRun(int status);
void installExitRoutine();
