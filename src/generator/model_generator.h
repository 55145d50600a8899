// MODEL_GENERATOR: the search for the answer sets of a ground program, as
// the driver, the model checker and the front-ends use it.
//
// Whoever starts a search says what it is for in GENERATOR_SETTINGS; the
// stability check comes with them. Answer sets leave through the settings'
// callback, which gets this object and reads or sets the fields below. The
// machinery lives in GENERATOR_CORE (generator_core.h).
#pragma once

#include <memory>
#include <ostream>
#include <vector>

#include "program/ground.h"
#include "program/timer.h"
#include "generator/settings.h"

// Stop state: a callback sets MG_STOP to end the search.
constexpr int MG_CONTINUE = 0;
constexpr int MG_STOP = 1;

class GENERATOR_CORE;

class MODEL_GENERATOR {
public:
    MODEL_GENERATOR(const std::vector<GROUND_RULE>& rules, const std::vector<GROUND_CONSTRAINT>& constraints,
                    const std::vector<GROUND_WEAK_CONSTRAINT>& weakConstraints, const GENERATOR_SETTINGS& settings);
    ~MODEL_GENERATOR();
    MODEL_GENERATOR(const MODEL_GENERATOR&) = delete;
    MODEL_GENERATOR& operator=(const MODEL_GENERATOR&) = delete;

    // One depth-first search; answer sets leave through the callback. May be
    // called again after the caller changed optimumKnown and callerCost.
    void computeAnswerSets();
    // "-det" (wellFounded false) and "-wf" (true): deterministic
    // consequences only, printed on standard output.
    void printDeterministicConsequences(bool wellFounded);
    void printTimings(std::ostream& os);
    void printSearchStatistics(std::ostream& os);

    // ---- what the run is for, from the settings (read by the callbacks) ----
    const int answerSetsAsked;  // 0 = all
    const bool optimising;
    const bool weakConstraintsInInput;
    const bool wctrace;
    const bool costboundGiven;

    // ---- the search as the callbacks and the driver see it ----
    int stopState = MG_CONTINUE;  // a callback sets MG_STOP to end the search
    long answerSetsComputed = 0;  // counted by the search
    long answerSetsPrinted = 0;   // raised by the callbacks
    // Set by the driver before it runs the search again for every answer
    // set of the optimum cost callerCost.
    bool optimumKnown = false;
    COST callerCost;
    std::unique_ptr<INTERPRETATION> savedModel;  // the last accepted answer set
    // The callbacks stop the first-answer timer when they print one; the
    // driver reruns the callback of the saved model under the others.
    TIMER totalTimer;
    TIMER firstAnswerTimer;
    TIMER callbackTimer;

    // A callback printed an answer set (a model, a diagnosis, a plan):
    // counted, the first-answer timer stopped at the first, and the search
    // stopped once as many as were asked for are printed.
    void countPrinted() {
        ++answerSetsPrinted;
        if (answerSetsPrinted == 1 && firstAnswerTimer.running) firstAnswerTimer.stop();
        if (answerSetsAsked != 0 && answerSetsPrinted >= answerSetsAsked) stopState = MG_STOP;
    }

private:
    // The unit tests drive propagation level by level through a probe of
    // their own.
    friend class GENERATOR_PROBE;
    std::unique_ptr<GENERATOR_CORE> core;  // last: it refers to the fields above
};
