// Removal of rules that another rule subsumes. The matching is greedy
// (the literal with the fewest candidates first, committed to one of
// them), so it may miss a subsumption but never reports a false one.
#include <algorithm>

#include "program/builtin.h"
#include "rewriting/rewriting.h"

namespace {

// Null means that the variable is still free. The pointer leads into the mapping and may dangle
// once that grows, so callers use it at once.
const TERM* mappedTo(const VARIABLE_MAPPING& mapping, const TERM& variable) {
    for (const auto& [from, to] : mapping)
        if (from == variable) return &to;
    return nullptr;
}

// Whether x maps onto the arguments `args` of a literal that already
// agrees with x in predicate and sign; on success `pairs` holds the
// variable pairs that the mapping lacks, in argument order.
bool argumentsMatch(const TERMS& xs, const TERMS& args, const VARIABLE_MAPPING& mapping,
                    VARIABLE_MAPPING& pairs) {
    pairs.clear();
    if (xs.size() != args.size()) return false;
    for (size_t i = 0; i < xs.size(); ++i) {
        const TERM& x = xs[i];
        const TERM& y = args[i];
        // The mapping runs one way: a term of xs that is not itself a variable must equal its
        // counterpart, and a variable in args is treated as a fixed term.
        if (!x.isVariable()) {
            if (x != y) return false;
            continue;
        }
        const TERM* to = mappedTo(mapping, x);
        // Pairs found in this same literal count too: p(X,X) against p(1,2) records X -> 1 and
        // then fails at 2. After a failure pairs may hold leftovers.
        if (!to) to = mappedTo(pairs, x);
        if (to) {
            if (*to != y) return false;
            continue;
        }
        pairs.emplace_back(x, y);
    }
    return true;
}

// The built-ins whose first two arguments may be swapped.
bool isSymmetricBuiltin(const ATOM& a) {
    if (!a.isBuiltin() || a.arguments.size() < 2) return false;
    const BUILTIN_TYPE* b = builtinOf(a.predicate);
    if (!b) return false;
    int id = b->getId();
    return id == BUILTIN_EQUALITY || id == BUILTIN_INEQUALITY || id == BUILTIN_ADD || id == BUILTIN_MULT;
}

int distinctUncoveredVariables(const ATOM& a, const VARIABLE_MAPPING& mapping) {
    TERMS seen;
    for (const TERM& t : a.arguments)
        if (t.isVariable() && !mappedTo(mapping, t) && !containsTerm(seen, t)) seen.push_back(t);
    return static_cast<int>(seen.size());
}

bool hasNoArguments(const ATOM& a) { return !a.isAggregate() && a.arguments.empty(); }

}  // namespace

namespace {

// matchLiteral over an atom and its sign, so that head atoms need no copy
// as literals.
int matchAtoms(const ATOM& x, bool xNegative, const ATOM& y, bool yNegative, VARIABLE_MAPPING& mapping) {
    if (x.isAggregate() || y.isAggregate() || x.predicate != y.predicate || xNegative != yNegative) return 0;
    VARIABLE_MAPPING pairs;
    const size_t before = mapping.size();
    // Counts the ways x fits y, from 0 to 2, while the mapping grows by the first fitting way
    // alone. X = Y against 1 = 2 returns 2 and keeps X -> 1, Y -> 2; the swapped fit is counted
    // but not followed.
    int ways = 0;
    if (argumentsMatch(x.arguments, y.arguments, mapping, pairs)) {
        mapping.insert(mapping.end(), pairs.begin(), pairs.end());
        ways = 1;
    }
    if (isSymmetricBuiltin(x) && builtinId(x) == builtinId(y)) {
        TERMS swapped = y.arguments;
        std::swap(swapped[0], swapped[1]);
        // The swapped form is tried against the mapping as it was on entry.
        VARIABLE_MAPPING original(mapping.begin(), mapping.begin() + static_cast<std::ptrdiff_t>(before));
        if (argumentsMatch(x.arguments, swapped, original, pairs)) {
            if (ways == 0) mapping.insert(mapping.end(), pairs.begin(), pairs.end());
            ++ways;
        }
    }
    return ways;
}

// Candidates of one atom (as a positive literal) among the atoms of a head.
int countHeadCandidates(const ATOM& h, const DISJUNCTION& head, const VARIABLE_MAPPING& mapping,
                        const ATOM*& match) {
    // Trials run on a copy, so they leave no trace in the mapping. With several candidates match
    // ends on the last one; with none it is untouched.
    int count = 0;
    for (const ATOM& g : head) {
        VARIABLE_MAPPING copy = mapping;
        int n = matchAtoms(h, false, g, false, copy);
        if (n != 0) match = &g;
        count += n;
    }
    return count;
}

// Breaks ties between equal counts in favour of the atom that would fix more unmapped variables,
// which narrows later choices. An atom without arguments fixes nothing and loses. The test is
// strict, so on a full tie the current choice stays.
bool prefersAtom(const ATOM& x, const ATOM& y, const VARIABLE_MAPPING& mapping) {
    if (hasNoArguments(x)) return false;
    if (hasNoArguments(y)) return true;
    return distinctUncoveredVariables(x, mapping) > distinctUncoveredVariables(y, mapping);
}

// Every predicate (with its sign) of a must occur in b where it has to be
// matched; otherwise some candidate count is 0 at once.
bool predicatesCovered(const RULE& a, const RULE& b) {
    for (const ATOM& h : a.head) {
        bool found = false;
        for (const ATOM& g : b.head)
            if (g.predicate == h.predicate && !g.isAggregate()) found = true;
        if (!found) return false;
    }
    if (a.body && !a.body->empty()) {
        if (!b.body) return false;
        for (const LITERAL& x : *a.body) {
            // Aggregates are not matched, so a rule with one in its body subsumes no rule, not
            // even a copy of itself.
            if (x.atom.isAggregate()) return false;
            bool found = false;
            for (const LITERAL& y : *b.body)
                if (y.atom.predicate == x.atom.predicate && y.negative == x.negative && !y.atom.isAggregate())
                    found = true;
            if (!found) return false;
        }
    }
    return true;
}

}  // namespace

int matchLiteral(const LITERAL& x, const LITERAL& y, VARIABLE_MAPPING& mapping) {
    return matchAtoms(x.atom, x.negative, y.atom, y.negative, mapping);
}

int countBodyCandidates(const LITERAL& x, const CONJUNCTION& body, const VARIABLE_MAPPING& mapping,
                        const LITERAL*& match) {
    int count = 0;
    for (const LITERAL& y : body) {
        VARIABLE_MAPPING copy = mapping;
        int n = matchLiteral(x, y, copy);
        if (n != 0) match = &y;
        count += n;
    }
    return count;
}

bool prefersLiteral(const LITERAL& x, const LITERAL& y, const VARIABLE_MAPPING& mapping) {
    return prefersAtom(x.atom, y.atom, mapping);
}

int chooseHeadAtom(const DISJUNCTION& headOfA, const DISJUNCTION& headOfB, const VARIABLE_MAPPING& mapping,
                   const ATOM*& atom, const ATOM*& match) {
    std::vector<const ATOM*> heads;
    for (const ATOM& h : headOfA) heads.push_back(&h);
    size_t chosen = 0;
    return chooseHeadAtom(heads, headOfB, mapping, chosen, atom, match);
}

int chooseHeadAtom(const std::vector<const ATOM*>& headOfA, const DISJUNCTION& headOfB,
                   const VARIABLE_MAPPING& mapping, size_t& chosen, const ATOM*& atom, const ATOM*& match) {
    int best = 0;
    atom = nullptr;
    match = nullptr;
    for (size_t i = 0; i < headOfA.size(); ++i) {
        const ATOM& h = *headOfA[i];
        const ATOM* last = nullptr;
        int count = countHeadCandidates(h, headOfB, mapping, last);
        // One atom without a candidate settles the matter. atom and match may still point at an
        // earlier atom then, so callers must test the result first.
        if (count == 0) return 0;
        if (!atom || count < best || (count == best && prefersAtom(h, *atom, mapping))) {
            atom = &h;
            match = last;
            best = count;
            chosen = i;
        }
    }
    return best;
}

bool subsumes(const RULE& a, const RULE& b) {
    if (!predicatesCovered(a, b)) return false;
    std::vector<const ATOM*> heads;
    for (const ATOM& h : a.head) heads.push_back(&h);
    std::vector<const LITERAL*> body;
    if (a.body)
        for (const LITERAL& l : *a.body) body.push_back(&l);
    // Each round matches one head atom or body literal of a and drops it from its list, which
    // bounds the loop. Counts are taken afresh because the growing mapping rules candidates out.
    // Atoms of b are not used up: q(X) and q(Y) may both fall on q(1).
    VARIABLE_MAPPING mapping;
    for (;;) {
        int hc = 0;
        size_t headIndex = 0;
        const ATOM* headAtom = nullptr;
        const ATOM* headMatch = nullptr;
        if (!heads.empty()) {
            if (b.head.empty()) return false;
            hc = chooseHeadAtom(heads, b.head, mapping, headIndex, headAtom, headMatch);
            if (hc == 0) return false;
        } else if (body.empty()) {
            // Example: for p(X) :- q(X) against p(1) :- q(1), r(1) both counts are 1 and the tie
            // goes to q(X), which maps X to 1. Then p(X) fits p(1), both lists are empty and the
            // result is true.
            return true;
        }
        int bc = 0;
        size_t best = 0;
        const LITERAL* bestMatch = nullptr;
        if (!body.empty()) {
            if (!b.body) return false;
            bc = countBodyCandidates(*body[0], *b.body, mapping, bestMatch);
            if (bc == 0) return false;
            for (size_t i = 1; i < body.size(); ++i) {
                const LITERAL* m = nullptr;
                int c = countBodyCandidates(*body[i], *b.body, mapping, m);
                // Earlier choices are not revisited: q(X), r(X) against q(1), q(2), r(1), r(3)
                // commits X to 2, the last fit, and then gives up for want of r(2).
                if (c == 0) return false;
                if (c < bc || (c == bc && prefersLiteral(*body[i], *body[best], mapping))) {
                    bc = c;
                    best = i;
                    bestMatch = m;
                }
            }
        }
        // A count of 0 means an empty list here, since failed searches have returned. The winner
        // is matched once more below because counting worked on copies and the real mapping still
        // lacks its pairs.
        if (hc != 0 && (bc == 0 || hc < bc || (hc == bc && prefersAtom(*headAtom, body[best]->atom, mapping)))) {
            matchAtoms(*headAtom, false, *headMatch, false, mapping);
            heads.erase(heads.begin() + static_cast<std::ptrdiff_t>(headIndex));
        } else {
            matchLiteral(*body[best], *bestMatch, mapping);
            body.erase(body.begin() + static_cast<std::ptrdiff_t>(best));
        }
    }
}

bool checkSubsumption(const RULE& rule, std::vector<RULE>& rules, size_t first, size_t last) {
    size_t count = last > first ? last - first : 0;
    size_t position = first;
    for (; count > 0; --count) {
        // This direction comes first, so of two rules subsuming each other `rule` is the one
        // reported as redundant. Rules erased before a true result stay erased.
        if (subsumes(rules[position], rule)) return true;
        // After an erase the next rule slides into position, so position stays and only the count
        // of rules left to test falls.
        if (subsumes(rule, rules[position]))
            rules.erase(rules.begin() + static_cast<std::ptrdiff_t>(position));
        else
            ++position;
    }
    return false;
}

bool removeSubsumedRules(std::vector<RULE>& rules, size_t from) {
    size_t p = from;
    while (p < rules.size()) {
        // The reference to rules[p] stays valid although the vector shrinks, because erasing at p
        // + 1 or later does not move it. Rules from `from` up to p have already been compared both
        // ways with those behind them.
        if (checkSubsumption(rules[p], rules, p + 1, rules.size())) {
            // If A of [A, B, C] is subsumed and nothing was erased, [C, B] remains and p stays put
            // so that C is checked next. The size test avoids moving the last rule onto itself.
            if (p + 1 < rules.size()) rules[p] = std::move(rules.back());
            rules.pop_back();
        } else {
            ++p;
        }
    }
    return true;
}
