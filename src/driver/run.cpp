/*
 * Takes one run from the command line to its exit status: parsing, rewriting, grounding, cost
 * bounds and search, in the order set by runMain. The phases hand the program on through globals
 * such as RULES, CONSTRAINTS and GROUND_RULES, while RUN_STATE carries the driver's own flags,
 * costs and callbacks between them. The order matters: the front-end translation and the query add
 * rules and constraints that rewriting has to see, and the costs depend on the weak constraints
 * that grounding found violated. Several phases can end the run themselves through exitProgram, so
 * a call to one need not come back.
 */
#include "driver/run.h"

#include <climits>
#include <cstdlib>
#include <iostream>
#include <exception>
#include <memory>
#include <new>
#include <string>

#include "checker/model_checker.h"
#include "driver/answers.h"
#include "driver/command_line.h"
#include "driver/frontend.h"
#include "driver/input.h"
#include "driver/links.h"
#include "driver/statistics.h"
#include "frontends/diagnosis/diagnosis.h"
#include "frontends/planning/planning.h"
#include "frontends/sql/sql_results.h"
#include "generator/model_generator.h"
#include "instantiator/instantiator.h"
#include "parser/parser.h"
#include "program/errors.h"
#include "program/options.h"
#include "program/print.h"
#include "program/timer.h"
#include "rewriting/depgraph.h"
#include "rewriting/depgraph_output.h"
#include "rewriting/rewriting.h"

namespace {

const char* const DEFAULT_OBJECT_NAME = "#defaultobject";
const char* const DEFAULT_HEURISTIC = "0,2,4,15,37,7,8,9,10,11";
const char* const DEFAULT_CHECKER_HEURISTIC = "6";
// Ground rules per rule above which head-cycle-freeness is worth knowing
// before the search.
constexpr size_t HCF_TEST_RATIO = 3;
// The largest value of the type, so the test fixed > bound in computeCosts cannot hold for a level
// without a bound.
constexpr uint64_t NO_COST_BOUND = UINT64_MAX;
// Every cost holds one sum per level up to the highest one used, so a huge
// level would make each cost (and each comparison) huge.
constexpr int MAX_WEAK_LEVEL = 100000;

// Flushes standard output first, so that what was printed before the error appears ahead of the
// message. The exit status is 1.
[[noreturn]] void stopRun(const char* message) {
    std::cout.flush();
    std::cerr << message << std::endl;
    exitProgram(1);
}

// What one phase of the driver leaves for a later one. The three flags are filled by
// basicRewriting and are not meaningful before it has run.
struct RUN_STATE {
    bool hasBuiltins = false;
    bool hasAggregates = false;
    bool hasNegation = false;
    // Set by prepareQuery, where -1 stands for failure, and counted anew in rewrite before Magic
    // Sets.
    int queryConstraintCount = 0;
    // Exit status of a run that ends without a search. Only the non-propositional path of ground
    // sets it; the other leaves it at 0.
    int groundingStatus = 0;
    bool groundingFailed = false;
    // Number of weak constraint levels. Costs are indexed from 0, so sums[i] belongs to level i +
    // 1.
    int levels = 0;
    COST costBound;
    COST fixedCost;
    // Stays null for the SQL front-end, so search tests it before a call.
    MODEL_CALLBACK callback = nullptr;
    MODEL_FILTER_CALLBACK filter = nullptr;
};

// Called before any input is read, so that a bad combination of options ends the run without
// parsing.
void checkConflicts() {
    if (OPTIONS.det && SELECTED_FRONTEND != FRONTEND_PLAIN) stopRun("Option -det is not applicable for front-ends.");
    if (OPTIONS.wellFounded && SELECTED_FRONTEND != FRONTEND_PLAIN)
        stopRun("Option -wf (--well-founded) is not applicable for front-ends.");
    if (OPTIONS.wctrace && OPTIONS.costboundGiven)
        stopRun("Options -costbound and -wctrace are not applicable together.");
}

// The object points at the global EDB and RULES and holds no copy of them. It is added before
// parsing, which is why checkParsedInput takes a list longer than one as the sign that the input
// has objects of its own.
void addDefaultObject() {
    OBJECT o;
    o.name = TERM::symbol(DEFAULT_OBJECT_NAME);
    o.facts = &EDB;
    o.rules = &RULES;
    OBJECT_LIST.push_back(std::move(o));
}

// Needs the complete input, because the diagnosis and planning translations work on everything the
// parsers collected.
void setUpFrontend(RUN_STATE& run) {
    // Relies on the order of FRONTEND_KIND: the kinds after FRONTEND_CAUTIOUS go through a
    // translation. Clearing the flags keeps ground from taking the propositional path for a
    // program that is no longer just what was parsed.
    if (SELECTED_FRONTEND > FRONTEND_CAUTIOUS || OBJECTS_PRESENT)
        ALL_RULES_GROUND = ALL_CONSTRAINTS_GROUND = ALL_WEAK_CONSTRAINTS_GROUND = false;
    switch (SELECTED_FRONTEND) {
    case FRONTEND_PLAIN:
        run.callback = printModelCallback;
        break;
    case FRONTEND_BRAVE:
        run.callback = braveCallback;
        break;
    case FRONTEND_CAUTIOUS:
        run.callback = cautiousCallback;
        break;
    case FRONTEND_ABDUCTIVE:
    case FRONTEND_REITER:
        rewriteDiagnosisProblem(RULES, CONSTRAINTS, WEAK_CONSTRAINTS, HYPOTHESIS_LIST, OBSERVATION_LIST);
        run.callback = printDiagnosis;
        break;
    case FRONTEND_PLANNING_C:
    case FRONTEND_PLANNING_K:
        translatePlanningProblem();
        run.callback = planFound;
        run.filter = filterSecurePlans;
        break;
    case FRONTEND_SQL:
        // The result tuples are printed from the facts alone; no callback.
        break;
    }
}

// The highest variable number in t (-1 for none); sets ground to false for
// a variable or a non-ground functional term.
int highestVariable(const TERM& t, bool& ground) {
    if (t.isVariable()) {
        ground = false;
        return t.value;
    }
    if (!t.isFunctional()) return -1;
    const FUNCTIONAL_TERM& f = functionalTermOf(t);
    if (!f.ground) ground = false;
    std::vector<int> variables;
    f.collectVariables(variables);
    // A functional term with the variables 0 and 3 gives 3; one in which no variable is collected
    // gives -1.
    int m = -1;
    for (int v : variables) m = std::max(m, v);
    return m;
}

// The run goes on after the notice. OPTIONS.silent leaves out only the blank line, not the
// warnings themselves.
void printImportExportNotice() {
    if (IMPORT_STATEMENTS.empty() && EXPORT_STATEMENTS.empty()) return;
    std::cerr << "This build of ORVEX does not support ODBC.\n";
    if (!IMPORT_STATEMENTS.empty()) std::cerr << "Ignoring #import statements.\n";
    if (!EXPORT_STATEMENTS.empty()) std::cerr << "Ignoring #export statements.\n";
    if (!OPTIONS.silent) std::cerr << '\n';
    std::cerr.flush();
}

// Basic rewriting comes first because it sets the flags that the choice about Magic Sets and later
// ground depend on.
void rewrite(RUN_STATE& run) {
    TIMERS[TIMER_REWRITING_BASIC].start();
    int basic = basicRewriting(run.hasBuiltins, run.hasAggregates, run.hasNegation);
    TIMERS[TIMER_REWRITING_BASIC].stop();
    // Having no answer set is a result and not an error, hence status 0.
    if (basic == BASIC_REWRITING_NO_ANSWER_SET) exitProgram(0);
    if (OPTIONS.ORp) {
        TIMERS[TIMER_REWRITING_PROJECTION].start();
        projectionRewriting();
        TIMERS[TIMER_REWRITING_PROJECTION].stop();
    }
    if (OPTIONS.OS) {
        TIMERS[TIMER_SUBSUMPTION].start();
        removeSubsumedRulesPhase();
        TIMERS[TIMER_SUBSUMPTION].stop();
    }
    if (OPTIONS.ODMS || OPTIONS.OODMS) {
        // Basic rewriting drops query constraints over undefined predicates;
        // counting what is left keeps every other constraint from passing
        // for one made from the query.
        run.queryConstraintCount = 0;
        for (const CONSTRAINT& c : CONSTRAINTS)
            if (c.fromQuery) ++run.queryConstraintCount;
        // Without negation Magic Sets are applied under either option. With negation the program
        // is left as it is unless they were requested explicitly, and then a warning comes first.
        if (!run.hasNegation) {
            TIMERS[TIMER_MAGIC_SETS].start();
            applyMagicSetsPhase(run.hasAggregates, run.queryConstraintCount);
            TIMERS[TIMER_MAGIC_SETS].stop();
        } else if (OPTIONS.magicSetsRequested) {
            std::cerr << "Warning: The program contains negative literals." << std::endl;
            std::cerr << "The correctness of Magic Sets is only guaranteed for super-coherent programs." << std::endl;
            applyMagicSetsPhase(run.hasAggregates, run.queryConstraintCount);
        }
    }
}

// Shows the program as rewriting left it, which may differ from the text of the input.
void printProgramListings() {
    std::ostream& os = std::cout;
    if (OPTIONS.printEdb) {
        os << '{';
        printAtoms(os, EDB);
        os << "}\n";
    }
    if (OPTIONS.printIdb) {
        // The separator goes before each rule except the first, and one newline follows the loop;
        // an empty RULES therefore prints a single newline.
        for (size_t i = 0; i < RULES.size(); ++i) {
            if (i) os << '\n';
            os << RULES[i];
        }
        os << '\n';
    }
    if (OPTIONS.printConstraints) {
        for (size_t i = 0; i < CONSTRAINTS.size(); ++i) {
            if (i) os << '\n';
            os << CONSTRAINTS[i];
        }
        os << '\n';
    }
    if (OPTIONS.printWconstraints) {
        printWeakConstraints(os, WEAK_CONSTRAINTS, "\n");
        os << '\n';
    }
    os.flush();
}

// Called before computeCosts, so the listings come out even when the fixed cost then ends the run.
void printGroundListings() {
    std::ostream& os = std::cout;
    if (OPTIONS.printGidb) {
        printGroundRules(os, GROUND_RULES, "\n");
        os << '\n';
    }
    if (OPTIONS.printGconstraints) {
        printGroundConstraints(os, GROUND_CONSTRAINTS, "\n");
        os << '\n';
    }
    if (OPTIONS.printGwconstraints) {
        printGroundWeakConstraints(os, GROUND_WEAK_CONSTRAINTS, "\n");
        os << '\n';
    }
    if (OPTIONS.printInterpret) {
        os << "< {";
        printAtoms(os, GROUND_INTERPRETATION.trueAtoms);
        os << "} , {";
        printAtoms(os, GROUND_INTERPRETATION.undefinedAtoms);
        os << "} >\n";
    }
    os.flush();
}

// The count is taken after the freeze, and the limit is set equal to it.
void freezeGroundAtoms() {
    GROUND_ATOM_TABLE.freeze();
    GROUND_ATOM_COUNT = GROUND_ATOM_TABLE.size();
    GROUND_ATOM_LIMIT = GROUND_ATOM_COUNT;
}

// Chooses between two instantiators. A program without variables and builtins can go to the
// propositional one; anything else needs the dependency graph, which also serves the finite-domain
// check.
void ground(RUN_STATE& run) {
    TIMERS[TIMER_INSTANTIATION].start();
    // Can only be tested here and not in checkConflicts, since hasBuiltins is unknown until basic
    // rewriting has run.
    if (OPTIONS.OGo < 2 && run.hasBuiltins)
        stopRun("Options -OGo0 and -OGo1 are not applicable if builtins are used.");
    // Each flag starts the run as a claim that parsing, the front-end or the query may withdraw. A
    // single variable anywhere, or one builtin, leads to the other branch.
    if (OPTIONS.OGp && ALL_RULES_GROUND && ALL_CONSTRAINTS_GROUND && ALL_WEAK_CONSTRAINTS_GROUND && QUERY_IS_GROUND &&
        !run.hasBuiltins) {
        run.groundingFailed = !instantiatePropositionalProgram(
            RULES, CONSTRAINTS, WEAK_CONSTRAINTS, EDB, GROUND_RULES, GROUND_CONSTRAINTS, GROUND_WEAK_CONSTRAINTS,
            VIOLATED_WEAK_CONSTRAINTS, OPTIONS.instantiateOnly);
    } else {
        // The graph is built from the rules alone; the empty list stands in for the constraints.
        static const std::vector<CONSTRAINT> noConstraints;
        TIMERS[TIMER_DEPGRAPH].start();
        auto graph = std::make_unique<DEPGRAPH>(RULES, noConstraints, DG_BY_PREDICATE | DG_REORDER_COMPONENTS);
        TIMERS[TIMER_DEPGRAPH].stop();
        if (OPTIONS.finitecheck && !checkFiniteDomainPhase(*graph)) exitProgram(1);
        // A run that only lists the instantiation prints the rules and
        // constraints straight from their packed form.
        bool listingOnly = OPTIONS.instantiateOnly && !OPTIONS.printGidb && !OPTIONS.printGconstraints &&
                           !OPTIONS.printDepgraphs && OPTIONS.statsLevel == 0;
        // The kernel is computed by analyseExistentialProgram, and only for a query of at least
        // two literals.
        GROUNDING_RESULT r = instantiateProgram(*graph, OPTIONS.instantiateOnly, defaultKernel(), listingOnly);
        // A failure does not end the run here: runMain still prints the statistics and then exits
        // with this status.
        run.groundingStatus = groundingExitStatus(r);
        run.groundingFailed = r != GROUNDING_OK;
    }
    TIMERS[TIMER_INSTANTIATION].stop();
}

// Bound per level from "-costbound=", and the cost of the weak constraints
// that grounding found violated; a fixed cost above the bound ends the run.
void computeCosts(RUN_STATE& run) {
    // Tested before the first COST is built, because its size grows with the level.
    if (HIGHEST_WEAK_LEVEL > MAX_WEAK_LEVEL) {
        std::cout.flush();
        std::cerr << "Level " << HIGHEST_WEAK_LEVEL << " of a weak constraint is too high (at most "
                  << MAX_WEAK_LEVEL << ")." << std::endl;
        exitProgram(1);
    }
    run.levels = HIGHEST_WEAK_LEVEL > 0 ? HIGHEST_WEAK_LEVEL : 0;
    run.costBound = COST(run.levels);
    for (uint64_t& b : run.costBound.sums) b = NO_COST_BOUND;
    if (!OPTIONS.costbound.empty() && run.levels > 0) {
        // The first entry bounds level 1. Entries beyond the highest level are ignored, levels
        // beyond the last entry stay unbounded, and an entry of UINT_MAX leaves its level
        // unbounded too.
        for (size_t i = 0; i < OPTIONS.costbound.size() && i < static_cast<size_t>(run.levels); ++i) {
            unsigned bound = OPTIONS.costbound[i];
            run.costBound.sums[i] = bound == UINT_MAX ? NO_COST_BOUND : static_cast<uint64_t>(bound) * 1000;
        }
    }
    run.fixedCost = COST(run.levels);
    for (const GROUND_WEAK_CONSTRAINT& w : VIOLATED_WEAK_CONSTRAINTS) {
        // A level or weight that is not an integer adds nothing to the cost, nor does a level
        // outside 1 to run.levels.
        if (!w.level.isInteger() || !w.weight.isInteger()) continue;
        int level = w.level.intValue();
        if (level < 1 || level > run.levels) continue;
        int32_t weight = w.weight.intValue();
        if (weight > 0) run.fixedCost.sums[static_cast<size_t>(level - 1)] += static_cast<uint64_t>(weight);
        // Compares from the highest level down, and the first level that differs decides. With
        // sums {5000, 0} against bounds {3000, 1000}, level 2 has 0 < 1000 and the run goes on,
        // although level 1 is above its bound. Testing after each constraint is enough, since the
        // sums never shrink.
        for (int l = run.levels - 1; l >= 0; --l) {
            uint64_t fixed = run.fixedCost.sums[static_cast<size_t>(l)];
            uint64_t bound = run.costBound.sums[static_cast<size_t>(l)];
            if (fixed == bound) continue;
            if (fixed > bound)
                stopRun("The weak constraints violated in every answer set already exceed the cost bound.");
            break;
        }
    }
}

// Starts t unless it runs already, and tells whether it did.
bool startIfStopped(TIMER& t) {
    if (t.running) return false;
    t.start();
    return true;
}

// The total timer runs until the search starts or the single answer set is
// printed; a run that ends before either stops it for the report, which
// would otherwise show a running timer.
void printTimingsWithoutSearch() {
    if (TIMERS[TIMER_TOTAL].running) TIMERS[TIMER_TOTAL].stop();
    printTimingStatistics(nullptr);
}

// Has two ways to an answer: the model generator when ground rules are left or the well-founded
// model is asked for, and otherwise the facts alone, which then form the only candidate. Both end
// the run.
[[noreturn]] void search(RUN_STATE& run) {
    bool headCycleFree = false;
    // With 10 rules, 30 ground rules skip the test and 31 trigger it. When it is skipped,
    // headCycleFree stays false, which then means not tested rather than known to have a head
    // cycle.
    if (GROUND_RULES.size() > HCF_TEST_RATIO * RULES.size()) {
        static const std::vector<CONSTRAINT> noConstraints;
        DEPGRAPH graph(RULES, noConstraints, DG_BY_PREDICATE);
        headCycleFree = graph.isHCF();
    }

    const ATOMSET* facts = &GROUND_INTERPRETATION.trueAtoms;
    if (!GROUND_RULES.empty() || OPTIONS.wellFounded) {
        if (OPTIONS.heuristic.empty()) parseHeuristicList(DEFAULT_HEURISTIC, 0, OPTIONS.heuristic);
        // The two lists are used side by side, so their lengths must agree. A missing
        // combineheuristic list is filled with combinecomplpt, once per heuristic.
        if (OPTIONS.complpt) {
            if (OPTIONS.combineheuristic.empty())
                OPTIONS.combineheuristic.assign(OPTIONS.heuristic.size(),
                                                static_cast<unsigned>(OPTIONS.combinecomplpt));
            else if (OPTIONS.combineheuristic.size() != OPTIONS.heuristic.size())
                stopRun("Length of --heuristic does not match length of --combineheuristic.");
        }
        if (OPTIONS.cheuristic.empty()) parseHeuristicList(DEFAULT_CHECKER_HEURISTIC, 0, OPTIONS.cheuristic);
        // From here on the generator's own totalTimer measures the time.
        TIMERS[TIMER_TOTAL].stop();
        // Weak constraints already violated during grounding count as well: even if none is left
        // to decide, the answer sets have a cost.
        bool optimising = !GROUND_WEAK_CONSTRAINTS.empty() || !VIOLATED_WEAK_CONSTRAINTS.empty();
        GENERATOR_SETTINGS settings = settingsFromOptions(OPTIONS, OPTIONS.heuristic, OPTIONS.combineheuristic);
        // Points into the global QUERY, so that must stay in place as long as the generator is in
        // use.
        settings.query = QUERY ? &*QUERY : nullptr;
        settings.edb = &EDB;
        settings.facts = facts;
        settings.answerSetsAsked = OPTIONS.answerSetLimit;
        settings.headCycleFree = headCycleFree;
        settings.modelChecking = !OPTIONS.modelCheckerOff;
        settings.unfoundedSetChecking = OPTIONS.GUS;
        settings.callback = run.callback;
        settings.filter = run.filter;
        settings.stabilityCheck = &modelChecker();
        settings.aggregatesPresent = run.hasAggregates;
        settings.levels = run.levels;
        settings.costBound = run.costBound;
        // The cost fixed by grounding is handed over separately, since the violated weak
        // constraints are not among GROUND_WEAK_CONSTRAINTS passed below.
        settings.callerCost = run.fixedCost;
        settings.optimising = optimising;
        settings.weakConstraintsInInput = !WEAK_CONSTRAINTS.empty();
        settings.wctrace = OPTIONS.wctrace;
        settings.costboundGiven = OPTIONS.costboundGiven;
        auto mg = std::make_unique<MODEL_GENERATOR>(GROUND_RULES, GROUND_CONSTRAINTS, GROUND_WEAK_CONSTRAINTS,
                                                    settings);
        if (OPTIONS.det || OPTIONS.wellFounded) {
            mg->printDeterministicConsequences(OPTIONS.wellFounded);
        } else {
            mg->computeAnswerSets();
            // A saved model without a known optimum is taken as the optimum once the first pass is
            // over. If one answer set was asked for, that model goes straight to the callback;
            // otherwise callerCost is set back to the fixed cost and a second pass runs with
            // optimumKnown set.
            if (!mg->optimumKnown && mg->savedModel) {
                mg->optimumKnown = true;
                if (OPTIONS.answerSetLimit == 1) {
                    // Each timer is stopped below only if it was started here, so one already
                    // running keeps its interval. The first-answer timer is tested once more
                    // because it may have been stopped during the callback.
                    bool total = startIfStopped(mg->totalTimer);
                    bool callbacks = startIfStopped(mg->callbackTimer);
                    bool first = mg->answerSetsPrinted == 0 && startIfStopped(mg->firstAnswerTimer);
                    if (run.callback) run.callback(mg.get(), facts, mg->savedModel.get());
                    if (first && mg->firstAnswerTimer.running) mg->firstAnswerTimer.stop();
                    if (callbacks) mg->callbackTimer.stop();
                    if (total) mg->totalTimer.stop();
                } else {
                    mg->callerCost = run.fixedCost;
                    mg->computeAnswerSets();
                }
            }
        }
        if (OPTIONS.statsLevel > 0) printTimingStatistics(mg.get());
        // Released by hand after the statistics have read it, because exitProgram does not come
        // back to the end of this scope.
        mg.reset();
        exitProgram(0);
    }

    // Reached only without ground rules. One such constraint is enough to rule out the facts as an
    // answer set, and the run ends before a model is printed.
    for (const GROUND_CONSTRAINT& c : GROUND_CONSTRAINTS)
        if (c.body.split == 0) exitProgram(0);
    TIMERS[TIMER_TOTAL].stop();
    if (SELECTED_FRONTEND == FRONTEND_SQL) {
        printSqlResult(*facts);
    } else if (SELECTED_FRONTEND != FRONTEND_PLAIN) {
        // No generator exists on this path, so the front-end callbacks have to accept null for it
        // and for the interpretation.
        if (run.callback) run.callback(nullptr, facts, nullptr);
    } else {
        bool weak = !WEAK_CONSTRAINTS.empty();
        if (weak) std::cout << "Best model: ";
        printModel(std::cout, facts, nullptr);
        std::cout << '\n';
        if (weak) {
            std::cout << "Cost ([Weight:Level]): ";
            // Weak constraints in the input with none violated print <0> instead of a list of
            // levels.
            if (VIOLATED_WEAK_CONSTRAINTS.empty())
                std::cout << "<0>";
            else
                printCost(std::cout, run.fixedCost);
            std::cout << '\n';
        }
        std::cout.flush();
    }
    if (OPTIONS.statsLevel > 0) printTimingsWithoutSearch();
    exitProgram(0);
}

}  // namespace

// Adds a constraint against p and -p holding for the same arguments. For -a with two arguments it
// is ":- a(X0,X1), -a(X0,X1)". False means an arity mismatch; the loop still goes on, so that one
// run names each of them.
bool addTrueNegationConstraints() {
    bool error = false;
    for (int negated : TRUE_NEGATED_PREDICATES) {
        const std::string negatedName = PREDICATE_TABLE.name(negated);
        // Drops entries whose name lacks the leading '-', as the plain name is made by cutting off
        // that character.
        if (negatedName.empty() || negatedName[0] != '-') continue;
        const std::string plainName = negatedName.substr(1);
        int plain = PREDICATE_TABLE.lookup(plainName);
        int n = PREDICATE_TABLE.arity(negated);
        if (plain >= 0 && PREDICATE_TABLE.arity(plain) != n) {
            std::cerr << plainName << " and " << negatedName << " seen with different arities ("
                      << PREDICATE_TABLE.arity(plain) << " and " << n << ", respectively)." << std::endl;
            error = true;
            continue;
        }
        TERMS arguments;
        if (n > 0) {
            // The constraint would contain variables, which the propositional instantiator is not
            // given.
            ALL_CONSTRAINTS_GROUND = false;
            for (int v = 0; v < n; ++v) arguments.push_back(TERM::variable(v));
        }
        if (plain >= 0 && PREDICATE_TABLE.kind(plain) != PRED_UNDEFINED &&
            PREDICATE_TABLE.kind(negated) != PRED_UNDEFINED) {
            CONJUNCTION body;
            body.add(LITERAL(ATOM(plain, arguments), false));
            body.add(LITERAL(ATOM(negated, arguments), false));
            CONSTRAINTS.emplace_back(std::move(body), true);
        }
    }
    return !error;
}

// Turns the query into constraints and, if it has variables, into a rule. Returns the number of
// constraints added, 0 when there is no query, and -1 after reporting an error.
int prepareQuery() {
    bool braveOrCautious = queryReasoning();
    if (!QUERY) {
        if (braveOrCautious) {
            std::cerr << "No query supplied. Cannot continue." << std::endl;
            return -1;
        }
        return 0;
    }
    int m = -1;
    bool ground = true;
    for (const LITERAL& l : *QUERY)
        for (const TERM& t : l.atom.arguments) m = std::max(m, highestVariable(t, ground));
    if (!ground) QUERY_IS_GROUND = false;

    int count = 0;
    // A ground query "a, b" becomes the single constraint ":- a, b". The answer sets that remain
    // are those in which the query fails, so if none remains it holds in all of them.
    if (SELECTED_FRONTEND == FRONTEND_CAUTIOUS && QUERY_IS_GROUND) {
        CONSTRAINTS.emplace_back(*QUERY, true);
        CONSTRAINTS.back().fromQuery = true;
        count = 1;
    } else {
        // Brave and cautious reasoning both answer non-ground queries.
        if (!QUERY_IS_GROUND && !braveOrCautious) {
            std::cerr << "Non-ground queries are only supported with brave and cautious reasoning." << std::endl;
            return -1;
        }
        // Here each ground literal is required by forbidding its opposite: "a, not b" gives ":-
        // not a" and ":- b", a count of 2. For a ground query just the answer sets that satisfy it
        // remain.
        for (const LITERAL& l : *QUERY) {
            if (!l.atom.isGround()) continue;
            CONJUNCTION body;
            body.add(LITERAL(l.atom, !l.negative));
            CONSTRAINTS.emplace_back(std::move(body), true);
            CONSTRAINTS.back().fromQuery = true;
            ++count;
        }
    }
    if (!QUERY_IS_GROUND) {
        TERMS head;
        // Position v of the head holds variable v, so the ground atoms of #query carry the
        // bindings. With m = 1 the head is #query(X0,X1).
        for (int v = 0; v <= m; ++v) head.push_back(TERM::variable(v));
        DISJUNCTION disjunction;
        disjunction.emplace_back("#query", &head, PRED_IDB);
        RULES.emplace_back(std::move(disjunction), *QUERY);
        if (!EXISTENTIAL_QUERY_VARIABLES.empty()) {
            EXISTENTIAL_QUERY_POSITIONS = 0;
            // Bit i marks variable i as existential: variables 0 and 2 give 5. The mask has 64
            // bits, so the loop stops there; a shift by 64 would be undefined.
            for (int i = 0; i <= m && i < 64; ++i)
                if (containsTerm(EXISTENTIAL_QUERY_VARIABLES, TERM::variable(i)))
                    EXISTENTIAL_QUERY_POSITIONS |= uint64_t{1} << i;
        }
    }
    return count;
}

// The exit routine is installed first, before any phase can end the run.
int runMain(int argc, char** argv) {
    installExitRoutine();

    COMMAND_LINE cl = readCommandLine(argc, argv);
    int status = finishCommandLine(cl);
    // Informational options and unknown ones end here with a plain return; -1 means that the run
    // goes on.
    if (status >= 0) return status;

    checkConflicts();
    TIMERS[TIMER_TOTAL].start();
    TIMERS[TIMER_PARSING].start();
    addDefaultObject();

    bool relevanceMode = false;
    // The rule files are read first so that the fact files the query does not depend on can be
    // skipped. If no ".rul" argument was read, relevanceMode stays false and readInputs takes the
    // inputs as usual.
    if (queryReasoning()) {
        if (readRulFiles(argc, argv)) {
            // The query has to be in the rule files, because the relevant predicates are worked
            // out from it before the other inputs are opened.
            if (!QUERY) stopRun("No query supplied. Cannot continue.");
            TIMERS[TIMER_RELEVANT].start();
            computeRelevantPredicates();
            TIMERS[TIMER_RELEVANT].stop();
            relevanceMode = true;
        }
    }
    readInputs(argc, argv, relevanceMode);
    checkParsedInput();
    // The analysis takes the number of facts as the index of the first proper rule, which holds
    // only right after the partition.
    if (OPTIONS.exists) analyseExistentialProgram(partitionFactsFirst());

    RUN_STATE run;
    setUpFrontend(run);
    if (!addTrueNegationConstraints()) exitProgram(1);
    run.queryConstraintCount = prepareQuery();
    if (run.queryConstraintCount < 0) exitProgram(1);
    if (OBJECTS_PRESENT) rewriteObjects();
    TIMERS[TIMER_PARSING].stop();
    printImportExportNotice();

    rewrite(run);
    printProgramListings();

    // No grounding or search follows. An empty accumulator takes the place of the answers they
    // would have collected.
    if (QUERY_RULE_DROPPED) {
        freezeGroundAtoms();
        ANSWER_ACCUMULATOR = std::make_unique<INTERPRETATION>(0, TV_FALSE);
        if (OPTIONS.statsLevel > 0) {
            printProgramStatistics();
            printTimingsWithoutSearch();
        }
        exitProgram(0);
    }

    // Costs come after grounding, which fills VIOLATED_WEAK_CONSTRAINTS. The atom table is frozen
    // before the statistics and the search, which come after the last new ground atom.
    ground(run);
    printGroundListings();
    computeCosts(run);
    freezeGroundAtoms();
    if (OPTIONS.statsLevel > 0) printProgramStatistics();
    if (OPTIONS.printDepgraphs) {
        printDepgraphs(std::cout);
        std::cout.flush();
        std::exit(0);
    }
    if (OPTIONS.instantiateOnly) {
        printInstantiation(std::cout);
        std::cout.flush();
    } else if (!run.groundingFailed) {
        if (SELECTED_FRONTEND == FRONTEND_PLANNING_C || SELECTED_FRONTEND == FRONTEND_PLANNING_K)
            analyseGroundPlanningProgram();
        // Does not return, so the lines below are reached only after a listing of the
        // instantiation or a failed grounding.
        search(run);
    }
    if (OPTIONS.statsLevel > 0) printTimingsWithoutSearch();
    exitProgram(run.groundingStatus);
}

// The handlers go from the most derived type to the base: bad_array_new_length is a bad_alloc, and
// both are exceptions. In another order an impossible array size would be reported as exhausted
// memory.
int runReportingFaults(int (*body)(int, char**), int argc, char** argv) {
    try {
        return body(argc, argv);
    } catch (const std::bad_array_new_length& e) {
        // An array size no allocation could meet is a size nothing bounded,
        // not a lack of memory.
        internalError(e.what());
    } catch (const std::bad_alloc&) {
        memoryExhausted();
    } catch (const std::exception& e) {
        // A container asked for more than it can ever hold (length_error)
        // too: every size the input decides is bounded before.
        internalError(e.what());
    }
}
