// The counters of one search, printed by "-stats" and "-stats++".
#pragma once

#include <ostream>
#include <vector>

struct SEARCH_STATISTICS {
    int deepestLevel = 0;
    std::vector<long> levelEntries;  // index level - 1, under "-stats++"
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
        } else if (detailed && static_cast<size_t>(level) <= levelEntries.size()) {
            levelEntries[static_cast<size_t>(level - 1)]++;
        }
    }
    // The recursion levels and choices; with `detailed` the lookahead and
    // check counters up to the candidates.
    void printLevels(std::ostream& os, bool detailed, bool inconsistent) const;
    void printDetails(std::ostream& os) const;
};
