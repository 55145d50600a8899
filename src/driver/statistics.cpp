/*
 * Writes two reports to standard error: program size figures after grounding, and times at the end
 * of a run. The size report reads the global program tables and compares the grounding actually
 * produced with a full one, estimated as n^v for each rule or constraint with v distinct
 * variables, where n is the number of known constants. The timing report combines the global
 * timers with those of the model generator. Both choose their detail by OPTIONS.statsLevel, so the
 * options must be set, and the tables and timers filled, before they are called. Size sums run in
 * uint32_t, where overflow is well defined, and are turned into int at the end.
 */
#include "driver/statistics.h"

#include <cstdint>
#include <iostream>
#include <memory>

#include "driver/frontend.h"
#include "frontends/planning/planning.h"
#include "checker/model_checker.h"
#include "generator/model_generator.h"
#include "program/aggregate.h"
#include "program/options.h"
#include "program/timer.h"

namespace {

// Where the timing report points readers who want to benchmark.
const char* const BENCHMARKING_ADVICE_URL = "https://orvex.org/benchmarking.html";

// n^k with 32-bit wrap-around.
uint32_t power(uint32_t n, int k) {
    // Starting from 1 makes k = 0 give 1, also for n = 0: a predicate without arguments has one
    // ground atom and a rule without variables one instance. Large results wrap: power(70000, 2)
    // is 4900000000 - 4294967296 = 605032704.
    uint32_t r = 1;
    for (int i = 0; i < k; ++i) r *= n;
    return r;
}

// Adds to count the variables of a not yet marked in seen, so p(X,Y,X) on a cleared seen adds 2.
// Passing the same seen and count for all atoms of a rule counts a variable shared by head and
// body once. Aggregate atoms are skipped, and a term that is not itself a variable is not searched
// for nested ones.
void collectDirectVariables(const ATOM& a, std::vector<uint8_t>& seen, int& count) {
    if (a.isAggregate()) return;
    for (const TERM& t : a.arguments) {
        // The sign test must come before the cast: a negative value would become a huge index and
        // a huge resize.
        if (!t.isVariable() || t.value < 0) continue;
        size_t v = static_cast<size_t>(t.value);
        // seen grows on demand, as the highest variable number is not known beforehand.
        if (v >= seen.size()) seen.resize(v + 1, 0);
        if (!seen[v]) {
            seen[v] = 1;
            ++count;
        }
    }
}

// Number of elements in the ground set of an aggregate atom, found through the atom's pool handle.
// An ordinary atom, or an aggregate lacking its data, function object or set, yields 0, so callers
// can pass any literal's atom without testing it first.
size_t groundSetSize(int atom) {
    uint32_t h = GROUND_ATOM_TABLE.handle(atom);
    if (!ATOM_POOL_INSTANCE.isAggregate(h)) return 0;
    const ATOM& a = ATOM_POOL_INSTANCE.aggregateAtom(h);
    if (!a.aggregate) return 0;
    const AGGREGATEFUNCTION* f = a.aggregate->functionObject();
    if (!f) return 0;
    const GROUND_SET* set = f->set();
    return set ? set->size() : 0;
}

// Each literal counts 1, and withSets adds the elements of its aggregate set: a body of two plain
// literals and one aggregate over 4 elements has size 3 + 4 = 7.
size_t bodySize(const GROUND_BODY& b, bool withSets) {
    size_t size = b.literals.size();
    if (withSets)
        for (const GROUND_LITERAL& l : b.literals) size += groundSetSize(l.atom);
    return size;
}

void line(const char* label, long value) { std::cerr << label << value << '\n'; }

}  // namespace

// Sums n^arity over the predicates of the given kind. With n = 3, one binary predicate and one
// without arguments give 9 + 1 = 10.
int herbrandBaseSize(int kind, int n) {
    uint32_t sum = 0;
    for (int p = 0; p < PREDICATE_TABLE.size(); ++p)
        if (PREDICATE_TABLE.kind(p) == kind) sum += power(static_cast<uint32_t>(n), PREDICATE_TABLE.arity(p));
    return static_cast<int>(sum);
}

// Upper estimate of the rule instances: n to the number of distinct variables in head and body,
// summed over the rules. With n = 3, a rule over X and Y adds 9 and a variable-free one adds 1.
int fullGroundingSizeOfRules(const std::vector<RULE>& rules, int n) {
    uint32_t sum = 0;
    std::vector<uint8_t> seen;
    for (const RULE& r : rules) {
        // Clears the marks but keeps the length reached so far, so the vector is reused from rule
        // to rule. Without this, variables of an earlier rule would be missing from the count of
        // this one.
        seen.assign(seen.size(), 0);
        int count = 0;
        for (const ATOM& a : r.head) collectDirectVariables(a, seen, count);
        if (r.body)
            for (const LITERAL& l : *r.body) collectDirectVariables(l.atom, seen, count);
        sum += power(static_cast<uint32_t>(n), count);
    }
    return static_cast<int>(sum);
}

// Same estimate as for rules, with the body literals as the sole source of variables.
int fullGroundingSizeOfConstraints(const std::vector<CONSTRAINT>& constraints, int n) {
    uint32_t sum = 0;
    std::vector<uint8_t> seen;
    for (const CONSTRAINT& c : constraints) {
        seen.assign(seen.size(), 0);
        int count = 0;
        for (const LITERAL& l : c) collectDirectVariables(l.atom, seen, count);
        sum += power(static_cast<uint32_t>(n), count);
    }
    return static_cast<int>(sum);
}

// Sums head atoms and body sizes. Aggregate set elements are counted for rules and constraints,
// but not for weak constraints.
int structuralSize(const std::vector<GROUND_RULE>& rules, const std::vector<GROUND_CONSTRAINT>& constraints,
                   const std::vector<GROUND_WEAK_CONSTRAINT>& weakConstraints) {
    uint32_t size = 0;
    for (const GROUND_RULE& r : rules) size += static_cast<uint32_t>(r.head.size() + bodySize(r.body, true));
    for (const GROUND_CONSTRAINT& c : constraints) size += static_cast<uint32_t>(bodySize(c.body, true));
    for (const GROUND_WEAK_CONSTRAINT& w : weakConstraints) size += static_cast<uint32_t>(bodySize(w.body, false));
    return static_cast<int>(size);
}

void printProgramStatistics() {
    const OPTIONS_T& o = OPTIONS;
    std::ostream& e = std::cerr;
    e << "\n\nOptions: "
      << "  ORb = " << o.ORb << "  ORp = " << o.ORp << "  ORdr = " << o.ORdr << "  ODMS = " << o.ODMS
      << "  ODMS+ = " << o.ODMSplus << "  OODMS = " << o.OODMS << "  OS = " << o.OS << "  OGp = " << o.OGp
      << "  OGo = " << o.OGo << "  OGs = " << o.OGs << "  OH = " << o.OH << "  OPf = " << o.OPf << "\n\n";
    // Level 1 prints these three counts and level 2 or more the longer table below, never both.
    // The options line above and the structural size at the end appear at every level.
    if (o.statsLevel == 1) {
        e << "\nResidual Instantiation\n";
        line(" Rules                    : ", static_cast<long>(GROUND_RULES.size()));
        line(" Constraints              : ", static_cast<long>(GROUND_CONSTRAINTS.size()));
        line(" Weak Constraints         : ", static_cast<long>(GROUND_WEAK_CONSTRAINTS.size()));
    }
    if (o.statsLevel >= 2) {
        // The number of constants known now, symbolic and integer, is the base n of all the
        // estimates below.
        int n = SYMBOLIC_CONSTANT_TABLE.size() + INTEGER_TABLE.size();
        e << '\n';
        line("Predicates                : ", PREDICATE_TABLE.size());
        // The two partial sums are added as unsigned, since adding them as int could overflow,
        // which is undefined.
        line("|Herbrand Base|           : ",
             static_cast<int>(static_cast<uint32_t>(herbrandBaseSize(PRED_EDB, n)) +
                              static_cast<uint32_t>(herbrandBaseSize(PRED_IDB, n))));
        line("|Residual Herbrand Univ.| : ", n);
        line("|Residual Herbrand Base|  : ", GROUND_ATOM_COUNT);
        line("Facts (EDB)               : ", static_cast<long>(EDB.size()));
        line("Rules (IDB)               : ", static_cast<long>(RULES.size()));
        e << " are ground?              : " << (ALL_RULES_GROUND ? "yes" : "no") << '\n';
        line(" full grounding           : ", fullGroundingSizeOfRules(RULES, n));
        line(" actual grounding         : ", static_cast<long>(GROUND_RULES.size()));
        line("Constraints               : ", static_cast<long>(CONSTRAINTS.size()));
        e << " are ground?              : " << (ALL_CONSTRAINTS_GROUND ? "yes" : "no") << '\n';
        line(" full grounding           : ", fullGroundingSizeOfConstraints(CONSTRAINTS, n));
        line(" actual grounding         : ", static_cast<long>(GROUND_CONSTRAINTS.size()));
        line("Weak Constraints          : ", static_cast<long>(WEAK_CONSTRAINTS.size()));
        line(" (actual) grounding       : ", static_cast<long>(GROUND_WEAK_CONSTRAINTS.size()));
    }
    // Facts are held apart from the ground rules, so each one is added here with size 1.
    uint32_t structural = static_cast<uint32_t>(structuralSize(GROUND_RULES, GROUND_CONSTRAINTS, GROUND_WEAK_CONSTRAINTS)) +
                          static_cast<uint32_t>(EDB.size());
    line("Structural Size           : ", static_cast<int>(structural));
    e.flush();
}

void printTimingStatistics(MODEL_GENERATOR* mg) {
    std::ostream& e = std::cerr;
    // Declared outside the branches because mg may point into it until the last line of the
    // report. It also tells later code that no search took place.
    std::unique_ptr<MODEL_GENERATOR> empty;
    const TIMER& total = TIMERS[TIMER_TOTAL];
    // With a generator, its own timers cover the search, so the global total is added to each. If
    // no answer set was computed, there is no time to show and "n/a" is printed.
    if (mg) {
        mg->printSearchStatistics(e);
        e << "Time for first answer set : ";
        if (mg->answerSetsComputed == 0)
            e << "n/a";
        else
            printTimer(e, addTimers(mg->firstAnswerTimer, total));
        e << "\n (including instantiation)\nTime for all answer sets  : ";
        if (mg->answerSetsComputed == 0)
            e << "n/a";
        else
            printTimer(e, addTimers(mg->totalTimer, total));
        e << '\n';
    } else {
        // Static, so these empty inputs outlive the generator built on them, whether it copies
        // them or keeps references.
        static const std::vector<GROUND_RULE> noRules;
        static const std::vector<GROUND_CONSTRAINT> noConstraints;
        static const std::vector<GROUND_WEAK_CONSTRAINT> noWeakConstraints;
        static const ATOMSET noAtoms;
        GENERATOR_SETTINGS settings = settingsFromOptions(OPTIONS, OPTIONS.heuristic, OPTIONS.combineheuristic);
        settings.edb = &noAtoms;
        settings.facts = &noAtoms;
        settings.modelChecking = !OPTIONS.modelCheckerOff;
        settings.stabilityCheck = &modelChecker();
        empty = std::make_unique<MODEL_GENERATOR>(noRules, noConstraints, noWeakConstraints, settings);
        mg = empty.get();
        mg->printSearchStatistics(e);
        e << "Time for first answer set : ";
        // No search time exists here, so both lines show the global total alone.
        printTimer(e, total);
        e << "\n (including instantiation)\nTime for all answer sets  : ";
        printTimer(e, total);
        e << '\n';
    }
    e << " (including instantiation)\n";
    if (OPTIONS.statsLevel >= 2) {
        static const char* const LABELS[] = {"Parsing                   : ", "Rewriting-Basic           : ",
                                             "Rewriting-Projection      : ", "SubsumptionChecking       : ",
                                             "Magic Set rewriting       : "};
        // Labels are matched to timers by position: LABELS needs an entry for each index from 0 to
        // TIMER_MAGIC_SETS, in the order of the timer constants.
        for (int i = 0; i <= TIMER_MAGIC_SETS; ++i) {
            e << LABELS[i];
            printTimer(e, TIMERS[i]);
            e << '\n';
        }
    }
    e << "Instantiation time        : ";
    printTimer(e, TIMERS[TIMER_INSTANTIATION]);
    e << '\n';
    if (OPTIONS.statsLevel >= 2) {
        struct LABELLED {
            const char* label;
            int index;
        };
        // Each label carries its timer index, so these rows can be reordered freely.
        static const LABELLED DETAILS[] = {{" Depgraph                 : ", TIMER_DEPGRAPH},
                                           {" Postprocessing           : ", TIMER_POSTPROCESSING},
                                           {" Constraints              : ", TIMER_CONSTRAINTS},
                                           {" Indexing                 : ", TIMER_INDEXING}};
        for (const LABELLED& d : DETAILS) {
            e << d.label;
            printTimer(e, TIMERS[d.index]);
            e << '\n';
        }
        // Only a real search of secure planning runs the plan checks.
        if (!empty && SELECTED_FRONTEND == FRONTEND_PLANNING_K && (PLANNING_MODE & 1))
            e << "Plan sec.checks/cache hits: " << SECURE_CHECK_COUNT << '/' << PLAN_CACHE_HITS << '\n';
    }
    mg->printTimings(e);
    e << "\n(Timers are informational only and must not be used for benchmarks.  See\n<" << BENCHMARKING_ADVICE_URL
      << "> for further information.)\n";
    e.flush();
}
