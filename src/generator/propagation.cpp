// Propagation: assignments append events; propagate() drains them and
// updates the rule, constraint and support counters, forcing what a counter
// says is forced. Unfounded-set checks of queued components run whenever the
// event queue is empty.
#include <algorithm>

#include "generator/model_generator.h"

namespace {
inline bool trueValue(int v) { return v > 3; }
}  // namespace


bool MODEL_GENERATOR::literalFalse(int atom, bool negative) const {
    int v = value(atom);
    return negative ? v >= TV_MUST_BE_TRUE : v == TV_FALSE;
}

void MODEL_GENERATOR::setFalse(int atom) {
    assign(atom, TV_FALSE);
    note(HC_ASSIGNED);
    enqueueEvent(TV_FALSE, atom);
}

void MODEL_GENERATOR::setMustBeTrue(int atom) {
    assign(atom, TV_MUST_BE_TRUE);
    interp->mustBeTrueCount++;
    note(HC_ASSIGNED);
    note(HC_INTRODUCED);
    int s = support[static_cast<size_t>(atom)];
    if (s == 2) note(HC_INTRODUCED2);
    if (s == 3) note(HC_INTRODUCED3);
    enqueueEvent(TV_MUST_BE_TRUE, atom);
}

void MODEL_GENERATOR::setTrue(int atom) {
    assign(atom, TV_TRUE);
    interp->mustBeTrueCount--;
    note(HC_RESOLVED);
    int s = support[static_cast<size_t>(atom)];
    if (s == 2) note(HC_RESOLVED2);
    if (s == 3) note(HC_RESOLVED3);
    int c = atomComponent[static_cast<size_t>(atom)];
    if (!isAggregateAtom[static_cast<size_t>(atom)] && c >= 0 && componentCyclicDisjunctive[static_cast<size_t>(c)])
        note(HC_CYCLE_ATOMS_TRUE);
    enqueueEvent(TV_TRUE, atom);
}

void MODEL_GENERATOR::setChosenTrue(int atom) {
    assign(atom, TV_CHOSEN_TRUE);
    note(HC_ASSIGNED);
    int c = atomComponent[static_cast<size_t>(atom)];
    if (!isAggregateAtom[static_cast<size_t>(atom)] && c >= 0 && componentCyclicDisjunctive[static_cast<size_t>(c)])
        note(HC_CYCLE_ATOMS_TRUE);
    enqueueEvent(TV_CHOSEN_TRUE, atom);
}

void MODEL_GENERATOR::forceHead(int atom) {
    int v = value(atom);
    if (v == TV_MUST_BE_TRUE)
        setTrue(atom);
    else if (v == TV_UNDEFINED)
        setChosenTrue(atom);
}

void MODEL_GENERATOR::queueComponentOf(int atom) { unfounded.queueComponentOf(atom); }

void MODEL_GENERATOR::clearComponentQueue() { unfounded.clearQueue(); }

// ---------------------------------------------------------------- rules

bool MODEL_GENERATOR::unitTest(int rule) const {
    const MG_RULE_STATE& s = ruleState[static_cast<size_t>(rule)];
    return s.openHead + s.openPositive + s.openNegative - s.mbtBody < 2;
}

static inline void countSatisfiedRule(HEURISTIC_COUNTERS& rec, const MG_RULE_STATE& s) {
    rec.v[HC_SATISFIED]++;
    if (s.openHead == 0 || s.mbtBody == s.openNegative + s.openPositive) rec.v[HC_SATISFIED_FORCING]++;
}

bool MODEL_GENERATOR::bodyBecomesFalse(int rule) {
    MG_RULE_STATE& s = ruleState[static_cast<size_t>(rule)];
    if (s.state == RULE_OPEN) {
        countSatisfiedRule(propagationRecord, s);
        setRuleCounter(s.state, RULE_BODY_FALSE);
        return releaseRuleSupport(rule, -1);
    }
    if (s.state == RULE_HEAD_TRUE) {
        setRuleCounter(s.state, RULE_BOTH);
        return releaseSupportedHead(rule);
    }
    return true;
}

bool MODEL_GENERATOR::headBecomesTrue(int rule, int atom) {
    MG_RULE_STATE& s = ruleState[static_cast<size_t>(rule)];
    if (s.state == RULE_OPEN) {
        countSatisfiedRule(propagationRecord, s);
        setRuleCounter(s.state, RULE_HEAD_TRUE);
        if (s.openNegative == 0 && s.openPositive == 0 && !s.outsideDisjunctiveCycle)
            note(HC_CYCLE_RULES_COMPLETED);
        return releaseRuleSupport(rule, atom);
    }
    if (s.state == RULE_BODY_FALSE) {
        setRuleCounter(s.state, RULE_BOTH);
        return true;
    }
    return releaseSupportedHead(rule);
}

bool MODEL_GENERATOR::releaseSupportedHead(int rule) {
    MG_RULE_STATE& s = ruleState[static_cast<size_t>(rule)];
    if (s.supportedHead == 0) return true;
    int atom = ruleAtoms[ruleStart[static_cast<size_t>(rule)] + static_cast<uint32_t>(s.supportedHead) - 1];
    setSupport(atom, support[static_cast<size_t>(atom)] - 1);
    if (unfoundedChecking) {
        unfounded.ruleCannotSupport(rule, atom);
        queueComponentOf(atom);
    }
    if (support[static_cast<size_t>(atom)] == 0) return false;
    setRuleCounter(s.supportedHead, 0);
    return true;
}

bool MODEL_GENERATOR::releaseRuleSupport(int rule, int trueHead) {
    size_t r = static_cast<size_t>(rule);
    uint32_t b = ruleStart[r], e = rulePos[r];
    // Every other head atom loses the rule as its source, also when the
    // loop below stops early.
    if (unfoundedChecking)
        for (uint32_t i = b; i < e; ++i)
            if (ruleAtoms[i] != trueHead) unfounded.ruleCannotSupport(rule, ruleAtoms[i]);
    for (uint32_t i = b; i < e; ++i) {
        int h = ruleAtoms[i];
        if (h == trueHead) {
            setRuleCounter(ruleState[r].supportedHead, static_cast<int32_t>(i - b + 1));
            continue;
        }
        int count = support[static_cast<size_t>(h)] - 1;
        setSupport(h, count);
        int v = value(h);
        if (unfoundedChecking && v != TV_FALSE) queueComponentOf(h);
        if (count == 1) {
            if ((v == TV_MUST_BE_TRUE || trueValue(v)) && !forceSingleSupport(h)) return false;
        } else if (count == 2) {
            if (v == TV_MUST_BE_TRUE) {
                note(HC_INTRODUCED2);
                note(HC_RESOLVED3);
            }
        } else if (count == 3) {
            if (v == TV_MUST_BE_TRUE) note(HC_INTRODUCED3);
        } else if (count == 0) {
            if (v == TV_UNDEFINED)
                setFalse(h);
            else if (v != TV_FALSE)
                return false;  // a true or must-be-true atom without any support left
        }
    }
    return true;
}

bool MODEL_GENERATOR::inferFromRule(int rule) {
    size_t r = static_cast<size_t>(rule);
    const MG_RULE_STATE& s = ruleState[r];
    uint32_t hb = ruleStart[r], pb = rulePos[r], nb = ruleNeg[r], ne = ruleStart[r + 1];
    if (s.mbtBody > 0) {
        if (s.openHead == 1) {
            for (uint32_t i = hb; i < pb; ++i) {
                int v = value(ruleAtoms[i]);
                if (v == TV_MUST_BE_TRUE) return true;
                if (v == TV_UNDEFINED) {
                    setMustBeTrue(ruleAtoms[i]);
                    return true;
                }
            }
            return true;
        }
        if (s.openPositive - s.mbtBody == 1) {
            if (wellFounded) return true;
            for (uint32_t i = pb; i < nb; ++i)
                if (value(ruleAtoms[i]) == TV_UNDEFINED) {
                    setFalse(ruleAtoms[i]);
                    return true;
                }
            return true;
        }
    } else {
        if (s.openHead == 1) {
            for (uint32_t i = hb; i < pb; ++i) {
                int v = value(ruleAtoms[i]);
                if (v == TV_UNDEFINED || v == TV_MUST_BE_TRUE) {
                    forceHead(ruleAtoms[i]);
                    return true;
                }
            }
            return true;
        }
        if (s.openPositive == 1) {
            if (wellFounded) return true;
            for (uint32_t i = pb; i < nb; ++i)
                if (value(ruleAtoms[i]) == TV_UNDEFINED) {
                    setFalse(ruleAtoms[i]);
                    return true;
                }
            return true;
        }
    }
    if (s.openNegative == 1) {
        if (wellFounded) return true;
        for (uint32_t i = nb; i < ne; ++i)
            if (value(ruleAtoms[i]) == TV_UNDEFINED) {
                setMustBeTrue(ruleAtoms[i]);
                return true;
            }
        return true;
    }
    return false;
}

bool MODEL_GENERATOR::inferSupportedHead(int rule) {
    if (wellFounded) return true;
    size_t r = static_cast<size_t>(rule);
    uint32_t hb = ruleStart[r], pb = rulePos[r];
    uint32_t pos = pb;
    for (uint32_t i = hb; i < pb; ++i) {
        int v = value(ruleAtoms[i]);
        if (trueValue(v)) return true;
        if (v == TV_MUST_BE_TRUE) {
            pos = i;
            break;
        }
    }
    if (pos == pb) return true;
    int atom = ruleAtoms[pos];
    if (support[static_cast<size_t>(atom)] == 1 && ruleState[r].mbtHead > 1) return false;
    for (uint32_t i = pos + 1; i < pb; ++i)
        if (trueValue(value(ruleAtoms[i]))) return true;
    setTrue(atom);
    chosenTrue[static_cast<size_t>(atom)] = 1;
    chosenAtoms.push_back(atom);
    return true;
}

bool MODEL_GENERATOR::forceSingleSupport(int atom) {
    int found = -1;
    for (const int32_t* p = headOcc.begin(atom); p != headOcc.end(atom); ++p) {
        const MG_RULE_STATE& s = ruleState[static_cast<size_t>(*p)];
        if (s.supportedHead != 0) {
            if (ruleAtoms[ruleStart[static_cast<size_t>(*p)] + static_cast<uint32_t>(s.supportedHead) - 1] == atom) {
                found = *p;
                break;
            }
        } else if (s.state == RULE_OPEN) {
            found = *p;
            break;
        }
    }
    if (found < 0) return true;
    size_t r = static_cast<size_t>(found);
    uint32_t hb = ruleStart[r], pb = rulePos[r], nb = ruleNeg[r], ne = ruleStart[r + 1];
    int mbt = 0;
    for (uint32_t i = hb; i < pb; ++i)
        if (value(ruleAtoms[i]) == TV_MUST_BE_TRUE) ++mbt;
    if (mbt > 1) return false;
    for (uint32_t i = pb; i < nb; ++i)
        if (value(ruleAtoms[i]) == TV_FALSE) return false;
    for (uint32_t i = nb; i < ne; ++i)
        if (value(ruleAtoms[i]) >= TV_MUST_BE_TRUE) return false;
    for (uint32_t i = hb; i < pb; ++i) {
        int h = ruleAtoms[i];
        if (h == atom) continue;
        int v = value(h);
        if (v == TV_UNDEFINED)
            setFalse(h);
        else if (v != TV_FALSE)
            return false;
    }
    for (uint32_t i = pb; i < nb; ++i)
        if (value(ruleAtoms[i]) == TV_UNDEFINED) setMustBeTrue(ruleAtoms[i]);
    for (uint32_t i = nb; i < ne; ++i)
        if (value(ruleAtoms[i]) == TV_UNDEFINED) setFalse(ruleAtoms[i]);
    return true;
}

// ---------------------------------------------------------- constraints

// The constraints in which the atom occurs positively (or negated) had
// that literal become false: they are satisfied; the ones that were not
// before are counted.
void MODEL_GENERATOR::constraintsSatisfied(int atom, bool negative) {
    int32_t newly = constraintCounters.satisfy(atom, negative, assignment, level);
    note(HC_SATISFIED, newly);
    note(HC_SATISFIED_FORCING, newly);
}

// The literal of the atom became true in the constraints in which it
// occurs positively (or negated): each one left with one open literal
// forces it false, unless the run is the well-founded one.
bool MODEL_GENERATOR::constraintsLiteralTrue(int atom, bool negative) {
    for (int32_t entry : constraintCounters.entriesOf(atom, negative)) {
        int32_t forced = constraintCounters.literalTrue(entry, negative, assignment, level, !wellFounded);
        if (forced == CONSTRAINT_COUNTERS::LO_NOTHING) continue;
        if (forced == CONSTRAINT_COUNTERS::LO_CONFLICT) return false;
        forceConstraintLiteral(forced);
    }
    return true;
}

void MODEL_GENERATOR::forceConstraintLiteral(int32_t literal) {
    int32_t a = CONSTRAINT_COUNTERS::atomOf(literal);
    if (CONSTRAINT_COUNTERS::negatedLiteral(literal))
        setMustBeTrue(a);
    else
        setFalse(a);
}

// ------------------------------------------------------- event handlers

bool MODEL_GENERATOR::propagateFalse(int a) {
    const ATOM_OCCURRENCES occ = occurrences.of(a);
    assignment.setHandled(a, ASSIGNMENT::HANDLED_FALSE);
    if (isAggregateAtom[static_cast<size_t>(a)])
        propagateAggregateFalse(a);
    else if (anyAggregateAtom && !propagateAggregateElement(a, false))
        return false;
    for (int32_t item : occ[OCC_POSITIVE_BODY]) if (!bodyBecomesFalse(item)) return false;
    constraintsSatisfied(a, false);
    for (int32_t item : occ[OCC_WEAK_POSITIVE]) weak.satisfied(item);
    for (int32_t rule : occ[OCC_NEGATIVE_BODY]) {
        MG_RULE_STATE& s = ruleState[static_cast<size_t>(rule)];
        if (s.state & RULE_BODY_FALSE) continue;
        setRuleCounter(s.openNegative, s.openNegative - 1);
        if (s.state == RULE_HEAD_TRUE) {
            if (s.openNegative == 0 && s.openPositive == 0 && !s.outsideDisjunctiveCycle)
                note(HC_CYCLE_RULES_COMPLETED);
        } else if (s.state == RULE_OPEN) {
            if (unitTest(rule)) {
                if (!inferFromRule(rule)) return false;
            } else if (s.mbtHead > 0 && s.openNegative == 0 && s.openPositive == 0) {
                if (!inferSupportedHead(rule)) return false;
            }
            if (s.openNegative + s.openPositive == s.mbtBody) note(HC_COMPLETED_BODIES);
        }
    }
    for (int32_t rule : occ[OCC_HEAD]) {
        MG_RULE_STATE& s = ruleState[static_cast<size_t>(rule)];
        if (s.state != RULE_OPEN) continue;
        setRuleCounter(s.openHead, s.openHead - 1);
        if (unitTest(rule) && !inferFromRule(rule)) return false;
        if (s.openHead == 0) note(HC_COMPLETED_BODIES);
    }
    if (!constraintsLiteralTrue(a, true)) return false;
    for (int32_t item : occ[OCC_WEAK_NEGATIVE]) if (!weak.literalTrue(item, true)) return false;
    return true;
}

bool MODEL_GENERATOR::propagateMustBeTrue(int a) {
    const ATOM_OCCURRENCES occ = occurrences.of(a);
    assignment.setHandled(a, ASSIGNMENT::HANDLED_TRUE);
    bool aggregate = isAggregateAtom[static_cast<size_t>(a)];
    if (aggregate)
        propagateAggregateTrue(a);
    else if (anyAggregateAtom && !propagateAggregateElement(a, true))
        return false;
    for (int32_t item : occ[OCC_NEGATIVE_BODY]) if (!bodyBecomesFalse(item)) return false;
    constraintsSatisfied(a, true);
    for (int32_t item : occ[OCC_WEAK_NEGATIVE]) weak.satisfied(item);
    int sup = support[static_cast<size_t>(a)];
    if (sup == 1) {
        if (!forceSingleSupport(a)) return false;
    } else if (sup == 0 && !aggregate) {
        return false;
    }
    for (int32_t rule : occ[OCC_HEAD]) {
        MG_RULE_STATE& s = ruleState[static_cast<size_t>(rule)];
        if (s.state != RULE_OPEN) continue;
        setRuleCounter(s.mbtHead, s.mbtHead + 1);
        if (s.openPositive == 0 && s.openNegative == 0 && !wellFounded && !inferSupportedHead(rule)) return false;
    }
    for (int32_t rule : occ[OCC_POSITIVE_BODY]) {
        MG_RULE_STATE& s = ruleState[static_cast<size_t>(rule)];
        if (s.state != RULE_OPEN) continue;
        setRuleCounter(s.mbtBody, s.mbtBody + 1);
        if (unitTest(rule) && !inferFromRule(rule)) return false;
        if (s.state == RULE_OPEN && s.openNegative + s.openPositive == s.mbtBody) note(HC_COMPLETED_BODIES);
    }
    if (!constraintsLiteralTrue(a, false)) return false;
    for (int32_t item : occ[OCC_WEAK_POSITIVE]) if (!weak.literalTrue(item, false)) return false;
    return true;
}

bool MODEL_GENERATOR::propagateTrue(int a) {
    const ATOM_OCCURRENCES occ = occurrences.of(a);
    for (int32_t item : occ[OCC_HEAD]) if (!headBecomesTrue(item, a)) return false;
    int sup = support[static_cast<size_t>(a)];
    if (sup == 1) {
        if (!forceSingleSupport(a)) return false;
    } else if (sup == 0 && !isAggregateAtom[static_cast<size_t>(a)]) {
        return false;
    }
    for (int32_t rule : occ[OCC_POSITIVE_BODY]) {
        MG_RULE_STATE& s = ruleState[static_cast<size_t>(rule)];
        if (s.state & RULE_BODY_FALSE) continue;
        setRuleCounter(s.openPositive, s.openPositive - 1);
        if (s.state == RULE_HEAD_TRUE) {
            if (s.openNegative == 0 && s.openPositive == 0 && !s.outsideDisjunctiveCycle)
                note(HC_CYCLE_RULES_COMPLETED);
        } else {
            setRuleCounter(s.mbtBody, s.mbtBody - 1);
            if (unitTest(rule)) {
                if (!inferFromRule(rule)) return false;
            } else if (s.mbtHead > 0 && s.openNegative == 0 && s.openPositive == 0) {
                if (!inferSupportedHead(rule)) return false;
            }
        }
    }
    return true;
}

bool MODEL_GENERATOR::propagateChosenTrue(int a) {
    const ATOM_OCCURRENCES occ = occurrences.of(a);
    assignment.setHandled(a, ASSIGNMENT::HANDLED_TRUE);
    bool aggregate = isAggregateAtom[static_cast<size_t>(a)];
    if (!aggregate && anyAggregateAtom && !propagateAggregateElement(a, true)) return false;
    for (int32_t item : occ[OCC_NEGATIVE_BODY]) if (!bodyBecomesFalse(item)) return false;
    for (int32_t item : occ[OCC_HEAD]) if (!headBecomesTrue(item, a)) return false;
    constraintsSatisfied(a, true);
    for (int32_t item : occ[OCC_WEAK_NEGATIVE]) weak.satisfied(item);
    int sup = support[static_cast<size_t>(a)];
    if (sup == 1) {
        if (!forceSingleSupport(a)) return false;
    } else if (sup == 0 && !aggregate) {
        return false;
    }
    for (int32_t rule : occ[OCC_POSITIVE_BODY]) {
        MG_RULE_STATE& s = ruleState[static_cast<size_t>(rule)];
        if (s.state & RULE_BODY_FALSE) continue;
        setRuleCounter(s.openPositive, s.openPositive - 1);
        if (s.state == RULE_HEAD_TRUE) {
            if (s.openNegative == 0 && s.openPositive == 0 && !s.outsideDisjunctiveCycle)
                note(HC_CYCLE_RULES_COMPLETED);
        } else {
            if (unitTest(rule)) {
                if (!inferFromRule(rule)) return false;
            } else if (s.mbtHead > 0 && s.openNegative == 0 && s.openPositive == 0 && !wellFounded) {
                if (!inferSupportedHead(rule)) return false;
            }
            if (s.state == RULE_OPEN && s.openNegative + s.openPositive == s.mbtBody) note(HC_COMPLETED_BODIES);
        }
    }
    if (!constraintsLiteralTrue(a, false)) return false;
    for (int32_t item : occ[OCC_WEAK_POSITIVE]) if (!weak.literalTrue(item, false)) return false;
    return true;
}

bool MODEL_GENERATOR::propagate() {
    for (;;) {
        costChanged = false;
        bool ok = true;
        for (;;) {
            while (eventHead < events.size()) {
                auto [kind, atom] = events[eventHead++];
                switch (kind) {
                    case TV_FALSE: ok = propagateFalse(atom); break;
                    case TV_MUST_BE_TRUE: ok = propagateMustBeTrue(atom); break;
                    case TV_TRUE: ok = propagateTrue(atom); break;
                    default: ok = propagateChosenTrue(atom); break;
                }
                if (!ok) break;
            }
            if (!ok) break;
            if (unfoundedChecking && unfounded.queued()) {
                if (!checkUnfoundedComponent(unfounded.nextComponent())) {
                    ok = false;
                    break;
                }
                continue;
            }
            break;
        }
        events.clear();
        eventHead = 0;
        if (!ok) {
            clearComponentQueue();
            return false;
        }
        clearComponentQueue();
        if (!wellFounded && costChanged) weak.prune();
        if (events.empty()) return true;
    }
}

bool MODEL_GENERATOR::computeDeterministicConsequences() {
    if (!optimumKnown) {
        bestCost = costBound;
        if (costboundGiven) optimumKnown = true;
    }
    for (int a = 0; a < atomCount; ++a) {
        if (support[static_cast<size_t>(a)] != 0 || isAggregateAtom[static_cast<size_t>(a)]) continue;
        if (value(a) != TV_UNDEFINED) continue;
        bool occurs = posOcc.count(a) || negOcc.count(a) || conPosOcc.count(a) || conNegOcc.count(a) ||
                      weakPosOcc.count(a) || weakNegOcc.count(a);
        if (occurs)
            setFalse(a);
        else
            assign(a, TV_FALSE);
    }
    for (size_t r = 0; r < rules.size(); ++r)
        if (unitTest(static_cast<int>(r)) && !inferFromRule(static_cast<int>(r))) return false;
    if (!wellFounded) {
        for (size_t c = 0; c < constraintCounters.size(); ++c) {
            int open = constraintCounters.openLiterals(static_cast<int>(c), assignment);
            if (open >= 2) continue;
            if (open == 0) return false;
            // Force the one open literal (the event of an atom decided
            // meanwhile re-examines the constraint).
            int32_t forced = constraintCounters.lastOpenLiteral(static_cast<int>(c), assignment);
            if (forced != CONSTRAINT_COUNTERS::LO_NOTHING) forceConstraintLiteral(forced);
        }
        weak.forceAll();
    }
    return propagate();
}
