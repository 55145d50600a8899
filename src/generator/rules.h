// RULE_COUNTERS: what the search knows about the ground rules.
//
// Per rule, its literals (flat: head atoms, positive body atoms, negated
// atoms) and its counts: how many head atoms are not false, how many body
// literals are still open, how many of those atoms must be true, which head
// atom alone is supported by it. The counts change only through the setters
// below, which record the old value on the counter trail while the search
// trails; undoing a level restores them word by word.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "program/ground.h"
#include "generator/assignment.h"
#include "generator/ids.h"
#include "generator/trails.h"

// What is decided about a ground rule: the two bits combine (a rule whose
// body is false and which has a true head atom is RULE_BOTH).
enum RULE_STATE : int32_t {
    RULE_OPEN = 0,
    RULE_BODY_FALSE = 1,
    RULE_HEAD_TRUE = 2,
    RULE_BOTH = RULE_BODY_FALSE | RULE_HEAD_TRUE,
};

class RULE_COUNTERS {
public:
    // The counts of one rule, read through counts(r). The fields are 32-bit
    // words (the trail restores by word), and a record never straddles two
    // cache lines.
    struct alignas(32) COUNTS {
        int32_t state = RULE_OPEN;  // a RULE_STATE
        int32_t openHead = 0;       // head atoms not FALSE
        int32_t openPositive = 0;   // positive body atoms not yet true
        int32_t openNegative = 0;   // negated atoms UNDEFINED
        int32_t mbtHead = 0;        // head atoms MUST_BE_TRUE
        int32_t mbtBody = 0;        // positive body atoms MUST_BE_TRUE
        int32_t supportedHead = 0;  // 1-based position of the only true head atom, 0 for none
        int32_t outsideDisjunctiveCycle = 1;  // no head atom in a cyclic disjunctive component

        bool open() const { return state == RULE_OPEN; }
        bool bodyFalse() const { return (state & RULE_BODY_FALSE) != 0; }
        // No body literal left open.
        bool bodyComplete() const { return openPositive == 0 && openNegative == 0; }
        // Literals still to decide (must-be-true body atoms count as
        // decided): below two the rule forces its last one, or is violated.
        int32_t undecided() const { return openHead + openPositive + openNegative - mbtBody; }
        bool unit() const { return undecided() < 2; }
    };

    // The trail addresses a record's fields as consecutive words.
    static_assert(sizeof(COUNTS) == 8 * sizeof(int32_t));

    void build(const std::vector<GROUND_RULE>& rules);
    void clear();
    // The counter trail the counts go through, and its array for them.
    void attach(COUNTER_TRAIL& trail, uint32_t array) {
        counterTrail = &trail;
        trailArray = array;
        trail.setArray(array, reinterpret_cast<int32_t*>(records.data()));
    }
    size_t counterWordCount() const { return records.size() * sizeof(RECORD) / sizeof(int32_t); }

    size_t size() const { return records.size(); }
    // Rules are named by RULE_ID; the int forms serve the occurrence lists,
    // whose items are plain rule numbers.
    const COUNTS& counts(RULE_ID r) const { return records[r].counts; }
    const COUNTS& counts(int r) const { return counts(RULE_ID(r)); }

    std::span<const int32_t> heads(RULE_ID r) const { return slice(r, &SHAPE::begin, &SHAPE::positive); }
    std::span<const int32_t> heads(int r) const { return heads(RULE_ID(r)); }
    std::span<const int32_t> positiveBody(RULE_ID r) const { return slice(r, &SHAPE::positive, &SHAPE::negative); }
    std::span<const int32_t> positiveBody(int r) const { return positiveBody(RULE_ID(r)); }
    std::span<const int32_t> negativeBody(RULE_ID r) const { return slice(r, &SHAPE::negative, &SHAPE::end); }
    std::span<const int32_t> negativeBody(int r) const { return negativeBody(RULE_ID(r)); }
    // Head atoms, then positive body atoms, then negated ones.
    std::span<const int32_t> atomsOf(RULE_ID r) const { return slice(r, &SHAPE::begin, &SHAPE::end); }
    std::span<const int32_t> atomsOf(int r) const { return atomsOf(RULE_ID(r)); }
    size_t headCount(int r) const {
        const SHAPE& s = records[RULE_ID(r)].shape;
        return s.positive - s.begin;
    }
    // The head atom the rule alone supports, or -1.
    int32_t supportedAtom(int r) const {
        RULE_ID id(r);
        int32_t k = counts(id).supportedHead;
        return k == 0 ? -1 : heads(id)[static_cast<uint32_t>(k) - 1];
    }
    // The rule can still support the atom, one of its head atoms: the rule
    // supports it alone already, or supports no atom and is open.
    bool canSupport(int r, int32_t atom) const {
        const COUNTS& s = counts(r);
        if (s.supportedHead != 0) return supportedAtom(r) == atom;
        return s.open();
    }

    // Rules with a head atom in a cyclic disjunctive component (given per
    // atom by its component, -1 outside the graph) are marked so; done
    // once, before the search, and never undone.
    void markDisjunctiveCycles(const ID_VECTOR<ATOM_ID, int32_t>& atomComponent,
                               const ID_VECTOR<COMPONENT_ID, uint8_t>& componentCyclicDisjunctive);

    // ---- changes, trailed ----
    void setState(int r, RULE_STATE state, const ASSIGNMENT& a, int level) {
        set(mutableCounts(r).state, state, a, level);
    }
    // The head atom at 1-based position k (0: none) is the only one the rule
    // supports.
    void setSupportedHead(int r, int32_t k, const ASSIGNMENT& a, int level) {
        set(mutableCounts(r).supportedHead, k, a, level);
    }
    void headAtomFalse(int r, const ASSIGNMENT& a, int level) { add(mutableCounts(r).openHead, -1, a, level); }
    void headAtomMustBeTrue(int r, const ASSIGNMENT& a, int level) { add(mutableCounts(r).mbtHead, 1, a, level); }
    void negatedAtomFalse(int r, const ASSIGNMENT& a, int level) { add(mutableCounts(r).openNegative, -1, a, level); }
    void positiveAtomMustBeTrue(int r, const ASSIGNMENT& a, int level) { add(mutableCounts(r).mbtBody, 1, a, level); }
    void positiveAtomTrue(int r, const ASSIGNMENT& a, int level) { add(mutableCounts(r).openPositive, -1, a, level); }
    // A must-be-true positive body atom became true.
    void positiveAtomResolved(int r, const ASSIGNMENT& a, int level) { add(mutableCounts(r).mbtBody, -1, a, level); }

private:
    // Where a rule's literals are in `atoms`: head from begin, positive body
    // from positive, negated atoms from negative, up to end.
    struct SHAPE {
        uint32_t begin;
        uint32_t positive;
        uint32_t negative;
        uint32_t end;
    };
    COUNTS& mutableCounts(int r) { return records[RULE_ID(r)].counts; }
    // One part of the rule's literals, from its own record where they fit
    // there.
    std::span<const int32_t> slice(RULE_ID r, uint32_t SHAPE::*from, uint32_t SHAPE::*to) const {
        const RECORD& record = records[r];
        const SHAPE& s = record.shape;
        const int32_t* base = s.end - s.begin <= INLINE_ATOMS ? record.atoms : atoms.data() + s.begin;
        return {base + (s.*from - s.begin), base + (s.*to - s.begin)};
    }
    void set(int32_t& field, int32_t value, const ASSIGNMENT& a, int level) {
        if (a.trailing()) counterTrail->push(trailArray, &field, level);
        field = value;
    }
    void add(int32_t& field, int32_t by, const ASSIGNMENT& a, int level) { set(field, field + by, a, level); }

    // Per rule, one cache line: its counts, its shape and, for a rule of
    // at most INLINE_ATOMS literals, the literals themselves (a propagated
    // event reads all three of a rule it touches).
    static constexpr uint32_t INLINE_ATOMS = 4;
    struct alignas(64) RECORD {
        COUNTS counts;
        SHAPE shape;
        int32_t atoms[INLINE_ATOMS];
    };
    static_assert(sizeof(RECORD) == 64);
    // The literals of the rules too long for their records.
    std::vector<int32_t> atoms;
    ID_VECTOR<RULE_ID, RECORD> records;
    COUNTER_TRAIL* counterTrail = nullptr;
    uint32_t trailArray = 0;
};
