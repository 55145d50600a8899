/*
 * Writes answer sets, costs and query results to standard output. For each model the driver's
 * callbacks either print it or, for a non-ground query, fold it into ANSWER_ACCUMULATOR: brave
 * reasoning builds a union, cautious reasoning an intersection. A ground query needs no
 * accumulator, because the first callback already decides it and sets VERDICT_PRINTED. finishRun
 * then prints whatever is still open: the opposite verdict, the collected tuples, or the message
 * that no model was found. This state lives in globals, so resetAnswers has to run before another
 * round of answers is collected.
 */
#include "driver/answers.h"

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "driver/frontend.h"
#include "program/errors.h"
#include "program/options.h"
#include "program/print.h"

// Null until a brave or cautious callback for a non-ground query creates it; finishRun takes null
// to mean that no such callback came.
std::unique_ptr<INTERPRETATION> ANSWER_ACCUMULATOR;
bool VERDICT_PRINTED = false;

namespace {

// Longest line "-wait" reads.
constexpr size_t WAIT_LINE_LIMIT = 1024;
const char* const QUERY_PREDICATE_NAME = "#query";

// The answer-set count at which the accumulator was last (re)created: it
// starts over at the first counted answer set, and is created earlier when
// a callback comes before any answer set was counted.
long ACCUMULATOR_STARTED_AT = -1;

// Callers take a negative result to mean that there is no query predicate and then produce no
// tuples.
int queryPredicate() { return PREDICATE_TABLE.lookup(QUERY_PREDICATE_NAME); }

// The numbered "#query" atoms, collected once the table no longer grows
// (QUERY_ATOMS_COLLECTED_FOR is the GROUND_ATOM_COUNT they were collected for).
std::vector<int> QUERY_ATOM_NUMBERS;
// -1 marks the list as not collected; resetAnswers restores it.
int QUERY_ATOMS_COLLECTED_FOR = -1;
// Only the atom count is compared, so a different table of equal size would get the old numbers
// unless resetAnswers ran in between. The reference points to the shared list, which a later call
// may rebuild.
const std::vector<int>& queryAtomNumbers() {
    if (QUERY_ATOMS_COLLECTED_FOR != GROUND_ATOM_COUNT) {
        QUERY_ATOM_NUMBERS.clear();
        int q = queryPredicate();
        if (q >= 0)
            for (int i = 0; i < GROUND_ATOM_COUNT && i < GROUND_ATOM_TABLE.size(); ++i)
                if (GROUND_ATOM_TABLE.predicate(i) == q) QUERY_ATOM_NUMBERS.push_back(i);
        QUERY_ATOMS_COLLECTED_FOR = GROUND_ATOM_COUNT;
    }
    return QUERY_ATOM_NUMBERS;
}

// A missing interpretation and an atom number outside it both read as false, so callers can pass
// either without checking first.
int valueOf(const INTERPRETATION* interp, int atom) {
    if (!interp || atom < 0 || static_cast<size_t>(atom) >= interp->values.size()) return TV_FALSE;
    return interp->values[static_cast<size_t>(atom)];
}

// The initial value fixes the direction of the folding: brave starts at false and raises atoms,
// cautious starts at true and lowers them.
void resetAccumulator(MODEL_GENERATOR* mg, int initialValue) {
    ANSWER_ACCUMULATOR = std::make_unique<INTERPRETATION>(0, initialValue);
    ACCUMULATOR_STARTED_AT = mg ? mg->answerSetsComputed : -1;
}

// Whether a non-ground query's callback starts a new accumulator.
bool startsAccumulator(const MODEL_GENERATOR* mg) {
    // Example: an accumulator made at count 0 is replaced by the first callback at count 1. A
    // second callback at count 1 finds ACCUMULATOR_STARTED_AT equal to 1 and keeps it, as do the
    // callbacks at count 2 and later.
    if (!ANSWER_ACCUMULATOR) return true;
    return mg->answerSetsComputed == 1 && ACCUMULATOR_STARTED_AT != 1;
}

void printVerdictQuery(std::ostream& os) {
    if (QUERY) os << *QUERY;
}

}  // namespace

// `printed` is passed through both fact sets and on to the model's atoms, so a comma appears only
// between two atoms that were really written, even when the filter drops some. A null model leaves
// just the facts, if these are enabled.
void printModel(std::ostream& os, const ATOMSET* facts, const INTERPRETATION* model) {
    os << '{';
    bool printed = false;
    if (OPTIONS.facts) {
        printed = printFiltered(os, EDB, printed);
        if (facts) printed = printFiltered(os, *facts, printed);
    }
    if (model) {
        int limit = GROUND_ATOM_COUNT;
        // The atom table and the interpretation may differ in length; the shorter one bounds the
        // loop.
        if (static_cast<size_t>(limit) > model->values.size()) limit = static_cast<int>(model->values.size());
        for (int i = 0; i < limit; ++i) {
            if (!isTrueValue(model->values[static_cast<size_t>(i)])) continue;
            int p = GROUND_ATOM_TABLE.predicate(i);
            if (!passesOutputFilter(p)) continue;
            if (printed) os << ", ";
            if (OBJECTS_PRESENT)
                printInObjectMode(os, GROUND_ATOM_TABLE.atom(i));
            else
                printGroundAtom(os, i);
            printed = true;
        }
    }
    os << '}';
}

bool printModelCallback(MODEL_GENERATOR* mg, const ATOMSET* facts, const INTERPRETATION* model) {
    if (mg && !OPTIONS.silent && mg->answerSetsPrinted != 0) std::cout << '\n';
    // Costs are also shown without optimisation when the input has weak constraints.
    bool costs = mg && (mg->optimising || mg->weakConstraintsInInput);
    if (costs) {
        // With a cost bound given, a model is not called the best even if the optimum is known; it
        // can then only get the "Current model" label, under wctrace.
        if (mg->optimumKnown && !mg->costboundGiven)
            std::cout << "Best model: ";
        else if (mg->wctrace)
            std::cout << "Current model [maybe not optimal]: ";
    }
    printModel(std::cout, facts, model);
    std::cout << '\n';
    // Models printed while the optimum is still unknown are not counted.
    if (mg && mg->optimumKnown) mg->countPrinted();
    if (costs) {
        std::cout << "Cost ([Weight:Level]): ";
        // Without levels printCost would write "<>", so a zero cost is written here instead.
        if (model && model->cost.levels() > 0)
            printCost(std::cout, model->cost);
        else
            std::cout << "<0>";
        std::cout << '\n';
    }
    std::cout.flush();
    return true;
}

// For a ground query the call itself is the evidence: the model is not searched for the query. For
// a non-ground query each model's true atoms are added to the accumulator, so an atom true in one
// model stays true whatever later models say.
bool braveCallback(MODEL_GENERATOR* mg, const ATOMSET* facts, const INTERPRETATION* model) {
    if (QUERY_IS_GROUND) {
        printVerdictQuery(std::cout);
        std::cout << " is bravely true";
        if (OPTIONS.witness) {
            std::cout << ", evidenced by ";
            printModel(std::cout, facts, model);
        } else {
            std::cout << '.';
        }
        std::cout << '\n';
        if (!OPTIONS.silent) std::cout << '\n';
        std::cout.flush();
        VERDICT_PRINTED = true;
        if (mg) mg->countPrinted();
        return false;
    }
    if (!mg) {
        // An all-false accumulator makes finishRun list the answers found among the facts instead
        // of reporting that there is no model.
        resetAccumulator(nullptr, TV_FALSE);
        return true;
    }
    if (startsAccumulator(mg)) resetAccumulator(mg, TV_FALSE);
    std::vector<int>& acc = ANSWER_ACCUMULATOR->values;
    size_t limit = model ? std::min(acc.size(), model->values.size()) : 0;
    for (size_t i = 0; i < limit; ++i)
        if (isTrueValue(model->values[i])) acc[i] = TV_CHOSEN_TRUE;
    return true;
}

// For a ground query the call itself is the counterexample. Otherwise a query atom survives only
// while every model folded in has it true, and the result tells whether one survives.
bool cautiousCallback(MODEL_GENERATOR* mg, const ATOMSET* facts, const INTERPRETATION* model) {
    if (QUERY_IS_GROUND) {
        printVerdictQuery(std::cout);
        std::cout << " is cautiously false";
        if (OPTIONS.witness) {
            std::cout << ", evidenced by ";
            printModel(std::cout, facts, model);
        } else {
            std::cout << '.';
        }
        std::cout << '\n';
        std::cout.flush();
        VERDICT_PRINTED = true;
        if (mg) mg->countPrinted();
        return false;
    }
    if (!mg) {
        resetAccumulator(nullptr, TV_FALSE);
        return true;
    }
    if (startsAccumulator(mg)) resetAccumulator(mg, TV_CHOSEN_TRUE);
    std::vector<int>& acc = ANSWER_ACCUMULATOR->values;
    bool candidate = false;
    for (int i : queryAtomNumbers()) {
        if (static_cast<size_t>(i) >= acc.size()) continue;
        // Example with query atoms 5 and 8: a model holding both keeps both; one holding only 8
        // sets 5 to false and still returns true; one holding neither sets 8 to false and returns
        // false.
        if (!isTrueValue(valueOf(model, i)))
            acc[static_cast<size_t>(i)] = TV_FALSE;
        else if (isTrueValue(acc[static_cast<size_t>(i)]))
            candidate = true;
    }
    return candidate;
}

// Tuples from the facts come first, then those from the accumulator. Existential positions are
// projected away before printing.
void printQueryAnswers(std::ostream& os, const ATOMSET* facts, const INTERPRETATION* accumulator) {
    int q = queryPredicate();
    bool existential = !EXISTENTIAL_QUERY_VARIABLES.empty();
    bool closed = false;
    bool answered = false;
    // One tuple: the arguments kept, or nothing for a tuple left out.
    auto printTuple = [&](POOLED_ARGUMENTS args, uint32_t n) {
        TERMS kept;
        for (uint32_t i = 0; i < n; ++i) {
            // The bound keeps the shift below 64. With mask 2 and arguments (a, b), bit 1 is set,
            // so b is dropped and the line reads "a".
            if (existential && i < 64 && (EXISTENTIAL_QUERY_POSITIONS >> i & 1)) continue;
            // A functional term in a position that is kept discards the whole tuple, not just that
            // argument.
            if (args[i].isFunctional()) return;
            kept.push_back(args[i]);
        }
        if (existential) {
            answered = true;
            // With every position existential there is nothing to list, so the tuple only records
            // that the query holds; one verdict line follows after the loops.
            if (kept.empty()) {
                closed = true;
                return;
            }
        }
        printTerms(os, kept, ", ");
        os << '\n';
    };
    if (q >= 0) {
        if (facts)
            for (uint32_t h : facts->sortedAtomsOf(q)) printTuple(ATOM_POOL_INSTANCE.args(h), ATOM_POOL_INSTANCE.arity(h));
        if (accumulator)
            for (int i : queryAtomNumbers())
                if (isTrueValue(valueOf(accumulator, i))) {
                    uint32_t h = GROUND_ATOM_TABLE.handle(i);
                    printTuple(ATOM_POOL_INSTANCE.args(h), ATOM_POOL_INSTANCE.arity(h));
                }
    }
    if (closed && answered) {
        printVerdictQuery(os);
        os << (SELECTED_FRONTEND == FRONTEND_CAUTIOUS ? " is cautiously true." : " is bravely true.") << '\n';
    }
    os.flush();
}

void printCost(std::ostream& os, const COST& c) {
    os << '<';
    for (int i = 1; i <= c.levels(); ++i) {
        if (i > 1) os << ',';
        // Levels count from 1, the sums from index 0. A sum of 2000 at level 1 gives [2:1], and
        // 1005 gives [1.005:1]; the padding to three digits keeps that from reading as 1.5.
        uint64_t w = c.sums[static_cast<size_t>(i - 1)];
        os << '[' << w / 1000;
        if (w % 1000 != 0) {
            char digits[8];
            std::snprintf(digits, sizeof digits, "%03u", static_cast<unsigned>(w % 1000));
            os << '.' << digits;
        }
        os << ':' << i << ']';
    }
    os << '>';
}

// A verdict is due only after a normal end of a query run in which no callback has printed one.
void finishRun(int status) {
    if (status == 0 && queryReasoning() &&
        !VERDICT_PRINTED && QUERY) {
        if (QUERY_IS_GROUND) {
            printVerdictQuery(std::cout);
            // No callback spoke, so no evidence was found: that refutes a brave query and confirms
            // a cautious one.
            std::cout << (SELECTED_FRONTEND == FRONTEND_BRAVE ? " is bravely false." : " is cautiously true.")
                      << '\n';
        } else if (ANSWER_ACCUMULATOR) {
            printQueryAnswers(std::cout, &GROUND_INTERPRETATION.trueAtoms, ANSWER_ACCUMULATOR.get());
        } else {
            std::cout << "No stable model found.\n";
        }
    }
    if (OPTIONS.wait) {
        std::cout << '\n';
        std::cout.flush();
        char line[WAIT_LINE_LIMIT + 1];
        // The line read serves only as a pause; its content is not used.
        if (!std::fgets(line, sizeof line, stdin)) line[0] = '\0';
    }
    std::cout.flush();
    std::cerr.flush();
    // The query is released last because the verdicts above still print it.
    QUERY.reset();
    EXISTENTIAL_QUERY_VARIABLES.clear();
}

void installExitRoutine() {
    EXIT_PROGRAM_ROUTINE = finishRun;
}

// The collected query atoms are dropped too, since a later program with the same atom count would
// otherwise reuse them.
void resetAnswers() {
    ANSWER_ACCUMULATOR.reset();
    VERDICT_PRINTED = false;
    ACCUMULATOR_STARTED_AT = -1;
    QUERY_ATOM_NUMBERS.clear();
    QUERY_ATOMS_COLLECTED_FOR = -1;
}
