// Propagation: assignments append events; propagate() drains them and
// updates the rule, constraint and support counters, forcing what a counter
// says is forced. Unfounded-set checks of queued components run whenever the
// event queue is empty.
#include "generator/generator_core.h"

bool GENERATOR_CORE::literalFalse(int atom, bool negative) const {
    int v = value(atom);
    return negative ? v >= TV_MUST_BE_TRUE : v == TV_FALSE;
}

void GENERATOR_CORE::setFalse(int atom) {
    assign(atom, TV_FALSE);
    note(HC_ASSIGNED);
    enqueueEvent(TV_FALSE, atom);
}

void GENERATOR_CORE::setMustBeTrue(int atom) {
    assign(atom, TV_MUST_BE_TRUE);
    interp->mustBeTrueCount++;
    note(HC_ASSIGNED);
    note(HC_INTRODUCED);
    int s = support[ATOM_ID(atom)];
    if (s == 2) note(HC_INTRODUCED2);
    if (s == 3) note(HC_INTRODUCED3);
    enqueueEvent(TV_MUST_BE_TRUE, atom);
}

void GENERATOR_CORE::setTrue(int atom) {
    assign(atom, TV_TRUE);
    interp->mustBeTrueCount--;
    note(HC_RESOLVED);
    int s = support[ATOM_ID(atom)];
    if (s == 2) note(HC_RESOLVED2);
    if (s == 3) note(HC_RESOLVED3);
    if (occurrences.flag(ATOM_ID(atom), OF_DISJUNCTIVE_CYCLE)) note(HC_CYCLE_ATOMS_TRUE);
    enqueueEvent(TV_TRUE, atom);
}

void GENERATOR_CORE::setChosenTrue(int atom) {
    assign(atom, TV_CHOSEN_TRUE);
    note(HC_ASSIGNED);
    if (occurrences.flag(ATOM_ID(atom), OF_DISJUNCTIVE_CYCLE)) note(HC_CYCLE_ATOMS_TRUE);
    enqueueEvent(TV_CHOSEN_TRUE, atom);
}

// The aggregate propagation's side of the core: the setters themselves,
// inlined here.
[[gnu::flatten]] void AGGREGATE_FORCING::setFalse(int atom) { static_cast<GENERATOR_CORE*>(this)->setFalse(atom); }
[[gnu::flatten]] void AGGREGATE_FORCING::setMustBeTrue(int atom) {
    static_cast<GENERATOR_CORE*>(this)->setMustBeTrue(atom);
}
[[gnu::flatten]] void AGGREGATE_FORCING::setTrue(int atom) { static_cast<GENERATOR_CORE*>(this)->setTrue(atom); }
[[gnu::flatten]] void AGGREGATE_FORCING::setChosenTrue(int atom) {
    static_cast<GENERATOR_CORE*>(this)->setChosenTrue(atom);
}
void AGGREGATE_FORCING::queueElementsEvent(int atom) {
    static_cast<GENERATOR_CORE*>(this)->events.emplace_back(AGGREGATE_PROPAGATION::EVENT_ELEMENTS, atom);
}

// The lookahead's trials, carried out by the core.
namespace {
GENERATOR_CORE& coreOf(LOOKAHEAD_TRIALS* trials) { return *static_cast<GENERATOR_CORE*>(trials); }
}  // namespace
LOOKAHEAD_TRIALS::TRIAL LOOKAHEAD_TRIALS::openTrial() { return coreOf(this).openTrial(); }
void LOOKAHEAD_TRIALS::assumeTrial(int atom, int value) { coreOf(this).assumeTrial(atom, value); }
bool LOOKAHEAD_TRIALS::propagateTrial() { return coreOf(this).propagateTrial(); }
bool LOOKAHEAD_TRIALS::propagateElementAlone(int element, bool mustBeTrue) {
    return coreOf(this).propagateElementAlone(element, mustBeTrue);
}
void LOOKAHEAD_TRIALS::closeTrial(const TRIAL& trial) { coreOf(this).closeTrial(trial); }
void LOOKAHEAD_TRIALS::forceLiteral(int atom, int value) { coreOf(this).forceLiteral(atom, value); }
void LOOKAHEAD_TRIALS::countPass(const PASS_COUNTS& counts) { coreOf(this).countPass(counts); }
void LOOKAHEAD_TRIALS::forgetChosenSince(size_t length) { coreOf(this).forgetChosenSince(length); }

void GENERATOR_CORE::forceHead(int atom) {
    int v = value(atom);
    if (v == TV_MUST_BE_TRUE)
        setTrue(atom);
    else if (v == TV_UNDEFINED)
        setChosenTrue(atom);
}

void GENERATOR_CORE::queueComponentOf(int atom) { unfounded.queueComponentOf(atom); }

void GENERATOR_CORE::clearComponentQueue() { unfounded.clearQueue(); }

// ---------------------------------------------------------------- rules

static inline void countSatisfiedRule(LOOKAHEAD_HEURISTICS& heuristics, const RULE_COUNTERS::COUNTS& s) {
    heuristics.note(HC_SATISFIED);
    if (s.openHead == 0 || s.mbtBody == s.openNegative + s.openPositive) heuristics.note(HC_SATISFIED_FORCING);
}

bool GENERATOR_CORE::bodyBecomesFalse(int rule) {
    const RULE_COUNTERS::COUNTS& s = ruleCounters.counts(rule);
    if (s.state == RULE_OPEN) {
        countSatisfiedRule(heuristics, s);
        ruleCounters.setState(rule, RULE_BODY_FALSE, assignment, level);
        return releaseRuleSupport(rule, -1);
    }
    if (s.state == RULE_HEAD_TRUE) {
        ruleCounters.setState(rule, RULE_BOTH, assignment, level);
        return releaseSupportedHead(rule);
    }
    return true;
}

bool GENERATOR_CORE::headBecomesTrue(int rule, int atom) {
    const RULE_COUNTERS::COUNTS& s = ruleCounters.counts(rule);
    if (s.state == RULE_OPEN) {
        countSatisfiedRule(heuristics, s);
        ruleCounters.setState(rule, RULE_HEAD_TRUE, assignment, level);
        if (s.bodyComplete() && !s.outsideDisjunctiveCycle) note(HC_CYCLE_RULES_COMPLETED);
        return releaseRuleSupport(rule, atom);
    }
    if (s.state == RULE_BODY_FALSE) {
        ruleCounters.setState(rule, RULE_BOTH, assignment, level);
        return true;
    }
    return releaseSupportedHead(rule);
}

bool GENERATOR_CORE::releaseSupportedHead(int rule) {
    int atom = ruleCounters.supportedAtom(rule);
    if (atom < 0) return true;
    setSupport(atom, support[ATOM_ID(atom)] - 1);
    if (unfoundedChecking) {
        unfounded.ruleCannotSupport(rule, atom);
        queueComponentOf(atom);
    }
    if (support[ATOM_ID(atom)] == 0) return false;
    ruleCounters.setSupportedHead(rule, 0, assignment, level);
    return true;
}

bool GENERATOR_CORE::releaseRuleSupport(int rule, int trueHead) {
    std::span<const int32_t> heads = ruleCounters.heads(rule);
    // Every other head atom loses the rule as its source, also when the
    // loop below stops early.
    if (unfoundedChecking)
        for (int32_t h : heads)
            if (h != trueHead) unfounded.ruleCannotSupport(rule, h);
    for (size_t i = 0; i < heads.size(); ++i) {
        int h = heads[i];
        if (h == trueHead) {
            ruleCounters.setSupportedHead(rule, static_cast<int32_t>(i + 1), assignment, level);
            continue;
        }
        int count = support[ATOM_ID(h)] - 1;
        setSupport(h, count);
        int v = value(h);
        if (unfoundedChecking && v != TV_FALSE) queueComponentOf(h);
        if (count == 1) {
            if (isTrueOrMustBeTrue(v) && !forceSingleSupport(h)) return false;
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

// The first UNDEFINED atom of the list, or -1.
static inline int firstUndefined(std::span<const int32_t> atoms, const ASSIGNMENT& a) {
    for (int32_t x : atoms)
        if (a.value(x) == TV_UNDEFINED) return x;
    return -1;
}

bool GENERATOR_CORE::inferFromRule(int rule) {
    const RULE_COUNTERS::COUNTS& s = ruleCounters.counts(rule);
    if (s.mbtBody > 0) {
        if (s.openHead == 1) {
            for (int32_t h : ruleCounters.heads(rule)) {
                int v = value(h);
                if (v == TV_MUST_BE_TRUE) return true;
                if (v == TV_UNDEFINED) {
                    setMustBeTrue(h);
                    return true;
                }
            }
            return true;
        }
        if (s.openPositive - s.mbtBody == 1) {
            if (wellFounded) return true;
            int b = firstUndefined(ruleCounters.positiveBody(rule), assignment);
            if (b >= 0) setFalse(b);
            return true;
        }
    } else {
        if (s.openHead == 1) {
            for (int32_t h : ruleCounters.heads(rule)) {
                int v = value(h);
                if (v == TV_UNDEFINED || v == TV_MUST_BE_TRUE) {
                    forceHead(h);
                    return true;
                }
            }
            return true;
        }
        if (s.openPositive == 1) {
            if (wellFounded) return true;
            int b = firstUndefined(ruleCounters.positiveBody(rule), assignment);
            if (b >= 0) setFalse(b);
            return true;
        }
    }
    if (s.openNegative == 1) {
        if (wellFounded) return true;
        int b = firstUndefined(ruleCounters.negativeBody(rule), assignment);
        if (b >= 0) setMustBeTrue(b);
        return true;
    }
    return false;
}

bool GENERATOR_CORE::inferSupportedHead(int rule) {
    if (wellFounded) return true;
    std::span<const int32_t> heads = ruleCounters.heads(rule);
    size_t pos = heads.size();
    for (size_t i = 0; i < heads.size(); ++i) {
        int v = value(heads[i]);
        if (isTrueValue(v)) return true;
        if (v == TV_MUST_BE_TRUE) {
            pos = i;
            break;
        }
    }
    if (pos == heads.size()) return true;
    int atom = heads[pos];
    if (support[ATOM_ID(atom)] == 1 && ruleCounters.counts(rule).mbtHead > 1) return false;
    for (size_t i = pos + 1; i < heads.size(); ++i)
        if (isTrueValue(value(heads[i]))) return true;
    setTrue(atom);
    chosenTrue[ATOM_ID(atom)] = 1;
    chosenAtoms.push_back(atom);
    return true;
}

bool GENERATOR_CORE::forceSingleSupport(int atom) {
    int found = -1;
    for (const int32_t* p = headOcc.begin(atom); p != headOcc.end(atom); ++p)
        if (ruleCounters.canSupport(*p, atom)) {
            found = *p;
            break;
        }
    if (found < 0) return true;
    std::span<const int32_t> heads = ruleCounters.heads(found);
    std::span<const int32_t> positive = ruleCounters.positiveBody(found);
    std::span<const int32_t> negative = ruleCounters.negativeBody(found);
    int mbt = 0;
    for (int32_t h : heads)
        if (value(h) == TV_MUST_BE_TRUE) ++mbt;
    if (mbt > 1) return false;
    for (int32_t b : positive)
        if (value(b) == TV_FALSE) return false;
    for (int32_t b : negative)
        if (value(b) >= TV_MUST_BE_TRUE) return false;
    for (int32_t h : heads) {
        if (h == atom) continue;
        int v = value(h);
        if (v == TV_UNDEFINED)
            setFalse(h);
        else if (v != TV_FALSE)
            return false;
    }
    for (int32_t b : positive)
        if (value(b) == TV_UNDEFINED) setMustBeTrue(b);
    for (int32_t b : negative)
        if (value(b) == TV_UNDEFINED) setFalse(b);
    return true;
}

// ---------------------------------------------------------- constraints

// The constraints in which the atom occurs positively (or negated) had
// that literal become false: they are satisfied; the ones that were not
// before are counted.
[[gnu::always_inline]] inline void GENERATOR_CORE::constraintsSatisfied(const ATOM_OCCURRENCES& occ, bool negative) {
    const bool hasLong = occ.flag(negative ? OF_LONG_NEGATED_CONSTRAINT : OF_LONG_CONSTRAINT);
    int32_t newly =
        constraintCounters.satisfyAt(occ.entriesBegin(negative), occ.entriesEnd(negative), hasLong, assignment, level);
    note(HC_SATISFIED, newly);
    note(HC_SATISFIED_FORCING, newly);
}

// The literal of the atom became true in the constraints in which it
// occurs positively (or negated): each one left with one open literal
// forces it false, unless the run is the well-founded one.
[[gnu::always_inline]] inline bool GENERATOR_CORE::constraintsLiteralTrue(const ATOM_OCCURRENCES& occ, bool negative) {
    for (int32_t entry : constraintCounters.entriesAt(occ.entriesBegin(negative), occ.entriesEnd(negative))) {
        int32_t forced = constraintCounters.literalTrue(entry, negative, assignment, level, !wellFounded);
        if (forced == CONSTRAINT_COUNTERS::LO_NOTHING) continue;
        if (forced == CONSTRAINT_COUNTERS::LO_CONFLICT) return false;
        forceConstraintLiteral(forced);
    }
    return true;
}

void GENERATOR_CORE::forceConstraintLiteral(int32_t literal) {
    int32_t a = CONSTRAINT_COUNTERS::atomOf(literal);
    if (CONSTRAINT_COUNTERS::negatedLiteral(literal))
        setMustBeTrue(a);
    else
        setFalse(a);
}

// A literal of weak constraint w became true: false on a conflict with
// the best cost.
[[gnu::always_inline]] inline bool GENERATOR_CORE::weakLiteralTrue(int w, bool negative) {
    int32_t forced = weak.literalTrue(w, negative);
    if (forced == GENERATOR_WEAK_CONSTRAINTS::LO_NOTHING) return true;
    if (forced == GENERATOR_WEAK_CONSTRAINTS::LO_CONFLICT) return false;
    forceConstraintLiteral(forced);
    return true;
}

void GENERATOR_CORE::forceWeakLiterals(std::span<const int32_t> listed) {
    for (int32_t w : listed) {
        int32_t forced = weak.openLiteral(w);
        if (forced != GENERATOR_WEAK_CONSTRAINTS::LO_NOTHING) forceConstraintLiteral(forced);
    }
}

// ------------------------------------------------------- event handlers
//
// The four events of an atom run one sequence of steps. FALSE makes the
// atom's literal false and its negation true, MUST_BE_TRUE and CHOSEN_TRUE
// the other way round; TRUE comes to a MUST_BE_TRUE atom once it is
// supported, whose literals were handled then: it adds only what rests on
// the atom being true (satisfied heads, resolved bodies, its support).
// Each step says which events it concerns; the order is the same for all,
// and it decides the order in which forced atoms are queued.
//
// The handlers have the steps, setters and counter updates they call
// inlined into them (flatten): they run several times per event, and as
// calls they cost as much again in saved registers and reloaded fields.
template <int EVENT>
[[gnu::always_inline]] inline bool GENERATOR_CORE::propagateEvent(int a) {
    static_assert(EVENT == TV_FALSE || EVENT == TV_MUST_BE_TRUE || EVENT == TV_TRUE || EVENT == TV_CHOSEN_TRUE);
    constexpr bool becameTrue = EVENT != TV_FALSE;
    // TRUE adds to a MUST_BE_TRUE event; the others decide the literals.
    constexpr bool decides = EVENT != TV_TRUE;
    // The lists of the literal that became false and of the one that
    // became true.
    constexpr OCC_KIND falseBodies = becameTrue ? OCC_NEGATIVE_BODY : OCC_POSITIVE_BODY;
    constexpr OCC_KIND trueBodies = becameTrue ? OCC_POSITIVE_BODY : OCC_NEGATIVE_BODY;
    constexpr OCC_KIND falseWeak = becameTrue ? OCC_WEAK_NEGATIVE : OCC_WEAK_POSITIVE;
    constexpr OCC_KIND trueWeak = becameTrue ? OCC_WEAK_POSITIVE : OCC_WEAK_NEGATIVE;
    const ATOM_OCCURRENCES occ = occurrences.of(a);
    const bool aggregateAtom = anyAggregateAtom && occ.flag(OF_AGGREGATE_ATOM);

    // The open rules with the atom in the head (FALSE and MUST_BE_TRUE; a
    // true atom satisfies them instead).
    auto openHeads = [&]() -> bool {
        for (int32_t rule : occ[OCC_HEAD]) {
            const RULE_COUNTERS::COUNTS& s = ruleCounters.counts(rule);
            if (!s.open()) continue;
            if constexpr (EVENT == TV_FALSE) {
                ruleCounters.headAtomFalse(rule, assignment, level);
                if (s.unit() && !inferFromRule(rule)) return false;
                if (s.openHead == 0) note(HC_COMPLETED_BODIES);
            } else {
                ruleCounters.headAtomMustBeTrue(rule, assignment, level);
                if (s.bodyComplete() && !inferSupportedHead(rule)) return false;
            }
        }
        return true;
    };

    // 1. The atom's literal that became false: handled, heard of by the
    //    aggregates, and the rule bodies with it are false.
    if constexpr (decides) {
        assignment.setHandled(a, becameTrue ? ASSIGNMENT::HANDLED_TRUE : ASSIGNMENT::HANDLED_FALSE);
        if (aggregateAtom) {
            // A CHOSEN_TRUE aggregate atom was made so by its aggregate,
            // whose decided elements meet it: there is nothing to force.
            if constexpr (EVENT == TV_FALSE)
                aggregation.atomFalse(a);
            else if constexpr (EVENT == TV_MUST_BE_TRUE)
                aggregation.atomTrue(a);
        } else if (anyAggregateAtom && !aggregation.atomDecided(occ, a, becameTrue)) {
            return false;
        }
        for (int32_t item : occ[falseBodies]) if (!bodyBecomesFalse(item)) return false;
    }
    // 2. A true atom satisfies the rules with it in the head.
    if constexpr (EVENT == TV_TRUE || EVENT == TV_CHOSEN_TRUE)
        for (int32_t item : occ[OCC_HEAD]) if (!headBecomesTrue(item, a)) return false;
    // 3. The constraints with the literal that became false are satisfied.
    if constexpr (decides) {
        constraintsSatisfied(occ, becameTrue);
        if (anyWeakConstraint)
            for (int32_t item : occ[falseWeak]) {
                const GENERATOR_WEAK_CONSTRAINTS::SATISFIED_WEIGHT s = weak.satisfied(item);
                if (s.level > 0) heuristics.noteSatisfiedWeight(s.level, s.weight);
            }
    }
    // 4. A true atom needs support (an aggregate atom has its own).
    if constexpr (becameTrue) {
        int sup = support[ATOM_ID(a)];
        if (sup == 1) {
            if (!forceSingleSupport(a)) return false;
        } else if (sup == 0 && !aggregateAtom) {
            return false;
        }
    }
    // 5. The rules with the literal that became true: the heads of
    //    MUST_BE_TRUE before the bodies, those of FALSE after them. Either
    //    order reaches the same fixpoint; they differ in which forced atom
    //    is queued first, and so in where a conflict is met and in what a
    //    failed trial of the lookahead counted.
    if constexpr (EVENT == TV_MUST_BE_TRUE)
        if (!openHeads()) return false;
    for (int32_t rule : occ[trueBodies]) {
        const RULE_COUNTERS::COUNTS& s = ruleCounters.counts(rule);
        if constexpr (EVENT == TV_MUST_BE_TRUE) {
            // The atom is not true yet: it counts as decided in open rules.
            if (!s.open()) continue;
            ruleCounters.positiveAtomMustBeTrue(rule, assignment, level);
            if (s.unit() && !inferFromRule(rule)) return false;
        } else {
            if (s.bodyFalse()) continue;
            if constexpr (EVENT == TV_FALSE)
                ruleCounters.negatedAtomFalse(rule, assignment, level);
            else
                ruleCounters.positiveAtomTrue(rule, assignment, level);
            if (s.state == RULE_HEAD_TRUE) {
                if (s.bodyComplete() && !s.outsideDisjunctiveCycle) note(HC_CYCLE_RULES_COMPLETED);
                continue;
            }
            // Counted as decided while it was MUST_BE_TRUE.
            if constexpr (EVENT == TV_TRUE) ruleCounters.positiveAtomResolved(rule, assignment, level);
            if (s.unit()) {
                if (!inferFromRule(rule)) return false;
            } else if (s.mbtHead > 0 && s.bodyComplete()) {
                if (!inferSupportedHead(rule)) return false;
            }
        }
        // A body complete but for must-be-true atoms (for TRUE it was
        // counted when the atom became MUST_BE_TRUE).
        if constexpr (decides)
            if (s.open() && s.openNegative + s.openPositive == s.mbtBody) note(HC_COMPLETED_BODIES);
    }
    if constexpr (EVENT == TV_FALSE)
        if (!openHeads()) return false;
    // 6. The constraints with the literal that became true force their
    //    last open literal.
    if constexpr (decides) {
        if (!constraintsLiteralTrue(occ, !becameTrue)) return false;
        if (anyWeakConstraint)
            for (int32_t item : occ[trueWeak]) if (!weakLiteralTrue(item, !becameTrue)) return false;
    }
    return true;
}

[[gnu::flatten]] bool GENERATOR_CORE::propagateFalse(int a) { return propagateEvent<TV_FALSE>(a); }

[[gnu::flatten]] bool GENERATOR_CORE::propagateMustBeTrue(int a) { return propagateEvent<TV_MUST_BE_TRUE>(a); }

[[gnu::flatten]] bool GENERATOR_CORE::propagateTrue(int a) { return propagateEvent<TV_TRUE>(a); }

[[gnu::flatten]] bool GENERATOR_CORE::propagateChosenTrue(int a) { return propagateEvent<TV_CHOSEN_TRUE>(a); }

bool GENERATOR_CORE::propagate() {
    for (;;) {
        costChanged = false;
        bool ok = true;
        size_t head = 0;
        for (;;) {
            while (head < events.size()) {
                auto [kind, atom] = events[head++];
                if (head < events.size()) prefetchOccurrences(events[head].second);
                // Tests in the order of frequency rather than a jump table:
                // most events are FALSE ones.
                if (kind == TV_FALSE)
                    ok = propagateFalse(atom);
                else if (kind == TV_CHOSEN_TRUE)
                    ok = propagateChosenTrue(atom);
                else if (kind == TV_MUST_BE_TRUE)
                    ok = propagateMustBeTrue(atom);
                else if (kind == TV_TRUE)
                    ok = propagateTrue(atom);
                else
                    ok = aggregation.elementsDecided();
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
        if (!ok) {
            clearComponentQueue();
            return false;
        }
        clearComponentQueue();
        if (!wellFounded && costChanged) forceWeakLiterals(weak.prune());
        if (events.empty()) return true;
    }
}

bool GENERATOR_CORE::checkUnfoundedComponent(int component) {
    bool ok = unfounded.check(component, unfoundedAtoms);
    for (int32_t a : unfoundedAtoms) setFalse(a);
    return ok;
}

bool GENERATOR_CORE::computeDeterministicConsequences() {
    if (!optimumKnown) {
        bestCost = costBound;
        if (settings.costboundGiven) optimumKnown = true;
    }
    for (ATOM_ID id : support.ids()) {
        if (support[id] != 0 || isAggregateAtom[id]) continue;
        if (assignment.value(id) != TV_UNDEFINED) continue;
        int a = id.value();
        bool occurs = posOcc.count(a) || negOcc.count(a) || conPosOcc.count(a) || conNegOcc.count(a) ||
                      weakPosOcc.count(a) || weakNegOcc.count(a);
        if (occurs)
            setFalse(a);
        else
            assign(a, TV_FALSE);
    }
    for (RULE_ID r : ID_RANGE<RULE_ID>(ruleCounters.size()))
        if (ruleCounters.counts(r).unit() && !inferFromRule(r.value())) return false;
    if (!wellFounded) {
        for (CONSTRAINT_ID c : ID_RANGE<CONSTRAINT_ID>(constraintCounters.size())) {
            int open = constraintCounters.openLiterals(c, assignment);
            if (open >= 2) continue;
            if (open == 0) return false;
            // Force the one open literal (the event of an atom decided
            // meanwhile re-examines the constraint).
            int32_t forced = constraintCounters.lastOpenLiteral(c, assignment);
            if (forced != CONSTRAINT_COUNTERS::LO_NOTHING) forceConstraintLiteral(forced);
        }
        forceWeakLiterals(weak.reachingBound());
    }
    return propagate();
}
