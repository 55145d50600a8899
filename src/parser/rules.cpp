/*
 * Takes statements as the parser builds them, checks them and places them in the program's global
 * stores. addRule is the centre: it replaces variables equated with constants, tests safety
 * through a BOUND set that safeUnder fills literal by literal, then sends the rule to the facts or
 * rules of CURRENT_OBJECT. Which of the two it uses depends on the predicate's kind in
 * PREDICATE_TABLE. VARIABLE_TABLE must still hold the statement's variables when addRule runs,
 * since it is read there and cleared at the end. Failed checks count an error through parseError
 * and let parsing go on.
 */
#include "parser/rules.h"

#include <algorithm>
#include <climits>
#include <deque>
#include <unordered_map>

#include "parser/parser.h"
#include "program/aggregate.h"
#include "program/builtin.h"
#include "program/ground.h"
#include "program/options.h"

namespace {

// Storage of the facts and rules of declared objects (the default object
// uses EDB and RULES).
std::deque<ATOMSET> OBJECT_FACTS;
// OBJECT_LIST keeps raw pointers to these elements. A deque leaves existing elements in place when
// emplace_back adds one, whereas a vector could move them and leave the pointers dangling.
std::deque<std::vector<RULE>> OBJECT_RULES;

// Index 0, a negative index and one past the list give EDB, so the default object works even while
// OBJECT_LIST is still empty. objectRules does the same with RULES.
ATOMSET& objectFacts(int object) {
    if (object <= 0 || static_cast<size_t>(object) >= OBJECT_LIST.size()) return EDB;
    return *OBJECT_LIST[static_cast<size_t>(object)].facts;
}

std::vector<RULE>& objectRules(int object) {
    if (object <= 0 || static_cast<size_t>(object) >= OBJECT_LIST.size()) return RULES;
    return *OBJECT_LIST[static_cast<size_t>(object)].rules;
}

const std::vector<int>* objectParents(int object) {
    if (object < 0 || static_cast<size_t>(object) >= OBJECT_LIST.size()) return nullptr;
    const std::vector<int>& p = OBJECT_LIST[static_cast<size_t>(object)].parents;
    return p.empty() ? nullptr : &p;
}

// Variables bound so far, by variable number.
struct BOUND {
    std::vector<char> marks;
    bool has(int v) const { return v >= 0 && static_cast<size_t>(v) < marks.size() && marks[static_cast<size_t>(v)]; }
    void set(int v) {
        if (v < 0) return;
        if (static_cast<size_t>(v) >= marks.size()) marks.resize(static_cast<size_t>(v) + 1, 0);
        marks[static_cast<size_t>(v)] = 1;
    }
};

void bindAllVariables(const TERM& t, BOUND& b) {
    if (t.isVariable())
        b.set(t.value);
    else if (t.isFunctional()) {
        std::vector<int> vars;
        functionalTermOf(t).collectVariables(vars);
        for (int v : vars) b.set(v);
    }
}

bool termBound(const TERM& t, const BOUND& b) {
    if (t.isVariable()) return b.has(t.value);
    if (t.isFunctional()) {
        std::vector<int> vars;
        functionalTermOf(t).collectVariables(vars);
        for (int v : vars)
            if (!b.has(v)) return false;
    }
    return true;
}

bool isConstant(const TERM& t) { return t.isSymbol() || t.isInteger(); }

// The guard variable stays a variable unless an equality with a constant
// has replaced it.
bool isAssignmentAggregate(const ATOM& a) {
    const AGGREGATE_ATOM& g = *a.aggregate;
    return g.assignment && g.lowerGuard.isVariable();
}

// An equality literal between a variable and a constant: the variable.
int equalityWithConstant(const ATOM& a) {
    // X = 3 and 3 = X both give the number of X. X = Y and 3 = 3 give -1 and are left to the
    // general builtin checks.
    if (a.arguments.size() != 2 || builtinId(a) != BUILTIN_EQUALITY) return -1;
    const TERM& x = a.arguments[0];
    const TERM& y = a.arguments[1];
    if (x.isVariable() && isConstant(y)) return x.value;
    if (y.isVariable() && isConstant(x)) return y.value;
    return -1;
}

// What an accepted literal binds. Negative literals bind nothing.
void bindLiteral(const LITERAL& l, BOUND& b) {
    if (l.negative) return;
    const ATOM& a = l.atom;
    if (a.isAggregate()) {
        if (isAssignmentAggregate(a)) b.set(a.aggregate->lowerGuard.value);
        return;
    }
    if (!a.isBuiltin()) {
        for (const TERM& t : a.arguments) bindAllVariables(t, b);
        return;
    }
    const BUILTIN_TYPE* bt = builtinOf(a.predicate);
    if (!bt) return;
    if (bt->getId() == BUILTIN_INT) {
        for (const TERM& t : a.arguments) bindAllVariables(t, b);
        return;
    }
    int v = equalityWithConstant(a);
    if (v >= 0) b.set(v);
    if (bt->getNumberOfOutputs() > 0)
        for (const TERM& t : a.arguments)
            if (t.isVariable() && a.isOutputArgument(t)) b.set(t.value);
}

// Picks the literals that need nothing bound beforehand. The test for empty arguments comes before
// the one for negation, so "not a" is accepted here while "not p(X)" has to wait until another
// literal binds X.
bool acceptedAtOnce(const LITERAL& l) {
    const ATOM& a = l.atom;
    if (a.isAggregate()) return !l.negative && isAssignmentAggregate(a);
    if (a.arguments.empty()) return true;
    if (l.negative) return false;
    if (!a.isBuiltin()) return true;
    if (builtinId(a) == BUILTIN_INT) return true;
    return equalityWithConstant(a) >= 0;
}

bool safeUnder(const CONJUNCTION& c, BOUND& bound);

bool requirementsMet(const LITERAL& l, const BOUND& bound) {
    const ATOM& a = l.atom;
    if (a.isAggregate()) {
        const AGGREGATE_ATOM& g = *a.aggregate;
        if (g.lowerGuard.isVariable() && !bound.has(g.lowerGuard.value)) return false;
        if (g.upperGuard.isVariable() && !bound.has(g.upperGuard.value)) return false;
        const AGGREGATEFUNCTION* f = g.functionObject();
        if (!f) return true;
        // The inner conjunction starts from the outer bindings but works on a copy, so variables
        // it binds for itself do not count as bound for the rest of the body.
        BOUND inner = bound;
        return safeUnder(f->conjunction, inner);
    }
    if (l.negative || !a.isBuiltin()) {
        for (const TERM& t : a.arguments)
            if (!termBound(t, bound)) return false;
        return true;
    }
    const BUILTIN_TYPE* bt = builtinOf(a.predicate);
    // A builtin without outputs needs all its arguments bound. Otherwise a negative input count is
    // taken from the end: -1 with arity 3 gives n = 2, so the first two arguments must be bound.
    int n = bt ? bt->getNumberOfInputs() : a.arity();
    if (!bt || bt->getNumberOfOutputs() == 0) n = a.arity();
    if (n < 0) n = a.arity() + n;
    for (int i = 0; i < n && i < a.arity(); ++i)
        if (!termBound(a.arguments[static_cast<size_t>(i)], bound)) return false;
    return true;
}

// Accepts the literals of c in safety order; true when none stays pending.
// `bound` ends with every variable the conjunction binds.
bool safeUnder(const CONJUNCTION& c, BOUND& bound) {
    std::vector<const LITERAL*> pending;
    for (const LITERAL& l : c) {
        if (acceptedAtOnce(l))
            bindLiteral(l, bound);
        else
            pending.push_back(&l);
    }
    bool progress = true;
    // Each round accepts one pending literal and restarts the scan, because its bindings may
    // release a literal passed over earlier. If the first needs Y and the second supplies it,
    // round one takes the second and round two the first. A round that accepts nothing ends the
    // loop with literals left over.
    while (!pending.empty() && progress) {
        progress = false;
        for (size_t i = 0; i < pending.size(); ++i)
            if (requirementsMet(*pending[i], bound)) {
                bindLiteral(*pending[i], bound);
                pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(i));
                progress = true;
                break;
            }
    }
    return pending.empty();
}

bool isGroundTerm(const TERM& s) { return !(s.isVariable() || (s.isFunctional() && !functionalTermOf(s).ground)); }

TERM substitute(const TERM& t, int v, const TERM& c);

// The same walk as the recursion: arguments left to right, each nested
// term that changed interned once its own arguments are.
TERM substituteDeep(const TERM& root, int v, const TERM& c) {
    // One entry per functional term on the path from the root to the current argument. arguments
    // collects the rewritten arguments, next is the index of the argument to read, and changed and
    // ground summarise those done so far.
    struct OPEN_TERM {
        TERM term;
        size_t next;
        TERMS arguments;
        bool changed, ground;
    };
    std::vector<OPEN_TERM> open;
    auto enter = [&](const TERM& t) {
        open.push_back(OPEN_TERM{t, 0, TERMS(), false, true});
        open.back().arguments.reserve(functionalTermOf(t).arguments.size());
    };
    enter(root);
    for (;;) {
        OPEN_TERM& o = open.back();
        const FUNCTIONAL_TERM& f = functionalTermOf(o.term);
        TERM s;
        if (o.next == f.arguments.size()) {
            if (!o.changed) {
                s = o.term;
            } else {
                FUNCTIONAL_TERM key(f.functor, std::move(o.arguments), o.ground);
                s = internFunctionalTerm(key, 0);
            }
            // Copied because pop_back destroys the entry that o refers to, and the parent still
            // has to learn whether this argument changed.
            TERM before = o.term;
            open.pop_back();
            if (open.empty()) return s;
            OPEN_TERM& parent = open.back();
            parent.changed |= !(s == before);
            parent.ground &= isGroundTerm(s);
            parent.arguments.push_back(s);
            continue;
        }
        const TERM& a = f.arguments[o.next++];
        if (a.isFunctional() && !functionalTermOf(a).ground) {
            // next was advanced above because this push may move the vector and leave o dangling;
            // the continue fetches the top entry again.
            enter(a);
            continue;
        }
        s = substitute(a, v, c);
        o.changed |= !(s == a);
        o.ground &= isGroundTerm(s);
        o.arguments.push_back(s);
    }
}

// t with variable v replaced by c at every depth.
TERM substitute(const TERM& t, int v, const TERM& c) {
    if (t.isVariable()) return t.value == v ? c : t;
    if (!t.isFunctional()) return t;
    const FUNCTIONAL_TERM& f = functionalTermOf(t);
    if (f.ground) return t;
    // Terms nested deeper than RECURSIVE_TERM_DEPTH go to the version with an explicit stack,
    // since one call frame per level could exhaust the call stack.
    if (f.depth > RECURSIVE_TERM_DEPTH) return substituteDeep(t, v, c);
    TERMS args;
    args.reserve(f.arguments.size());
    bool changed = false, ground = true;
    for (const TERM& a : f.arguments) {
        TERM s = substitute(a, v, c);
        changed |= !(s == a);
        if (!isGroundTerm(s)) ground = false;
        args.push_back(s);
    }
    // An untouched term is returned as it is, without interning. With X replaced by 3, f(X,a) is
    // interned as ground f(3,a), while f(X,Y) becomes f(3,Y) and stays non-ground.
    if (!changed) return t;
    FUNCTIONAL_TERM key(f.functor, std::move(args), ground);
    return internFunctionalTerm(key, 0);
}

void substituteAtom(ATOM& a, int v, const TERM& c) {
    if (a.isAggregate()) {
        AGGREGATE_ATOM& g = *a.aggregate;
        g.lowerGuard = substitute(g.lowerGuard, v, c);
        g.upperGuard = substitute(g.upperGuard, v, c);
        if (g.function)
            for (LITERAL& l : g.function->conjunction.literals) substituteAtom(l.atom, v, c);
        return;
    }
    for (TERM& t : a.arguments) t = substitute(t, v, c);
}

}  // namespace

void parseError(const char* message) {
    reportParseError(message);
    ++PARSE_ERROR_COUNT;
}

void parseError(const std::string& message) { parseError(message.c_str()); }

TERM makeTermFromName(std::string_view text) {
    if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z')
        return TERM::variable(VARIABLE_TABLE.get(std::string(text)));
    return TERM::symbol(text);
}

void propagateEqualities(DISJUNCTION* head, CONJUNCTION& body, TERM* weight, TERM* level) {
    for (size_t i = 0; i < body.firstNegative && i < body.size(); ++i) {
        const ATOM& eq = body[i].atom;
        if (eq.isAggregate() || !eq.isBuiltin()) continue;
        int v = equalityWithConstant(eq);
        if (v < 0) continue;
        // Copied because the substitution below also rewrites this equality: X = 3 turns into 3 =
        // 3. A later X = 4 has become 3 = 4 by the time the loop reaches it, so it no longer names
        // a variable and stays a comparison of two constants.
        const TERM c = eq.arguments[0].isVariable() ? eq.arguments[1] : eq.arguments[0];
        if (head)
            for (ATOM& a : *head) substituteAtom(a, v, c);
        for (LITERAL& l : body.literals) substituteAtom(l.atom, v, c);
        // The product is computed in 64 bits so that it cannot wrap before the comparison. X = 5
        // turns the weight X into 5000; an integer beyond the limit leaves the variable in place.
        if (weight && weight->isVariable() && weight->value == v) {
            // Weights are held in thousandths; a constant that is not a
            // number is refused later by the weight checks.
            if (c.isInteger() && static_cast<int64_t>(c.intValue()) * 1000 <= MAX_WEIGHT_THOUSANDTHS)
                *weight = TERM::integer(c.intValue() * 1000);
            else if (!c.isInteger())
                *weight = c;
        }
        if (level && level->isVariable() && level->value == v) *level = c;
    }
}

// Binds from each literal without testing its inputs, so this asks whether something in the body
// provides the variables, not whether the literals can be ordered safely.
bool isBoundInBody(const CONJUNCTION& body, const TERM& term) {
    BOUND b;
    for (const LITERAL& l : body) bindLiteral(l, b);
    return termBound(term, b);
}

bool conjunctionIsSafe(const CONJUNCTION& body) {
    BOUND b;
    return safeUnder(body, b);
}

bool ruleIsSafe(const RULE& rule) {
    BOUND b;
    // Without a body nothing is bound, so a fact must be ground: p(a) passes and p(X) fails. With
    // a body, p(X) :- q(Y) fails at the head test although the body itself is safe.
    if (rule.body && !safeUnder(*rule.body, b)) return false;
    for (const ATOM& a : rule.head)
        for (const TERM& t : a.arguments)
            if (!termBound(t, b)) return false;
    return true;
}

bool weightsBoundInBody(const TERM& weight, const TERM& level, const CONJUNCTION& body) {
    BOUND b;
    // The result is not needed: b holds what the accepted literals bind even when others stay
    // pending, and weight and level are tested against that.
    safeUnder(body, b);
    return termBound(weight, b) && termBound(level, b);
}

void addRule(RULE rule) {
    // Runs first so that the checks and the store see the same final rule. p(X) :- X = 3 becomes
    // p(3) :- 3 = 3, whose literal is accepted because constants count as bound.
    if (rule.body) propagateEqualities(&rule.head, *rule.body);
    if (!ruleIsSafe(rule)) {
        parseError("Rule is not safe");
    } else if (VARIABLE_TABLE.next > MAX_STATEMENT_VARIABLES) {
        parseError("Rule contains too many variables");
    } else if (rule.body || rule.head.size() > 1) {
        for (const ATOM& a : rule.head) {
            int kind = PREDICATE_TABLE.kind(a.predicate);
            if (kind == PRED_IDB) continue;
            PREDICATE_TABLE.setKind(a.predicate, PRED_IDB);
            // Facts stored so far move from EDB to RULES as rules without a body, so the predicate
            // is no longer split between the two. After p(1) and p(2), a first rule for p leaves
            // EDB without p and adds two ground rules.
            if (kind == PRED_EDB) {
                for (uint32_t h : EDB.sortedAtomsOf(a.predicate)) {
                    RULES.emplace_back(DISJUNCTION{ATOM_POOL_INSTANCE.atom(h)}, std::nullopt);
                    EDB.remove(h);
                }
            }
        }
        // VARIABLE_TABLE is cleared further down, so it still describes this rule. Variables
        // removed by propagateEqualities remain listed there and also turn the flag off.
        if (!VARIABLE_TABLE.names.empty() || VARIABLE_TABLE.next > 0) ALL_RULES_GROUND = false;
        const std::vector<int>* parents = objectParents(CURRENT_OBJECT);
        if (parents) {
            for (const ATOM& a : rule.head) {
                ATOM complement;
                if (a.complementaryAtom(&complement)) markOverriddenAtoms(complement, *parents);
            }
        }
        objectRules(CURRENT_OBJECT).push_back(std::move(rule));
    } else {
        const ATOM& a = rule.head[0];
        int kind = PREDICATE_TABLE.kind(a.predicate);
        // A predicate without rules so far keeps its facts in the object's fact set. Once it is
        // PRED_IDB, a new fact joins the rules instead, as a rule without a body.
        if (kind == PRED_UNDEFINED || kind == PRED_EDB) {
            if (kind == PRED_UNDEFINED) PREDICATE_TABLE.setKind(a.predicate, PRED_EDB);
            objectFacts(CURRENT_OBJECT).add(a);
            const std::vector<int>* parents = objectParents(CURRENT_OBJECT);
            ATOM complement;
            if (parents && a.complementaryAtom(&complement)) markOverriddenAtoms(complement, *parents);
        } else {
            PREDICATE_TABLE.setKind(a.predicate, PRED_IDB);
            objectRules(CURRENT_OBJECT).push_back(std::move(rule));
        }
    }
    // Reached on success and on failure alike, so the variables of a refused rule do not leak into
    // the next statement.
    VARIABLE_TABLE.clear();
}

bool checkWeightFormat(int format) {
    // 0 means that no format has been fixed yet: the first call sets it, and later calls must pass
    // the same value. Format 1 followed by 2 reports an error and keeps 1.
    if (WEIGHT_FORMAT == 0 || WEIGHT_FORMAT == format) {
        WEIGHT_FORMAT = format;
        return true;
    }
    parseError("Weak constraint has different weight-format than others");
    return false;
}

void checkConstantName(std::string_view name) {
    if (!name.empty() && name[0] >= 'A' && name[0] <= 'Z')
        parseError("a constant name cannot start with a capital letter");
    else if (name.size() >= 2 && name.front() == '"' && name.back() == '"')
        parseError("a constant name cannot be a quoted string");
    if (SYMBOLIC_CONSTANT_TABLE.find(std::string(name)) >= 0)
        parseError("constant term '" + std::string(name) + "' already used");
}

void reportConstantRedefinition(std::string_view name) {
    parseError("cannot redefine named constant '" + std::string(name) + "'");
}

void addParentObject(std::vector<int>& parents, std::string_view name) {
    int symbol = SYMBOLIC_CONSTANT_TABLE.find(std::string(name));
    if (symbol >= 0) {
        TERM t(TERM_SYMBOLIC, symbol);
        for (size_t i = 0; i < OBJECT_LIST.size(); ++i)
            if (OBJECT_LIST[i].name == t) {
                parents.push_back(static_cast<int>(i));
                return;
            }
    }
    parseError("Undefined object identifier");
}

// Marks atom as overridden in every ancestor that asserts it, depth-first
// through the parent lists, and stops at the first ancestor where it is
// marked already. A hierarchy can be as deep as the input is long, so the
// walk keeps its own stack. An ancestor met again through another parent is
// not walked again: that walk would stop at the first ancestor the earlier
// one marked, and change nothing when it marked none.
void markOverriddenAtoms(const ATOM& atom, const std::vector<int>& parents) {
    struct LEVEL {
        const std::vector<int>* parents;
        size_t next;
        int object;
        bool marked;  // this object or one of its ancestors got the mark
    };
    std::vector<LEVEL> stack{{&parents, 0, -1, false}};
    // An object is entered when its last parent is done, so one still on the stack is not found
    // here; the walk relies on the hierarchy having no cycle.
    std::unordered_map<int, bool> walked;  // object: whether its walk marked
    while (!stack.empty()) {
        LEVEL& level = stack.back();
        if (level.next == level.parents->size()) {
            // A copy, since pop_back ends the life of level. Its mark is then passed down to the
            // child waiting below it on the stack.
            const LEVEL done = level;
            stack.pop_back();
            if (done.object >= 0) walked[done.object] = done.marked;
            if (!stack.empty()) stack.back().marked |= done.marked;
            continue;
        }
        const int p = (*level.parents)[level.next++];
        if (auto w = walked.find(p); w != walked.end()) {
            // The earlier walk left a mark at or above p, and meeting a mark ends the whole
            // search. With parents A and B sharing C, an unmarked C is skipped under B, while a
            // marked C stops everything.
            if (w->second) return;
            continue;
        }
        OBJECT& o = OBJECT_LIST[static_cast<size_t>(p)];
        if (o.overriddenAtoms.count(atom)) return;
        bool asserted = objectFacts(p).contains(atom);
        if (!asserted)
            for (const RULE& r : objectRules(p)) {
                for (const ATOM& h : r.head)
                    if (h == atom) {
                        asserted = true;
                        break;
                    }
                if (asserted) break;
            }
        if (asserted) o.overriddenAtoms.insert(atom);
        stack.push_back(LEVEL{&o.parents, 0, p, asserted});
    }
}


int addObject(const TERM& name, std::vector<int> parents) {
    // The default object takes index 0 and points at the global EDB and RULES, so declared objects
    // start at 1 and the lookups above can treat 0 as the global stores.
    if (OBJECT_LIST.empty()) {
        OBJECT d;
        d.name = TERM::symbol("#defaultobject");
        d.facts = &EDB;
        d.rules = &RULES;
        OBJECT_LIST.push_back(std::move(d));
    }
    OBJECT o;
    o.name = name;
    o.parents = std::move(parents);
    o.facts = &OBJECT_FACTS.emplace_back();
    o.rules = &OBJECT_RULES.emplace_back();
    OBJECT_LIST.push_back(std::move(o));
    return static_cast<int>(OBJECT_LIST.size()) - 1;
}

// The pointers in OBJECT_LIST are not reset here, so entries of declared objects must not be used
// to reach facts or rules afterwards.
void clearObjectStorage() {
    OBJECT_FACTS.clear();
    OBJECT_RULES.clear();
}

ATOM makeTrueNegatedAtom(std::string_view name, const TERMS* arguments) {
    ATOM a;
    if (!name.empty() && name[0] == '-')
        a = ATOM(name, arguments, PRED_UNDEFINED);
    else {
        std::string n;
        n.reserve(name.size() + 1);
        n += '-';
        n += name;
        a = ATOM(n, arguments, PRED_UNDEFINED);
    }
    TRUE_NEGATED_PREDICATES.insert(a.predicate);
    return a;
}

std::vector<RULE> makeRangeFacts(bool negated, std::string_view name, const TERM& low, const TERM& high) {
    std::vector<RULE> facts;
    if (!low.isInteger() || !high.isInteger()) {
        parseError("integer range boundaries must be numeric constants");
        return facts;
    }
    // 64-bit bounds let the loop below end when high is the largest 32-bit integer. With maxint
    // 10, the range 8..20 yields 8, 9 and 10, and 15..20 yields just 15. A range such as 5..3
    // yields no facts.
    int64_t lo = low.intValue(), hi = high.intValue();
    // A bound past the integer bound was reported when it was read (or
    // when the integer bound came after it), so the run stops after the
    // input: the numbers past the integer bound are not expanded, which
    // could take all memory. The first fact of the range still registers
    // the predicate.
    if (OPTIONS.maxint >= 0 && hi > OPTIONS.maxint) hi = std::max<int64_t>(lo, OPTIONS.maxint);
    for (int64_t i = lo; i <= hi; ++i) {
        TERMS args{TERM::integer(static_cast<int32_t>(i))};
        ATOM a = negated ? makeTrueNegatedAtom(name, &args) : ATOM(name, &args, PRED_UNDEFINED);
        facts.emplace_back(DISJUNCTION{std::move(a)}, std::nullopt);
    }
    return facts;
}

void makeExistentialHead(DISJUNCTION& head, const TERMS& quantified) {
    for (const TERM& t : quantified)
        if (!t.isVariable()) {
            parseError("only variables can be existentially quantified");
            return;
        }
    OPTIONS.exists = true;
    for (ATOM& a : head) {
        TERMS& args = a.arguments;
        std::vector<int> number(args.size(), 0);  // 0: not quantified
        for (size_t i = 0; i < args.size(); ++i) {
            if (!containsTerm(quantified, args[i])) continue;
            size_t first = i;
            for (size_t j = 0; j < i; ++j)
                if (args[j] == args[i]) {
                    first = j;
                    break;
                }
            // Repeated variables share the number of their first position, counted from 1. For
            // p(X,Y,Y) with Y quantified the numbers are 0, 2, 2.
            number[i] = static_cast<int>(first) + 1;
        }
        // Quantified positions hold a marker symbol, the others the argument itself: p(X,Y,Y)
        // gives X, #2, #2, and both Y become the same term fp2(X,#2,#2). This has to be a copy
        // because the last loop overwrites args while still using the list.
        TERMS frontier = args;
        bool ground = true;
        for (size_t i = 0; i < args.size(); ++i) {
            if (number[i])
                frontier[i] = TERM::symbol(std::string("#").append(std::to_string(number[i])));
            else if (args[i].isVariable() || (args[i].isFunctional() && !functionalTermOf(args[i]).ground))
                ground = false;
        }
        const std::string predicate = a.name();
        for (size_t i = 0; i < args.size(); ++i) {
            if (!number[i]) continue;
            FUNCTIONAL_TERM f("f" + predicate + std::to_string(number[i]), frontier, ground);
            args[i] = internFunctionalTerm(f, 0);
        }
    }
}

AGGREGATE_GUARD makeAggregateGuard(const TERM& t, bool inclusive, bool isLower) {
    const char* error = nullptr;
    if (!t.isVariable() && !t.isInteger())
        error = "A guard should be a number or a variable";
    else if (t.isInteger()) {
        // The last two tests protect the conversion below: a strict upper 0 would become -1, and a
        // strict lower INT32_MAX would overflow.
        int32_t n = t.intValue();
        if (isLower && n < 0)
            error = "Lower guard should be greater-or-equal than 0";
        else if (!isLower && n < 0)
            error = "Upper guard should be greater-or-equal than 0";
        else if (!isLower && !inclusive && n == 0)
            error = "Upper guard should be greater than 0";
        else if (isLower && !inclusive && n == INT32_MAX)
            error = "Lower guard should be less than MAXINT";
    }
    if (error) {
        parseError(error);
        return AGGREGATE_GUARD{TERM::symbol("#invalid_guard#"), true};
    }
    if (t.isInteger()) {
        // Strict integer guards are turned into inclusive ones: a lower "2 <" becomes "3 <=", and
        // an upper "< 5" becomes "<= 4". A variable guard keeps its strictness, since its value is
        // not known yet.
        int32_t n = t.intValue();
        if (!inclusive) n = isLower ? n + 1 : n - 1;
        return AGGREGATE_GUARD{TERM::integer(n), true};
    }
    return AGGREGATE_GUARD{t, inclusive};
}

ATOM makeAggregateAtom(const AGGREGATE_GUARD& lower, const AGGREGATE_GUARD& upper, int kind, const TERMS& variables,
                       const CONJUNCTION& conjunction) {
    if (kind == AGG_ANY || kind == AGG_AVG) {
        parseError(std::string("Unsupported aggregate predicate ") + aggregateKindName(kind));
        return ATOM(aggregateKindName(kind), nullptr, PRED_UNDEFINED);
    }
    auto g = std::make_unique<AGGREGATE_ATOM>();
    switch (kind) {
        case AGG_COUNT: g->function = std::make_unique<COUNTFUNCTION>(variables, conjunction); break;
        case AGG_MAX: g->function = std::make_unique<MAXFUNCTION>(variables, conjunction); break;
        case AGG_MIN: g->function = std::make_unique<MINFUNCTION>(variables, conjunction); break;
        case AGG_SUM: g->function = std::make_unique<SUMFUNCTION>(variables, conjunction); break;
        default: g->function = std::make_unique<TIMESFUNCTION>(variables, conjunction); break;
    }
    g->lowerGuard = lower.term;
    g->lowerInclusive = lower.inclusive;
    g->upperGuard = upper.term;
    g->upperInclusive = upper.inclusive;
    // Only an equality assigns: two strict guards on one variable hold for no value.
    g->assignment = lower.term.isVariable() && lower.term == upper.term && lower.inclusive && upper.inclusive;
    // The predicate depends on the kind alone and has arity 0; guards, variables and conjunction
    // stay in g, whose ownership passes to the atom.
    int predicate = PREDICATE_TABLE.insert(aggregateKindName(kind), 0, PRED_AGGREGATE).index;
    return ATOM(predicate, std::move(g));
}
