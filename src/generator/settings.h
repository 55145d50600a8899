// GENERATOR_SETTINGS: everything a search is told by whoever starts it (the
// driver, and the model checker and the front-ends for their nested
// searches), and STABILITY_CHECK, the test of a candidate that the model
// checker provides from a higher library.
#pragma once

#include <cstdint>
#include <ostream>
#include <vector>

#include "program/ground.h"
#include "program/options.h"
#include "program/rule.h"

class DEPGRAPH;
class MODEL_GENERATOR;

// Called for every accepted answer set (and by the driver with a null
// generator and model for a program that grounding decided). `facts` are the
// atoms true by grounding, which the interpretation does not cover. False
// stops the search.
using MODEL_CALLBACK = bool (*)(MODEL_GENERATOR* mg, const ATOMSET* facts, const INTERPRETATION* model);
// Called on a complete candidate that passed the model check; false rejects it.
using MODEL_FILTER_CALLBACK = bool (*)(MODEL_GENERATOR* mg, const ATOMSET* facts, const INTERPRETATION* model);

// The stability test of a candidate (total at a leaf, partial during the
// search; UNDEFINED atoms count as neither true nor false). `chosen` holds
// one byte per atom, set for atoms the search chose true.
class STABILITY_CHECK {
public:
    virtual ~STABILITY_CHECK() = default;
    // True = stable.
    virtual bool isStable(const INTERPRETATION& candidate, const std::vector<GROUND_RULE>& rules,
                          bool headCycleFree, DEPGRAPH* graph, const uint8_t* chosen) = 0;
    // The checker's own lines of "-stats++".
    virtual void printStatistics(std::ostream& os) = 0;
};

struct GENERATOR_SETTINGS {
    // ---- the run ----
    const CONJUNCTION* query = nullptr;
    const ATOMSET* edb = nullptr;    // printed with the facts by "-det" and "-wf"
    const ATOMSET* facts = nullptr;  // atoms true by grounding
    int answerSetsAsked = 0;         // 0 = all; read by the callbacks
    bool headCycleFree = false;      // known head-cycle-free: no model checks needed
    bool modelChecking = false;
    bool unfoundedSetChecking = false;
    MODEL_CALLBACK callback = nullptr;
    MODEL_FILTER_CALLBACK filter = nullptr;
    // Without one, a program that is not head-cycle-free ends with a
    // message when model checking is asked for.
    STABILITY_CHECK* stabilityCheck = nullptr;
    bool aggregatesPresent = false;

    // ---- optimisation ----
    int levels = 0;
    COST costBound;   // missing levels: no bound
    COST callerCost;  // missing levels: zero
    bool optimising = false;
    bool weakConstraintsInInput = false;
    bool wctrace = false;
    bool costboundGiven = false;

    // ---- choices ----
    bool heuristics = true;                // lookahead heuristics ("-OH")
    bool negativeCandidates = true;        // "--negpts"
    bool complementaryLookahead = true;    // "--complpt"
    bool canChooseComplement = true;       // "--canchoosecomplpt"
    int candidateCache = 5;                // "--ptcache"
    bool partialChecksForwards = false;    // "-OPf"
    std::vector<unsigned> criteria;        // "--heuristic"
    std::vector<unsigned> combination;     // "--combineheuristic"

    // ---- output ----
    int statsLevel = 0;
    bool printFacts = true;  // "-nofacts" clears it
    bool satlike = false;
};

// The settings that come from the command line (the choices and the
// output), with the given criteria; the caller fills in the run.
GENERATOR_SETTINGS settingsFromOptions(const OPTIONS_T& options, const std::vector<unsigned>& criteria,
                                       const std::vector<unsigned>& combination);
