/*
 * Simplifies rules and constraints in place where they use undefined predicates, turns a rule
 * whose head atoms are all negated in its own body into a constraint, and sets three flags for the
 * built-ins, aggregates and negation it meets. Rules come first because their loop can append
 * constraints, which the second loop then examines as well. Weak constraints are only read. The
 * short overload applies all this to the program's global tables.
 */
#include <string_view>

#include "program/options.h"
#include "program/predicate.h"
#include "rewriting/rewriting.h"

namespace {

int kindOf(const LITERAL& l) { return PREDICATE_TABLE.kind(l.atom.predicate); }

bool hasQueryHead(const RULE& r) {
    for (const ATOM& a : r.head)
        if (PREDICATE_TABLE.name(a.predicate) == "#query") return true;
    return false;
}

// Removes element i by moving the last one into its place.
template <class T>
void removeByMovingLast(std::vector<T>& v, size_t i) {
    // The order of elements is not kept, and index i then holds an element not yet examined, so
    // callers must not advance i. The test avoids moving an element onto itself.
    if (i + 1 != v.size()) v[i] = std::move(v.back());
    v.pop_back();
}

}  // namespace

int basicRewriting(std::vector<RULE>& rules, std::vector<CONSTRAINT>& constraints,
                   const std::vector<WEAK_CONSTRAINT>& weakConstraints, bool& hasBuiltins, bool& hasAggregates,
                   bool& hasNegation, bool wellFounded) {
    hasBuiltins = false;
    hasAggregates = false;
    hasNegation = false;
    const bool dropRules = OPTIONS.ORb && OPTIONS.ORdr;

    for (size_t i = 0; i < rules.size();) {
        RULE& r = rules[i];
        bool deleted = false;
        if (r.body) {
            CONJUNCTION& body = *r.body;
            for (size_t k = 0; k < body.firstNegative && k < body.size(); ++k) {
                int kind = kindOf(body[k]);
                // An undefined predicate has no true atoms, so a positive literal over it never
                // holds and the rule can never fire.
                if (dropRules && kind == PRED_UNDEFINED) {
                    if (!QUERY_RULE_DROPPED && hasQueryHead(r)) QUERY_RULE_DROPPED = true;
                    deleted = true;
                    break;
                }
                if (kind == PRED_BUILTIN) hasBuiltins = true;
                if (kind == PRED_AGGREGATE) hasAggregates = true;
            }
            if (!deleted) {
                for (size_t k = body.firstNegative; k < body.size();) {
                    int kind = kindOf(body[k]);
                    // "not q" with q undefined is true and can go. The next literal moves to index
                    // k, which therefore stays.
                    if (OPTIONS.ORb && kind == PRED_UNDEFINED) {
                        body.erase(k);
                        continue;
                    }
                    if (kind == PRED_AGGREGATE) hasAggregates = true;
                    if (kind == PRED_BUILTIN) hasBuiltins = true;
                    hasNegation = true;
                    ++k;
                }
                if (OPTIONS.ORb) {
                    if (body.empty()) {
                        // A rule left without conditions is a fact, represented by an absent body.
                        r.body.reset();
                    } else if (!wellFounded) {
                        // Where the body holds, a head atom negated in it is false: "a v b :- c,
                        // not a." becomes "b :- c, not a.", and "a :- c, not a." becomes ":- c,
                        // not a." Under the well-founded semantics such an atom may be undefined
                        // instead, so the step is skipped.
                        for (size_t h = 0; h < r.head.size();) {
                            bool negatedInBody = false;
                            for (size_t k = body.firstNegative; k < body.size(); ++k)
                                if (ATOM::compare(r.head[h], body[k].atom) == 0) {
                                    negatedInBody = true;
                                    break;
                                }
                            if (negatedInBody)
                                r.head.erase(r.head.begin() + static_cast<std::ptrdiff_t>(h));
                            else
                                ++h;
                        }
                        if (r.head.empty()) {
                            // The head is false wherever the body holds: a constraint.
                            constraints.emplace_back(std::move(body), false);
                            // The body has been moved into the constraint, so the rule must not
                            // stay in the list.
                            deleted = true;
                        }
                    }
                }
            }
        }
        if (deleted)
            removeByMovingLast(rules, i);
        else
            ++i;
    }

    for (size_t i = 0; i < constraints.size();) {
        CONSTRAINT& c = constraints[i];
        bool deleted = false;
        for (size_t k = 0; k < c.firstNegative && k < c.size(); ++k) {
            int kind = kindOf(c[k]);
            if (dropRules && kind == PRED_UNDEFINED) {
                deleted = true;
                break;
            }
            if (kind == PRED_BUILTIN) hasBuiltins = true;
            if (kind == PRED_AGGREGATE) hasAggregates = true;
        }
        if (deleted) {
            removeByMovingLast(constraints, i);
            continue;
        }
        for (size_t k = c.firstNegative; k < c.size();) {
            int kind = kindOf(c[k]);
            if (OPTIONS.ORb && kind == PRED_UNDEFINED) {
                c.erase(k);
                continue;
            }
            if (kind == PRED_AGGREGATE) hasAggregates = true;
            if (kind == PRED_BUILTIN) hasBuiltins = true;
            // The constraint ":- not q." made from the ground query "q?" is
            // no use of negation by the program.
            if (!(c.generated && c.size() == 1)) hasNegation = true;
            ++k;
        }
        // A constraint with no literals left is always violated, as ":- not q." is when q is
        // undefined. The return is immediate, so the flags then cover only what was read so far.
        if (OPTIONS.ORb && c.empty()) return BASIC_REWRITING_NO_ANSWER_SET;
        ++i;
    }

    for (const WEAK_CONSTRAINT& w : weakConstraints)
        for (size_t k = 0; k < w.firstNegative && k < w.size(); ++k) {
            int kind = kindOf(w[k]);
            if (kind == PRED_BUILTIN) hasBuiltins = true;
            if (kind == PRED_AGGREGATE) hasAggregates = true;
        }
    return BASIC_REWRITING_DONE;
}

int basicRewriting(bool& hasBuiltins, bool& hasAggregates, bool& hasNegation) {
    return basicRewriting(RULES, CONSTRAINTS, WEAK_CONSTRAINTS, hasBuiltins, hasAggregates, hasNegation,
                          OPTIONS.wellFounded);
}
