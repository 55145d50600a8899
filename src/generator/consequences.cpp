// The run that prints the deterministic consequences ("-det") or the
// well-founded model ("-wf") instead of searching.
#include <algorithm>
#include <iostream>

#include "generator/generator_core.h"
#include "program/print.h"

// Runs propagation once from level 0 and prints what it settled, with no search.
// printDeterministicConsequences sets up the interpretation and counters, derives, and prints only
// if no conflict came up; the structures are released and both timers stopped either way.
// printConsequenceAtoms reads the live assignment, so it has to run before the release and
// assignment.finish().
void GENERATOR_CORE::printConsequenceAtoms(std::ostream& os, bool undefinedPart, bool printedBefore) {
    size_t atoms = static_cast<size_t>(std::min(atomCount, GROUND_ATOM_TABLE.size()));
    for (ATOM_ID id : ID_RANGE<ATOM_ID>(atoms)) {
        int a = id.value();
        int v = value(a);
        // In the undefined part an atom must also occur in some rule head; an UNDEFINED one
        // without a head occurrence is left out.
        if (undefinedPart ? (v != TV_UNDEFINED || headOcc.count(a) == 0) : v <= 3) continue;
        if (!passesOutputFilter(GROUND_ATOM_TABLE.predicate(a))) continue;
        if (printedBefore) os << ", ";
        printedBefore = true;
        if (settings.satlike && !isAggregateAtom[id])
            os << a;
        else if (OBJECTS_PRESENT)
            printInObjectMode(os, GROUND_ATOM_TABLE.atom(a));
        else
            printGroundAtom(os, a);
    }
}

void GENERATOR_CORE::printDeterministicConsequences(bool wellFoundedRun) {
    totalTimer.start();
    firstAnswerTimer.start();
    wellFounded = wellFoundedRun;
    interp = assignment.start(atomCount, levels, COST(levels));
    level = 0;
    chosenTrue.assign(static_cast<size_t>(atomCount), 0);
    chosenAtoms.clear();
    initDataStructures();
    inconsistent = !computeDeterministicConsequences();
    if (!inconsistent) {
        std::ostream& os = std::cout;
        os << (wellFounded ? "True: {" : "{");
        bool printed = false;
        if (settings.printFacts) {
            if (edb) printed = printFiltered(os, *edb, printed);
            if (facts) printed = printFiltered(os, *facts, printed);
        }
        // Handing on printed puts a comma before the first atom here if facts came out already;
        // the Undefined set opens its own brace and so starts with false.
        printConsequenceAtoms(os, false, printed);
        os << "}\n";
        if (wellFounded) {
            os << "Undefined: {";
            printConsequenceAtoms(os, true, false);
            os << "}\n";
        }
    }
    releaseDataStructures();
    assignment.finish();
    interp = nullptr;
    totalTimer.stop();
    firstAnswerTimer.stop();
}
