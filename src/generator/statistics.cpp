// The model generator's lines of "-stats" and "-stats++".
#include <iomanip>

#include "generator/generator_core.h"

// The generator's share is not timed on its own: it is what remains of the total after the other
// parts are taken off. Checking time is always printed as one sum, and its split only when
// MG_MODEL_CHECKING is set.
void GENERATOR_CORE::printTimings(std::ostream& os) {
    bool detailed = settings.statsLevel >= 2;
    // With 10 s in total, 3 s of total checks, 1 s of partial checks and 2 s of callbacks, 4 s
    // remain. This relies on the three subtracted timers not overlapping, or the shared time would
    // come off twice.
    TIMER generator = subtractTimers(subtractTimers(subtractTimers(totalTimer, totalCheckTimer), partialCheckTimer),
                                     callbackTimer);
    os << "Model Generator time      : ";
    printTimer(os, generator);
    os << "\n";
    if (detailed) {
        // The callback line shows time already taken off the generator figure above, so these
        // lines are not a breakdown that adds up to it.
        const std::pair<const char*, const TIMER*> lines[] = {
            {" DS Initialisation        : ", &initTimer},   {" Depgraph                 : ", &depgraphTimer},
            {" Well-founded computation : ", &wellFoundedTimer}, {" PT computation           : ", &ptTimer},
            {" Frontend callbacks       : ", &callbackTimer},
        };
        for (const auto& [label, timer] : lines) {
            os << label;
            printTimer(os, *timer);
            os << "\n";
        }
    }
    os << "Model Checker time        : ";
    printTimer(os, addTimers(totalCheckTimer, partialCheckTimer));
    os << "\n";
    if (flags & MG_MODEL_CHECKING) {
        os << " Total Model Check time   : ";
        printTimer(os, totalCheckTimer);
        os << "\n Partial Model Check time : ";
        printTimer(os, partialCheckTimer);
        os << "\n";
        if (detailed) {
            os << "  Quick Partial Check time: ";
            printTimer(os, quickCheckTimer);
            os << "\n";
            // The stability check is optional, so the pointer is tested before use.
            if (settings.stabilityCheck) settings.stabilityCheck->printStatistics(os);
        }
    }
}

// An inconsistent start takes precedence over the levels; a deepest level of 0 means that the
// search never entered one.
void SEARCH_STATISTICS::printLevels(std::ostream& os, bool detailed, bool inconsistent) const {
    os << "Maximum recursion level   : ";
    if (inconsistent) {
        os << "n/a (inconsistency in well-founded computation)\n";
    } else if (deepestLevel >= 1) {
        // Levels count from 1 inside and from 0 in the output: a deepest level of 3 prints as 2,
        // and the loop below reads the entries of levels 2 and 3, shown as 1 and 2. Level 1 itself
        // is left out of the sum.
        os << deepestLevel - 1 << "\n";
        long consistent = 0;
        for (int i = 1; i < deepestLevel; ++i) {
            long n = entriesOf(i + 1);
            consistent += n;
            // The width applies to the level number only, as setw lasts for one output.
            if (detailed) os << "         Reached level " << std::setw(3) << i << ": " << n << " times\n";
        }
        os << "=> Consistent choices     : " << consistent << "\n";
        os << "Inconsistent choices      : " << inconsistentChoices << "\n";
        os << "Choice Points             : " << choicePoints << "\n";
    } else {
        os << "n/a (initial partial model check failed)\n";
    }
}

void SEARCH_STATISTICS::printDetails(std::ostream& os) const {
    os << "Lookaheads performed      : " << lookaheadsPerformed << "\n";
    os << " Inconsistent lookaheads  : " << inconsistentLookaheads << "\n";
    os << " Pruning lookaheads       : " << pruningLookaheads << "\n";
    os << "Choice Points (internal)  : " << internalChoicePoints << "\n";
    os << "Partial checks forwards   : " << partialChecksForwards << "\n";
    os << "         forwards (failed): " << forwardsFailed << "\n";
    os << "Partial checks backtracking: " << partialChecksBacktracking << "\n";
    os << "      backtracking (quick): " << quickBacktracking << "\n";
    os << "Answer set candidates     : " << candidates << "\n";
    os << "Total model checks        : " << totalModelChecks << "\n";
}

// The answer set counts are the generator's own members, not part of the search counters, so they
// are added here.
void GENERATOR_CORE::printSearchStatistics(std::ostream& os) {
    bool detailed = settings.statsLevel >= 2;
    stats.printLevels(os, detailed, inconsistent);
    if (detailed) {
        stats.printDetails(os);
        os << "Answer sets computed      : " << answerSetsComputed << "\n";
        os << "\n";
    }
    os << "Answer sets printed       : " << answerSetsPrinted << "\n";
}
