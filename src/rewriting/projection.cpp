/*
 * Shrinks the joins in rules and constraints. A positive literal holding a variable that nothing
 * else in the rule mentions gives way to an atom of a new predicate without that variable, and
 * built-ins whose variables a literal covers move with it into the defining rule. projectRule
 * fills an ANALYSIS table from a copy of the body, makes the replacements through defineProjection
 * and then rebuilds the body. New rules go to the end of RULES, their origins to
 * PROJECTION_ORIGINS under the predicate index. Hidden predicates are renamed last, once both
 * passes have added theirs.
 */
#include <map>
#include <string>

#include "program/aggregate.h"
#include "program/options.h"
#include "program/predicate.h"
#include "rewriting/rewriting.h"

namespace {

// Columns 0..59 of an analysis row stand for the variables; column 60 is
// the done mark.
constexpr int ROW_WIDTH = MAX_VARIABLES + 1;
constexpr int DONE = MAX_VARIABLES;

// The int[...] wrapper keeps an integer apart from a symbol spelled with the same digits, since
// these names are lookup keys in the predicate table.
void appendConstant(std::string& name, const TERM& t) {
    if (t.isInteger())
        name += "int[" + std::to_string(t.intValue()) + "]";
    else if (t.isSymbol())
        name += t.name();
}

bool hasFunctionalArgument(const ATOM& a) {
    for (const TERM& t : a.arguments)
        if (t.isFunctional()) return true;
    return false;
}

bool isVariableSlot(const TERM& t) { return t.isVariable() && t.value >= 0 && t.value < MAX_VARIABLES; }

std::map<int, PROJECTION_ORIGIN> PROJECTION_ORIGINS;

// One flat table of n + 2 rows for a body of n literals. Positive literals fill rows from the
// front, built-ins from row n - 1 backwards; they cannot meet, as a literal takes one row at most.
// Row n holds the usage counts, row n + 1 the 1-based number of the last literal row with the
// variable, 0 for none. Row pointers stay valid because the size is fixed before they are taken.
struct ANALYSIS {
    size_t n = 0;
    std::vector<int> rows;
    int* row(size_t r) { return rows.data() + r * ROW_WIDTH; }
    int* usage() { return row(n); }
    int* lastLiteral() { return row(n + 1); }
};

// The pattern of a built-in against a literal's row: false when the
// built-in has a variable that the literal lacks.
bool builtinPattern(const ATOM& builtin, const int* literalRow, std::string& pattern) {
    pattern.clear();
    for (size_t p = 0; p < builtin.arguments.size(); ++p) {
        const TERM& t = builtin.arguments[p];
        if (t.isVariable()) {
            // Literal rows hold 1-based positions, so 0 means that the variable is absent and this
            // literal alone could not bind it.
            if (!isVariableSlot(t) || literalRow[t.value] == 0) return false;
            // Example: X < 3 against p(Y,X) gives ",2,[2=int[3]]", as X sits at position 2 of the
            // literal and the built-in's second argument is the constant 3.
            pattern.append(",").append(std::to_string(literalRow[t.value]));
        } else {
            pattern.append(",[").append(std::to_string(p + 1)).append("=");
            appendConstant(pattern, t);
            pattern += "]";
        }
    }
    return true;
}

// The new predicate and, when it is new, its defining rule and its origin
// (keptAt as in PROJECTION_ORIGIN). Equal names are equal patterns, so a
// predicate met again has the same origin.
ATOM defineProjection(const std::string& name, TERMS arguments, const std::vector<LITERAL>& movedBuiltins,
                      const LITERAL& literal, std::vector<int> keptAt) {
    // The lookup must come before the insert: it tells whether the defining rule is still needed.
    // A reused predicate must not add that rule to RULES again.
    int existing = PREDICATE_TABLE.lookup(name);
    int predicate = existing;
    if (existing < 0) predicate = PREDICATE_TABLE.insert(name, static_cast<int>(arguments.size()), PRED_IDB).index;
    ATOM atom(predicate, std::move(arguments));
    if (existing < 0) {
        PROJECTION_ORIGINS[predicate] = {literal.atom.predicate, literal.atom.arguments, std::move(keptAt)};
        CONJUNCTION body;
        for (const LITERAL& b : movedBuiltins) body.add(b);
        body.add(literal);
        RULES.emplace_back(DISJUNCTION{atom}, std::move(body));
    }
    return atom;
}

}  // namespace

void projectRule(size_t index, bool isRule) {
    // The body is copied: RULES may grow (and move) while new rules are added.
    CONJUNCTION body;
    if (isRule) {
        const RULE& r = RULES[index];
        if (!r.body) return;
        body = *r.body;
    } else {
        body = CONSTRAINTS[index];
    }
    {
        int positives = 0;
        for (size_t i = 0; i < body.firstNegative && i < body.size(); ++i)
            if (!body[i].atom.isBuiltin()) ++positives;
        // With fewer than two positive literals there is no join to shrink. Built-ins do not count
        // here, positive aggregates do.
        if (positives < 2) return;
    }

    ANALYSIS a;
    a.n = body.size();
    a.rows.assign((a.n + 2) * ROW_WIDTH, 0);
    int* usage = a.usage();
    int* lastLiteral = a.lastLiteral();
    if (isRule) {
        for (const ATOM& h : RULES[index].head) {
            // A function term in the head or body leaves the whole rule as it is; up to the
            // projection loop nothing outside the local tables has changed.
            if (hasFunctionalArgument(h)) return;
            for (const TERM& t : h.arguments)
                if (isVariableSlot(t)) usage[t.value] = 2;
        }
    }
    std::vector<size_t> literalOfRow;   // body position of each literal row
    std::vector<size_t> builtinOfRow;   // body position of the k-th built-in
    std::vector<int> rowOfLiteral(a.n, -1);
    for (size_t i = 0; i < a.n; ++i) {
        const LITERAL& l = body[i];
        if (hasFunctionalArgument(l.atom)) return;
        if (l.atom.isBuiltin()) {
            int* row = a.row(a.n - 1 - builtinOfRow.size());
            builtinOfRow.push_back(i);
            for (size_t p = 0; p < l.atom.arguments.size(); ++p) {
                const TERM& t = l.atom.arguments[p];
                if (!isVariableSlot(t)) continue;
                usage[t.value] = 2;
                row[t.value] = static_cast<int>(p + 1);
            }
        } else if (l.atom.isAggregate()) {
            if (!l.negative) {
                rowOfLiteral[i] = static_cast<int>(literalOfRow.size());
                literalOfRow.push_back(i);
            }
            const AGGREGATE_ATOM& g = *l.atom.aggregate;
            for (const TERM* t : {&g.lowerGuard, &g.upperGuard})
                if (isVariableSlot(*t)) usage[t->value] = 2;
            if (const AGGREGATEFUNCTION* f = g.functionObject()) {
                // Every variable of the aggregate stays: its values are what it counts.
                for (const TERM& t : f->variables)
                    if (isVariableSlot(t)) usage[t.value] = 2;
                for (const LITERAL& inner : f->conjunction) {
                    if (hasFunctionalArgument(inner.atom)) return;
                    for (const TERM& t : inner.atom.arguments)
                        if (isVariableSlot(t)) usage[t.value] = 2;
                }
            }
        } else if (l.negative) {
            for (const TERM& t : l.atom.arguments)
                if (isVariableSlot(t)) usage[t.value] = 2;
        } else {
            int r = static_cast<int>(literalOfRow.size());
            rowOfLiteral[i] = r;
            literalOfRow.push_back(i);
            int* row = a.row(static_cast<size_t>(r));
            for (size_t p = 0; p < l.atom.arguments.size(); ++p) {
                const TERM& t = l.atom.arguments[p];
                if (!isVariableSlot(t)) continue;
                // A repeat within one literal counts once: p(Y,Y) leaves usage[Y] at 1, so Y can
                // still be projected. The row keeps the last position.
                if (row[t.value] == 0) {
                    ++usage[t.value];
                    lastLiteral[t.value] = r + 1;
                }
                row[t.value] = static_cast<int>(p + 1);
            }
        }
    }

    std::vector<LITERAL> replacements;
    int previous[MAX_VARIABLES];
    std::string pattern;

    // Tries every built-in against the literal row; the suitable ones join
    // the new rule.
    auto absorbBuiltins = [&](const int* literalRow, std::string& name, std::vector<LITERAL>& moved,
                              const std::string* literalPattern) {
        // A built-in already moved is offered again, so in p(X), q(X), X < 3 both literals can
        // take a copy of the filter. The mark then keeps it out of the rebuilt body.
        for (size_t k = 0; k < builtinOfRow.size(); ++k) {
            const LITERAL& b = body[builtinOfRow[k]];
            if (!builtinPattern(b.atom, literalRow, pattern)) continue;
            if (literalPattern) name += *literalPattern;
            if (b.negative) name += "_";
            name += PREDICATE_TABLE.name(b.atom.predicate);
            name += pattern;
            moved.push_back(b);
            a.row(a.n - 1 - k)[DONE] = 1;
        }
    };

    // Projections of variables that occur in one positive literal only.
    for (int v = 0; v < MAX_VARIABLES; ++v) {
        if (usage[v] != 1) continue;
        int r = lastLiteral[v] - 1;
        int* row = a.row(static_cast<size_t>(r));
        // Another variable may have handled this literal already, since one pass over the
        // arguments drops all its variables with usage 1 together.
        if (row[DONE]) continue;
        row[DONE] = 1;
        const LITERAL& l = body[literalOfRow[static_cast<size_t>(r)]];
        std::string name = "\"_" + PREDICATE_TABLE.name(l.atom.predicate);
        TERMS kept;
        std::vector<int> keptAt(l.atom.arguments.size(), -1);
        std::fill(previous, previous + MAX_VARIABLES, 0);
        // Example: p(X,Y,Y,3) with X used elsewhere yields the name "_p,2,3=2,[4=int[3]]", the
        // kept arguments (X) and keptAt {0, -1, -1, -1}. Dropped positions, equalities and
        // constants belong in the name because literals that differ in them need different
        // defining rules.
        for (size_t p = 0; p < l.atom.arguments.size(); ++p) {
            const TERM& t = l.atom.arguments[p];
            std::string position = std::to_string(p + 1);
            if (!isVariableSlot(t)) {
                name += ",[" + position + "=";
                appendConstant(name, t);
                name += "]";
                continue;
            }
            int w = t.value;
            if (usage[w] == 1) {
                name += "," + position;
                if (previous[w]) name += "=" + std::to_string(previous[w]);
            } else {
                if (previous[w]) name += ",[" + position + "=" + std::to_string(previous[w]) + "]";
                keptAt[p] = static_cast<int>(kept.size());
                kept.push_back(t);
            }
            previous[w] = static_cast<int>(p + 1);
        }
        std::vector<LITERAL> moved;
        // Variables of built-ins were pinned above, so a moved built-in refers to kept arguments
        // alone.
        absorbBuiltins(row, name, moved, nullptr);
        name += "\"";
        replacements.emplace_back(defineProjection(name, std::move(kept), moved, l, std::move(keptAt)), false);
    }

    // Built-ins absorbed by literals that project nothing.
    for (size_t r = 0; r < literalOfRow.size(); ++r) {
        int* row = a.row(r);
        const LITERAL& l = body[literalOfRow[r]];
        if (row[DONE] || l.atom.isAggregate() || l.atom.arguments.empty()) continue;
        std::string literalPattern;
        std::fill(previous, previous + MAX_VARIABLES, 0);
        for (size_t p = 0; p < l.atom.arguments.size(); ++p) {
            const TERM& t = l.atom.arguments[p];
            if (!isVariableSlot(t)) {
                literalPattern += ",[" + std::to_string(p + 1) + "=";
                appendConstant(literalPattern, t);
                literalPattern += "]";
                continue;
            }
            if (previous[t.value])
                literalPattern += ",[" + std::to_string(p + 1) + "=" + std::to_string(previous[t.value]) + "]";
            previous[t.value] = static_cast<int>(p + 1);
        }
        std::string name = "\"_" + PREDICATE_TABLE.name(l.atom.predicate);
        std::vector<LITERAL> moved;
        // The arguments stay complete here, so the literal's pattern serves to tell apart the
        // predicates for, say, p(1,X) and p(2,X). Without an absorbed built-in no predicate is
        // made.
        absorbBuiltins(row, name, moved, &literalPattern);
        if (moved.empty()) continue;
        row[DONE] = 1;
        name += "\"";
        std::vector<int> keptAt(l.atom.arguments.size());
        for (size_t p = 0; p < keptAt.size(); ++p) keptAt[p] = static_cast<int>(p);
        replacements.emplace_back(defineProjection(name, l.atom.arguments, moved, l, std::move(keptAt)), false);
    }

    if (replacements.empty()) return;
    CONJUNCTION rebuilt;
    for (LITERAL& l : replacements) rebuilt.add(std::move(l));
    for (size_t i = 0; i < a.n; ++i) {
        if (rowOfLiteral[i] >= 0 && a.row(static_cast<size_t>(rowOfLiteral[i]))[DONE]) continue;
        bool movedBuiltin = false;
        for (size_t k = 0; k < builtinOfRow.size(); ++k)
            if (builtinOfRow[k] == i && a.row(a.n - 1 - k)[DONE]) movedBuiltin = true;
        if (movedBuiltin) continue;
        rebuilt.add(body[i]);
    }
    if (isRule) {
        // RULES is indexed afresh because a reference taken before defineProjection could dangle
        // after its emplace_back.
        RULES[index].body = std::move(rebuilt);
    } else {
        // The constraint is built anew, so its generated and fromQuery marks must be carried over.
        CONSTRAINT projected(std::move(rebuilt), CONSTRAINTS[index].generated);
        projected.fromQuery = CONSTRAINTS[index].fromQuery;
        CONSTRAINTS[index] = std::move(projected);
    }
}

const PROJECTION_ORIGIN* projectionOrigin(int predicate) {
    // The returned pointer survives later insertions, as std::map nodes do not move, but not
    // forgetProjectionOrigins.
    auto it = PROJECTION_ORIGINS.find(predicate);
    return it == PROJECTION_ORIGINS.end() ? nullptr : &it->second;
}

void forgetProjectionOrigins() { PROJECTION_ORIGINS.clear(); }

void projectRules() {
    // The count is fixed first, so defining rules appended on the way are not visited.
    const size_t count = RULES.size();
    for (size_t i = 0; i < count; ++i) projectRule(i, true);
}

void projectConstraints() {
    for (size_t i = 0; i < CONSTRAINTS.size(); ++i) projectRule(i, false);
}

void renameHiddenPredicates() {
    int counter = 0;
    for (int p = 0; p < PREDICATE_TABLE.size(); ++p) {
        if (!PREDICATE_TABLE.hidden(p) || PREDICATE_TABLE.kind(p) == PRED_AGGREGATE ||
            PREDICATE_TABLE.name(p) == "#query")
            continue;
        // The counter moves on only when a name is found taken, so distinct numbers rest on lookup
        // finding the aliases added below.
        std::string name = "pred" + std::to_string(counter);
        while (PREDICATE_TABLE.lookup(name) >= 0) name = "pred" + std::to_string(++counter);
        PREDICATE_TABLE.setDisplayName(p, name);
        PREDICATE_TABLE.addAlias(name, p);
    }
}

void projectionRewriting(bool allRulesGround, bool allConstraintsGround) {
    if (!allRulesGround) projectRules();
    if (!allConstraintsGround) projectConstraints();
    renameHiddenPredicates();
}

void projectionRewriting() { projectionRewriting(ALL_RULES_GROUND, ALL_CONSTRAINTS_GROUND); }
