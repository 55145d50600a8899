// The counters of one search, printed by "-stats" and "-stats++".
#pragma once

#include <ostream>
#include <vector>

struct SEARCH_STATISTICS {
    int deepestLevel = 0;
    // Entries per level, under "-stats++": level l (from 1) at l - 1.
    std::vector<long> levelEntries;
    long inconsistentChoices = 0;
    long choicePoints = 0;
    long internalChoicePoints = 0;
    long candidates = 0;
    long totalModelChecks = 0;
    long partialChecksForwards = 0;
    long forwardsFailed = 0;
    long partialChecksBacktracking = 0;
    long quickBacktracking = 0;  // never raised
    long lookaheadsPerformed = 0;
    long inconsistentLookaheads = 0;
    long pruningLookaheads = 0;

    // The search entered `level` (entries per level only when detailed).
    void enterLevel(int level, bool detailed) {
        if (level > deepestLevel) {
            deepestLevel = level;
            if (detailed) levelEntries.push_back(1);
        } else if (long* n = detailed ? entriesAt(level) : nullptr) {
            ++*n;
        }
    }
    // The recursion levels and choices; with `detailed` the lookahead and
    // check counters up to the candidates.
    void printLevels(std::ostream& os, bool detailed, bool inconsistent) const;
    void printDetails(std::ostream& os) const;

private:
    // The count of a level, null when no entry was kept for it (also for
    // level 0, which wraps to a slot past the end).
    long* entriesAt(int level) {
        size_t slot = static_cast<size_t>(level) - 1;
        return slot < levelEntries.size() ? &levelEntries[slot] : nullptr;
    }
    long entriesOf(int level) const {
        size_t slot = static_cast<size_t>(level) - 1;
        return slot < levelEntries.size() ? levelEntries[slot] : 0;
    }
};
