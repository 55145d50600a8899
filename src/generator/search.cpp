// The depth-first search: choice, propagation, chronological backtracking,
// leaves, model checks and the callbacks.
#include <cstdlib>
#include <iostream>

#include "generator/model_generator.h"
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

bool MODEL_GENERATOR::runModelCheck() {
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

void MODEL_GENERATOR::computeAnswerSets() {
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
        searchRan = true;
        level = 1;
        assignment.setTrailing(true);
        assignment.startUndefinedSet();
        weak.startOneOpenList();
        choiceCursor.clear();
        heuristics.startSearch(atomCount);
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

bool MODEL_GENERATOR::nextChoiceWithoutHeuristics(int& rule, int& atom, bool& negativeLiteral, bool fromStart) {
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
// level, branch on its choice, and after the branch the complement.
void MODEL_GENERATOR::search() {
    const bool useHeuristics = settings.heuristics;
    const int cacheLength = settings.candidateCache < 1 ? 1 : settings.candidateCache;
    size_t depth = 0;  // frames in use; frames[depth - 1] is the current level
    auto current = [&]() -> SEARCH_FRAME& { return frames[depth - 1]; };

    // With "--pospts" only head atoms are chosen; atoms that must be true
    // can then be left waiting for a negated atom of their supporting rule.
    // Such a negated atom is chosen so that no answer set is lost.
    auto fallback = [&](SEARCH_FRAME& f) {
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
    };
    // Returns -1 when the level is inconsistent, 0 without choice, 1 with one.
    auto nextChoice = [&](SEARCH_FRAME& f, bool first) -> int {
        bool found;
        ptTimer.start();
        if (useHeuristics) {
            PT_CANDIDATE_LIST& list = f.list;
            if (!first) {
                if (f.fromList && !list.items.empty()) list.items.erase(list.items.begin());
                heuristics.dropUnchoosable(list);
            }
            if (list.items.empty() && !heuristics.computePossiblyTrueLiterals(list)) {
                ptTimer.stop();
                stats.pruningLookaheads++;
                return -1;
            }
            found = !list.items.empty();
            f.fromList = found;
        } else {
            found = nextChoiceWithoutHeuristics(f.rule, f.atom, f.negativeLiteral, first);
            if (found && first) stats.choicePoints++;
        }
        ptTimer.stop();
        if (!found) found = fallback(f);
        return found ? 1 : 0;
    };
    // The next choice of the level, or its leaf; true when there is a choice.
    auto choose = [&](SEARCH_FRAME& f, bool first) -> bool {
        int next = nextChoice(f, first);
        bool mayReopen = true;
        for (;;) {
            if (next < 0) return false;
            if (next == 1) return true;
            if (!completeModel(mayReopen)) return false;
            // The leaf has a choice again; should the search find none,
            // the leaf is completed as it stands.
            mayReopen = false;
            next = nextChoice(f, true);
        }
    };
    // The work on entering a level; false when the level ends at once.
    auto enter = [&]() -> bool {
        if (depth == frames.size()) frames.emplace_back();
        SEARCH_FRAME& f = frames[depth++];
        f.list.items.clear();
        f.list.maxLength = cacheLength;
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
                    stopState = MG_REJECT;
                    return false;
                }
            }
        }
        return choose(f, true);
    };
    // Opens the level of the frame's choice; true when it propagates, so
    // that the search goes down into it.
    auto branch = [&](SEARCH_FRAME& f) -> bool {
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
        int atom = f.atom;
        if (f.negativeLiteral) {
            if (complemented)
                setMustBeTrue(atom);
            else
                setFalse(atom);
        } else if (complemented) {
            setFalse(atom);
        } else {
            setChosenTrue(atom);
            chosenTrue[ATOM_ID(atom)] = 1;
            chosenAtoms.push_back(atom);
        }
        if (propagate()) {
            if (!f.firstBranch) {
                stats.internalChoicePoints++;
                f.firstBranch = true;
            }
            return true;
        }
        stats.inconsistentChoices++;
        return false;
    };
    // After the branch of the frame's choice: its complement, then the next
    // choice of the same level. True when there is one to branch on.
    auto afterBranch = [&](SEARCH_FRAME& f) -> bool {
        undoLevel(f.chosenLength);
        if (stopState == MG_REJECT) {
            if ((flags & MG_MODEL_CHECKING) && !chosenAtoms.empty()) {
                stats.partialChecksBacktracking++;
                partialCheckTimer.start();
                bool ok = runModelCheck();
                partialCheckTimer.stop();
                if (!ok) return false;
                stopState = MG_CONTINUE;
                lastCheckLevel = level;
            } else {
                stopState = MG_CONTINUE;
            }
        }
        if (!optimumKnown && COST::compare(interp->cost, bestCost) == 0) return false;

        bool makeMustBeTrue = f.negativeLiteral != f.complemented;
        int v = value(f.atom);
        if (makeMustBeTrue) {
            if (v == TV_FALSE) return false;
            if (v == TV_UNDEFINED) setMustBeTrue(f.atom);
        } else {
            if (v == TV_MUST_BE_TRUE || v > 3) return false;
            if (v == TV_UNDEFINED) setFalse(f.atom);
        }
        if (!propagate()) return false;

        return choose(f, false);
    };

    // A frame whose level ended is left; its parent continues after its
    // branch. A stop leaves every level as it is.
    bool down = enter();
    for (;;) {
        if (down) {
            if (branch(current())) {
                down = enter();
                continue;
            }
        } else {
            --depth;
            if (depth == 0 || stopState == MG_STOP) return;
        }
        down = afterBranch(current());
        if (stopState == MG_STOP) return;
    }
}

bool MODEL_GENERATOR::completeModel(bool mayReopen) {
    if (mayReopen) {
        stats.candidates++;
        lastLeafLevel = level;
    }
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
    // list (one already passed is caught by the count below).
    assignment.sortedUndefinedAtoms(leafAtoms, nullptr);
    // One atom of the list: false when it is UNDEFINED; false returned when
    // that conflicts or the atom must be true.
    auto complete = [&](int32_t a) {
        int v = value(a);
        if (v == TV_MUST_BE_TRUE) return false;
        if (v != TV_UNDEFINED) return true;
        setFalse(a);
        return propagate();
    };
    // An atom that an UNDEFINED aggregate atom may still support is not
    // false for want of support: the aggregate atom becomes true once the
    // other atoms are false (a "#count" below a bound, say), and a rule
    // with it in its body may then have more than one way to hold. The
    // other atoms go first; a rule that then has a choice goes back to the
    // search.
    if (mayReopen && anyAggregateAtom && deferAggregateDependents()) {
        bool ok = true;
        for (int32_t a : leafAtoms) {
            if (isAggregateAtom[ATOM_ID(a)] || leafDependentMark[static_cast<size_t>(a)]) continue;
            if (!(ok = complete(a))) break;
        }
        const bool reopen = ok && dependentsHaveChoice();
        for (int32_t a : leafDependents) leafDependentMark[static_cast<size_t>(a)] = 0;
        leafDependents.clear();
        if (!ok) return false;
        if (reopen) return true;
    }
    for (int pass = 0; pass < (anyAggregateAtom ? 2 : 1); ++pass) {
        for (int32_t a : leafAtoms) {
            if (anyAggregateAtom && (isAggregateAtom[ATOM_ID(a)] != 0) != (pass == 1)) continue;
            if (!complete(a)) return false;
        }
    }
    // Propagation of the last completions may have left an atom that still
    // needs support.
    if (interp->mustBeTrueCount > 0) return false;

    totalCheckTimer.start();
    if ((flags & MG_MODEL_CHECKING) && !chosenAtoms.empty() &&
        !((flags & MG_UNFOUNDED_SET_CHECKING) && (flags & MG_HEAD_CYCLE_FREE))) {
        stats.totalModelChecks++;
        if (!runModelCheck()) stopState = MG_REJECT;
    }
    totalCheckTimer.stop();
    if (filter && stopState != MG_REJECT) {
        callbackTimer.start();
        bool ok = filter(this, facts, interp);
        callbackTimer.stop();
        if (!ok) stopState = MG_REJECT;
    }
    if (stopState == MG_REJECT) return false;
    acceptModel();
    return false;
}

// Marks the UNDEFINED atoms of the leaf reached from its UNDEFINED aggregate
// atoms through open rules, positive body to head; true when there is one.
bool MODEL_GENERATOR::deferAggregateDependents() {
    const size_t n = static_cast<size_t>(atomCount);
    if (leafDependentMark.size() != n) leafDependentMark.assign(n, 0);
    leafDependents.clear();
    auto reach = [&](int32_t x) {
        for (const int32_t* p = posOcc.begin(x); p != posOcc.end(x); ++p) {
            if (!ruleCounters.counts(*p).open()) continue;
            for (int32_t h : ruleCounters.heads(*p))
                if (value(h) == TV_UNDEFINED && !leafDependentMark[static_cast<size_t>(h)]) {
                    leafDependentMark[static_cast<size_t>(h)] = 1;
                    leafDependents.push_back(h);
                }
        }
    };
    for (int32_t a : leafAtoms)
        if (isAggregateAtom[ATOM_ID(a)] && value(a) == TV_UNDEFINED) reach(a);
    for (size_t i = 0; i < leafDependents.size(); ++i) reach(leafDependents[i]);
    return !leafDependents.empty();
}

// Some rule with a head atom among them has its positive body complete and
// is still open: the search has a choice there.
bool MODEL_GENERATOR::dependentsHaveChoice() const {
    for (int32_t d : leafDependents) {
        if (value(d) != TV_UNDEFINED) continue;
        for (const int32_t* p = headOcc.begin(d); p != headOcc.end(d); ++p) {
            const RULE_COUNTERS::COUNTS& s = ruleCounters.counts(*p);
            if (s.open() && s.openPositive == 0) return true;
        }
    }
    return false;
}

void MODEL_GENERATOR::acceptModel() {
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
    if (!optimising)
        ok = callback(this, facts, interp);
    else if (optimumKnown || wctrace || costboundGiven)
        ok = callback(this, facts, savedModel.get());
    callbackTimer.stop();
    if (!ok) stopState = MG_STOP;
}
