// The rule counters: set-up from the ground rules.
#include "generator/rules.h"

#include <algorithm>

#include "generator/offsets.h"

// Rebuilds all records from scratch, with each count as it stands while no atom is decided. Run it
// before attach(), which hands the trail the address of the records that the resize here may move,
// and before markDisjunctiveCycles(), whose marks it resets.
void RULE_COUNTERS::build(const std::vector<GROUND_RULE>& rules) {
    clear();
    size_t n = rules.size();
    records.resize(n);
    for (RULE_ID r : records.ids()) {
        const GROUND_RULE& rule = rules[r.index()];
        SHAPE& s = records[r].shape;
        s.begin = checkedOffset(atoms.size());
        atoms.insert(atoms.end(), rule.head.begin(), rule.head.end());
        s.positive = checkedOffset(atoms.size());
        for (const GROUND_LITERAL& l : rule.body.literals)
            if (!l.negative) atoms.push_back(l.atom);
        s.negative = checkedOffset(atoms.size());
        for (const GROUND_LITERAL& l : rule.body.literals)
            if (l.negative) atoms.push_back(l.atom);
        s.end = checkedOffset(atoms.size());
        // A short rule's literals live in its record alone: its offsets
        // only measure its parts, and the next rule's literals go where
        // its own would have been.
        if (s.end - s.begin <= INLINE_ATOMS) {
            // With 10 atoms stored, a rule of one head, two positive and one negated atom gets
            // offsets 10, 11, 13 and 14; its four literals move into the record and the next rule
            // begins at 10 again.
            std::copy(atoms.begin() + s.begin, atoms.end(), records[r].atoms);
            atoms.resize(s.begin);
        }
        COUNTS& c = records[r].counts;
        c.openHead = static_cast<int32_t>(s.positive - s.begin);
        c.openPositive = static_cast<int32_t>(s.negative - s.positive);
        c.openNegative = static_cast<int32_t>(s.end - s.negative);
    }
}

void RULE_COUNTERS::clear() {
    atoms.clear();
    records.clear();
}

// One head atom in such a component is enough to mark the rule. The flag is written directly, not
// through set(), so no trail entry restores it.
void RULE_COUNTERS::markDisjunctiveCycles(const ID_VECTOR<ATOM_ID, int32_t>& atomComponent,
                                          const ID_VECTOR<COMPONENT_ID, uint8_t>& componentCyclicDisjunctive) {
    for (RULE_ID r : records.ids())
        for (int32_t h : heads(r)) {
            COMPONENT_ID c(atomComponent[ATOM_ID(h)]);
            // Validity is tested first, since a component of -1 cannot index the array.
            if (c.valid() && componentCyclicDisjunctive[c]) {
                records[r].counts.outsideDisjunctiveCycle = 0;
                break;
            }
        }
}
