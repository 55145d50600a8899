// Where the search without heuristics looks for its next choice.
//
// The choice is the first open rule in number order whose positive body is
// true and which still has an UNDEFINED literal to choose. Scanning from the
// first rule at every level makes a deep search quadratic; instead each level
// remembers a bound below which no rule was choosable when it last looked,
// and the position of the value trail then. Going down only assigns atoms,
// and an assignment can make a rule choosable only by making the last atom
// of its positive body true, so the atoms trailed since that position tell
// which rules below the bound need a look. Undoing a level truncates the
// trail back to where the level looked, so its bound holds again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "generator/trails.h"

class CHOICE_CURSOR {
public:
    using TRAIL = VALUE_TRAIL;

    void clear() { marks.clear(); }

    // The first choosable rule at a level just entered, or -1.
    // `occurrences(atom, visit)` calls visit(rule) for each rule with the
    // atom (an ATOM_ID) in its positive body; `choosable(rule)` tells
    // whether the rule has a choice now.
    template <class OCCURRENCES, class CHOOSABLE>
    int first(int level, const TRAIL& trail, size_t ruleCount, OCCURRENCES&& occurrences, CHOOSABLE&& choosable) {
        size_t low = 0;
        if (level >= 2 && static_cast<size_t>(level) - 1 < marks.size()) {
            const MARK& parent = marks[static_cast<size_t>(level) - 1];
            low = catchUp(parent, trail, occurrences, choosable);
        }
        size_t r = low;
        while (r < ruleCount && !choosable(r)) ++r;
        remember(level, r, trail.size());
        return r < ruleCount ? static_cast<int>(r) : -1;
    }

    // The next choosable rule at the current level after its last choice was
    // undone and complemented: from that choice's rule on to the last rule,
    // then from the first rule; -1 when there is none.
    template <class OCCURRENCES, class CHOOSABLE>
    int next(int level, size_t current, const TRAIL& trail, size_t ruleCount, OCCURRENCES&& occurrences,
             CHOOSABLE&& choosable) {
        size_t low = 0;
        if (static_cast<size_t>(level) < marks.size())
            low = catchUp(marks[static_cast<size_t>(level)], trail, occurrences, choosable);
        for (size_t r = current; r < ruleCount; ++r)
            if (choosable(r)) {
                // Nothing below `low` and nothing in [current, r) is choosable.
                remember(level, low >= current ? r : low, trail.size());
                return static_cast<int>(r);
            }
        for (size_t r = low; r < current && r < ruleCount; ++r)
            if (choosable(r)) {
                remember(level, r, trail.size());
                return static_cast<int>(r);
            }
        remember(level, ruleCount, trail.size());
        return -1;
    }

private:
    struct MARK {
        size_t low = 0;       // no rule below it was choosable
        size_t trailPos = 0;  // the length of the value trail then
    };
    std::vector<MARK> marks;  // index: level

    void remember(int level, size_t low, size_t trailPos) {
        size_t l = static_cast<size_t>(level);
        if (marks.size() <= l) marks.resize(l + 1);
        marks[l] = {low, trailPos};
    }

    template <class OCCURRENCES, class CHOOSABLE>
    static size_t catchUp(const MARK& mark, const TRAIL& trail, OCCURRENCES& occurrences, CHOOSABLE& choosable) {
        // A trail shorter than at the mark means the mark is not of this
        // branch: nothing is known then.
        if (trail.size() < mark.trailPos) return 0;
        size_t low = mark.low;
        for (size_t i = mark.trailPos; i < trail.size(); ++i) {
            const VALUE_CHANGE& change = trail[i];
            if (change.marker()) continue;
            occurrences(change.atom, [&](size_t rule) {
                if (rule < low && choosable(rule)) low = rule;
            });
        }
        return low;
    }
};
