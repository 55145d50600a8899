// Rule-level operations of the Magic Sets rewriter: names, sideways passing
// of bindings through one rule, and the magic, modified and seed rules.
#include <algorithm>

#include "program/aggregate.h"
#include "program/builtin.h"
#include "program/options.h"
#include "rewriting/magic_sets.h"
#include "rewriting/rewriting.h"

namespace {

const char* const QUERY_NAME = "#query";
const char* const MAGIC_PREFIX = "magic#";

int kindOf(const ATOM& a) { return PREDICATE_TABLE.kind(a.predicate); }

// A functional term binds its position only when it is ground: an open one
// such as f(X) would carry its variable into a magic atom, and so into a
// magic fact, unbound.
bool isBound(const TERM& t, const TERM_SET& bound) {
    if (t.isVariable()) return bound.count(t) != 0;
    if (t.isFunctional()) return functionalTermOf(t).ground;
    // Constants and integers bind their position without being in the set: p(a,X) with X unbound
    // is adorned bf.
    return true;
}

// Every variable of the term, also inside functional terms, is bound.
bool variablesBound(const TERM& t, const TERM_SET& bound) {
    // Weaker than isBound for open functional terms: with X in bound, f(X) passes here but not
    // there. This is the test for literals that only check values, not for choosing adornment
    // letters.
    if (t.isVariable()) return bound.count(t) != 0;
    if (!t.isFunctional() || functionalTermOf(t).ground) return true;
    TERM_SET inner;
    functionalTermOf(t).collectVariables(inner);
    for (const TERM& v : inner)
        if (!bound.count(v)) return false;
    return true;
}

// Looks at the first count arguments only; true when there are none.
bool allVariablesBound(const ATOM& a, const TERM_SET& bound, size_t count) {
    for (size_t i = 0; i < a.arguments.size() && i < count; ++i)
        if (!variablesBound(a.arguments[i], bound)) return false;
    return true;
}

void addVariables(const TERM& t, TERM_SET& out) {
    if (t.isVariable())
        out.insert(t);
    else if (t.isFunctional() && !functionalTermOf(t).ground)
        functionalTermOf(t).collectVariables(out);
}

// The first argument that holds variable x, at any depth; -1 when none.
int argumentHolding(const ATOM& a, const TERM& x) {
    // For p(a,f(X)) and X the result is 1. A later argument that also holds x goes unnoticed, so
    // callers judge x by its first position.
    for (size_t i = 0; i < a.arguments.size(); ++i) {
        const TERM& t = a.arguments[i];
        if (t == x) return static_cast<int>(i);
        if (t.isFunctional() && !functionalTermOf(t).ground) {
            TERM_SET inner;
            functionalTermOf(t).collectVariables(inner);
            if (inner.count(x)) return static_cast<int>(i);
        }
    }
    return -1;
}

bool someArgumentBound(const ATOM& a, const TERM_SET& bound) {
    for (const TERM& t : a.arguments)
        if (isBound(t, bound)) return true;
    return false;
}

// True for an atom without arguments, whereas someArgumentBound is false for one.
bool allArgumentsBound(const ATOM& a, const TERM_SET& bound) {
    for (const TERM& t : a.arguments)
        if (!isBound(t, bound)) return false;
    return true;
}

int boundArgumentCount(const ATOM& a, const TERM_SET& bound) {
    int n = 0;
    for (const TERM& t : a.arguments)
        if (isBound(t, bound)) ++n;
    return n;
}

// The variables of an atom at the 'b' positions of its name's adornment.
// A head atom may hold a functional term there: its magic atom in the body
// is matched against the bindings and so binds the term's variables.
void boundVariablesOf(const ATOM& a, TERM_SET& out) {
    if (a.arguments.empty()) return;
    // A name without '#' has an empty adornment, so nothing is added. For p#bf(X,Y) only X is.
    const std::string adornment = adornmentOfName(a.name());
    for (size_t i = 0; i < a.arguments.size() && i < adornment.size(); ++i)
        if (adornment[i] == 'b') addVariables(a.arguments[i], out);
}

bool isQueryName(const std::string& n) { return n.find(QUERY_NAME) != std::string::npos; }

// Whether O (the literal chosen so far) is kept against the later usable
// literal o.
bool keepsChoice(const LITERAL& O, const LITERAL& o, const TERM_SET& bound) {
    // A propositional EDB literal, once chosen, stays. A propositional IDB literal gives way to
    // whatever usable literal follows, so of two such literals the later one wins.
    const ATOM& a = O.atom;
    const ATOM& b = o.atom;
    const int ka = kindOf(a);
    const int kb = kindOf(b);
    if (a.isPropositional() && (ka == PRED_UNDEFINED || ka == PRED_EDB)) return true;
    if ((b.isPropositional() && kb == PRED_EDB) || (a.isPropositional() && ka == PRED_IDB)) return false;
    if (b.isPropositional() && kb == PRED_IDB) return true;
    // Both have arguments (the propositional cases are settled above).
    const bool bO = someArgumentBound(a, bound);
    const bool bo = someArgumentBound(b, bound);
    if (bO && !bo) return true;
    if (bO && bo) {
        // With a bound argument on both sides, an EDB or built-in choice stays, and any other
        // choice yields to a literal that is not IDB.
        if (ka == PRED_EDB || ka == PRED_BUILTIN) return true;
        if (kb != PRED_IDB) return false;
        if (allArgumentsBound(a, bound)) return true;
        if (allArgumentsBound(b, bound)) return false;
        // A tie keeps the earlier literal. With X and Z bound, q(X,Z,W) has two bound arguments
        // and replaces p(X,Y) with one, but r(Z,V), also with one, does not.
        return boundArgumentCount(b, bound) <= boundArgumentCount(a, bound);
    }
    if (!bO && bo) return false;
    // Neither side has a bound argument: an IDB choice is kept only against another IDB literal.
    return ka == PRED_EDB || ka == PRED_BUILTIN || kb == PRED_IDB;
}

bool sameArguments(const ATOM& a, const ATOM& b) {
    if (a.arguments.size() != b.arguments.size()) return false;
    for (size_t i = 0; i < a.arguments.size(); ++i)
        if (TERM::compare(a.arguments[i], b.arguments[i]) != 0) return false;
    return true;
}

// A non-ground functional term or a variable among the arguments.
bool hasOpenArgument(const ATOM& a) {
    for (const TERM& t : a.arguments) {
        if (t.isVariable()) return true;
        if (t.isFunctional() && !functionalTermOf(t).ground) return true;
    }
    return false;
}

}  // namespace

// An aggregate counts as having arguments whatever its argument vector holds.
bool hasArguments(const ATOM& atom) { return atom.isAggregate() || !atom.arguments.empty(); }

bool isAdornedName(const std::string& name) {
    // The query name has a '#' of its own, so only a second one marks an adornment: #query is
    // plain, #query#b is adorned.
    if (isQueryName(name)) return name.find('#') != name.rfind('#');
    if (!name.empty() && name[0] == '#') return false;
    return name.find('#') != std::string::npos;
}

std::string adornmentOfName(const std::string& name) {
    // The last '#' counts, so p#bf and magic#p#bf both give bf.
    size_t p = name.rfind('#');
    return p == std::string::npos ? std::string() : name.substr(p + 1);
}

std::string baseNameOf(const std::string& name) {
    if (!isAdornedName(name)) return name;
    return name.substr(0, name.rfind('#'));
}

// Keeps the full argument list and passes on the kind of the plain predicate, so that p#bf is
// treated as p is by the kind tests in this rewriter.
ATOM makeAdornedAtom(const ATOM& atom, const std::string& adornment) {
    return ATOM(atom.name() + "#" + adornment, &atom.arguments, kindOf(atom));
}

// Keeps the arguments at 'b' positions only: p#bf(a,Y) becomes magic#p#bf(a). An adornment without
// 'b', or a propositional atom, gives a magic atom without arguments. The new predicate is
// recorded in magicNames.
ATOM MAGIC_SETS_REWRITER::makeMagicAtom(const ATOM& atom) {
    TERMS args;
    if (hasArguments(atom)) {
        const std::string adornment = adornmentOfName(atom.name());
        for (size_t i = 0; i < atom.arguments.size() && i < adornment.size(); ++i)
            if (adornment[i] == 'b') args.push_back(atom.arguments[i]);
    }
    ATOM m(MAGIC_PREFIX + atom.name(), args.empty() ? nullptr : &args, kindOf(atom));
    magicNames.insert(m.predicate);
    return m;
}

bool hasBoundArgument(const ATOM& atom) {
    if (!hasArguments(atom)) return false;
    return adornmentOfName(atom.name()).find('b') != std::string::npos;
}

// The head carries plain names, so the adornment is cut off first. Arguments are not compared.
bool headHasBasePredicate(const std::string& adornedName, const DISJUNCTION& head) {
    const std::string base = baseNameOf(adornedName);
    for (const ATOM& h : head)
        if (h.name() == base) return true;
    return false;
}

// Positions count the head atoms from 1 and then the body literals; 0 means no context. In "a v b
// :- c, d, e." d is at 2 + 1 + 1 = 4. An atom found nowhere gets 2 + 1 + 3 = 6, one past the last
// literal, which atomAtPosition turns into an empty ATOM. Context kind 1 compares only the first
// head atom, kind 2 all of them.
int positionInRule(const ATOM& atom, const RULE& rule, int contextKind) {
    const int headSize = static_cast<int>(rule.head.size());
    auto bodyIndex = [&]() {
        int i = 0;
        if (rule.body)
            for (const LITERAL& l : *rule.body) {
                if (ATOM::compare(l.atom, atom) == 0) return i;
                ++i;
            }
        return i;
    };
    if (contextKind == 1) {
        if (!rule.head.empty() && ATOM::compare(rule.head[0], atom) == 0) return 1;
        return headSize + 1 + bodyIndex();
    }
    if (contextKind == 2) {
        for (int i = 0; i < headSize; ++i)
            if (ATOM::compare(rule.head[static_cast<size_t>(i)], atom) == 0) return i + 1;
        return headSize + 1 + bodyIndex();
    }
    return 0;
}

// Inverse of positionInRule. Position 0 and positions past the body give an empty ATOM, so the
// caller needs no range check.
ATOM atomAtPosition(const RULE& rule, int position) {
    const int headSize = static_cast<int>(rule.head.size());
    if (position >= 1 && position <= headSize) return rule.head[static_cast<size_t>(position - 1)];
    const int b = position - headSize - 1;
    if (position > headSize && rule.body && b >= 0 && static_cast<size_t>(b) < rule.body->size())
        return (*rule.body)[static_cast<size_t>(b)].atom;
    return ATOM();
}

bool MAGIC_SETS_REWRITER::canPassBindings(const LITERAL& l, const TERM_SET& bound) const {
    const ATOM& a = l.atom;
    if (a.isPropositional()) return true;
    const bool builtin = kindOf(a) == PRED_BUILTIN;
    if (!l.negative && !builtin) return true;
    // A negated literal and a comparison (equality included: it binds
    // nothing when grounded) only test what is bound already.
    if (l.negative) return allVariablesBound(a, bound, a.arguments.size());
    // The range test relies on the comparison built-ins having consecutive ids, from equality to
    // greater-or-equal.
    const int id = builtinId(a);
    if (id >= BUILTIN_EQUALITY && id <= BUILTIN_GREATER_OR_EQ)
        return allVariablesBound(a, bound, a.arguments.size());
    // Addition and multiplication only test as well. A bound result does not
    // bind an input; and a result computed from bound inputs would let magic
    // rules such as magic#p#b(Y) :- magic#p#b(X), +(X,1,Y). count upwards
    // without end where the program itself stays finite.
    if (id == BUILTIN_ADD || id == BUILTIN_MULT) return allVariablesBound(a, bound, a.arguments.size());
    // Other positive built-ins are never chosen by adornRule's loop and end up behind the chosen
    // literals.
    return false;
}

// Orders the body greedily: starting from the variables at the head's 'b' positions, it takes the
// best usable literal, adorns it and counts its variables as bound for the next choice. For p#bf
// and "p(X,Y) :- q(Z,Y), r(X,Z)." with q IDB and r EDB, r comes first because X is bound; it binds
// Z, and the result is p#bf(X,Y) :- r(X,Z), q#bf(Z,Y).
RULE MAGIC_SETS_REWRITER::adornRule(const RULE& rule, const std::string& adornedHeadName, int contextKind,
                                    const RULE* contextRule) {
    // Only the first head atom is used, so the head must not be empty, and any further atoms are
    // lost. shiftHead gives a disjunctive rule the single head that fits here.
    const ATOM& first = rule.head[0];
    ATOM head = hasArguments(first) ? ATOM(adornedHeadName, &first.arguments, kindOf(first)) : first;
    if (!rule.body) return RULE(DISJUNCTION{head}, std::nullopt);

    TERM_SET bound;
    boundVariablesOf(head, bound);
    std::vector<LITERAL> remaining(rule.body->begin(), rule.body->end());
    CONJUNCTION body;
    while (!remaining.empty()) {
        // The size of remaining stands for "none chosen yet".
        size_t chosen = remaining.size();
        for (size_t i = 0; i < remaining.size(); ++i) {
            if (!canPassBindings(remaining[i], bound)) continue;
            if (chosen == remaining.size() || !keepsChoice(remaining[chosen], remaining[i], bound)) chosen = i;
        }
        if (chosen == remaining.size()) break;
        // The literal is adorned before its own variables join bound. The other way round, every
        // variable in it would be marked 'b'.
        adornBodyAtom(remaining[chosen], body, contextKind, contextRule, bound);
        for (const TERM& t : remaining[chosen].atom.arguments) addVariables(t, bound);
        remaining.erase(remaining.begin() + static_cast<std::ptrdiff_t>(chosen));
    }
    // No usable literal is left. The rest keep their order and are adorned with the final
    // bindings, to which they add nothing.
    for (const LITERAL& l : remaining) adornBodyAtom(l, body, contextKind, contextRule, bound);
    // The literals were pushed directly into the vector, so the boundary is brought up to date
    // once, after the last push.
    body.recomputeBoundary();
    return RULE(DISJUNCTION{std::move(head)}, std::move(body));
}

void MAGIC_SETS_REWRITER::adornBodyAtom(const LITERAL& l, CONJUNCTION& newBody, int contextKind,
                                        const RULE* contextRule, const TERM_SET& bound) {
    const int position = contextRule ? positionInRule(l.atom, *contextRule, contextKind) : 0;
    const int kind = kindOf(l.atom);
    // A propositional IDB atom has no positions to adorn. It keeps its name but is still
    // registered, so that its rules are not overlooked.
    if (kind == PRED_IDB && l.atom.isPropositional()) {
        addAdornedPredicate(l, position, contextKind, contextRule);
        newBody.literals.push_back(l);
        return;
    }
    if (kind == PRED_IDB && !l.atom.isAggregate()) {
        std::string adornment;
        // With X bound and Y not, q(X,f(X),a,Y) becomes q#bfbf: isBound refuses the open term
        // f(X).
        for (const TERM& t : l.atom.arguments) adornment.push_back(isBound(t, bound) ? 'b' : 'f');
        LITERAL adorned(makeAdornedAtom(l.atom, adornment), l.negative);
        addAdornedPredicate(adorned, position, contextKind, contextRule);
        newBody.literals.push_back(std::move(adorned));
        return;
    }
    // Everything else, such as EDB atoms, built-ins and aggregates, is copied unadorned and not
    // registered.
    newBody.literals.push_back(l);
}

// Moves the other head atoms into the body, negated: "a v b :- c." with h = a gives "a :- c, not
// b." Repeats of h are left out, as "not h" would contradict the head. generateModifiedRule
// reverses the step.
RULE MAGIC_SETS_REWRITER::shiftHead(const ATOM& h, const RULE& rule) const {
    if (rule.head.size() == 1) return rule;
    CONJUNCTION body = rule.body ? *rule.body : CONJUNCTION();
    for (const ATOM& g : rule.head)
        if (ATOM::compare(g, h) != 0) body.add(LITERAL(g, true));
    return RULE(DISJUNCTION{h}, std::move(body));
}

// Makes at most one rule per IDB body atom: its magic atom holds if the head's magic atom holds
// and the earlier literals supply the bindings. From p#bf(X,Y) :- r(X,Z), q#bf(Z,Y) with r EDB
// comes magic#q#bf(Z) :- magic#p#bf(X), r(X,Z). The body must be in adornRule's order, since only
// literals before the atom are used.
std::vector<RULE> MAGIC_SETS_REWRITER::generateMagicRules(const RULE& adorned) {
    std::vector<RULE> result;
    if (!adorned.body) return result;
    const ATOM* head = adorned.head.empty() ? nullptr : &adorned.head[0];
    const bool queryHead = !head || isQueryName(head->name());
    const CONJUNCTION& body = *adorned.body;
    for (size_t k = 0; k < body.size(); ++k) {
        const ATOM& p = body[k].atom;
        if (kindOf(p) != PRED_IDB) continue;
        if (!isAdornedName(p.name()) && !p.isPropositional()) continue;
        if (head && ATOM::compare(p, *head) == 0) continue;
        // v holds the variables that still need a source; it changes as the walk back finds
        // literals supplying them.
        TERM_SET v;
        boundVariablesOf(p, v);
        ATOM m = makeMagicAtom(p);
        // The query head has no magic atom: its bindings are the seeds.
        CONJUNCTION start;
        if (!queryHead) {
            ATOM mh = makeMagicAtom(*head);
            // Equal magic atoms would give a rule that derives only what it requires, as for
            // p#bf(X,Y) :- p#bf(X,Z), r(Z,Y).
            if (ATOM::compare(m, mh) == 0) continue;
            start.add(LITERAL(std::move(mh), false));
        }
        result.emplace_back(DISJUNCTION{m}, std::move(start));
        // The reference points into the last element of result, so nothing may be appended while
        // it is in use.
        CONJUNCTION& out = *result.back().body;
        // Walks from the literal just before the atom back to the first; for k = 0 there is none.
        for (size_t j = k; j-- > 0;) {
            const LITERAL& l = body[j];
            if (l.atom.isPropositional()) continue;
            const int kind = kindOf(l.atom);
            bool added = false;
            for (auto it = v.begin(); it != v.end(); ++it) {
                const TERM x = *it;
                const int first = argumentHolding(l.atom, x);
                if (first < 0) continue;
                if (kind == PRED_UNDEFINED || kind == PRED_EDB || kind == PRED_BUILTIN) {
                    // All variables of such a literal become wanted, so that earlier literals
                    // sharing any of them are pulled in too.
                    for (const TERM& t : l.atom.arguments) addVariables(t, v);
                    added = true;
                    break;
                }
                // Built-ins were handled above, so this holds back only negated literals with a
                // variable outside v.
                if (!canPassBindings(l, v)) continue;
                if (isAdornedName(l.atom.name())) {
                    const std::string adornment = adornmentOfName(l.atom.name());
                    // An IDB literal supplies x only from an 'f' position; at a 'b' position it
                    // needs x itself.
                    if (static_cast<size_t>(first) < adornment.size() && adornment[first] != 'f') continue;
                }
                // The literal now supplies x and needs its own 'b' variables instead: with v =
                // {W}, q#bf(Z,W) leaves v = {Z}. The loop must end here, because the iterator is
                // no longer valid.
                v.erase(it);
                boundVariablesOf(l.atom, v);
                added = true;
                break;
            }
            if (added || kind == PRED_UNDEFINED) out.add(l);
        }
        // Only a query head can leave the body empty, since otherwise it starts with the head's
        // magic atom. The rule then becomes a fact.
        if (out.empty()) result.back().body.reset();
        if (OPTIONS.OODMS) {
            // The rule is taken out of result first, so that it is compared with the earlier ones
            // and not with itself.
            RULE r = std::move(result.back());
            result.pop_back();
            if (!checkSubsumption(r, result, 0, result.size())) result.push_back(std::move(r));
        }
    }
    return result;
}

// Undoes shiftHead and guards the rule with magic atoms. With definingHead a(X) v b(X), a#b(X) :-
// c(X), not b#b(X) becomes a#b(X) v b#b(X) :- magic#b#b(X), magic#a#b(X), c(X).
RULE MAGIC_SETS_REWRITER::generateModifiedRule(const RULE& adorned, const DISJUNCTION& definingHead) {
    DISJUNCTION head = adorned.head;
    CONJUNCTION rest;
    if (adorned.body) {
        for (const LITERAL& l : *adorned.body) {
            bool shifted = false;
            if (definingHead.size() > 1 && l.negative) {
                // Body literals carry adorned names and definingHead plain ones, so the base name
                // is compared, together with the arguments.
                const std::string base = baseNameOf(l.atom.name());
                for (const ATOM& d : definingHead)
                    if (d.name() == base && sameArguments(d, l.atom)) {
                        shifted = true;
                        break;
                    }
            }
            if (shifted)
                head.push_back(l.atom);
            else
                rest.literals.push_back(l);
        }
    }
    CONJUNCTION body;
    // The magic atoms go in front, last head atom first, so the other literals are met with the
    // query's bindings in place.
    for (size_t i = head.size(); i-- > 0;) body.literals.push_back(LITERAL(makeMagicAtom(head[i]), false));
    for (LITERAL& l : rest.literals) body.literals.push_back(std::move(l));
    body.recomputeBoundary();
    return RULE(std::move(head), std::move(body));
}

std::vector<RULE> MAGIC_SETS_REWRITER::createMagicSeeds(const RULE& q) {
    std::vector<RULE> seeds;
    bool open = false;
    if (q.body)
        for (const LITERAL& l : *q.body) {
            if (kindOf(l.atom) != PRED_IDB) continue;
            ATOM m = makeMagicAtom(l.atom);
            // The test is on the magic atom, so free arguments do not count: p#bf(a,Y) gives the
            // fact magic#p#bf(a). A variable at a 'b' position cannot stand in a fact and needs a
            // rule.
            if (hasOpenArgument(m))
                open = true;
            else
                seeds.emplace_back(DISJUNCTION{std::move(m)}, std::nullopt);
        }
    // For a query over r(X), p#bf(X,Y) with r EDB this adds magic#p#bf(X) :- r(X). The call covers
    // the whole query, so a ground seed can appear a second time.
    if (open)
        for (RULE& r : generateMagicRules(q)) seeds.push_back(std::move(r));
    return seeds;
}
