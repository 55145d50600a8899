// Body ordering and the argument statistics that feed it.
#include <algorithm>
#include <iostream>

#include "instantiator/aggregate_grounding.h"
#include "instantiator/grounder.h"
#include "program/builtin.h"
#include "program/options.h"
#include "program/print.h"

namespace grounding {

// Computes the order in which the literals of a rule body are placed, and keeps counts of distinct
// argument values to guide it. ORDERED_BODY::build sets how each literal is read, estimates sizes
// and lays out a first order. With OGo 2, reorder then picks literals greedily by class and cost,
// drawing on ARGUMENT_STATISTICS; otherwise delayUnreadyAggregates only shifts aggregates. While
// hasFurtherDelta holds, nextDeltaLiteral passes the Delta role on and repeats the ordering.
// Variable sets are bit masks throughout, and order changes go through setPosition, so position
// and order have to stay inverses of each other.
VARSET termVariables(const TERM& t) {
    if (t.kind == TERM_VARIABLE) return VARSET(1) << t.value;
    if (t.kind != TERM_FUNCTIONAL) return 0;
    const FUNCTIONAL_TERM& f = functionalTermOf(t);
    VARSET v = 0;
    // Terms nested deeper than the limit get their variables from one collectVariables call, so
    // the recursion below never goes deeper than RECURSIVE_TERM_DEPTH allows.
    if (f.depth > RECURSIVE_TERM_DEPTH) {
        std::vector<int> all;
        f.collectVariables(all);
        for (int x : all) v |= VARSET(1) << x;
        return v;
    }
    for (const TERM& a : f.arguments) v |= termVariables(a);
    return v;
}

VARSET atomVariables(const ATOM& a) {
    VARSET v = 0;
    for (const TERM& t : a.arguments) v |= termVariables(t);
    return v;
}

namespace {
// What body ordering places first: the lower the class, the earlier.
enum LITERAL_CLASS {
    CLASS_BUILTIN_READY,    // all arguments or its inputs bound
    CLASS_POSITIVE_BOUND,   // positive, all arguments bound
    CLASS_NEGATIVE_BOUND,   // negative, all arguments bound
    CLASS_POSITIVE,         // positive, some argument unbound
    CLASS_AGGREGATE_READY,  // aggregate that can be evaluated
    CLASS_INT_UNBOUND,      // "#int" with its argument unbound
    // An assignment over a predicate with undefined atoms: after every
    // literal that might bind its guard, before those that need it.
    CLASS_AWAITING_GUARD,
    CLASS_BUILTIN_WAITING,    // other builtin, inputs not all bound
    CLASS_NEGATIVE_UNBOUND,   // negative, some argument unbound
    CLASS_AGGREGATE_WAITING,  // aggregate that is not ready
};

bool isBuiltinPred(int p) { return PREDICATE_TABLE.kind(p) == PRED_BUILTIN; }
bool isAggregatePred(int p) { return PREDICATE_TABLE.kind(p) == PRED_AGGREGATE; }
bool isEdbPred(int p) { return PREDICATE_TABLE.kind(p) == PRED_EDB; }

// What a literal placed in the order binds for the literals after it.
VARSET bindsForLater(const LITERAL& l) {
    // An aggregate passes on at most its assigned variable, never the variables inside it.
    // Negative literals bind nothing, while a positive builtin counts as binding all its variables
    // once placed.
    if (isAggregatePred(l.atom.predicate)) {
        int v = assignmentVariable(l);
        return v >= 0 ? VARSET(1) << v : 0;
    }
    return l.negative ? 0 : atomVariables(l.atom);
}

// A functional term counts as bound only when every variable in it is. With bound 0b101, a term
// over variables 0 and 2 leaves 0b101 & ~0b101 = 0 and is bound; one over 0 and 1 leaves 0b010 and
// is not. Constants are bound from the start.
bool argumentBound(const TERM& t, VARSET bound) {
    if (t.kind == TERM_VARIABLE) return (bound >> t.value) & 1;
    if (t.kind == TERM_FUNCTIONAL) {
        VARSET v = termVariables(t);
        return (v & ~bound) == 0;
    }
    return true;
}

int countBoundArguments(const LITERAL& l, VARSET bound) {
    int n = 0;
    for (const TERM& t : l.atom.arguments) n += argumentBound(t, bound);
    return n;
}

bool areFirstArgumentsBound(const LITERAL& l, VARSET bound, int n) {
    int arity = l.atom.arity();
    // A positive n asks for the first n arguments, a negative one for all but the last -n: arity 3
    // with n = -1 checks two arguments. Zero, or a negative n that uses up the whole arity, gives
    // false rather than a vacuous true.
    int k = n > 0 ? n : n < 0 ? arity + n : 0;
    if (k <= 0) return false;
    for (int i = 0; i < k && i < arity; ++i)
        if (!argumentBound(l.atom.arguments[static_cast<size_t>(i)], bound)) return false;
    return true;
}
}  // namespace

// The sign of the literal plays no part: negative literals of ordinary predicates qualify as well.
// Among builtins only BUILTIN_INT does.
bool isResumptionPoint(const LITERAL& l) {
    int k = PREDICATE_TABLE.kind(l.atom.predicate);
    if (k == PRED_AGGREGATE) return false;
    if (k == PRED_BUILTIN) return builtinId(l.atom) == BUILTIN_INT;
    return true;
}

// ---------------------------------------------------------------------------
// Argument statistics.

void ARGUMENT_STATISTICS::init(int predicates) {
    filled.assign(static_cast<size_t>(predicates), 0);
    rowOf.assign(static_cast<size_t>(predicates), NO_ROW);
    rows.clear();
    filledList.clear();
    keptList.clear();
    listed.assign(static_cast<size_t>(predicates), 0);
    tracked.assign(static_cast<size_t>(predicates), 0);
    base.assign(static_cast<size_t>(predicates), {});
}

// Filled rows of complete predicates move to keptList and stay valid; the others are marked
// unfilled, so the next get computes them again. Kept predicates keep their listed flag, and the
// row allotment in rowOf survives either way.
void ARGUMENT_STATISTICS::clearIncomplete(const std::vector<uint8_t>& complete) {
    for (int p : filledList) {
        size_t q = static_cast<size_t>(p);
        if (filled[q] && complete[q]) {
            keptList.push_back(p);
        } else {
            filled[q] = 0;
            listed[q] = 0;
        }
    }
    filledList.clear();
}

// Puts the kept predicates back under the control of filledList, so that the next clearing call
// decides about them again.
void ARGUMENT_STATISTICS::reopenKept() {
    filledList.insert(filledList.end(), keptList.begin(), keptList.end());
    keptList.clear();
}

void ARGUMENT_STATISTICS::clearAll() {
    // Must come first: the loop below walks filledList only, and a kept predicate missed by it
    // would still be marked filled while its row has been zeroed.
    reopenKept();
    for (int p : filledList) filled[static_cast<size_t>(p)] = listed[static_cast<size_t>(p)] = 0;
    filledList.clear();
    std::fill(rows.begin(), rows.end(), 0.0);
}

// Atoms of untracked predicates are ignored at no loss, because track scans the stored atoms when
// it starts. Only the first STAT_POSITIONS arguments are recorded.
void ARGUMENT_STATISTICS::noteAtom(int p, uint32_t h) {
    size_t q = static_cast<size_t>(p);
    if (q >= tracked.size() || !tracked[q]) return;
    POOLED_ARGUMENTS args = ATOM_POOL_INSTANCE.args(h);
    uint32_t n = std::min<uint32_t>(ATOM_POOL_INSTANCE.arity(h), STAT_POSITIONS);
    for (uint32_t k = 0; k < n; ++k) base[q][k].insert(static_cast<uint32_t>(args[k].value));
}

void ARGUMENT_STATISTICS::track(INSTANTIATOR& in, int p) {
    size_t q = static_cast<size_t>(p);
    if (tracked[q]) return;
    // The flag and the sets in base must be in place before the scans below, since noteAtom
    // returns at once for an untracked predicate and indexes base without a further check.
    tracked[q] = 1;
    int arity = std::min(PREDICATE_TABLE.arity(p), STAT_POSITIONS);
    base[q].assign(static_cast<size_t>(std::max(arity, 0)), VALUE_SET());
    if (isEdbPred(p)) {
        for (uint32_t h : EDB.atomsOf(p)) noteAtom(p, h);
    } else {
        // Delta is not scanned here; compute adds the values found only there. From now on the
        // sets grow through noteAtom.
        for (uint32_t h : in.I.sortedUndefined(p)) noteAtom(p, h);
        for (uint32_t h : in.I.sortedTrue(p)) noteAtom(p, h);
    }
}

void ARGUMENT_STATISTICS::compute(INSTANTIATOR& in, const ATOM& a, bool incomplete) {
    int p = a.predicate;
    size_t q = static_cast<size_t>(p);
    filled[q] = 1;
    if (!listed[q]) {
        listed[q] = 1;
        filledList.push_back(p);
    }
    // Rows lie end to end in one vector, STAT_POSITIONS doubles each, so the index of a new row is
    // the number of rows already present.
    if (rowOf[q] == NO_ROW) {
        rowOf[q] = static_cast<uint32_t>(rows.size() / STAT_POSITIONS);
        rows.resize(rows.size() + STAT_POSITIONS, 0.0);
    }
    // Taken only after the resize above, which may move the storage and would leave an earlier
    // pointer dangling.
    double* row = &rows[static_cast<size_t>(rowOf[q]) * STAT_POSITIONS];
    track(in, p);
    bool edb = isEdbPred(p);
    int n = std::min(a.arity(), STAT_POSITIONS);
    for (int k = 0; k < n; ++k) {
        const TERM& t = a.arguments[static_cast<size_t>(k)];
        // Positions holding constants or ground terms get no count. Where the row holds 0 for
        // them, the cost function in reorder raises the divisor to 1, so they do not reduce the
        // cost.
        bool counted = t.kind == TERM_VARIABLE || (t.kind == TERM_FUNCTIONAL && !functionalTermOf(t).ground);
        if (!counted) continue;
        double c = static_cast<double>(base[q][static_cast<size_t>(k)].count);
        // A Delta value counts once, and only if base lacks it: with base {1, 2} and Delta values
        // 2, 3, 3 the count becomes 3. The set extra lives for one position only, so tracking
        // itself is unaffected by Delta.
        if (!edb && incomplete) {
            // Values only Delta holds.
            VALUE_SET extra;
            WORKSET& d = in.delta();
            for (int part = 0; part < 2; ++part) {
                const std::vector<uint32_t>& atoms = part == 0 ? d.sortedUndefined(p) : d.sortedTrue(p);
                for (uint32_t h : atoms) {
                    uint32_t v = static_cast<uint32_t>(ATOM_POOL_INSTANCE.args(h)[k].value);
                    if (!base[q][static_cast<size_t>(k)].contains(v) && extra.insert(v)) c += 1.0;
                }
            }
        }
        // Adds instead of assigning, so the result is a plain count only over a zero row. New rows
        // start at 0.0 and clearAll zeroes all of them; clearIncomplete leaves the numbers alone.
        row[k] += c;
    }
}

// Computes on first use and then answers from the row; while the predicate stays filled, the
// incomplete flag has no effect. Positions past STAT_POSITIONS have no storage and yield 0.0,
// which callers must not divide by.
double ARGUMENT_STATISTICS::get(INSTANTIATOR& in, const ATOM& a, bool incomplete, int position) {
    size_t q = static_cast<size_t>(a.predicate);
    if (!filled[q]) compute(in, a, incomplete);
    if (position >= STAT_POSITIONS) return 0.0;
    return rows[static_cast<size_t>(rowOf[q]) * STAT_POSITIONS + static_cast<size_t>(position)];
}

// ---------------------------------------------------------------------------
// ORDERED_BODY.

uint32_t ORDERED_BODY::estimate(int idx) const {
    const LITERAL& l = (*body)[static_cast<size_t>(idx)];
    int p = l.atom.predicate;
    int k = PREDICATE_TABLE.kind(p);
    if (k == PRED_EDB) return static_cast<uint32_t>(in->atomCount[static_cast<size_t>(p)]);
    if (k == PRED_BUILTIN) return 1;
    if (k == PRED_AGGREGATE) return UINT32_MAX;
    uint32_t ac = static_cast<uint32_t>(in->atomCount[static_cast<size_t>(p)]);
    uint32_t dc = hasDeltaCounts ? static_cast<uint32_t>(in->deltaCount()[static_cast<size_t>(p)]) : 0;
    switch (readMode[static_cast<size_t>(idx)]) {
        case READ_DELTA: return dc;
        case READ_BOTH: return ac + dc;
        default: return ac;
    }
}

// Keeps pointers to the instantiator and the body, so both must outlive the use of this object.
// The body must list its positive literals first, with firstNegative as their number. When
// noVersionCanMatch is set on return, order and position still hold -1 and must not be read.
void ORDERED_BODY::build(INSTANTIATOR& instantiator, const CONJUNCTION& b, bool exit, int iteration,
                         bool deltaCounts) {
    in = &instantiator;
    body = &b;
    size = static_cast<int>(b.size());
    positiveCount = static_cast<int>(b.firstNegative);
    exitRule = exit;
    hasDeltaCounts = deltaCounts;
    // The object is reused from body to body: every field starts afresh.
    deltaLiteral = -1;
    lastRecursive = -1;
    highestVariable = -1;
    deltaEstimate = 0;
    isolatedCount = 0;
    emptyLiteral = false;
    noVersionCanMatch = false;
    aggregateStatus = 0;
    builtinStatus = 0;
    plan.clear();
    order.assign(static_cast<size_t>(size), -1);
    position.assign(static_cast<size_t>(size), -1);
    recursive.assign(static_cast<size_t>(size), 0);
    readMode.assign(static_cast<size_t>(size), READ_I);
    placedEstimate.assign(static_cast<size_t>(size), 0);
    aggregateVariables.assign(static_cast<size_t>(size), 0);
    literalVars.assign(static_cast<size_t>(size), 0);
    binderPositions.assign(MAX_VARIABLES, -1);
    for (int& o : occurrences) o = 0;

    // First pass: read modes, the Delta literal, variable occurrences.
    for (int i = 0; i < size; ++i) {
        const LITERAL& l = b[static_cast<size_t>(i)];
        int p = l.atom.predicate;
        int kind = PREDICATE_TABLE.kind(p);
        if (kind == PRED_BUILTIN) builtinStatus = 1;
        // Recursive here means a positive literal outside an exit rule whose ordinary predicate is
        // not complete yet. Only such literals can take the Delta role.
        bool rec = !l.negative && !exitRule && kind != PRED_EDB && kind != PRED_BUILTIN && kind != PRED_AGGREGATE &&
                   !in->complete[static_cast<size_t>(p)];
        recursive[static_cast<size_t>(i)] = rec;
        if (rec) {
            // With OGs the first recursive literal becomes the Delta literal and the later ones
            // read both sets. For recursive literals p, q, r the versions read Delta/both/both,
            // then I/Delta/both, then I/I/Delta, the later two set up by nextDeltaLiteral. In
            // iteration 0 the first literal reads both as well. Without OGs all recursive literals
            // read both and deltaLiteral stays -1.
            if (deltaLiteral >= 0 || !OPTIONS.OGs) {
                readMode[static_cast<size_t>(i)] = READ_BOTH;
            } else {
                deltaLiteral = i;
                readMode[static_cast<size_t>(i)] = iteration >= 1 ? READ_DELTA : READ_BOTH;
            }
            lastRecursive = i;
        }
        if (kind == PRED_AGGREGATE) {
            aggregateStatus = 1;
            // v & (v - 1) drops the lowest set bit and __builtin_ctzll gives its index, so 0b1010
            // visits variables 1 and 3. A variable counts once per aggregate, and literalVars
            // stays 0 for aggregates.
            for (VARSET v = aggregateOccurrenceVariables(l); v; v &= v - 1) ++occurrences[__builtin_ctzll(v)];
        } else {
            VARSET v = atomVariables(l.atom);
            literalVars[static_cast<size_t>(i)] = v;
            for (const TERM& t : l.atom.arguments) {
                // Occurrences count every appearance, nested ones included.
                if (t.kind == TERM_VARIABLE) {
                    ++occurrences[t.value];
                } else if (t.kind == TERM_FUNCTIONAL) {
                    unsigned counts[MAX_VARIABLES] = {};
                    functionalTermOf(t).countVariableOccurrences(counts);
                    for (int x = 0; x < MAX_VARIABLES; ++x) occurrences[x] += static_cast<int>(counts[x]);
                }
            }
            // compute adds to a row, so rows of predicates that are still growing are cleared
            // before this body asks for them.
            if (!l.negative && l.atom.arity() > 0 && kind != PRED_EDB && kind != PRED_BUILTIN &&
                !in->complete[static_cast<size_t>(p)])
                in->statistics.clearRow(p);
        }
    }
    for (int x = MAX_VARIABLES - 1; x >= 0; --x)
        if (occurrences[x]) {
            highestVariable = x;
            break;
        }

    // Second pass over the positive literals.
    prefix.clear();
    isolated.clear();
    bool sortOn = OPTIONS.OGo != 0;
    for (int j = 0; j < positiveCount; ++j) {
        const LITERAL& l = b[static_cast<size_t>(j)];
        int kind = PREDICATE_TABLE.kind(l.atom.predicate);
        uint32_t e = estimate(j);
        placedEstimate[static_cast<size_t>(j)] = e;
        bool iso = false;
        if (kind != PRED_BUILTIN && kind != PRED_AGGREGATE && l.atom.arity() > 0) {
            // Isolated literals share no variable with anything, themselves included. In p(X,Y),
            // q(X), r(Z) only r is isolated, whereas s(X,X) is not, as X occurs twice. A ground
            // literal with arguments is isolated too.
            iso = true;
            VARSET v = literalVars[static_cast<size_t>(j)];
            for (; v; v &= v - 1)
                if (occurrences[__builtin_ctzll(v)] > 1) {
                    iso = false;
                    break;
                }
        }
        // An empty Delta literal rules out only this version if another recursive literal can take
        // the Delta role later. Any other empty positive literal, or an empty Delta literal that
        // is the last recursive one, ends the body here, before any positions are set.
        if (e == 0) {
            emptyLiteral = true;
            if (readMode[static_cast<size_t>(j)] != READ_DELTA || j == lastRecursive) {
                noVersionCanMatch = true;
                return;
            }
            if (sortOn) {
                if (!iso)
                    prefix.insert(prefix.begin(), j);
                else
                    isolated.push_back(j);
            } else {
                prefix.push_back(j);
            }
        } else if (sortOn) {
            if (iso) {
                isolated.push_back(j);
            } else {
                prefix.push_back(j);
                // Insertion step moving past strictly larger estimates only: with 5, 20 in place,
                // a 10 lands between them, and equal sizes keep their written order.
                for (size_t k = prefix.size() - 1; k > 0 && placedEstimate[static_cast<size_t>(prefix[k - 1])] > e;
                     --k)
                    std::swap(prefix[k], prefix[k - 1]);
            }
        } else {
            prefix.push_back(j);
        }
        if (j == deltaLiteral) deltaEstimate = e;
    }
    isolatedCount = static_cast<int>(isolated.size());
    int pos = 0;
    // Three blocks fill the positions: connected positive literals, isolated ones in reverse of
    // their order in the list, then negative ones as written. nextDeltaLiteral relies on the first
    // block being positiveCount - isolatedCount long.
    for (int idx : prefix) setPosition(pos++, idx);
    for (auto it = isolated.rbegin(); it != isolated.rend(); ++it) setPosition(pos++, *it);
    for (int i = positiveCount; i < size; ++i) setPosition(pos++, i);

    collectAggregateVariables();
    if (!emptyLiteral && OPTIONS.OGo == 2) reorder();
    if (OPTIONS.OGo != 2) delayUnreadyAggregates();
    // Has to follow every change of order, because it records positions.
    computeBinderPositions();
}

int ORDERED_BODY::literalClass(const LITERAL& l, VARSET bound) const {
    int p = l.atom.predicate;
    int kind = PREDICATE_TABLE.kind(p);
    if (kind == PRED_BUILTIN) {
        // Either condition is enough: a builtin with all arguments bound is a test, and one with
        // its inputs bound can yield the remaining arguments.
        if (countBoundArguments(l, bound) == l.atom.arity()) return CLASS_BUILTIN_READY;
        if (areFirstArgumentsBound(l, bound, builtinNumberOfInputs(p))) return CLASS_BUILTIN_READY;
        if (builtinId(l.atom) == BUILTIN_INT) return CLASS_INT_UNBOUND;
        return CLASS_BUILTIN_WAITING;
    }
    if (kind == PRED_AGGREGATE) {
        // Readiness depends on the variables bound so far, so the class of an aggregate can
        // improve as reorder places more literals.
        switch (aggregateReadiness(*in, l, bound)) {
            case AGGREGATE_READY: return CLASS_AGGREGATE_READY;
            case AGGREGATE_AWAITS_GUARD: return CLASS_AWAITING_GUARD;
            default: return CLASS_AGGREGATE_WAITING;
        }
    }
    bool all = countBoundArguments(l, bound) == l.atom.arity();
    if (!l.negative) return all ? CLASS_POSITIVE_BOUND : CLASS_POSITIVE;
    return all ? CLASS_NEGATIVE_BOUND : CLASS_NEGATIVE_UNBOUND;
}

void ORDERED_BODY::reorder() {
    int limit = size - isolatedCount;
    // With no builtin or aggregate and at most one literal in range, there is nothing to choose.
    if (builtinStatus == 0 && aggregateStatus == 0 && limit <= 1) return;
    VARSET bound = 0;
    auto stat = [&](const LITERAL& l, int k) {
        int p = l.atom.predicate;
        bool incomplete = !isEdbPred(p) && !isBuiltinPred(p) && !in->complete[static_cast<size_t>(p)];
        return in->statistics.get(*in, l.atom, incomplete, k);
    };
    // The expected number of matches of a literal for one binding of the
    // literals placed before it: its size, divided at every bound argument
    // by the number of distinct values there. Unbound arguments do not make
    // a literal cheaper, whatever later literals share them: the literal
    // placed first is scanned in full, so a large relation with shared
    // variables must not go ahead of a small or Delta-only one.
    auto cost = [&](int pos) {
        // For 1000 atoms and one bound argument with 50 distinct values the cost is 1000 / 50 =
        // 20. Raising the divisor to at least 1.0 covers positions without a count, where get
        // returns 0.
        const LITERAL& l = at(pos);
        double c = static_cast<double>(estimate(bodyIndex(pos)));
        for (int k = 0; k < l.atom.arity(); ++k)
            if (argumentBound(l.atom.arguments[static_cast<size_t>(k)], bound))
                c /= std::max(1.0, stat(l, k));
        return c;
    };
    // true: keep x.
    auto keepBest = [&](int x, int y, int cx, int cy) {
        // Costs are compared only when both literals are CLASS_POSITIVE; otherwise the lower class
        // wins and a tie keeps x, the earlier position. That also keeps cost, and with it the
        // statistics, away from builtins and aggregates.
        if (!(cx == CLASS_POSITIVE && cy == CLASS_POSITIVE)) return !(cy < cx);
        double a = cost(x), c = cost(y);
        if (c > a) return true;
        if (c == a) {
            uint32_t sx = estimate(bodyIndex(x)), sy = estimate(bodyIndex(y));
            if (sx < sy) return true;
            if (sx == sy) {
                const LITERAL& lx = at(x);
                const LITERAL& ly = at(y);
                int ux = lx.atom.arity() - countBoundArguments(lx, bound);
                int uy = ly.atom.arity() - countBoundArguments(ly, bound);
                // At equal cost and equal size, y takes over only if it has more unbound arguments
                // than x; 2 against 2 keeps x.
                return !(uy > ux);
            }
        }
        return false;
    };

    // Greedy selection: positions before r are final and bound holds what they bind, so classes
    // and costs must be worked out afresh in each round.
    for (int r = 0; r < limit; ++r) {
        int best = r;
        int bestClass = literalClass(at(r), bound);
        for (int s = r + 1; s < limit; ++s) {
            int c = literalClass(at(s), bound);
            if (!keepBest(best, s, bestClass, c)) {
                best = s;
                bestClass = c;
            }
        }
        // The range leaves out as many last positions as there are isolated
        // literals, which is where they stand. An isolated literal that the
        // Delta rotation moved forward leaves a literal of the body out
        // instead, which may be the one that binds what the builtin or
        // aggregate waits for: the range then takes in every position.
        if ((bestClass == CLASS_AWAITING_GUARD || bestClass == CLASS_BUILTIN_WAITING ||
             bestClass == CLASS_AGGREGATE_WAITING) &&
            limit < size && isolatedMovedForward(limit)) {
            limit = size;
            // Cancels the loop's increment so that position r is chosen again over the wider
            // range. This happens at most once, since limit then equals size.
            --r;
            continue;
        }
        if (bestClass == CLASS_AGGREGATE_WAITING) {
            // Only aggregates that are not ready remain: an assignment over
            // a finished predicate can then never be evaluated.
            const LITERAL& a = at(best);
            int p = innerPredicate(a.atom);
            int v = assignmentVariable(a);
            // The message and status 2 need an assignment whose inner predicate is complete and
            // has no undefined atoms. Otherwise the method returns silently, and the remaining
            // literals stay in their present order.
            if (v >= 0 && p >= 0 && in->complete[static_cast<size_t>(p)] && in->noUndefinedAtoms[static_cast<size_t>(p)]) {
                std::cerr << "Cyclic assignment dependency for _" << v << " in " << a << '\n';
                aggregateStatus = 2;
            }
            return;
        }
        if (bestClass == CLASS_BUILTIN_WAITING) {
            std::cerr << "Cyclic dependency among aggregates and builtins " << '\n';
            builtinStatus = 2;
            return;
        }
        if (best != r) {
            // A swap, not a shift: the displaced literal goes to the position the chosen one
            // leaves, so the order among the rest can change.
            int a = bodyIndex(r), c = bodyIndex(best);
            setPosition(r, c);
            setPosition(best, a);
        }
        // Must follow the swap, as at(r) is the chosen literal only from then on.
        bound |= bindsForLater(at(r));
    }
    if (OPTIONS.statsGrounding && !emptyLiteral) printOrder(std::cerr);
}

// The written and the size order do not look at what binds what: a
// positive aggregate that is not ready where it stands moves to just after
// the literal that makes it ready, keeping the order of all else. When
// nothing else is left, an assignment that awaits its guard goes first, as
// in the greedy order: no other literal binds the guard, and evaluating it
// refuses it. What then stays not ready is evaluated at the end of the
// positive literals.
void ORDERED_BODY::delayUnreadyAggregates() {
    if (aggregateStatus == 0) return;
    VARSET bound = 0;
    std::vector<int> placed, waiting;
    // Captures bound by reference, so each call judges the aggregate by everything placed up to
    // that moment.
    auto readiness = [&](int idx) { return aggregateReadiness(*in, (*body)[static_cast<size_t>(idx)], bound); };
    auto place = [&](int idx) {
        placed.push_back(idx);
        bound |= bindsForLater((*body)[static_cast<size_t>(idx)]);
    };
    // Places the first waiting aggregate of the given readiness; false when
    // there is none.
    auto release = [&](AGGREGATE_READINESS r) {
        for (size_t w = 0; w < waiting.size(); ++w)
            if (readiness(waiting[w]) == r) {
                int idx = waiting[w];
                waiting.erase(waiting.begin() + static_cast<std::ptrdiff_t>(w));
                place(idx);
                return true;
            }
        return false;
    };
    // The old order is read throughout this loop, so the new one is gathered in placed and written
    // back only at the end. Every positive literal ends up in exactly one of placed and waiting.
    for (int pos = 0; pos < positiveCount; ++pos) {
        int idx = bodyIndex(pos);
        if (isAggregatePred(at(pos).atom.predicate) && readiness(idx) != AGGREGATE_READY) {
            waiting.push_back(idx);
            continue;
        }
        place(idx);
        // What it bound may make waiting ones ready, which may bind more.
        while (release(AGGREGATE_READY)) {
        }
    }
    // Guard-awaiting aggregates go one at a time, because the variable each one binds may make
    // others ready, and those take precedence.
    while (release(AGGREGATE_AWAITS_GUARD))
        while (release(AGGREGATE_READY)) {
        }
    placed.insert(placed.end(), waiting.begin(), waiting.end());
    for (int pos = 0; pos < positiveCount; ++pos) setPosition(pos, placed[static_cast<size_t>(pos)]);
}

bool ORDERED_BODY::isolatedMovedForward(int limit) const {
    for (int idx : isolated)
        if (position[static_cast<size_t>(idx)] < limit) return true;
    return false;
}

// Must hold before nextDeltaLiteral is called: it guarantees that a recursive literal follows the
// current Delta literal in the body.
bool ORDERED_BODY::hasFurtherDelta() const {
    return !noVersionCanMatch && deltaLiteral >= 0 && deltaLiteral != lastRecursive && OPTIONS.OGs;
}

// Moves the literal at pos, whose estimate is e, past strictly larger neighbours. Estimates 4, 9,
// 5 with pos 2 become 4, 5, 9; the walk stops at the first neighbour that is not larger.
void ORDERED_BODY::moveTowardsFront(int pos, uint32_t e) {
    while (pos > 0 && estimate(bodyIndex(pos - 1)) > e) {
        int a = bodyIndex(pos - 1), b = bodyIndex(pos);
        setPosition(pos - 1, b);
        setPosition(pos, a);
        --pos;
    }
}

// The mirror case, passing strictly smaller neighbours. limit is exclusive and keeps the literal
// from moving in among the isolated ones.
void ORDERED_BODY::moveTowardsBack(int pos, uint32_t e, int limit) {
    while (pos + 1 < limit && estimate(bodyIndex(pos + 1)) < e) {
        int a = bodyIndex(pos + 1), b = bodyIndex(pos);
        setPosition(pos + 1, b);
        setPosition(pos, a);
        ++pos;
    }
}

void ORDERED_BODY::nextDeltaLiteral() {
    int d = deltaLiteral;
    readMode[static_cast<size_t>(d)] = READ_I;
    emptyLiteral = false;
    uint32_t e = estimate(d);
    if (e == 0) {
        emptyLiteral = true;
        noVersionCanMatch = true;
        return;
    }
    bool sortOn = OPTIONS.OGo != 0;
    int nonIsolated = positiveCount - isolatedCount;
    if (sortOn && position[static_cast<size_t>(d)] < nonIsolated) {
        if (e < deltaEstimate)
            moveTowardsFront(position[static_cast<size_t>(d)], e);
        else if (e > deltaEstimate)
            moveTowardsBack(position[static_cast<size_t>(d)], e, nonIsolated);
    }
    int next = -1;
    for (int i = d + 1; i < size; ++i)
        if (recursive[static_cast<size_t>(i)]) {
            next = i;
            break;
        }
    // next indexes readMode at once, so a further recursive literal must exist, as hasFurtherDelta
    // checks.
    deltaLiteral = next;
    readMode[static_cast<size_t>(next)] = READ_DELTA;
    uint32_t ne = estimate(next);
    if (ne == 0) {
        emptyLiteral = true;
        // Everything before the literal shifts back by one, keeping its order. For the last
        // recursive literal no version follows, so its position is left alone; emptyLiteral is
        // what tells that this version is empty.
        if (next != lastRecursive && sortOn) {
            // Put it first: nothing can match while it is empty.
            int p = position[static_cast<size_t>(next)];
            for (; p > 0; --p) {
                int a = bodyIndex(p - 1);
                setPosition(p, a);
            }
            setPosition(0, next);
        }
    } else if (sortOn) {
        // Only a move forward is needed: the literal read both sets before, and Delta alone is no
        // larger.
        moveTowardsFront(position[static_cast<size_t>(next)], ne);
    }
    deltaEstimate = ne;
    if (!emptyLiteral && OPTIONS.OGo == 2) reorder();
    if (OPTIONS.OGo != 2) delayUnreadyAggregates();
    std::fill(aggregateVariables.begin(), aggregateVariables.end(), 0);
    collectAggregateVariables();
    computeBinderPositions();
}

// Records for each variable the first position whose literal mentions it, negative literals and
// builtins included. Aggregates are passed over because their literalVars is 0, so a variable
// found only in aggregates keeps -1.
void ORDERED_BODY::computeBinderPositions() {
    std::fill(binderPositions.begin(), binderPositions.end(), -1);
    for (int pos = 0; pos < size; ++pos) {
        int idx = bodyIndex(pos);
        VARSET v = literalVars[static_cast<size_t>(idx)];
        for (; v; v &= v - 1) {
            int x = __builtin_ctzll(v);
            if (binderPositions[static_cast<size_t>(x)] < 0) binderPositions[static_cast<size_t>(x)] = pos;
        }
    }
}

void ORDERED_BODY::collectAggregateVariables() {
    for (int i = 0; i < size; ++i) {
        const LITERAL& l = (*body)[static_cast<size_t>(i)];
        if (isAggregatePred(l.atom.predicate)) aggregateVariables[static_cast<size_t>(i)] = aggregateVariableSet(l);
    }
}

void ORDERED_BODY::printOrder(std::ostream& os) const {
    os << "               Ordered Body:" << '\n' << "               ";
    for (int pos = 0; pos < size; ++pos) {
        if (pos) os << ", ";
        os << at(pos);
    }
    os << '\n';
}

}  // namespace grounding
