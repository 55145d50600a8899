// Atom classes of the ground planning program and the check whether a plan
// is secure: no trajectory its actions allow misses the goal or derives
// "$abs".
#include <deque>
#include <functional>
#include <iostream>
#include <map>

#include "frontends/planning/planning.h"
#include "checker/model_checker.h"
#include "generator/model_generator.h"
#include "program/ground.h"
#include "program/options.h"
#include "program/predicate.h"
#include "rewriting/depgraph.h"
#include "rewriting/rewriting.h"

std::vector<uint8_t> FLUENT_ATOMS;
std::vector<uint8_t> ACTION_ATOMS;
std::vector<uint8_t> COST_ATOMS;
long SECURE_CHECK_COUNT = 0;
long PLAN_CACHE_HITS = 0;

namespace {

constexpr int CHECK_METHODS = 2;

struct PLAN_CACHE_ENTRY {
    std::map<std::vector<uint8_t>, bool> verdicts;
    std::deque<std::vector<uint8_t>> order;
};
PLAN_CACHE_ENTRY PLAN_CACHE[CHECK_METHODS];

int ABS_ATOM = -1;
int GOAL_ATOM = -1;

int fixedAtom(const char* name) {
    return GROUND_ATOM_TABLE.find(ATOM(name, nullptr, PRED_IDB));
}

bool marked(const std::vector<uint8_t>& flags, int atom) {
    return atom >= 0 && static_cast<size_t>(atom) < flags.size() && flags[static_cast<size_t>(atom)];
}

// The integer argument at a position of a ground atom, or -1 when there is
// none.
int integerArgument(int atom, uint32_t position) {
    uint32_t h = GROUND_ATOM_TABLE.handle(atom);
    if (position >= ATOM_POOL_INSTANCE.arity(h)) return -1;
    TERM t = ATOM_POOL_INSTANCE.args(h)[position];
    return t.isInteger() ? t.intValue() : -1;
}

int timeOfAtom(int atom) {
    uint32_t n = ATOM_POOL_INSTANCE.arity(GROUND_ATOM_TABLE.handle(atom));
    return n == 0 ? -1 : integerArgument(atom, n - 1);
}

// What a predicate is to the planning domain: a fluent (either polarity)
// or an action, by its name.
enum PLANNING_ROLE { ROLE_NONE, ROLE_FLUENT, ROLE_ACTION };
PLANNING_ROLE roleOf(int predicate) {
    const std::string& name = PREDICATE_TABLE.name(predicate);
    if (FLUENT_TABLE.contains(!name.empty() && name[0] == '-' ? name.substr(1) : name)) return ROLE_FLUENT;
    return ACTION_TABLE.contains(name) ? ROLE_ACTION : ROLE_NONE;
}

// What an atom of a constraint is to the check. Projection rewriting may
// have put a hidden atom in place of a fluent or action literal of a law;
// that atom counts as the literal it stands for, at the time it carries
// (or names), so that the law derives "$abs" as it does unrewritten.
enum LAW_ATOM_CLASS : uint8_t { LAW_STATIC = 0, LAW_LATER_FLUENT = 1, LAW_ACTION = 2 };
std::vector<uint8_t> LAW_ATOM_CLASSES;

// The time of the literal that a projection atom stands for: -1 when the
// rewriting projected it away or it is no integer.
int timeOfStandIn(int atom, const PROJECTION_ORIGIN& origin) {
    if (origin.arguments.empty()) return -1;
    int at = origin.keptAt.back();
    if (at >= 0) return integerArgument(atom, static_cast<uint32_t>(at));
    const TERM& t = origin.arguments.back();
    return t.isInteger() ? t.intValue() : -1;
}

// role is the atom's own.
uint8_t lawAtomClass(int atom, PLANNING_ROLE role) {
    if (role == ROLE_FLUENT) return timeOfAtom(atom) != 0 ? LAW_LATER_FLUENT : LAW_STATIC;
    if (role == ROLE_ACTION) return LAW_ACTION;
    const PROJECTION_ORIGIN* origin = projectionOrigin(GROUND_ATOM_TABLE.predicate(atom));
    if (!origin) return LAW_STATIC;
    switch (roleOf(origin->predicate)) {
        case ROLE_FLUENT: return timeOfStandIn(atom, *origin) != 0 ? LAW_LATER_FLUENT : LAW_STATIC;
        case ROLE_ACTION: return LAW_ACTION;
        default: return LAW_STATIC;
    }
}

int valueOf(const INTERPRETATION& I, int atom) {
    return static_cast<size_t>(atom) < I.values.size() ? I.values[static_cast<size_t>(atom)] : TV_FALSE;
}

bool literalFalse(const INTERPRETATION& I, const GROUND_LITERAL& l) {
    int v = valueOf(I, l.atom);
    if (l.negative) return isTrueOrMustBeTrue(v);
    return !isTrueOrMustBeTrue(v);
}

// The limit of answer sets is read by callbacks only: this one ends the
// nested search at its first answer set, one counterexample being enough.
bool stopAtFirstAnswerSet(MODEL_GENERATOR*, const ATOMSET*, const INTERPRETATION*) { return false; }

bool checkProgramHasAnswerSet(const std::vector<GROUND_RULE>& rules, const std::vector<GROUND_CONSTRAINT>& constraints) {
    static const std::vector<GROUND_WEAK_CONSTRAINT> noWeak;
    GENERATOR_SETTINGS settings = settingsFromOptions(OPTIONS, OPTIONS.heuristic, OPTIONS.combineheuristic);
    // Model checking on, unfounded sets during propagation, not head-cycle-free.
    settings.answerSetsAsked = 1;
    settings.modelChecking = true;
    settings.unfoundedSetChecking = true;
    settings.stabilityCheck = &modelChecker();
    settings.callback = stopAtFirstAnswerSet;
    MODEL_GENERATOR mg(rules, constraints, noWeak, settings);
    mg.computeAnswerSets();
    return mg.answerSetsComputed > 0;
}

// Rules of one transition whose bodies exclude each other: a rule that needs
// a fluent of time t and one that needs it false (or needs its complement)
// never fire together, so a cycle through negation between them is harmless.
bool hasUnstratifiedComponent(const std::vector<GROUND_RULE>& rules) {
    static const std::vector<GROUND_CONSTRAINT> noConstraints;
    DEPGRAPH graph(rules, noConstraints, DG_WITH_NEGATIONS_AND_DISJUNCTIONS);
    graph.computeComponentFlags();
    for (uint8_t flag : graph.notStratified)
        if (flag) return true;
    return false;
}

bool complementary(int a, int b) {
    const std::string& na = PREDICATE_TABLE.name(GROUND_ATOM_TABLE.predicate(a));
    const std::string& nb = PREDICATE_TABLE.name(GROUND_ATOM_TABLE.predicate(b));
    bool negA = !na.empty() && na[0] == '-';
    bool negB = !nb.empty() && nb[0] == '-';
    if (negA == negB) return false;
    if (na.compare(negA ? 1 : 0, std::string::npos, nb, negB ? 1 : 0, std::string::npos) != 0) return false;
    uint32_t ha = GROUND_ATOM_TABLE.handle(a);
    uint32_t hb = GROUND_ATOM_TABLE.handle(b);
    uint32_t n = ATOM_POOL_INSTANCE.arity(ha);
    if (n != ATOM_POOL_INSTANCE.arity(hb)) return false;
    // Terms are interned: equal integers are equal terms.
    return ATOM_POOL_INSTANCE.compareArguments(ha, hb) == 0;
}

// Does some positive literal of `body` (up to its first negative one) match p?
bool excludes(const GROUND_LITERAL& p, const GROUND_BODY& body) {
    for (const GROUND_LITERAL& q : body.literals) {
        if (p.negative) {
            if (q.negative) break;
            if (q.atom == p.atom) return true;
        } else if (!q.negative) {
            if (complementary(p.atom, q.atom)) return true;
        } else if (q.atom == p.atom) {
            return true;
        }
    }
    return false;
}

std::vector<std::vector<const GROUND_RULE*>> MUX_RULE_GROUPS;
std::vector<std::vector<std::vector<size_t>>> MUX_CONFLICTS;

}  // namespace

void resetSecureCheck() {
    for (PLAN_CACHE_ENTRY& entry : PLAN_CACHE) entry = PLAN_CACHE_ENTRY();
    ABS_ATOM = GOAL_ATOM = -1;
    LAW_ATOM_CLASSES.clear();
    MUX_RULE_GROUPS.clear();
    MUX_CONFLICTS.clear();
}

namespace {

void analyseMuxStratification() {
    MUX_RULE_GROUPS.clear();
    MUX_CONFLICTS.clear();
    if (!hasUnstratifiedComponent(GROUND_RULES)) return;
    const size_t n = PLAN_LENGTH > 0 ? static_cast<size_t>(PLAN_LENGTH) : 0;
    MUX_RULE_GROUPS.assign(n, {});
    MUX_CONFLICTS.assign(n, {});
    if (PLANNING_MODE & 2) return;
    for (const GROUND_RULE& r : GROUND_RULES) {
        if (r.head.empty() || r.body.empty() || !marked(FLUENT_ATOMS, r.head[0])) continue;
        int time = timeOfAtom(r.head[0]);
        if (time <= 0 || static_cast<size_t>(time) > n) continue;
        MUX_RULE_GROUPS[static_cast<size_t>(time - 1)].push_back(&r);
    }
    for (size_t t = n; t-- > 0;) {
        const std::vector<const GROUND_RULE*>& G = MUX_RULE_GROUPS[t];
        std::vector<std::vector<size_t>>& conflicts = MUX_CONFLICTS[t];
        conflicts.assign(G.size(), {});
        // Only literals over fluents of time t can exclude: a rule without
        // any skips the scan of the later rules, which keeps a large
        // transition of such rules linear.
        std::vector<const GROUND_LITERAL*> current;
        for (size_t j = 0; j < G.size(); ++j) {
            current.clear();
            for (const GROUND_LITERAL& p : G[j]->body.literals)
                if (marked(FLUENT_ATOMS, p.atom) && timeOfAtom(p.atom) == static_cast<int>(t)) current.push_back(&p);
            if (current.empty()) continue;
            for (size_t k = j + 1; k < G.size(); ++k)
                for (const GROUND_LITERAL* p : current)
                    if (excludes(*p, G[k]->body)) conflicts[j].push_back(k);
        }
        auto stratified = [&G](const std::vector<size_t>& positions) {
            std::vector<GROUND_RULE> selected;
            selected.reserve(positions.size());
            for (size_t i : positions) selected.push_back(*G[i]);
            return !hasUnstratifiedComponent(selected);
        };
        if ((PLANNING_MODE & 1) || (PLANNING_MODE & 4)) {
            if (!checkMuxStratified(conflicts, stratified)) {
                std::cerr << "Warning: The domain is probably not mux-stratified, secure check might not work "
                             "correctly.\n";
                break;
            }
        }
    }
}

}  // namespace

bool checkMuxStratified(const std::vector<std::vector<size_t>>& conflicts,
                        const std::function<bool(const std::vector<size_t>&)>& stratified) {
    // Depth first over the selections with an explicit stack: a transition
    // may hold as many rules as the ground program. Each open choice is a
    // rule with conflicts left out on the way down, to be taken (and its
    // conflicts excluded) when the search comes back to it.
    struct OPEN_CHOICE {
        size_t position;
        size_t selectedSize;
        size_t undoSize;
    };
    const size_t n = conflicts.size();
    std::vector<size_t> selected;
    std::vector<uint8_t> excluded(n, 0);
    std::vector<size_t> undo;  // positions excluded on the current path, newest last
    std::vector<OPEN_CHOICE> open;
    size_t i = 0;
    for (;;) {
        for (; i < n; ++i) {
            if (excluded[i]) continue;
            if (conflicts[i].empty())
                selected.push_back(i);
            else
                open.push_back({i, selected.size(), undo.size()});
        }
        if (!stratified(selected)) return false;
        if (open.empty()) return true;
        const OPEN_CHOICE choice = open.back();
        open.pop_back();
        selected.resize(choice.selectedSize);
        for (; undo.size() > choice.undoSize; undo.pop_back()) excluded[undo.back()] = 0;
        for (size_t k : conflicts[choice.position]) {
            if (k >= n || excluded[k]) continue;
            excluded[k] = 1;
            undo.push_back(k);
        }
        selected.push_back(choice.position);
        i = choice.position + 1;
    }
}

void analyseGroundPlanningProgram() {
    const int count = GROUND_ATOM_TABLE.size();
    FLUENT_ATOMS.assign(static_cast<size_t>(count), 0);
    ACTION_ATOMS.assign(static_cast<size_t>(count), 0);
    COST_ATOMS.assign(static_cast<size_t>(count), 0);
    LAW_ATOM_CLASSES.assign(static_cast<size_t>(count), LAW_STATIC);
    for (int i = 0; i < count; ++i) {
        const int predicate = GROUND_ATOM_TABLE.predicate(i);
        const PLANNING_ROLE role = roleOf(predicate);
        if (role == ROLE_FLUENT)
            FLUENT_ATOMS[static_cast<size_t>(i)] = 1;
        else if (role == ROLE_ACTION)
            ACTION_ATOMS[static_cast<size_t>(i)] = 1;
        else if (COSTS_DECLARED && PREDICATE_TABLE.name(predicate).compare(0, 7, "$costs_") == 0)
            COST_ATOMS[static_cast<size_t>(i)] = 1;
        LAW_ATOM_CLASSES[static_cast<size_t>(i)] = lawAtomClass(i, role);
    }
    ABS_ATOM = fixedAtom("$abs");
    GOAL_ATOM = fixedAtom("$goal");
    if (ABS_ATOM >= 0) {
        // When grounding already derived "$abs" it is a fact, which the
        // search never meets in a constraint: no plan then, through a
        // constraint that always holds its (empty) body.
        GROUND_CONSTRAINT c;
        if (!GROUND_INTERPRETATION.trueAtoms.contains(GROUND_ATOM_TABLE.handle(ABS_ATOM)))
            c.body.add(groundLiteral(ABS_ATOM, false));
        c.body.recomputeSplit();
        GROUND_CONSTRAINTS.push_back(std::move(c));
    }
    analyseMuxStratification();
}

bool isSecurePlan(const INTERPRETATION& I, const std::vector<GROUND_RULE>& rules,
                  const std::vector<GROUND_CONSTRAINT>& constraints, int method) {
    ++SECURE_CHECK_COUNT;
    if (method < 0 || method >= CHECK_METHODS) method = 0;
    std::vector<uint8_t> key(ACTION_ATOMS.size(), 0);
    for (size_t i = 0; i < key.size(); ++i)
        if (ACTION_ATOMS[i] && isTrueValue(valueOf(I, static_cast<int>(i)))) key[i] = 1;
    PLAN_CACHE_ENTRY& entry = PLAN_CACHE[method];
    auto hit = entry.verdicts.find(key);
    if (hit != entry.verdicts.end()) {
        ++PLAN_CACHE_HITS;
        return hit->second;
    }

    std::vector<GROUND_RULE> checkRules;
    std::vector<GROUND_CONSTRAINT> checkConstraints;
    for (size_t a = 0; a < key.size(); ++a) {
        if (!key[a] || ABS_ATOM < 0) continue;
        GROUND_RULE r;
        r.head.push_back(ABS_ATOM);
        r.body.add(groundLiteral(static_cast<int>(a), true));
        r.body.recomputeSplit();
        r.hasBody = true;
        checkRules.push_back(std::move(r));
    }
    for (const GROUND_RULE& r : rules) {
        if (!r.head.empty() && marked(ACTION_ATOMS, r.head[0])) {
            if (!isTrueValue(valueOf(I, r.head[0]))) continue;
            GROUND_RULE copy = r;
            copy.head.resize(1);
            checkRules.push_back(std::move(copy));
            continue;
        }
        bool dropped = false;
        for (const GROUND_LITERAL& l : r.body.literals)
            if (marked(ACTION_ATOMS, l.atom) && literalFalse(I, l)) dropped = true;
        if (!dropped) checkRules.push_back(r);
    }
    bool goalPresent = false;
    for (const GROUND_CONSTRAINT& c : constraints) {
        if (c.body.empty()) {
            checkConstraints.push_back(c);
            continue;
        }
        int first = c.body.literals[0].atom;
        if (first == GOAL_ATOM) {
            goalPresent = true;
            continue;
        }
        if (first == ABS_ATOM) continue;
        if (ATOM_POOL_INSTANCE.isAggregate(GROUND_ATOM_TABLE.handle(first))) continue;
        bool drop = false, dynamic = false;
        for (const GROUND_LITERAL& l : c.body.literals) {
            const size_t atom = static_cast<size_t>(l.atom);
            const uint8_t kind = atom < LAW_ATOM_CLASSES.size() ? LAW_ATOM_CLASSES[atom] : uint8_t{LAW_STATIC};
            if (kind == LAW_LATER_FLUENT) {
                dynamic = true;
                break;
            }
            if (kind == LAW_ACTION) {
                if (literalFalse(I, l)) {
                    drop = true;
                } else {
                    dynamic = true;
                }
                break;
            }
        }
        if (drop) continue;
        if (!dynamic) {
            checkConstraints.push_back(c);
        } else if (method == 0) {
            GROUND_RULE r;
            r.head.push_back(ABS_ATOM);
            r.body = c.body;
            r.hasBody = true;
            checkRules.push_back(std::move(r));
        } else {
            GROUND_CONSTRAINT k = c;
            k.body.add(groundLiteral(ABS_ATOM, true));
            k.body.recomputeSplit();
            checkConstraints.push_back(std::move(k));
        }
    }
    GROUND_CONSTRAINT last;
    if (goalPresent && GOAL_ATOM >= 0) last.body.add(groundLiteral(GOAL_ATOM, false));
    if (ABS_ATOM >= 0) last.body.add(groundLiteral(ABS_ATOM, true));
    last.body.recomputeSplit();
    checkConstraints.push_back(std::move(last));

    bool secure = !checkProgramHasAnswerSet(checkRules, checkConstraints);

    entry.verdicts[key] = secure;
    entry.order.push_back(key);
    if (entry.order.size() > PLAN_CACHE_SIZE) {
        size_t drop = PLAN_CACHE_SIZE / 10 + 1;
        for (size_t i = 0; i < drop && !entry.order.empty(); ++i) {
            entry.verdicts.erase(entry.order.front());
            entry.order.pop_front();
        }
    }
    return secure;
}

bool filterSecurePlans(MODEL_GENERATOR*, const ATOMSET*, const INTERPRETATION* model) {
    if (!(PLANNING_MODE & 1) || !model) return true;
    if (SOUND_CHECK_METHOD >= 0 && isSecurePlan(*model, GROUND_RULES, GROUND_CONSTRAINTS, SOUND_CHECK_METHOD))
        return true;
    if (COMPLETE_CHECK_METHOD >= 0 &&
        isSecurePlan(*model, GROUND_RULES, GROUND_CONSTRAINTS, COMPLETE_CHECK_METHOD))
        return true;
    return isSecurePlan(*model, GROUND_RULES, GROUND_CONSTRAINTS, SECURE_CHECK_METHOD);
}
