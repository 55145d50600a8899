// Propagation: assignments append events; propagate() drains them and
// updates the rule, constraint and support counters, forcing what a counter
// says is forced. Unfounded-set checks of queued components run whenever the
// event queue is empty.
#include <algorithm>

#include "generator/model_generator.h"

namespace {
inline bool trueValue(int v) { return v > 3; }
}  // namespace

#define VALUE(a) (interp->values[static_cast<size_t>(a)])
#define REC(f) (propagationRecord.v[f])

bool MODEL_GENERATOR::literalFalse(int atom, bool negative) const {
    int v = VALUE(atom);
    return negative ? v >= TV_MUST_BE_TRUE : v == TV_FALSE;
}

void MODEL_GENERATOR::assign(int atom, int value) {
    int& v = VALUE(atom);
    if (trailing) {
        valueTrail.emplace_back(atom, v);
        // While trailing (the search), the set of UNDEFINED atoms is kept.
        if (v == TV_UNDEFINED) removeUndefined(atom);
    }
    v = value;
}

void MODEL_GENERATOR::setFalse(int atom) {
    assign(atom, TV_FALSE);
    REC(HC_ASSIGNED)++;
    enqueueEvent(TV_FALSE, atom);
}

void MODEL_GENERATOR::setMustBeTrue(int atom) {
    assign(atom, TV_MUST_BE_TRUE);
    interp->mustBeTrueCount++;
    REC(HC_ASSIGNED)++;
    REC(HC_INTRODUCED)++;
    int s = support[static_cast<size_t>(atom)];
    if (s == 2) REC(HC_INTRODUCED2)++;
    if (s == 3) REC(HC_INTRODUCED3)++;
    enqueueEvent(TV_MUST_BE_TRUE, atom);
}

void MODEL_GENERATOR::setTrue(int atom) {
    assign(atom, TV_TRUE);
    interp->mustBeTrueCount--;
    REC(HC_RESOLVED)++;
    int s = support[static_cast<size_t>(atom)];
    if (s == 2) REC(HC_RESOLVED2)++;
    if (s == 3) REC(HC_RESOLVED3)++;
    int c = atomComponent[static_cast<size_t>(atom)];
    if (!isAggregateAtom[static_cast<size_t>(atom)] && c >= 0 && componentCyclicDisjunctive[static_cast<size_t>(c)])
        REC(HC_CYCLE_ATOMS_TRUE)++;
    enqueueEvent(TV_TRUE, atom);
}

void MODEL_GENERATOR::setChosenTrue(int atom) {
    assign(atom, TV_CHOSEN_TRUE);
    REC(HC_ASSIGNED)++;
    int c = atomComponent[static_cast<size_t>(atom)];
    if (!isAggregateAtom[static_cast<size_t>(atom)] && c >= 0 && componentCyclicDisjunctive[static_cast<size_t>(c)])
        REC(HC_CYCLE_ATOMS_TRUE)++;
    enqueueEvent(TV_CHOSEN_TRUE, atom);
}

void MODEL_GENERATOR::forceHead(int atom) {
    int v = VALUE(atom);
    if (v == TV_MUST_BE_TRUE)
        setTrue(atom);
    else if (v == TV_UNDEFINED)
        setChosenTrue(atom);
}

void MODEL_GENERATOR::queueComponentOf(int atom) {
    int c = atomComponent[static_cast<size_t>(atom)];
    if (c < 0 || !componentCyclicNonDisjunctive[static_cast<size_t>(c)] || componentQueued[static_cast<size_t>(c)])
        return;
    componentQueued[static_cast<size_t>(c)] = 1;
    componentQueue.push_back(c);
}

void MODEL_GENERATOR::clearComponentQueue() {
    for (int32_t c : componentQueue) componentQueued[static_cast<size_t>(c)] = 0;
    componentQueue.clear();
    componentHead = 0;
}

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
    if (s.state == 0) {
        countSatisfiedRule(propagationRecord, s);
        set16(s.state, 1);
        return releaseRuleSupport(rule, -1);
    }
    if (s.state == 2) {
        set16(s.state, 3);
        return releaseSupportedHead(rule);
    }
    return true;
}

bool MODEL_GENERATOR::headBecomesTrue(int rule, int atom) {
    MG_RULE_STATE& s = ruleState[static_cast<size_t>(rule)];
    if (s.state == 0) {
        countSatisfiedRule(propagationRecord, s);
        set16(s.state, 2);
        if (s.openNegative == 0 && s.openPositive == 0 && !s.outsideDisjunctiveCycle)
            REC(HC_CYCLE_RULES_COMPLETED)++;
        return releaseRuleSupport(rule, atom);
    }
    if (s.state == 1) {
        set16(s.state, 3);
        return true;
    }
    return releaseSupportedHead(rule);
}

bool MODEL_GENERATOR::releaseSupportedHead(int rule) {
    MG_RULE_STATE& s = ruleState[static_cast<size_t>(rule)];
    if (s.supportedHead == 0) return true;
    int atom = ruleAtoms[ruleStart[static_cast<size_t>(rule)] + static_cast<uint32_t>(s.supportedHead) - 1];
    setSupport(atom, support[static_cast<size_t>(atom)] - 1);
    if (unfoundedChecking) queueComponentOf(atom);
    if (support[static_cast<size_t>(atom)] == 0) return false;
    set16(s.supportedHead, 0);
    return true;
}

bool MODEL_GENERATOR::releaseRuleSupport(int rule, int trueHead) {
    size_t r = static_cast<size_t>(rule);
    uint32_t b = ruleStart[r], e = rulePos[r];
    for (uint32_t i = b; i < e; ++i) {
        int h = ruleAtoms[i];
        if (h == trueHead) {
            set16(ruleState[r].supportedHead, static_cast<int32_t>(i - b + 1));
            continue;
        }
        int count = support[static_cast<size_t>(h)] - 1;
        setSupport(h, count);
        int v = VALUE(h);
        if (unfoundedChecking && v != TV_FALSE) queueComponentOf(h);
        if (count == 1) {
            if ((v == TV_MUST_BE_TRUE || trueValue(v)) && !forceSingleSupport(h)) return false;
        } else if (count == 2) {
            if (v == TV_MUST_BE_TRUE) {
                REC(HC_INTRODUCED2)++;
                REC(HC_RESOLVED3)++;
            }
        } else if (count == 3) {
            if (v == TV_MUST_BE_TRUE) REC(HC_INTRODUCED3)++;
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
                int v = VALUE(ruleAtoms[i]);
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
                if (VALUE(ruleAtoms[i]) == TV_UNDEFINED) {
                    setFalse(ruleAtoms[i]);
                    return true;
                }
            return true;
        }
    } else {
        if (s.openHead == 1) {
            for (uint32_t i = hb; i < pb; ++i) {
                int v = VALUE(ruleAtoms[i]);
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
                if (VALUE(ruleAtoms[i]) == TV_UNDEFINED) {
                    setFalse(ruleAtoms[i]);
                    return true;
                }
            return true;
        }
    }
    if (s.openNegative == 1) {
        if (wellFounded) return true;
        for (uint32_t i = nb; i < ne; ++i)
            if (VALUE(ruleAtoms[i]) == TV_UNDEFINED) {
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
        int v = VALUE(ruleAtoms[i]);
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
        if (trueValue(VALUE(ruleAtoms[i]))) return true;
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
        } else if (s.state == 0) {
            found = *p;
            break;
        }
    }
    if (found < 0) return true;
    size_t r = static_cast<size_t>(found);
    uint32_t hb = ruleStart[r], pb = rulePos[r], nb = ruleNeg[r], ne = ruleStart[r + 1];
    int mbt = 0;
    for (uint32_t i = hb; i < pb; ++i)
        if (VALUE(ruleAtoms[i]) == TV_MUST_BE_TRUE) ++mbt;
    if (mbt > 1) return false;
    for (uint32_t i = pb; i < nb; ++i)
        if (VALUE(ruleAtoms[i]) == TV_FALSE) return false;
    for (uint32_t i = nb; i < ne; ++i)
        if (VALUE(ruleAtoms[i]) >= TV_MUST_BE_TRUE) return false;
    for (uint32_t i = hb; i < pb; ++i) {
        int h = ruleAtoms[i];
        if (h == atom) continue;
        int v = VALUE(h);
        if (v == TV_UNDEFINED)
            setFalse(h);
        else if (v != TV_FALSE)
            return false;
    }
    for (uint32_t i = pb; i < nb; ++i)
        if (VALUE(ruleAtoms[i]) == TV_UNDEFINED) setMustBeTrue(ruleAtoms[i]);
    for (uint32_t i = nb; i < ne; ++i)
        if (VALUE(ruleAtoms[i]) == TV_UNDEFINED) setFalse(ruleAtoms[i]);
    return true;
}

// ---------------------------------------------------------- constraints

// The constraints of one occurrence list are satisfied now; the ones that
// were not before are counted.
void MODEL_GENERATOR::constraintsSatisfied(const int32_t* p, const int32_t* e) {
    uint8_t* satisfied = conSatisfied.data();
    int32_t newly = 0;
    if (trailing) {
        conSatisfiedTrail.reserveLevel(level, static_cast<size_t>(e - p));
        for (; p != e; ++p) {
            uint8_t& f = satisfied[*p];
            if (f) continue;
            f = 1;
            conSatisfiedTrail.entries.push_back(*p);
            ++newly;
        }
    } else {
        for (; p != e; ++p) {
            uint8_t& f = satisfied[*p];
            if (f) continue;
            f = 1;
            ++newly;
        }
    }
    REC(HC_SATISFIED) += newly;
    REC(HC_SATISFIED_FORCING) += newly;
}

bool MODEL_GENERATOR::constraintLiteralTrue(int constraint, bool negative) {
    size_t c = static_cast<size_t>(constraint);
    if (conSatisfied[c]) return true;
    MG_CONSTRAINT_STATE& s = conState[c];
    if (negative)
        set16(s.openNegative, s.openNegative - 1);
    else
        set16(s.openPositive, s.openPositive - 1);
    if (s.openPositive + s.openNegative >= 2) return true;
    if (s.openPositive + s.openNegative == 0) return false;
    if (wellFounded) return true;
    if (s.openNegative == 1) {
        for (uint32_t i = conNeg[c]; i < conStart[c + 1]; ++i)
            if (VALUE(conAtoms[i]) == TV_UNDEFINED) {
                setMustBeTrue(conAtoms[i]);
                break;
            }
    } else {
        for (uint32_t i = conStart[c]; i < conNeg[c]; ++i)
            if (VALUE(conAtoms[i]) == TV_UNDEFINED) {
                setFalse(conAtoms[i]);
                break;
            }
    }
    return true;
}

void MODEL_GENERATOR::weakSatisfied(int weak) {
    size_t w = static_cast<size_t>(weak);
    MG_CONSTRAINT_STATE& s = weakState[w];
    if (s.satisfied) return;
    set16(s.satisfied, 1);
    if (propagationRecord.hasCosts && weakLevel[w] > 0)
        propagationRecord.satisfiedWeakCost.sums[static_cast<size_t>(weakLevel[w] - 1)] += weakWeight[w];
}

bool MODEL_GENERATOR::wouldExceedBestCost(int weak) const {
    size_t w = static_cast<size_t>(weak);
    const MG_CONSTRAINT_STATE& s = weakState[w];
    if (wellFounded || s.satisfied || s.openPositive + s.openNegative != 1 || weakLevel[w] == 0) return false;
    int cmp = 0;
    for (int l = levels - 1; l >= 0; --l) {
        uint64_t t = interp->cost.sums[static_cast<size_t>(l)] + (l == weakLevel[w] - 1 ? weakWeight[w] : 0);
        uint64_t b = bestCost.sums[static_cast<size_t>(l)];
        if (t != b) {
            cmp = t > b ? 1 : -1;
            break;
        }
    }
    return optimumKnown ? cmp > 0 : cmp >= 0;
}

void MODEL_GENERATOR::forceWeakOpenLiteral(int weak) {
    size_t w = static_cast<size_t>(weak);
    for (uint32_t i = weakStart[w]; i < weakNeg[w]; ++i)
        if (VALUE(weakAtoms[i]) == TV_UNDEFINED) {
            setFalse(weakAtoms[i]);
            return;
        }
    for (uint32_t i = weakNeg[w]; i < weakStart[w + 1]; ++i)
        if (VALUE(weakAtoms[i]) == TV_UNDEFINED) {
            setMustBeTrue(weakAtoms[i]);
            return;
        }
}

bool MODEL_GENERATOR::weakLiteralTrue(int weak, bool negative) {
    size_t w = static_cast<size_t>(weak);
    MG_CONSTRAINT_STATE& s = weakState[w];
    if (s.satisfied) return true;
    if (negative)
        set16(s.openNegative, s.openNegative - 1);
    else
        set16(s.openPositive, s.openPositive - 1);
    if (s.openPositive + s.openNegative == 1) noteWeakOneOpen(weak);
    if (wouldExceedBestCost(weak)) {
        forceWeakOpenLiteral(weak);
        return true;
    }
    if (s.openPositive + s.openNegative != 0 || weakLevel[w] == 0) return true;
    size_t l = static_cast<size_t>(weakLevel[w] - 1);
    if (trailing) costTrail.emplace_back(weakLevel[w], interp->cost.sums[l]);
    interp->cost.sums[l] += weakWeight[w];
    int cmp = COST::compare(interp->cost, bestCost);
    if (cmp > 0 || (cmp == 0 && !optimumKnown)) return false;
    costChanged = true;
    return true;
}

void MODEL_GENERATOR::startWeakList() {
    weakOneOpen.clear();
    for (size_t w = 0; w < weakState.size(); ++w)
        if (!weakState[w].satisfied && weakState[w].openPositive + weakState[w].openNegative == 1)
            weakOneOpen.push_back(static_cast<int32_t>(w));
    weakOneOpenLength = static_cast<int32_t>(weakOneOpen.size());
    weakListActive = true;
}

void MODEL_GENERATOR::pruneWeakConstraints() {
    if (!weakListActive) {
        for (size_t w = 0; w < weakState.size(); ++w)
            if (!weakState[w].satisfied && wouldExceedBestCost(static_cast<int>(w)))
                forceWeakOpenLiteral(static_cast<int>(w));
        return;
    }
    // Only a weak constraint with one open literal can be forced, and every
    // such one is on the list. Forcing assigns without propagating, so which
    // ones are forced does not depend on the order; they are forced in
    // constraint order as a pass over all of them would.
    weakForced.clear();
    for (int32_t i = 0; i < weakOneOpenLength; ++i) {
        int32_t w = weakOneOpen[static_cast<size_t>(i)];
        if (!weakState[static_cast<size_t>(w)].satisfied && wouldExceedBestCost(w)) weakForced.push_back(w);
    }
    if (weakForced.size() > 1) {
        std::sort(weakForced.begin(), weakForced.end());
        weakForced.erase(std::unique(weakForced.begin(), weakForced.end()), weakForced.end());
    }
    for (int32_t w : weakForced) forceWeakOpenLiteral(w);
}

// ------------------------------------------------------- event handlers

#define FOR_OCC(list, atom, var) for (const int32_t *var##_p = list.begin(atom), *var##_e = list.end(atom); var##_p != var##_e; ++var##_p)

bool MODEL_GENERATOR::propagateFalse(int a) {
    if (isAggregateAtom[static_cast<size_t>(a)])
        propagateAggregateFalse(a);
    else if (anyAggregateAtom && !propagateAggregateElement(a, false))
        return false;
    FOR_OCC(posOcc, a, r) if (!bodyBecomesFalse(*r_p)) return false;
    constraintsSatisfied(conPosOcc.begin(a), conPosOcc.end(a));
    FOR_OCC(weakPosOcc, a, w) weakSatisfied(*w_p);
    FOR_OCC(negOcc, a, r) {
        int rule = *r_p;
        MG_RULE_STATE& s = ruleState[static_cast<size_t>(rule)];
        if (s.state & 1) continue;
        set16(s.openNegative, s.openNegative - 1);
        if (s.state == 2) {
            if (s.openNegative == 0 && s.openPositive == 0 && !s.outsideDisjunctiveCycle)
                REC(HC_CYCLE_RULES_COMPLETED)++;
        } else if (s.state == 0) {
            if (unitTest(rule)) {
                if (!inferFromRule(rule)) return false;
            } else if (s.mbtHead > 0 && s.openNegative == 0 && s.openPositive == 0) {
                if (!inferSupportedHead(rule)) return false;
            }
            if (s.openNegative + s.openPositive == s.mbtBody) REC(HC_COMPLETED_BODIES)++;
        }
    }
    FOR_OCC(headOcc, a, r) {
        int rule = *r_p;
        MG_RULE_STATE& s = ruleState[static_cast<size_t>(rule)];
        if (s.state != 0) continue;
        set16(s.openHead, s.openHead - 1);
        if (unitTest(rule) && !inferFromRule(rule)) return false;
        if (s.openHead == 0) REC(HC_COMPLETED_BODIES)++;
    }
    FOR_OCC(conNegOcc, a, c) if (!constraintLiteralTrue(*c_p, true)) return false;
    FOR_OCC(weakNegOcc, a, w) if (!weakLiteralTrue(*w_p, true)) return false;
    return true;
}

bool MODEL_GENERATOR::propagateMustBeTrue(int a) {
    bool aggregate = isAggregateAtom[static_cast<size_t>(a)];
    if (aggregate)
        propagateAggregateTrue(a);
    else if (anyAggregateAtom && !propagateAggregateElement(a, true))
        return false;
    FOR_OCC(negOcc, a, r) if (!bodyBecomesFalse(*r_p)) return false;
    constraintsSatisfied(conNegOcc.begin(a), conNegOcc.end(a));
    FOR_OCC(weakNegOcc, a, w) weakSatisfied(*w_p);
    int sup = support[static_cast<size_t>(a)];
    if (sup == 1) {
        if (!forceSingleSupport(a)) return false;
    } else if (sup == 0 && !aggregate) {
        return false;
    }
    FOR_OCC(headOcc, a, r) {
        int rule = *r_p;
        MG_RULE_STATE& s = ruleState[static_cast<size_t>(rule)];
        if (s.state != 0) continue;
        set16(s.mbtHead, s.mbtHead + 1);
        if (s.openPositive == 0 && s.openNegative == 0 && !wellFounded && !inferSupportedHead(rule)) return false;
    }
    FOR_OCC(posOcc, a, r) {
        int rule = *r_p;
        MG_RULE_STATE& s = ruleState[static_cast<size_t>(rule)];
        if (s.state != 0) continue;
        set16(s.mbtBody, s.mbtBody + 1);
        if (unitTest(rule) && !inferFromRule(rule)) return false;
        if (s.state == 0 && s.openNegative + s.openPositive == s.mbtBody) REC(HC_COMPLETED_BODIES)++;
    }
    FOR_OCC(conPosOcc, a, c) if (!constraintLiteralTrue(*c_p, false)) return false;
    FOR_OCC(weakPosOcc, a, w) if (!weakLiteralTrue(*w_p, false)) return false;
    return true;
}

bool MODEL_GENERATOR::propagateTrue(int a) {
    FOR_OCC(headOcc, a, r) if (!headBecomesTrue(*r_p, a)) return false;
    int sup = support[static_cast<size_t>(a)];
    if (sup == 1) {
        if (!forceSingleSupport(a)) return false;
    } else if (sup == 0 && !isAggregateAtom[static_cast<size_t>(a)]) {
        return false;
    }
    FOR_OCC(posOcc, a, r) {
        int rule = *r_p;
        MG_RULE_STATE& s = ruleState[static_cast<size_t>(rule)];
        if (s.state & 1) continue;
        set16(s.openPositive, s.openPositive - 1);
        if (s.state == 2) {
            if (s.openNegative == 0 && s.openPositive == 0 && !s.outsideDisjunctiveCycle)
                REC(HC_CYCLE_RULES_COMPLETED)++;
        } else {
            set16(s.mbtBody, s.mbtBody - 1);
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
    bool aggregate = isAggregateAtom[static_cast<size_t>(a)];
    if (!aggregate && anyAggregateAtom && !propagateAggregateElement(a, true)) return false;
    FOR_OCC(negOcc, a, r) if (!bodyBecomesFalse(*r_p)) return false;
    FOR_OCC(headOcc, a, r) if (!headBecomesTrue(*r_p, a)) return false;
    constraintsSatisfied(conNegOcc.begin(a), conNegOcc.end(a));
    FOR_OCC(weakNegOcc, a, w) weakSatisfied(*w_p);
    int sup = support[static_cast<size_t>(a)];
    if (sup == 1) {
        if (!forceSingleSupport(a)) return false;
    } else if (sup == 0 && !aggregate) {
        return false;
    }
    FOR_OCC(posOcc, a, r) {
        int rule = *r_p;
        MG_RULE_STATE& s = ruleState[static_cast<size_t>(rule)];
        if (s.state & 1) continue;
        set16(s.openPositive, s.openPositive - 1);
        if (s.state == 2) {
            if (s.openNegative == 0 && s.openPositive == 0 && !s.outsideDisjunctiveCycle)
                REC(HC_CYCLE_RULES_COMPLETED)++;
        } else {
            if (unitTest(rule)) {
                if (!inferFromRule(rule)) return false;
            } else if (s.mbtHead > 0 && s.openNegative == 0 && s.openPositive == 0 && !wellFounded) {
                if (!inferSupportedHead(rule)) return false;
            }
            if (s.state == 0 && s.openNegative + s.openPositive == s.mbtBody) REC(HC_COMPLETED_BODIES)++;
        }
    }
    FOR_OCC(conPosOcc, a, c) if (!constraintLiteralTrue(*c_p, false)) return false;
    FOR_OCC(weakPosOcc, a, w) if (!weakLiteralTrue(*w_p, false)) return false;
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
            if (unfoundedChecking && componentHead < componentQueue.size()) {
                int c = componentQueue[componentHead++];
                componentQueued[static_cast<size_t>(c)] = 0;
                if (!checkUnfoundedComponent(c)) {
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
        componentQueue.clear();
        componentHead = 0;
        if (!wellFounded && costChanged) pruneWeakConstraints();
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
        if (VALUE(a) != TV_UNDEFINED) continue;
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
        for (size_t c = 0; c < conState.size(); ++c) {
            MG_CONSTRAINT_STATE& s = conState[c];
            int open = s.openPositive + s.openNegative;
            if (open >= 2) continue;
            if (open == 0) return false;
            // Force the one open literal (the event of an atom decided
            // meanwhile re-examines the constraint).
            uint32_t b = s.openNegative == 1 ? conNeg[c] : conStart[c];
            uint32_t e = s.openNegative == 1 ? conStart[c + 1] : conNeg[c];
            for (uint32_t i = b; i < e; ++i)
                if (VALUE(conAtoms[i]) == TV_UNDEFINED) {
                    if (s.openNegative == 1)
                        setMustBeTrue(conAtoms[i]);
                    else
                        setFalse(conAtoms[i]);
                    break;
                }
        }
        for (size_t w = 0; w < weakState.size(); ++w)
            if (wouldExceedBestCost(static_cast<int>(w))) forceWeakOpenLiteral(static_cast<int>(w));
    }
    return propagate();
}
