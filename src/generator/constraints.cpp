// The constraint counters: set-up, and the paths of the longer constraints.
#include "generator/constraints.h"

#include "generator/offsets.h"

// Lays the ground constraints out in flat tables and updates them as literals are decided. build
// keeps a constraint over two different atoms as its two literals and gives the others a record,
// then lists the entries of each literal. In propagation, satisfyMixed flags the longer
// constraints of a false literal, while longLiteralTrue counts down one record and answers with
// the literal to force, a conflict or nothing. Flags go back through satisfiedTrail, counts
// through the attached counter trail.
void CONSTRAINT_COUNTERS::build(const std::vector<GROUND_CONSTRAINT>& constraints, int atomCount) {
    clear();
    size_t n = constraints.size();
    start.assign(n + 1, 0);
    shape.assign(n, SHAPE{0, 0});
    ID_VECTOR<CONSTRAINT_ID, uint32_t> negated(n, 0);
    for (CONSTRAINT_ID c : shape.ids()) {
        const auto& lits = constraints[c.index()].body.literals;
        start[c] = checkedOffset(atoms.size());
        for (const GROUND_LITERAL& l : lits)
            if (!l.negative) atoms.push_back(l.atom);
        negated[c] = checkedOffset(atoms.size());
        for (const GROUND_LITERAL& l : lits)
            if (l.negative) atoms.push_back(l.atom);
        uint32_t b = start[c], e = checkedOffset(atoms.size());
        // Two literals over the same atom get a record instead, since a binary constraint's state
        // is read from two separate atoms. Atom 5 positive and atom 7 negated give the shape {10,
        // 15}.
        if (e - b == 2 && atoms[b] != atoms[b + 1]) {
            shape[c] = {literal(atoms[b], b >= negated[c]), literal(atoms[b + 1], b + 1 >= negated[c])};
            continue;
        }
        // The complement keeps records apart from literals, which are not negative: record 0
        // becomes -1, record 1 becomes -2.
        shape[c].first = ~records.nextId().value();
        RECORD r;
        r.openPositive = static_cast<int32_t>(negated[c] - b);
        r.openNegative = static_cast<int32_t>(e - negated[c]);
        r.begin = checkedOffset(longAtoms.size());
        // With two positive literals and one negated, and begin at 10, negated is 12 and the next
        // record begins at 13.
        r.negated = r.begin + static_cast<uint32_t>(r.openPositive);
        records.push_back(r);
        longAtoms.insert(longAtoms.end(), atoms.begin() + b, atoms.begin() + e);
    }
    start[CONSTRAINT_ID::at(n)] = checkedOffset(atoms.size());
    uint32_t end = checkedOffset(longAtoms.size());
    records.push_back({0, 0, end, end});
    flags.assign(records.size(), 0);

    // Entries per literal (atom and polarity), in constraint order.
    size_t slots = 2 * static_cast<size_t>(atomCount);
    entryStart.assign(slots + 1, 0);
    listHasLong.assign(slots, 0);
    auto slot = [&](uint32_t i, CONSTRAINT_ID c) { return literalOf(ATOM_ID(atoms[i]), i >= negated[c]); };
    for (CONSTRAINT_ID c : shape.ids())
        for (uint32_t i = start[c]; i < start[c.next()]; ++i) entryStart[slot(i, c).next()]++;
    // Counts were stored one slot late, so the running sum makes them start positions: 0, 2, 0, 3
    // becomes 0, 2, 2, 5. It needs ascending order.
    for (LITERAL_ID l : listHasLong.ids()) entryStart[l.next()] += entryStart[l];
    entries.assign(entryStart.back(), 0);
    // The fill advances a copy, so that entryStart keeps the list bounds.
    ID_VECTOR<LITERAL_ID, uint32_t> cursor = entryStart;
    for (CONSTRAINT_ID c : shape.ids()) {
        uint32_t b = start[c];
        for (uint32_t i = b; i < start[c.next()]; ++i) {
            LITERAL_ID l = slot(i, c);
            int32_t entry = shape[c].first;
            // Each literal's list names the other one: for {10, 15}, the list of 10 receives 15
            // and the list of 15 receives 10.
            if (shape[c].binary())
                entry = i == b ? shape[c].second : shape[c].first;
            else
                listHasLong[l] = 1;
            entries[cursor[l]++] = entry;
        }
    }
}

// The attached trail is kept, but refilling records may move them, so attach has to follow each
// build.
void CONSTRAINT_COUNTERS::clear() {
    start.clear();
    atoms.clear();
    shape.clear();
    entryStart.clear();
    entries.clear();
    listHasLong.clear();
    records.clear();
    longAtoms.clear();
    flags.clear();
    satisfiedTrail.clear();
}

bool CONSTRAINT_COUNTERS::satisfied(CONSTRAINT_ID c, const ASSIGNMENT& a) const {
    const SHAPE& s = shape[c];
    if (!s.binary()) return flags[s.record()] != 0;
    return a.handledFalse(s.firstLiteral()) || a.handledFalse(s.secondLiteral());
}

int CONSTRAINT_COUNTERS::openLiterals(CONSTRAINT_ID c, const ASSIGNMENT& a) const {
    const SHAPE& s = shape[c];
    if (!s.binary()) return openOf(s.record());
    // A literal is no longer open once its complement was handled as false.
    return 2 - (a.handledFalse(complement(s.firstLiteral())) ? 1 : 0) -
           (a.handledFalse(complement(s.secondLiteral())) ? 1 : 0);
}

int32_t CONSTRAINT_COUNTERS::firstUndefined(RECORD_ID record, bool negatedPart, const ASSIGNMENT& a) const {
    const RECORD& r = records[record];
    uint32_t b = negatedPart ? r.negated : r.begin;
    uint32_t e = negatedPart ? records[record.next()].begin : r.negated;
    // An open literal's atom may be assigned already with its event not yet handled; the scan then
    // finds nothing UNDEFINED and nothing is forced.
    for (uint32_t i = b; i < e; ++i)
        if (a.value(longAtoms[i]) == TV_UNDEFINED) return literal(longAtoms[i], negatedPart);
    return LO_NOTHING;
}

int32_t CONSTRAINT_COUNTERS::lastOpenLiteral(CONSTRAINT_ID c, const ASSIGNMENT& a) const {
    const SHAPE& s = shape[c];
    if (!s.binary()) return firstUndefined(s.record(), records[s.record()].openNegative == 1, a);
    for (int32_t l : {s.first, s.second})
        if (!a.handled(atomOf(l)) && a.value(atomOf(l)) == TV_UNDEFINED) return l;
    return LO_NOTHING;
}

int32_t CONSTRAINT_COUNTERS::satisfyMixed(const int32_t* p, const int32_t* e, const ASSIGNMENT& a, int level) {
    int32_t newly = 0;
    if (!a.trailing()) {
        for (; p != e; ++p) {
            if (isBinaryEntry(*p)) {
                newly += !a.handledFalse(*p);
            } else {
                uint8_t& f = flags[RECORD_ID(~*p)];
                // Adds 1 only while the flag is still 0, so a record listed twice, by a repeated
                // literal, counts once.
                newly += f ^ 1;
                f = 1;
            }
        }
        return newly;
    }
    // Every record is written to the trail's free room; only the newly
    // satisfied ones advance its end.
    RECORD_ID* out = satisfiedTrail.room(level, static_cast<size_t>(e - p));
    // For flags 1, 0, 0 the second record overwrites the first in out[0] and the third goes to
    // out[1], leaving kept at 2.
    size_t kept = 0;
    for (; p != e; ++p) {
        if (isBinaryEntry(*p)) {
            newly += !a.handledFalse(*p);
        } else {
            uint8_t& f = flags[RECORD_ID(~*p)];
            out[kept] = RECORD_ID(~*p);
            kept += static_cast<size_t>(f ^ 1);
            newly += f ^ 1;
            f = 1;
        }
    }
    // A flag that was set before must stay off this level's trail, or undoing the level would
    // clear it too early.
    satisfiedTrail.commit(kept);
    return newly;
}

int32_t CONSTRAINT_COUNTERS::longLiteralTrue(RECORD_ID record, bool negative, const ASSIGNMENT& a, int level,
                                             bool forcing) {
    // A satisfied constraint can no longer force or conflict, so its counts stay as they were.
    if (flags[record]) return LO_NOTHING;
    RECORD& r = records[record];
    int32_t& field = negative ? r.openNegative : r.openPositive;
    // The trail takes the count before it drops, so that undoing the level can restore it.
    if (a.trailing()) counterTrail->push(trailArray, &field, level);
    --field;
    int open = r.openPositive + r.openNegative;
    if (open >= 2) return LO_NOTHING;
    // A conflict is reported even when forcing is off.
    if (open == 0) return LO_CONFLICT;
    if (!forcing) return LO_NOTHING;
    // One literal is open, so openNegative is 1 or 0 and tells which part holds it.
    return firstUndefined(record, r.openNegative == 1, a);
}
