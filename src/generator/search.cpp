// The depth-first search: choice, propagation, chronological backtracking,
// leaves, model checks and the callbacks.
#include <cstdlib>
#include <iostream>

#include "generator/generator_core.h"
#include "program/errors.h"
#include "rewriting/depgraph.h"


namespace {
// Used when no model checker is installed: for a head-cycle-free program a
// candidate is stable when every true atom is supported from outside the
// set of unsupported ones (the support fixpoint).
bool supportFixpointCheck(const INTERPRETATION& candidate, const std::vector<GROUND_RULE>& rules) {
    const std::vector<int>& v = candidate.values;
    auto trueOrMbt = [&](int a) { return v[static_cast<size_t>(a)] >= TV_MUST_BE_TRUE; };
    std::vector<uint8_t> x(v.size(), 0);
    size_t count = 0;
    for (size_t a = 0; a < v.size(); ++a)
        if (v[a] >= TV_MUST_BE_TRUE) {
            x[a] = 1;
            ++count;
        }
    bool removed = true;
    while (removed && count > 0) {
        removed = false;
        for (const GROUND_RULE& r : rules) {
            bool anyInX = false;
            for (int h : r.head) anyInX = anyInX || x[static_cast<size_t>(h)];
            if (!anyInX) continue;
            bool body = true;
            for (const GROUND_LITERAL& l : r.body.literals) {
                int lv = v[static_cast<size_t>(l.atom)];
                if (l.negative ? lv >= TV_MUST_BE_TRUE : (lv == TV_FALSE || x[static_cast<size_t>(l.atom)])) {
                    body = false;
                    break;
                }
            }
            if (!body) continue;
            for (int h : r.head) {
                if (!x[static_cast<size_t>(h)]) continue;
                bool other = false;
                for (int g : r.head)
                    if (g != h && trueOrMbt(g)) other = true;
                if (!other) {
                    x[static_cast<size_t>(h)] = 0;
                    --count;
                    removed = true;
                }
            }
        }
    }
    return count == 0;
}
}  // namespace

bool GENERATOR_CORE::runModelCheck() {
    assignment.setTrailing(false);
    bool ok;
    if (settings.stabilityCheck)
        ok = settings.stabilityCheck->isStable(*interp, rules, (flags & MG_HEAD_CYCLE_FREE) != 0, graph.get(),
                                               chosenTrue.data());
    else
        ok = supportFixpointCheck(*interp, rules);
    assignment.setTrailing(true);
    return ok;
}

void GENERATOR_CORE::computeAnswerSets() {
    lastCheckLevel = 0;
    lastLeafLevel = 0;
    totalTimer.start();
    firstAnswerTimer.start();
    stopState = MG_CONTINUE;
    wellFounded = false;
    if ((flags & MG_MODEL_CHECKING) && !settings.stabilityCheck && !isHeadCycleFree()) {
        std::cerr << "The program is not head-cycle-free, and no model checker is available to test its "
                     "answer sets.\n";
        exitProgram(1);
    }

    interp = assignment.start(atomCount, levels, callerCost);
    level = 0;
    chosenTrue.assign(static_cast<size_t>(atomCount), 0);
    chosenAtoms.clear();

    initDataStructures();
    ruleCounters.markDisjunctiveCycles(atomComponent, componentCyclicDisjunctive);

    inconsistent = !computeDeterministicConsequences();
    callerCost = interp->cost;
    if (!inconsistent) {
        level = 1;
        assignment.setTrailing(true);
        assignment.startUndefinedSet();
        weak.startOneOpenList();
        choiceCursor.clear();
        heuristics.startSearch(atomCount, &weak, &unfounded);
        search();
        weak.stopOneOpenList();
        assignment.setTrailing(false);
    }
    if (answerSetsPrinted == 0) firstAnswerTimer.stop();
    totalTimer.stop();

    undoTrailsTo(-1);
    releaseDataStructures();
    assignment.finish();
    interp = nullptr;
}

bool GENERATOR_CORE::nextChoiceWithoutHeuristics(int& rule, int& atom, bool& negativeLiteral, bool fromStart) {
    size_t n = rules.size();
    auto choiceIn = [&](size_t r) -> bool {
        const RULE_COUNTERS::COUNTS& s = ruleCounters.counts(static_cast<int>(r));
        if (!s.open() || s.openPositive != 0) return false;
        if (settings.negativeCandidates && s.openNegative != 0) {
            for (int32_t b : ruleCounters.negativeBody(static_cast<int>(r)))
                if (value(b) == TV_UNDEFINED) {
                    atom = b;
                    negativeLiteral = true;
                    return true;
                }
        }
        for (int32_t h : ruleCounters.heads(static_cast<int>(r)))
            if (value(h) == TV_UNDEFINED) {
                atom = h;
                negativeLiteral = false;
                return true;
            }
        return false;
    };
    auto positiveBody = [&](ATOM_ID a, auto&& visit) {
        for (const int32_t* p = posOcc.begin(a); p != posOcc.end(a); ++p) visit(static_cast<size_t>(*p));
    };
    int found = fromStart ? choiceCursor.first(level, assignment.trail(), n, positiveBody, choiceIn)
                          : choiceCursor.next(level, static_cast<size_t>(rule), assignment.trail(), n, positiveBody, choiceIn);
    if (found < 0) return false;
    // choiceIn may have been asked about other rules since: ask again.
    choiceIn(static_cast<size_t>(found));
    rule = found;
    return true;
}

// The search keeps its choice points on an explicit stack (one frame per
// level), so that the depth of the search is bounded by memory, not by the
// call stack. The order of steps is that of a depth-first recursion: enter a
// level, branch on its choice, and after the branch back up to it and take
// the complement. A level that ends is left; its parent goes on after its
// branch. A stop leaves every level as it is.
void GENERATOR_CORE::search() {
    size_t depth = 1;  // frames in use; frames[depth - 1] is the current level
    LEVEL_OUTCOME outcome = enterLevel(0);
    for (;;) {
        switch (outcome) {
        case LEVEL_OUTCOME::CHOICE:
            if (branch(frames[depth - 1])) {
                outcome = enterLevel(depth++);
                break;
            }
            outcome = backUp(frames[depth - 1], false);
            break;
        case LEVEL_OUTCOME::DONE:
        case LEVEL_OUTCOME::REJECTED:
            if (--depth == 0) return;
            outcome = backUp(frames[depth - 1], outcome == LEVEL_OUTCOME::REJECTED);
            break;
        case LEVEL_OUTCOME::STOP:
            return;
        }
    }
}

// A new level in frames[index]: its statistics, the forwards partial check
// when one is due, then its first choice.
GENERATOR_CORE::LEVEL_OUTCOME GENERATOR_CORE::enterLevel(size_t index) {
    if (index == frames.size()) frames.emplace_back();
    SEARCH_FRAME& f = frames[index];
    f.list.items.clear();
    f.list.maxLength = settings.candidateCache < 1 ? 1 : settings.candidateCache;
    f.list.empty = false;
    f.rule = 0;
    f.atom = -1;
    f.negativeLiteral = false;
    f.fromList = false;
    f.firstBranch = false;
    stats.enterLevel(level, settings.statsLevel >= 2);
    if ((flags & MG_MODEL_CHECKING) && settings.partialChecksForwards && !chosenAtoms.empty() && !isHeadCycleFree() &&
        lastCheckLevel != 0 && lastLeafLevel > lastCheckLevel) {
        int t = lastCheckLevel + (lastLeafLevel - lastCheckLevel) / 3;
        if (t > lastCheckLevel && t == level) {
            stats.partialChecksForwards++;
            partialCheckTimer.start();
            bool ok = runModelCheck();
            partialCheckTimer.stop();
            if (!ok) {
                stats.forwardsFailed++;
                return LEVEL_OUTCOME::REJECTED;
            }
        }
    }
    return chooseOrComplete(f, true);
}

// The level's next choice; where there is none, the level is a leaf and is
// completed. Before that, completing the atoms that no UNDEFINED aggregate
// atom may support can give the leaf a choice again: the search then goes
// on choosing, and should it find none, the leaf is completed as it stands.
GENERATOR_CORE::LEVEL_OUTCOME GENERATOR_CORE::chooseOrComplete(SEARCH_FRAME& f, bool first) {
    CHOICE next = choose(f, first);
    if (next == CHOICE::NONE) {
        countLeaf();
        if (!listLeafAtoms()) return LEVEL_OUTCOME::DONE;
        switch (completeBeforeDependents()) {
            case LEAF_START::CONFLICT: return LEVEL_OUTCOME::DONE;
            case LEAF_START::COMPLETE: return completeLeaf();
            case LEAF_START::REOPENED: next = choose(f, true); break;
        }
        if (next == CHOICE::NONE) return listLeafAtoms() ? completeLeaf() : LEVEL_OUTCOME::DONE;
    }
    return next == CHOICE::FOUND ? LEVEL_OUTCOME::CHOICE : LEVEL_OUTCOME::DONE;
}

// The choice of the level: with heuristics the best candidate of the
// lookahead, whose pass may also find the level inconsistent; without them
// the next rule of the scan. `first` on entering the level: otherwise the
// choice just taken is dropped first.
GENERATOR_CORE::CHOICE GENERATOR_CORE::choose(SEARCH_FRAME& f, bool first) {
    bool found;
    ptTimer.start();
    if (settings.heuristics) {
        PT_CANDIDATE_LIST& list = f.list;
        if (!first) {
            if (f.fromList && !list.items.empty()) list.items.erase(list.items.begin());
            heuristics.dropUnchoosable(list);
        }
        if (list.items.empty() && !heuristics.computePossiblyTrueLiterals(list)) {
            ptTimer.stop();
            stats.pruningLookaheads++;
            return CHOICE::CONFLICT;
        }
        found = !list.items.empty();
        f.fromList = found;
    } else {
        found = nextChoiceWithoutHeuristics(f.rule, f.atom, f.negativeLiteral, first);
        if (found && first) stats.choicePoints++;
    }
    ptTimer.stop();
    if (!found) found = chooseWaitingNegated(f);
    return found ? CHOICE::FOUND : CHOICE::NONE;
}

// With "--pospts" only head atoms are chosen; atoms that must be true can
// then be left waiting for a negated atom of their supporting rule. Such a
// negated atom is chosen so that no answer set is lost.
bool GENERATOR_CORE::chooseWaitingNegated(SEARCH_FRAME& f) {
    if (settings.negativeCandidates || interp->mustBeTrueCount == 0) return false;
    for (size_t r = 0; r < rules.size(); ++r) {
        const RULE_COUNTERS::COUNTS& st = ruleCounters.counts(static_cast<int>(r));
        if (!st.open() || st.openPositive != 0 || st.mbtHead == 0 || st.openNegative == 0) continue;
        for (int32_t b : ruleCounters.negativeBody(static_cast<int>(r)))
            if (value(b) == TV_UNDEFINED) {
                f.atom = b;
                f.negativeLiteral = true;
                return true;
            }
    }
    return false;
}

// Opens the level of the frame's choice; true when it propagates, so that
// the search goes down into it.
bool GENERATOR_CORE::branch(SEARCH_FRAME& f) {
    bool complemented = false;
    if (f.fromList) {
        const PT_CANDIDATE& c = f.list.items.front();
        f.atom = c.atom;
        f.negativeLiteral = c.polarity == 1;
        if (settings.canChooseComplement && c.hasNegative) complemented = !heuristics.positiveFirst(c);
    }
    f.complemented = complemented;
    openLevel();
    f.chosenLength = chosenAtoms.size();
    if (f.negativeLiteral)
        assumeTrial(f.atom, complemented ? TV_MUST_BE_TRUE : TV_FALSE);
    else
        assumeTrial(f.atom, complemented ? TV_FALSE : TV_CHOSEN_TRUE);
    if (propagate()) {
        if (!f.firstBranch) {
            stats.internalChoicePoints++;
            f.firstBranch = true;
        }
        return true;
    }
    stats.inconsistentChoices++;
    return false;
}

// Back at the frame's level after its branch: a rejection below is checked
// again here, then the complement of the choice, then the next choice of
// the level.
GENERATOR_CORE::LEVEL_OUTCOME GENERATOR_CORE::backUp(SEARCH_FRAME& f, bool rejectedBelow) {
    undoLevel(f.chosenLength);
    if (rejectedBelow && (flags & MG_MODEL_CHECKING) && !chosenAtoms.empty()) {
        stats.partialChecksBacktracking++;
        partialCheckTimer.start();
        bool ok = runModelCheck();
        partialCheckTimer.stop();
        if (!ok) return LEVEL_OUTCOME::REJECTED;
        lastCheckLevel = level;
    }
    if (costReachedBelow()) return LEVEL_OUTCOME::DONE;

    bool makeMustBeTrue = f.negativeLiteral != f.complemented;
    int v = value(f.atom);
    if (makeMustBeTrue) {
        if (v == TV_FALSE) return LEVEL_OUTCOME::DONE;
        if (v == TV_UNDEFINED) setMustBeTrue(f.atom);
    } else {
        if (isTrueOrMustBeTrue(v)) return LEVEL_OUTCOME::DONE;
        if (v == TV_UNDEFINED) setFalse(f.atom);
    }
    if (!propagate()) return LEVEL_OUTCOME::DONE;

    return chooseOrComplete(f, false);
}

// Propagation prunes a level whose cost rises to the best one. The best
// cost can also come down to the level's: an answer set found below lowers
// it while the level's own cost stays as it was, and propagation, which
// looks when a cost changes, has nothing to notice that on. Costs only rise
// going down, so nothing left at the level can do better.
bool GENERATOR_CORE::costReachedBelow() const {
    return !optimumKnown && COST::compare(interp->cost, bestCost) == 0;
}

void GENERATOR_CORE::countLeaf() {
    stats.candidates++;
    lastLeafLevel = level;
}

bool GENERATOR_CORE::listLeafAtoms() {
    // An aggregate atom that must be true may still become true once its
    // remaining elements are false: aggregate atoms wait for the second
    // pass, and only other atoms that must be true end the leaf now.
    if (interp->mustBeTrueCount > 0) {
        if (!anyAggregateAtom) return false;
        for (int a = 0; a < atomCount; ++a)
            if (value(a) == TV_MUST_BE_TRUE && !isAggregateAtom[ATOM_ID(a)]) return false;
    }
    // Only UNDEFINED atoms change here, in number order; an atom that
    // propagation makes MUST_BE_TRUE was UNDEFINED before, so it is in the
    // list (one already passed is caught by the count in completeLeaf).
    assignment.sortedUndefinedAtoms(leafAtoms, nullptr);
    return true;
}

bool GENERATOR_CORE::completeLeafAtom(int32_t a) {
    int v = value(a);
    if (v == TV_MUST_BE_TRUE) return false;
    if (v != TV_UNDEFINED) return true;
    setFalse(a);
    return propagate();
}

// An atom that an UNDEFINED aggregate atom may still support is not false
// for want of support: the aggregate atom becomes true once the other atoms
// are false (a "#count" below a bound, say), and a rule with it in its body
// may then have more than one way to hold. The other atoms go first; a rule
// that then has a choice goes back to the search.
GENERATOR_CORE::LEAF_START GENERATOR_CORE::completeBeforeDependents() {
    const LEAF_DEPENDENTS::PROGRAM program{posOcc, headOcc, ruleCounters, assignment, isAggregateAtom};
    if (!anyAggregateAtom || !leafDependents.mark(program, leafAtoms, static_cast<size_t>(atomCount)))
        return LEAF_START::COMPLETE;
    bool ok = true;
    for (int32_t a : leafAtoms) {
        if (isAggregateAtom[ATOM_ID(a)] || leafDependents.marked(a)) continue;
        if (!(ok = completeLeafAtom(a))) break;
    }
    const bool reopen = ok && leafDependents.haveChoice(program);
    leafDependents.unmark();
    if (!ok) return LEAF_START::CONFLICT;
    return reopen ? LEAF_START::REOPENED : LEAF_START::COMPLETE;
}

GENERATOR_CORE::LEVEL_OUTCOME GENERATOR_CORE::completeLeaf() {
    // Aggregate atoms last (see listLeafAtoms).
    for (int pass = 0; pass < (anyAggregateAtom ? 2 : 1); ++pass) {
        for (int32_t a : leafAtoms) {
            if (anyAggregateAtom && (isAggregateAtom[ATOM_ID(a)] != 0) != (pass == 1)) continue;
            if (!completeLeafAtom(a)) return LEVEL_OUTCOME::DONE;
        }
    }
    // Propagation of the last completions may have left an atom that still
    // needs support.
    if (interp->mustBeTrueCount > 0) return LEVEL_OUTCOME::DONE;
    return acceptLeaf();
}

// The completed leaf through the total model check and the filter.
GENERATOR_CORE::LEVEL_OUTCOME GENERATOR_CORE::acceptLeaf() {
    bool rejected = false;
    totalCheckTimer.start();
    if ((flags & MG_MODEL_CHECKING) && !chosenAtoms.empty() &&
        !((flags & MG_UNFOUNDED_SET_CHECKING) && (flags & MG_HEAD_CYCLE_FREE))) {
        stats.totalModelChecks++;
        rejected = !runModelCheck();
    }
    totalCheckTimer.stop();
    if (filter && !rejected) {
        callbackTimer.start();
        rejected = !filter(&face, facts, interp);
        callbackTimer.stop();
    }
    if (rejected) return LEVEL_OUTCOME::REJECTED;
    acceptModel();
    return stopState == MG_STOP ? LEVEL_OUTCOME::STOP : LEVEL_OUTCOME::DONE;
}

bool LEAF_DEPENDENTS::mark(const PROGRAM& p, std::span<const int32_t> leafAtoms, size_t atomCount) {
    if (marks.size() != atomCount) marks.assign(atomCount, 0);
    atoms.clear();
    auto reach = [&](int32_t x) {
        for (const int32_t* r = p.posOcc.begin(x); r != p.posOcc.end(x); ++r) {
            if (!p.rules.counts(*r).open()) continue;
            for (int32_t h : p.rules.heads(*r))
                if (p.assignment.value(h) == TV_UNDEFINED && !marks[static_cast<size_t>(h)]) {
                    marks[static_cast<size_t>(h)] = 1;
                    atoms.push_back(h);
                }
        }
    };
    for (int32_t a : leafAtoms)
        if (p.isAggregateAtom[ATOM_ID(a)] && p.assignment.value(a) == TV_UNDEFINED) reach(a);
    for (size_t i = 0; i < atoms.size(); ++i) reach(atoms[i]);
    return !atoms.empty();
}

bool LEAF_DEPENDENTS::haveChoice(const PROGRAM& p) const {
    for (int32_t d : atoms) {
        if (p.assignment.value(d) != TV_UNDEFINED) continue;
        for (const int32_t* r = p.headOcc.begin(d); r != p.headOcc.end(d); ++r) {
            const RULE_COUNTERS::COUNTS& s = p.rules.counts(*r);
            if (s.open() && s.openPositive == 0) return true;
        }
    }
    return false;
}

void GENERATOR_CORE::acceptModel() {
    if (!optimumKnown) bestCost = interp->cost;
    if (!savedModel) savedModel = std::make_unique<INTERPRETATION>(levels, TV_UNDEFINED);
    savedModel->values = interp->values;
    savedModel->mustBeTrueCount = interp->mustBeTrueCount;
    savedModel->cost = interp->cost;
    if (optimumKnown) {
        answerSetsComputed++;
    } else if (levels == 0 || COST::compare(interp->cost, callerCost) == 0) {
        optimumKnown = true;
        answerSetsComputed++;
    }
    if (!callback) return;
    bool ok = true;
    callbackTimer.start();
    if (!settings.optimising)
        ok = callback(&face, facts, interp);
    else if (optimumKnown || settings.wctrace || settings.costboundGiven)
        ok = callback(&face, facts, savedModel.get());
    callbackTimer.stop();
    if (!ok) stopState = MG_STOP;
}
