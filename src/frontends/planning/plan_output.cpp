// Plans as the user sees them, and the questions of interactive planning.
#include <iostream>
#include <set>
#include <string>

#include "frontends/planning/planning.h"
#include "generator/model_generator.h"
#include "program/ground.h"
#include "program/options.h"
#include "program/predicate.h"
#include "program/print.h"

namespace {

// Longest answer line read in the dialogue.
constexpr size_t MAX_ANSWER_LENGTH = 99;

// Keys of the plans printed so far in secure planning; printPlan adds to it and suppresses a plan
// whose key is already here.
std::set<std::vector<uint8_t>> PRINTED_PLANS;

bool securePlanning() { return (PLANNING_MODE & 1) != 0; }

// An atom's time step is its last argument. The result is -1 for an atom without arguments or with
// a last argument that is no integer, and printPlan drops such atoms.
int timeOf(uint32_t handle) {
    uint32_t n = ATOM_POOL_INSTANCE.arity(handle);
    if (n == 0) return -1;
    TERM t = ATOM_POOL_INSTANCE.args(handle)[n - 1];
    return t.isInteger() ? t.intValue() : -1;
}

// Leaves out the last argument, the time step: move(a,b,0) is printed as move(a,b), and an atom
// with a single argument as its bare name.
void printWithoutTime(uint32_t handle) {
    const std::string& name = PREDICATE_TABLE.name(ATOM_POOL_INSTANCE.predicate(handle));
    std::cout << name;
    uint32_t n = ATOM_POOL_INSTANCE.arity(handle);
    if (n > 1) {
        POOLED_ARGUMENTS args = ATOM_POOL_INSTANCE.args(handle);
        std::cout << '(';
        for (uint32_t i = 0; i + 1 < n; ++i) std::cout << (i ? "," : "") << args[i];
        std::cout << ')';
    }
}

// The cost atom of an action atom (the last of them counts), or none.
const uint32_t* costOf(uint32_t handle, const std::vector<uint32_t>& costs) {
    // A cost atom repeats all arguments of its action, time included, then adds the weight, or the
    // level and the weight when levels are used. For move(a,b,0) the match is $costs_move(a,b,0,W)
    // or $costs_move(a,b,0,L,W).
    const std::string want = "$costs_" + PREDICATE_TABLE.name(ATOM_POOL_INSTANCE.predicate(handle));
    uint32_t n = ATOM_POOL_INSTANCE.arity(handle);
    POOLED_ARGUMENTS args = ATOM_POOL_INSTANCE.args(handle);
    const uint32_t* found = nullptr;
    uint32_t extra = COST_LEVELS_USED ? 2 : 1;
    for (const uint32_t& c : costs) {
        if (PREDICATE_TABLE.name(ATOM_POOL_INSTANCE.predicate(c)) != want) continue;
        if (ATOM_POOL_INSTANCE.arity(c) != n + extra) continue;
        POOLED_ARGUMENTS cargs = ATOM_POOL_INSTANCE.args(c);
        bool same = true;
        for (uint32_t i = 0; i < n && same; ++i) same = cargs[i] == args[i];
        if (same) found = &c;
    }
    // Points into the caller's vector, so it holds only until that vector changes.
    return found;
}

void printTimeStepLiterals(const std::vector<uint32_t>& atoms, const std::vector<uint32_t>* costs) {
    for (size_t i = 0; i < atoms.size(); ++i) {
        if (i) std::cout << ", ";
        printWithoutTime(atoms[i]);
        if (!costs) continue;
        const uint32_t* c = costOf(atoms[i], *costs);
        if (!c) continue;
        uint32_t n = ATOM_POOL_INSTANCE.arity(*c);
        POOLED_ARGUMENTS cargs = ATOM_POOL_INSTANCE.args(*c);
        TERM weight = cargs[n - 1];
        // A zero weight is not shown, so such an action looks like one without a cost atom.
        if (weight.isInteger() && weight.intValue() == 0) continue;
        std::cout << ':';
        if (COST_LEVELS_USED)
            std::cout << '<' << weight << ':' << cargs[n - 2] << '>';
        else
            std::cout << weight;
    }
}

void printThousandths(uint64_t v) {
    std::cout << v / 1000;
    if (v % 1000 != 0) std::cout << '.' << v % 1000;
}

// One byte per ground atom, 1 where a true atom is an action. Fluents leave no trace, so models
// that differ only in fluents share a key.
std::vector<uint8_t> planKey(const INTERPRETATION* model) {
    std::vector<uint8_t> key(ACTION_ATOMS.size(), 0);
    if (!model) return key;
    for (size_t i = 0; i < key.size() && i < model->values.size(); ++i)
        if (ACTION_ATOMS[i] && model->isTrue(static_cast<int>(i))) key[i] = 1;
    return key;
}

// Only a line starting with a small y is a yes; an empty line, end of input or a capital Y is a
// no.
bool answeredYes() {
    std::string line;
    if (!std::getline(std::cin, line)) return false;
    if (line.size() > MAX_ANSWER_LENGTH) line.resize(MAX_ANSWER_LENGTH);
    return !line.empty() && line[0] == 'y';
}

}  // namespace

void clearPrintedPlans() { PRINTED_PLANS.clear(); }

// Sorts atoms into lists by time step first, then prints states, actions and the plan line from
// those lists. The result tells whether anything was printed.
bool printPlan(const ATOMSET* facts, const INTERPRETATION* model, bool earlier, bool costs) {
    const bool secure = securePlanning();
    if (secure) {
        std::vector<uint8_t> key = planKey(model);
        // insert reports whether the key is new; a plan with the same actions as an earlier one
        // ends here without output.
        if (!PRINTED_PLANS.insert(key).second) return false;
    }
    // A plan of n steps has n + 1 states around n action sets: length 2 gives states 0, 1, 2 and
    // actions 0, 1. A negative length counts as 0.
    const int n = PLAN_LENGTH < 0 ? 0 : PLAN_LENGTH;
    std::vector<std::vector<uint32_t>> states(static_cast<size_t>(n) + 1), actions(static_cast<size_t>(n));
    std::vector<uint32_t> costAtoms;
    auto addToState = [&](uint32_t h) {
        int t = timeOf(h);
        if (t >= 0 && t <= n) states[static_cast<size_t>(t)].push_back(h);
    };
    if (!secure && facts) {
        for (const std::string& f : FLUENT_TABLE.names) {
            // Fluent facts are stored under the plain and the "-" name, so both are looked up; the
            // model's fluents join the same lists below.
            for (const std::string& name : {f, "-" + f}) {
                int p = PREDICATE_TABLE.lookup(name);
                if (p < 0 || p >= facts->predicateLimit()) continue;
                for (uint32_t h : facts->sortedAtomsOf(p)) addToState(h);
            }
        }
    }
    if (model) {
        const int count = static_cast<int>(model->values.size());
        for (int i = 0; i < count; ++i) {
            if (!model->isTrue(i)) continue;
            uint32_t h = GROUND_ATOM_TABLE.handle(i);
            size_t u = static_cast<size_t>(i);
            if (u < ACTION_ATOMS.size() && ACTION_ATOMS[u]) {
                int t = timeOf(h);
                // An action at step n is dropped, as no state follows the last one.
                if (t >= 0 && t < n) actions[static_cast<size_t>(t)].push_back(h);
            } else if (COSTS_DECLARED && u < COST_ATOMS.size() && COST_ATOMS[u]) {
                costAtoms.push_back(h);
            } else if (!secure && u < FLUENT_ATOMS.size() && FLUENT_ATOMS[u]) {
                addToState(h);
            }
        }
    }
    if (!OPTIONS.silent && earlier) std::cout << '\n';
    const std::vector<uint32_t>* costList = COSTS_DECLARED ? &costAtoms : nullptr;
    if (!secure && PLAN_LENGTH >= 0) {
        for (int i = 0; i <= n; ++i) {
            std::cout << "STATE " << i << ": ";
            printTimeStepLiterals(states[static_cast<size_t>(i)], nullptr);
            std::cout << '\n';
            if (i < n) {
                std::cout << "ACTIONS: ";
                if (actions[static_cast<size_t>(i)].empty())
                    std::cout << "(no action)";
                else
                    printTimeStepLiterals(actions[static_cast<size_t>(i)], costList);
                std::cout << '\n';
            }
        }
    }
    // Passing the sound check proves security; passing only the complete one leaves it open, hence
    // "unknown". A negative method number turns its check off, and with neither passed the plan
    // gets no label.
    if (model && SOUND_CHECK_METHOD >= 0 &&
        isSecurePlan(*model, GROUND_RULES, GROUND_CONSTRAINTS, SOUND_CHECK_METHOD))
        std::cout << "PLAN (secure): ";
    else if (model && COMPLETE_CHECK_METHOD >= 0 &&
             isSecurePlan(*model, GROUND_RULES, GROUND_CONSTRAINTS, COMPLETE_CHECK_METHOD))
        std::cout << "PLAN (security unknown): ";
    else
        std::cout << "PLAN: ";
    for (int i = 0; i < n; ++i) {
        if (i) std::cout << "; ";
        if (actions[static_cast<size_t>(i)].empty())
            std::cout << "(no action)";
        else
            printTimeStepLiterals(actions[static_cast<size_t>(i)], costList);
    }
    if (costs && model) {
        std::cout << "  COST: ";
        const COST& c = model->cost;
        if (COST_LEVELS_USED) {
            std::cout << '<';
            for (int i = 1; i <= c.levels(); ++i) {
                if (i > 1) std::cout << ',';
                std::cout << '[';
                printThousandths(c.sums[static_cast<size_t>(i) - 1]);
                std::cout << ':' << i << ']';
            }
            std::cout << '>';
        } else if (c.levels() == 0) {
            // Without levels there may be no sums[0] to read.
            std::cout << '0';
        } else {
            printThousandths(c.sums[0]);
        }
    }
    std::cout << '\n';
    return true;
}

// True means that the search for plans should go on; without a model there is nothing to continue.
bool planFound(MODEL_GENERATOR* mg, const ATOMSET* facts, const INTERPRETATION* model) {
    if (!model || !mg) {
        printPlan(facts, nullptr, false, false);
        std::cout.flush();
        return false;
    }
    bool printed = printPlan(facts, model, mg->answerSetsPrinted != 0, COSTS_DECLARED);
    if (printed) mg->countPrinted();
    // Bit 4 turns the dialogue on; without it the search continues unasked.
    if (!(PLANNING_MODE & 4)) return true;
    if (!(PLANNING_MODE & 1)) {
        std::cout << "\nCheck whether that plan is secure (y/n)? " << std::flush;
        if (answeredYes()) {
            bool secure = isSecurePlan(*model, GROUND_RULES, GROUND_CONSTRAINTS, SECURE_CHECK_METHOD);
            std::cout << (secure ? "The plan is secure." : "The plan is NOT secure.") << '\n';
        }
    }
    std::cout << "\nSearch for other plans (y/n)? " << std::flush;
    return answeredYes();
}
