/*
 * Searches for a truth assignment that satisfies an inner program read as clauses, with head atoms
 * as positive and body atoms as negative literals. satSolve has build translate the program, index
 * the clauses by literal and propagate the initial units; solve then alternates unit propagation,
 * look-ahead branching and chronological backtracking. Clause changes are recorded on trails, so
 * undoing a decision means popping back to the sizes marked before it. Everything lives in one
 * global solver whose arrays are reused, so build must precede solve and a model must be read
 * before the next call.
 */
#include "checker/sat_checker.h"

#include <algorithm>

// Both start arrays keep a leading 0, so entry r ends at start[r + 1] and the number of entries is
// one less than the array size.
void INNER_PROGRAM::clear() {
    ruleAtoms.clear();
    ruleStart.assign(1, 0);
    ruleBody.clear();
    constraintAtoms.clear();
    constraintStart.assign(1, 0);
}

// Rule r has its head from ruleStart[r] to ruleBody[r] and its body from there to ruleStart[r +
// 1]. With ruleAtoms 3 5 7, ruleStart 0 3 and ruleBody 2, the rule is 3 | 5 :- 7. All body
// literals come out positive; earlier contents of both vectors are dropped.
void INNER_PROGRAM::toGround(std::vector<GROUND_RULE>& rules, std::vector<GROUND_CONSTRAINT>& constraints) const {
    rules.clear();
    constraints.clear();
    rules.reserve(ruleCount());
    for (size_t r = 0; r < ruleCount(); ++r) {
        GROUND_RULE g;
        g.head.assign(ruleAtoms.begin() + ruleStart[r], ruleAtoms.begin() + ruleBody[r]);
        for (uint32_t i = ruleBody[r]; i < ruleStart[r + 1]; ++i) g.body.literals.push_back(groundLiteral(ruleAtoms[i], false));
        g.body.split = static_cast<uint32_t>(g.body.literals.size());
        g.hasBody = !g.body.literals.empty();
        rules.push_back(std::move(g));
    }
    for (size_t c = 0; c < constraintCount(); ++c) {
        GROUND_CONSTRAINT g;
        for (uint32_t i = constraintStart[c]; i < constraintStart[c + 1]; ++i)
            g.body.literals.push_back(groundLiteral(constraintAtoms[i], false));
        g.body.split = static_cast<uint32_t>(g.body.literals.size());
        constraints.push_back(std::move(g));
    }
}

namespace {

// Every array grows with the problem and is kept for later calls, so a
// large inner problem costs memory once and never overruns a fixed bound.
struct SAT_SOLVER {
    // With n = 5, variable 2 is literal 2 when positive and 7 when negative.
    int n = 0;  // variables 0..n-1; literal v (positive) or v + n (negative)

    // Clauses, flat.
    std::vector<int32_t> literals;
    std::vector<uint32_t> clauseStart;
    // During the search, length equals the number of free literals as long as the clause is
    // active. Once it is inactive its length stands still until a rollback reactivates it.
    std::vector<int32_t> length;   // literals not yet false
    std::vector<uint8_t> active;   // no literal true yet
    uint32_t clauseCount = 0;
    uint32_t target = 0;           // clauses active after the initial propagation

    // Occurrences per literal code, flat, in clause order.
    std::vector<uint32_t> occStart;
    std::vector<int32_t> occ;

    // Per variable.
    std::vector<uint8_t> isFree, value;
    // For a decision this holds the value still to be tried, 0 for false; backtrack uses it once
    // and then marks the variable as implied.
    std::vector<int8_t> alternative;  // -1: implied, or alternative taken
    // Sizes of satTrail and shortTrail just before the variable was decided, meaningful only for
    // decisions.
    std::vector<uint32_t> satMark, shortMark;
    std::vector<int32_t> negPair, negOther, posPair, posOther;
    std::vector<int64_t> scoreTrue, scoreFalse;
    std::vector<uint32_t> stamp;

    // Stacks and trails.
    std::vector<int32_t> assignStack, unitStack, satTrail, shortTrail, candidates;
    size_t unitHead = 0;

    uint32_t counter = 0;  // look-ahead propagations so far
    int64_t threshold = 0;  // double look-ahead: shortenings above n / 6
    int64_t best = -1;      // best shortening count of the branching step

    // Per ground atom: variable number + 1, 0 outside the problem.
    std::vector<int32_t> varOf;
    std::vector<int32_t> atomOf;
    std::vector<uint32_t> seen;  // per variable: clause stamp while building
    uint32_t seenStamp = 0;
    std::vector<uint32_t> scratch;

    int var(int l) const { return l < n ? l : l - n; }
    bool positive(int l) const { return l < n; }
    int complement(int l) const { return l < n ? l + n : l - n; }
    const int32_t* occBegin(int l) const { return occ.data() + occStart[static_cast<size_t>(l)]; }
    const int32_t* occEnd(int l) const { return occ.data() + occStart[static_cast<size_t>(l) + 1]; }
    const int32_t* litBegin(int c) const { return literals.data() + clauseStart[static_cast<size_t>(c)]; }
    const int32_t* litEnd(int c) const { return literals.data() + clauseStart[static_cast<size_t>(c) + 1]; }

    bool build(const INNER_PROGRAM& p, const uint8_t* x, size_t atomCount);
    void addClauseLiteral(int lit, bool& tautology);
    bool solve();

    // Search-level assignment: shortens and trails the clauses of the false
    // literal, then deactivates (and trails) those of the true literal.
    void assign(int v, bool val, int8_t alt) {
        // Records the value only. The clauses do not know of it until shorten and deactivate, or
        // the look-ahead counterpart, have run.
        isFree[static_cast<size_t>(v)] = 0;
        value[static_cast<size_t>(v)] = val;
        alternative[static_cast<size_t>(v)] = alt;
        assignStack.push_back(v);
    }
    bool shorten(int falseLit);
    void deactivate(int trueLit);
    // On a conflict the variable stays on the assignment stack and some clauses are already
    // shortened; backtrack cleans up both.
    bool setLiteral(int v, bool val, int8_t alt) {
        assign(v, val, alt);
        int t = val ? v : v + n;
        if (!shorten(complement(t))) return false;
        deactivate(t);
        return true;
    }
    int unitPropagate();
    int backtrack();
    void rollback(uint32_t satSize, uint32_t shortSize);
    int chooseBranch();

    // Look-ahead.
    bool shortenLookahead(int falseLit);
    int assume(int v, bool val);
    int lookaheadPropagate();
    void undo(size_t assignSize, size_t shortSize, size_t unitSize);
    int tryLiteral(int w, bool val);
    int failedLiteralTest(int v, int variant);
};

SAT_SOLVER SAT;

// Vectors only grow, so entries may hold values of an earlier, larger problem; build has to set
// afresh whatever is read before it is written.
template <class T>
void fit(std::vector<T>& v, size_t n) {
    if (v.size() < n) v.resize(n);
}

void SAT_SOLVER::addClauseLiteral(int lit, bool& tautology) {
    int v = var(lit);
    // seen holds 2 * stamp for a positive occurrence, 2 * stamp + 1 for a
    // negative one within the clause being built.
    uint32_t mark = seen[static_cast<size_t>(v)];
    // For stamp 3 a positive literal marks 6 and a negative one 7, so flipping the lowest bit
    // finds the opposite sign. Stamps start at 1, which keeps the initial 0 distinct from every
    // mark.
    uint32_t mine = 2 * seenStamp + (positive(lit) ? 0 : 1);
    if (mark == mine) return;  // repeated literal
    if (mark == (mine ^ 1u)) {
        tautology = true;
        return;
    }
    seen[static_cast<size_t>(v)] = mine;
    literals.push_back(lit);
}

// Returns false when the problem is already contradictory, through an empty clause or a conflict
// among the initial units; solve must not run then.
bool SAT_SOLVER::build(const INNER_PROGRAM& p, const uint8_t* x, size_t atomCount) {
    // Variables: the atoms of x in increasing order.
    fit(varOf, atomCount);
    atomOf.clear();
    for (size_t a = 0; a < atomCount; ++a) {
        if (x[a]) {
            atomOf.push_back(static_cast<int32_t>(a));
            varOf[a] = static_cast<int32_t>(atomOf.size());
        } else {
            varOf[a] = 0;
        }
    }
    n = static_cast<int>(atomOf.size());
    size_t nv = static_cast<size_t>(n);
    fit(seen, nv);
    std::fill(seen.begin(), seen.begin() + static_cast<long>(nv), 0u);
    seenStamp = 0;

    literals.clear();
    clauseStart.assign(1, 0);
    bool empty = false;
    auto variableOf = [&](int atom) -> int {
        return atom >= 0 && static_cast<size_t>(atom) < atomCount ? varOf[static_cast<size_t>(atom)] - 1 : -1;
    };
    auto finish = [&](bool tautology) {
        // A clause that is true anyway is dropped by cutting back the literals pushed for it.
        // clauseStart is left alone, so no empty clause appears in its place.
        if (tautology) {
            literals.resize(clauseStart.back());
            return;
        }
        if (literals.size() == clauseStart.back()) empty = true;
        clauseStart.push_back(static_cast<uint32_t>(literals.size()));
    };
    for (size_t r = 0; r < p.ruleCount(); ++r) {
        ++seenStamp;
        bool tautology = false;
        for (uint32_t i = p.ruleStart[r]; i < p.ruleStart[r + 1] && !tautology; ++i) {
            int v = variableOf(p.ruleAtoms[i]);
            bool head = i < p.ruleBody[r];
            // An atom outside the problem is false: a false head atom drops
            // out, a false body atom satisfies the clause.
            if (v < 0) {
                if (!head) tautology = true;
                continue;
            }
            addClauseLiteral(head ? v : v + n, tautology);
        }
        finish(tautology);
    }
    for (size_t c = 0; c < p.constraintCount(); ++c) {
        ++seenStamp;
        bool tautology = false;
        for (uint32_t i = p.constraintStart[c]; i < p.constraintStart[c + 1] && !tautology; ++i) {
            int v = variableOf(p.constraintAtoms[i]);
            if (v < 0) {
                tautology = true;
                continue;
            }
            addClauseLiteral(v + n, tautology);
        }
        finish(tautology);
    }
    if (empty) return false;
    clauseCount = static_cast<uint32_t>(clauseStart.size() - 1);

    // Occurrence lists in clause order.
    size_t codes = 2 * nv;
    // Counting sort by literal code. With n = 2 and the clauses (0, 3) and (0), the counts 0 2 0 0
    // 1 sum up to 0 2 2 2 3: code 0 owns occ[0] and occ[1], code 3 owns occ[2]. The scratch copy
    // serves as write cursors, leaving occStart intact.
    occStart.assign(codes + 1, 0);
    for (int32_t l : literals) ++occStart[static_cast<size_t>(l) + 1];
    for (size_t i = 0; i < codes; ++i) occStart[i + 1] += occStart[i];
    occ.resize(literals.size());
    {
        std::vector<uint32_t>& pos = scratch;
        fit(pos, codes);
        std::copy(occStart.begin(), occStart.begin() + static_cast<long>(codes), pos.begin());
        for (uint32_t c = 0; c < clauseCount; ++c)
            for (const int32_t* l = litBegin(static_cast<int>(c)); l != litEnd(static_cast<int>(c)); ++l)
                occ[pos[static_cast<size_t>(*l)]++] = static_cast<int32_t>(c);
    }

    fit(length, clauseCount);
    fit(active, clauseCount);
    fit(isFree, nv);
    fit(value, nv);
    fit(alternative, nv);
    fit(satMark, nv);
    fit(shortMark, nv);
    fit(negPair, nv);
    fit(negOther, nv);
    fit(posPair, nv);
    fit(posOther, nv);
    fit(scoreTrue, nv);
    fit(scoreFalse, nv);
    fit(stamp, nv);
    assignStack.clear();
    unitStack.clear();
    unitHead = 0;
    satTrail.clear();
    shortTrail.clear();
    candidates.clear();
    for (size_t v = 0; v < nv; ++v) {
        isFree[v] = 1;
        value[v] = 0;
        alternative[v] = -1;
        satMark[v] = shortMark[v] = 0;
        stamp[v] = 0;
        scoreTrue[v] = scoreFalse[v] = 0;
    }
    for (uint32_t c = 0; c < clauseCount; ++c) {
        length[c] = static_cast<int32_t>(clauseStart[c + 1] - clauseStart[c]);
        active[c] = 1;
        // Repeated literals were merged while building, so length 1 really means a single literal.
        if (length[c] == 1) unitStack.push_back(static_cast<int32_t>(c));
    }
    if (unitPropagate() < 0) return false;
    // What the initial propagation fixed stays fixed: the trails start
    // empty, and the search needs to satisfy the clauses still active.
    target = 0;
    for (uint32_t c = 0; c < clauseCount; ++c) target += active[c];
    assignStack.clear();
    satTrail.clear();
    shortTrail.clear();
    return true;
}

bool SAT_SOLVER::shorten(int falseLit) {
    for (const int32_t* p = occBegin(falseLit); p != occEnd(falseLit); ++p) {
        int c = *p;
        if (!active[static_cast<size_t>(c)]) continue;
        // The last literal of an unsatisfied clause would become false: a conflict. Clauses
        // shortened earlier in this loop are on the trail, so they can be restored.
        if (length[static_cast<size_t>(c)] <= 1) return false;
        if (--length[static_cast<size_t>(c)] == 1) unitStack.push_back(c);
        shortTrail.push_back(c);
    }
    return true;
}

// Puts each clause on the trail once, since satisfied ones are skipped; solve depends on this when
// it compares the trail size with target.
void SAT_SOLVER::deactivate(int trueLit) {
    for (const int32_t* p = occBegin(trueLit); p != occEnd(trueLit); ++p) {
        int c = *p;
        if (!active[static_cast<size_t>(c)]) continue;
        active[static_cast<size_t>(c)] = 0;
        satTrail.push_back(c);
    }
}

int SAT_SOLVER::unitPropagate() {
    while (unitHead < unitStack.size()) {
        int c = unitStack[unitHead++];
        // The clause may have been satisfied by another unit since it was queued.
        if (!active[static_cast<size_t>(c)]) continue;
        int lit = -1;
        for (const int32_t* l = litBegin(c); l != litEnd(c); ++l)
            if (isFree[static_cast<size_t>(var(*l))]) {
                lit = *l;
                break;
            }
        // An active clause keeps exactly its free literals; none left is a
        // conflict.
        if (lit < 0 || !setLiteral(var(lit), positive(lit), -1)) {
            unitStack.clear();
            unitHead = 0;
            return -1;
        }
    }
    unitStack.clear();
    unitHead = 0;
    return 1;
}

// The two trails can be undone one after the other, because each shortening is one entry and adds
// back exactly one.
void SAT_SOLVER::rollback(uint32_t satSize, uint32_t shortSize) {
    while (satTrail.size() > satSize) {
        active[static_cast<size_t>(satTrail.back())] = 1;
        satTrail.pop_back();
    }
    while (shortTrail.size() > shortSize) {
        ++length[static_cast<size_t>(shortTrail.back())];
        shortTrail.pop_back();
    }
}

int SAT_SOLVER::backtrack() {
    unitStack.clear();
    unitHead = 0;
    while (!assignStack.empty()) {
        int v = assignStack.back();
        assignStack.pop_back();
        size_t vi = static_cast<size_t>(v);
        // An implied variable is merely freed. Its clause changes lie above the marks of the
        // decision beneath it and are undone by that rollback.
        if (alternative[vi] < 0) {
            isFree[vi] = 1;
            continue;
        }
        // The state returns to just before the decision, then the other value goes in. setLiteral
        // pushes the variable again as implied, so each decision is flipped at most once; an empty
        // stack means no assignment exists.
        rollback(satMark[vi], shortMark[vi]);
        bool val = alternative[vi] != 0;
        // The flipped decision is implied now; a conflict right away sends
        // the loop on to the previous decision.
        if (setLiteral(v, val, -1)) return 1;
        unitStack.clear();
        unitHead = 0;
    }
    return 0;
}

bool SAT_SOLVER::shortenLookahead(int falseLit) {
    for (const int32_t* p = occBegin(falseLit); p != occEnd(falseLit); ++p) {
        int c = *p;
        if (!active[static_cast<size_t>(c)]) continue;
        if (length[static_cast<size_t>(c)] <= 1) return false;
        if (--length[static_cast<size_t>(c)] == 1) unitStack.push_back(c);
        shortTrail.push_back(c);
    }
    return true;
}

// Look-ahead never deactivates clauses: a clause satisfied by an assumed
// literal keeps that literal non-false, so it can never run empty.
int SAT_SOLVER::lookaheadPropagate() {
    // Each propagation gets its own number, against which failedLiteralTest compares the stamps of
    // variables already tried.
    ++counter;
    while (unitHead < unitStack.size()) {
        int c = unitStack[unitHead++];
        int lit = -1;
        for (const int32_t* l = litBegin(c); l != litEnd(c); ++l)
            if (isFree[static_cast<size_t>(var(*l))]) {
                lit = *l;
                break;
            }
        if (lit < 0) continue;  // its one non-false literal is true
        int v = var(lit);
        assign(v, positive(lit), -1);
        if (!shortenLookahead(complement(lit))) return -1;
    }
    // The total trail size, not the growth; callers look only at its sign.
    return static_cast<int>(shortTrail.size());
}

int SAT_SOLVER::assume(int v, bool val) {
    assign(v, val, -1);
    int t = val ? v : v + n;
    if (!shortenLookahead(complement(t))) return -1;
    return lookaheadPropagate();
}

// Restores assignments and lengths; active needs nothing, as look-ahead leaves it unchanged. Units
// below unitSize were already handled, so the head moves there and they are not propagated again.
void SAT_SOLVER::undo(size_t assignSize, size_t shortSize, size_t unitSize) {
    while (assignStack.size() > assignSize) {
        isFree[static_cast<size_t>(assignStack.back())] = 1;
        assignStack.pop_back();
    }
    while (shortTrail.size() > shortSize) {
        ++length[static_cast<size_t>(shortTrail.back())];
        shortTrail.pop_back();
    }
    unitStack.resize(unitSize);
    unitHead = unitSize;
}

int SAT_SOLVER::tryLiteral(int w, bool val) {
    size_t am = assignStack.size(), sm = shortTrail.size(), um = unitStack.size();
    int r = assume(w, val);
    undo(am, sm, um);
    if (r >= 0) {
        // A harmless trial changed nothing, so its counter step is taken back and stamps stay
        // valid. After a failed trial the step remains: the assumption has become stronger, and
        // variables tried before may be tried again.
        --counter;
        return 1;
    }
    // w = val fails inside the current assumption: w takes the other value
    // until that assumption is undone.
    assign(w, !val, -1);
    int t = !val ? w : w + n;
    if (!shortenLookahead(complement(t))) return -1;
    return lookaheadPropagate() < 0 ? -1 : 1;
}

// Variant 0: plain with double look-ahead; 1: pair-weighted; 2: weighted.
// Returns 1 (v became a candidate), -1 (v was fixed) or -2 (fixing v ran
// into a conflict).
int SAT_SOLVER::failedLiteralTest(int v, int variant) {
    // Assumes v true, then false, and undoes each attempt. If one value fails, the other is set at
    // search level and the second attempt is skipped when true was the one that failed.
    size_t vi = static_cast<size_t>(v);
    for (int pass = 0; pass < 2; ++pass) {
        bool val = pass == 0;
        size_t am = assignStack.size(), sm = shortTrail.size(), um = unitStack.size();
        bool failed = assume(v, val) < 0;
        int64_t score = 0;
        if (!failed) {
            size_t end = shortTrail.size();
            if (variant == 0) {
                score = static_cast<int64_t>(end - sm);
                // Double look-ahead is costly, so it runs only for a new record. With n = 60 the
                // threshold is 10: 11 shortenings qualify at first, and the next variable then
                // needs at least 12.
                if (score > threshold && score > best) {
                    best = score;
                    // The size is read anew because a failed trial forces a value and appends
                    // further shortened clauses, which are examined too. score was taken before
                    // and is not affected.
                    for (size_t i = sm; i < shortTrail.size() && !failed; ++i) {
                        int c = shortTrail[i];
                        if (length[static_cast<size_t>(c)] != 2) continue;
                        for (const int32_t* l = litBegin(c); l != litEnd(c); ++l) {
                            size_t w = static_cast<size_t>(var(*l));
                            if (!isFree[w] || stamp[w] >= counter) continue;
                            stamp[w] = counter;
                            // Counts the two-literal clauses holding the opposite literal: making
                            // *l true would turn them into units. Without any, the trial is not
                            // made.
                            int32_t pairs = positive(*l) ? negPair[w] : posPair[w];
                            if (pairs > 0 && tryLiteral(static_cast<int>(w), positive(*l)) < 0) {
                                failed = true;
                                best = -1;
                                break;
                            }
                        }
                    }
                }
            } else {
                for (size_t i = sm; i < end; ++i) {
                    int c = shortTrail[i];
                    if (length[static_cast<size_t>(c)] != 2) continue;
                    for (const int32_t* l = litBegin(c); l != litEnd(c); ++l) {
                        size_t w = static_cast<size_t>(var(*l));
                        if (!isFree[w]) continue;
                        int64_t pairs = positive(*l) ? negPair[w] : posPair[w];
                        int64_t others = positive(*l) ? negOther[w] : posOther[w];
                        // Two-literal clauses weigh five times as much in variant 2: 2 pairs and 3
                        // others give 13, while variant 1 gives 2.
                        score += variant == 1 ? pairs : others + 5 * pairs;
                    }
                }
            }
        }
        undo(am, sm, um);
        unitStack.clear();
        unitHead = 0;
        // The assumption is already undone, so this assignment goes on the search trails. New
        // units are left in the queue, and chooseBranch must propagate them before testing another
        // variable.
        if (failed) return setLiteral(v, !val, -1) ? -1 : -2;
        (val ? scoreTrue : scoreFalse)[vi] = score;
    }
    candidates.push_back(v);
    return 1;
}

// Returns 1 after making a decision, 0 when no variable is free and -1 on a conflict. Pure and
// failed literals fixed on the way are stacked below the new decision, so flipping it leaves them
// in place.
int SAT_SOLVER::chooseBranch() {
    candidates.clear();
    best = -1;
    size_t nv = static_cast<size_t>(n);
    auto fixed = [&](int r) -> int {
        // -1 from a test: v was fixed; its consequences must hold.
        if (r == -2) return -1;
        if (r == -1 && unitPropagate() < 0) return -1;
        return 0;
    };
    for (size_t v = 0; v < nv; ++v) {
        if (!isFree[v]) continue;
        scoreTrue[v] = scoreFalse[v] = 0;
        int iv = static_cast<int>(v);
        int32_t np = 0, no = 0, pp = 0, po = 0;
        for (const int32_t* p = occBegin(iv + n); p != occEnd(iv + n); ++p)
            if (active[static_cast<size_t>(*p)]) (length[static_cast<size_t>(*p)] == 2 ? np : no)++;
        negPair[v] = np;
        negOther[v] = no;
        // No active clause holds the negative literal, so there is nothing to shorten and no
        // conflict can arise. A variable found in no active clause at all ends up here too.
        if (np + no == 0) {
            // Pure: true satisfies everything it touches and falsifies nothing.
            assign(iv, true, -1);
            deactivate(iv);
            continue;
        }
        for (const int32_t* p = occBegin(iv); p != occEnd(iv); ++p)
            if (active[static_cast<size_t>(*p)]) (length[static_cast<size_t>(*p)] == 2 ? pp : po)++;
        posPair[v] = pp;
        posOther[v] = po;
        if (pp + po == 0) {
            assign(iv, false, -1);
            deactivate(iv + n);
            continue;
        }
        // Both signs must occur in two-literal clauses, with at least four in total: 2 and 2 or 1
        // and 3 pass, 1 and 2 does not.
        if (np > 0 && pp > 0 && np + pp > 3 && fixed(failedLiteralTest(iv, 0)) < 0) return -1;
    }
    // Fewer than ten candidates give a poor choice, so the test is widened: first to variables
    // with pairs on both sides and at least two on one of them, then to every free variable.
    if (candidates.size() < 10) {
        candidates.clear();
        for (size_t v = 0; v < nv; ++v) {
            if (!isFree[v] || negPair[v] == 0 || posPair[v] == 0 || (negPair[v] <= 1 && posPair[v] <= 1)) continue;
            if (fixed(failedLiteralTest(static_cast<int>(v), 1)) < 0) return -1;
        }
        if (candidates.size() < 10) {
            candidates.clear();
            for (size_t v = 0; v < nv; ++v) {
                if (!isFree[v]) continue;
                if (fixed(failedLiteralTest(static_cast<int>(v), 2)) < 0) return -1;
            }
        }
    }
    int chosen = -1;
    int64_t bestWeight = -1;
    for (int32_t v : candidates) {
        size_t vi = static_cast<size_t>(v);
        if (!isFree[vi]) continue;
        // The product favours variables that shorten much either way: scores 10 and 10 weigh
        // 102421, while 19 and 1 weigh only 19477. The smallest weight is 1, so a score of zero
        // can still be chosen.
        int64_t w = scoreFalse[vi] + scoreTrue[vi] + 1024 * scoreFalse[vi] * scoreTrue[vi] + 1;
        if (w > bestWeight) {
            bestWeight = w;
            chosen = v;
        }
    }
    if (chosen < 0) {
        // Fixings may have assigned every candidate; any free variable will do.
        for (size_t v = 0; v < nv && chosen < 0; ++v)
            if (isFree[v]) chosen = static_cast<int>(v);
        if (chosen < 0) return 0;
    }
    size_t ci = static_cast<size_t>(chosen);
    // The marks must be taken before setLiteral changes any clause. True is tried first, with
    // alternative 0 keeping false for backtrack.
    satMark[ci] = static_cast<uint32_t>(satTrail.size());
    shortMark[ci] = static_cast<uint32_t>(shortTrail.size());
    if (!setLiteral(chosen, true, 0)) return -1;
    return 1;
}

bool SAT_SOLVER::solve() {
    counter = 0;
    threshold = n / 6;
    for (;;) {
        if (unitPropagate() < 0) {
            if (!backtrack()) return false;
            continue;
        }
        if (satTrail.size() == target) return true;
        int r = chooseBranch();
        // With no free variable left but clauses unsatisfied, the branch is dead just as after a
        // conflict.
        if (r < 0 || (r == 0 && satTrail.size() != target)) {
            if (!backtrack()) return false;
            continue;
        }
        if (r == 0) return true;
    }
}

}  // namespace

bool satSolve(const INNER_PROGRAM& program, const uint8_t* x, size_t atomCount, std::vector<uint8_t>* model) {
    bool sat = SAT.build(program, x, atomCount) && SAT.solve();
    if (sat && model) {
        model->assign(atomCount, 0);
        for (int v = 0; v < SAT.n; ++v) {
            size_t vi = static_cast<size_t>(v);
            // The search stops once all clauses hold, so variables may still be free; they are
            // reported as 0, whatever value holds for them.
            if (!SAT.isFree[vi] && SAT.value[vi]) (*model)[static_cast<size_t>(SAT.atomOf[vi])] = 1;
        }
    }
    return sat;
}

// Only the atom of a body literal is read, never its sign, so the input has to be positive, as
// toGround produces it.
bool satSolve(const std::vector<GROUND_RULE>& rules, const std::vector<GROUND_CONSTRAINT>& constraints,
              const std::vector<uint8_t>& x, std::vector<uint8_t>* model) {
    INNER_PROGRAM p;
    for (const GROUND_RULE& r : rules) {
        for (int a : r.head) p.addHeadAtom(a);
        p.beginBody();
        for (const GROUND_LITERAL& l : r.body.literals) p.addBodyAtom(l.atom);
        p.endRule();
    }
    for (const GROUND_CONSTRAINT& c : constraints) {
        for (const GROUND_LITERAL& l : c.body.literals) p.addConstraintAtom(l.atom);
        p.endConstraint();
    }
    return satSolve(p, x.data(), x.size(), model);
}
