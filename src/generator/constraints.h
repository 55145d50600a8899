// CONSTRAINT_COUNTERS: what the search knows about the ground constraints.
//
// A constraint is satisfied once one of its literals is false; while it is
// not, the count of its open literals says when it forces its last one.
// Two kinds are kept apart:
//  - binary constraints (two literals over two different atoms), by far the
//    most common, keep no state at all: whether one is satisfied and how
//    many of its literals are open follows from which of its two atoms
//    propagation has handled already and how (ASSIGNMENT::handled). An
//    atom's entry for such a constraint names the other literal, so an
//    event reads only the other atom's byte;
//  - every other constraint has a record with its open counts and literal
//    offsets, and a satisfied flag, changed through the trails.
// Entries of an atom's lists are in constraint order, so that forcing
// happens in the same order for both kinds.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "program/ground.h"
#include "generator/assignment.h"
#include "generator/ids.h"
#include "generator/trails.h"

class CONSTRAINT_COUNTERS {
public:
    // What an entry of an atom's list stands for: a binary constraint's other
    // literal (atom << 1 | negated), or, when negative, ~record of a longer
    // constraint.
    static bool isBinaryEntry(int32_t entry) { return entry >= 0; }
    static int32_t atomOf(int32_t literal) { return atomOfLiteral(LITERAL_ID(literal)).value(); }
    static bool negatedLiteral(int32_t literal) { return literal & 1; }

    // Outcome of a literal that became true.
    enum LITERAL_OUTCOME : int32_t {
        LO_NOTHING = -1,   // nothing forced (satisfied, still open, or the last one decided)
        LO_CONFLICT = -2,  // no literal left open
        // otherwise the literal (atom << 1 | negated) to force false
    };

    // Builds everything from the constraints over `atoms` atoms (at most
    // 2^30 - 1, so that a literal fits an entry); every atom is UNDEFINED
    // and no event handled.
    void build(const std::vector<GROUND_CONSTRAINT>& constraints, int atoms);
    void clear();
    // The counter trail the open counts go through, and its array for them.
    void attach(COUNTER_TRAIL& trail, uint32_t array) {
        counterTrail = &trail;
        trailArray = array;
        trail.setArray(array, reinterpret_cast<int32_t*>(records.data()));
    }
    size_t counterWordCount() const { return records.size() * sizeof(RECORD) / sizeof(int32_t); }

    size_t size() const { return shape.size(); }
    // The atoms of constraint c: positive ones, then negated ones.
    std::span<const int32_t> atomsOf(int c) const { return atomsOf(CONSTRAINT_ID(c)); }
    std::span<const int32_t> atomsOf(CONSTRAINT_ID c) const {
        return {atoms.data() + start[c], atoms.data() + start[c.next()]};
    }
    // The entries of the constraints in which the atom occurs positively
    // (or negated).
    std::span<const int32_t> entriesOf(int atom, bool negative) const {
        ATOM_ID id(atom);
        return entriesAt(entryStart.of(id, negative), entryStart.after(id, negative));
    }
    // The same lists by position, for a caller that keeps the positions
    // next to other data of the atom: entriesBegin(atom, false) ..
    // entriesBegin(atom, true) .. entriesEnd(atom), and whether a list has
    // a longer constraint's entry.
    uint32_t entriesBegin(int atom, bool negative) const { return entryStart.of(ATOM_ID(atom), negative); }
    uint32_t entriesEnd(int atom) const { return entryStart.after(ATOM_ID(atom), true); }
    bool hasLongEntry(int atom, bool negative) const { return listHasLong.of(ATOM_ID(atom), negative) != 0; }
    std::span<const int32_t> entriesAt(uint32_t begin, uint32_t end) const {
        return {entries.data() + begin, entries.data() + end};
    }

    bool satisfied(int c, const ASSIGNMENT& a) const { return satisfied(CONSTRAINT_ID(c), a); }
    bool satisfied(CONSTRAINT_ID c, const ASSIGNMENT& a) const;
    // Open literals (for a satisfied constraint, as many as were open when
    // it became satisfied; asked of binary ones only before any event).
    int openLiterals(int c, const ASSIGNMENT& a) const { return openLiterals(CONSTRAINT_ID(c), a); }
    int openLiterals(CONSTRAINT_ID c, const ASSIGNMENT& a) const;
    bool twoOpen(int c, const ASSIGNMENT& a) const { return twoOpen(CONSTRAINT_ID(c), a); }
    bool twoOpen(CONSTRAINT_ID c, const ASSIGNMENT& a) const {
        const SHAPE& s = shape[c];
        if (s.binary())
            return !a.handled(atomOfLiteral(s.firstLiteral())) && !a.handled(atomOfLiteral(s.secondLiteral()));
        return !flags[s.record()] && openOf(s.record()) == 2;
    }
    // Of the constraints in which the UNDEFINED atom occurs positively (or
    // negated), how many have two literals open (twoOpen), read from the
    // atom's own entries: a binary one has them while its other atom is
    // not handled.
    int32_t twoOpenOfUndefined(int atom, bool negative, const ASSIGNMENT& a) const {
        int32_t n = 0;
        for (int32_t entry : entriesOf(atom, negative)) {
            if (isBinaryEntry(entry)) {
                n += !a.handled(atomOfLiteral(LITERAL_ID(entry)));
            } else {
                RECORD_ID r(~entry);
                n += !flags[r] && openOf(r) == 2;
            }
        }
        return n;
    }
    // With one literal open: that literal, when its atom is UNDEFINED.
    int32_t lastOpenLiteral(int c, const ASSIGNMENT& a) const { return lastOpenLiteral(CONSTRAINT_ID(c), a); }
    int32_t lastOpenLiteral(CONSTRAINT_ID c, const ASSIGNMENT& a) const;

    // The constraints in which the atom occurs positively (or negated) had
    // that literal become false: they are satisfied now. Answers how many
    // were not before.
    int32_t satisfy(int atom, bool negative, const ASSIGNMENT& a, int level) {
        ATOM_ID id(atom);
        return satisfyAt(entryStart.of(id, negative), entryStart.after(id, negative), listHasLong.of(id, negative) != 0,
                         a, level);
    }
    // The same for the list at positions begin .. end, which has a longer
    // constraint's entry when `hasLong` holds.
    int32_t satisfyAt(uint32_t begin, uint32_t end, bool hasLong, const ASSIGNMENT& a, int level) {
        const int32_t* p = entries.data() + begin;
        const int32_t* e = entries.data() + end;
        if (hasLong) return satisfyMixed(p, e, a, level);
        // Only binary ones: those whose other literal is false already were
        // satisfied before.
        const ASSIGNMENT::HANDLED_BYTE* handledFalse = a.handledFalseLiterals();
        int32_t before = 0;
        for (; p != e; ++p) before += static_cast<int32_t>(handledFalse[*p]);
        return static_cast<int32_t>(end - begin) - before;
    }

    // A literal of the entry's constraint became true. The literal to force
    // comes back only when its atom is UNDEFINED and `forcing` holds.
    int32_t literalTrue(int32_t entry, bool negative, const ASSIGNMENT& a, int level, bool forcing) {
        if (isBinaryEntry(entry)) {
            if (a.handled(atomOf(entry))) {
                if (a.handledFalse(entry)) return LO_NOTHING;  // satisfied
                return LO_CONFLICT;                            // the other literal is true too
            }
            if (!forcing || a.value(atomOf(entry)) != TV_UNDEFINED) return LO_NOTHING;
            return entry;
        }
        return longLiteralTrue(RECORD_ID(~entry), negative, a, level, forcing);
    }

    // Undoes the satisfied flags set above the level (the counts go back
    // through the counter trail).
    void undoTo(int target) { satisfiedTrail.undoTo(target, flags); }

private:
    // A longer constraint: its open counts, and its literals in longAtoms
    // (positive from begin, negated from negated; the next record's begin
    // ends them).
    struct RECORD {
        int32_t openPositive;
        int32_t openNegative;
        uint32_t begin;
        uint32_t negated;
    };
    // A longer constraint's record (its entries are ~record).
    using RECORD_ID = TYPED_ID<struct CONSTRAINT_RECORD_TAG>;
    // Per constraint: the two literals of a binary one, or ~record.
    struct SHAPE {
        int32_t first;
        int32_t second;
        bool binary() const { return first >= 0; }
        RECORD_ID record() const { return RECORD_ID(~first); }
        LITERAL_ID firstLiteral() const { return LITERAL_ID(first); }
        LITERAL_ID secondLiteral() const { return LITERAL_ID(second); }
    };
    static int32_t literal(int32_t atom, bool negated) { return literalOf(ATOM_ID(atom), negated).value(); }
    int openOf(RECORD_ID record) const {
        const RECORD& r = records[record];
        return r.openPositive + r.openNegative;
    }
    int32_t longLiteralTrue(RECORD_ID record, bool negative, const ASSIGNMENT& a, int level, bool forcing);
    int32_t satisfyMixed(const int32_t* p, const int32_t* e, const ASSIGNMENT& a, int level);
    int32_t firstUndefined(RECORD_ID record, bool negated, const ASSIGNMENT& a) const;

    // Static shape, per constraint.
    ID_VECTOR<CONSTRAINT_ID, uint32_t> start;  // one more at the end
    std::vector<int32_t> atoms;
    ID_VECTOR<CONSTRAINT_ID, SHAPE> shape;
    // Per atom, positive then negated: the entries, and whether any is of
    // a longer constraint.
    LITERAL_VECTOR<uint32_t> entryStart;  // one more at the end
    std::vector<int32_t> entries;
    LITERAL_VECTOR<uint8_t> listHasLong;
    // Longer constraints: records (one more at the end, for the last end),
    // their literals, and satisfied flags.
    ID_VECTOR<RECORD_ID, RECORD> records;
    std::vector<int32_t> longAtoms;
    ID_VECTOR<RECORD_ID, uint8_t> flags;
    FLAG_TRAIL<RECORD_ID> satisfiedTrail;
    COUNTER_TRAIL* counterTrail = nullptr;
    uint32_t trailArray = 0;
};
