// Unfounded sets of cyclic, non-disjunctive components, and the run that
// prints the deterministic consequences ("-det") or the well-founded model
// ("-wf").
#include <iostream>

#include "generator/model_generator.h"
#include "program/print.h"
#include "rewriting/depgraph.h"


bool MODEL_GENERATOR::checkUnfoundedComponent(int component) {
    DEPGRAPH_LIST atoms = graph->components(component);
    derivationQueue.clear();
    bool allFalse = true;
    for (int a : atoms) {
        int v = value(a);
        int32_t& sh = shadow[static_cast<size_t>(a)];
        sh = v == TV_FALSE ? 1 : 0;
        if (v != TV_FALSE) allFalse = false;
        const uint32_t* range = occurrences.start.data() + occurrences.at(a, OCC_HEAD);
        // The rules of a FALSE atom, and the remaining ones of an atom
        // derived already, are not looked at: a count left over from an
        // earlier check can only lead back to that atom, which the
        // fixpoint below does not derive again.
        if (v == TV_FALSE) continue;
        int32_t* pending = unfoundedPending.data();
        for (uint32_t o = range[0]; o != range[1] && sh != 8; ++o) {
            size_t r = static_cast<size_t>(occurrences.items[o]);
            const MG_RULE_STATE& s = ruleState[r];
            if (s.state & RULE_BODY_FALSE) {
                pending[r] = 0;
                continue;
            }
            if ((s.state & RULE_HEAD_TRUE) || s.mbtHead > 0) {
                bool blocked = false;
                for (uint32_t i = ruleStart[r]; i < rulePos[r]; ++i) {
                    int h = ruleAtoms[i];
                    int hv = value(h);
                    if (atomComponent[static_cast<size_t>(h)] != component && (hv == TV_MUST_BE_TRUE || hv > 3)) {
                        blocked = true;
                        break;
                    }
                }
                if (blocked) {
                    pending[r] = 0;
                    continue;
                }
            }
            pending[r] = componentBody[o];
            if (pending[r] != 0) continue;
            if (sh < 4) {
                sh = 8;
                derivationQueue.push_back(a);
            }
        }
    }
    if (allFalse) return true;

    for (size_t q = 0; q < derivationQueue.size(); ++q) {
        int b = derivationQueue[q];
        uint32_t o = occurrences.start[occurrences.at(b, OCC_POSITIVE_BODY)];
        uint32_t front = occurrences.split[static_cast<size_t>(b) * OCC_RULE_KINDS + OCC_POSITIVE_BODY];
        for (; o != front; ++o) {
            int32_t& pending = unfoundedPending[static_cast<size_t>(occurrences.items[o])];
            if (pending == 0 || --pending != 0) continue;
            // The one head atom of the rule in the component (it has no
            // other: the component is not disjunctive).
            int h = componentBody[o];
            if (shadow[static_cast<size_t>(h)] == 0) {
                shadow[static_cast<size_t>(h)] = 8;
                derivationQueue.push_back(h);
            }
        }
    }

    for (int a : atoms) {
        if (shadow[static_cast<size_t>(a)] != 0 || isAggregateAtom[static_cast<size_t>(a)]) continue;
        int v = value(a);
        if (v == TV_MUST_BE_TRUE || v > 3) return false;
        if (v == TV_UNDEFINED) setFalse(a);
    }
    return true;
}

void MODEL_GENERATOR::printConsequenceAtoms(std::ostream& os, bool undefinedPart, bool printedBefore) {
    for (int a = 0; a < atomCount && a < GROUND_ATOM_TABLE.size(); ++a) {
        int v = value(a);
        if (undefinedPart ? (v != TV_UNDEFINED || headOcc.count(a) == 0) : v <= 3) continue;
        if (!passesOutputFilter(GROUND_ATOM_TABLE.predicate(a))) continue;
        if (printedBefore) os << ", ";
        printedBefore = true;
        if (settings.satlike && !isAggregateAtom[static_cast<size_t>(a)])
            os << a;
        else if (OBJECTS_PRESENT)
            printInObjectMode(os, GROUND_ATOM_TABLE.atom(a));
        else
            printGroundAtom(os, a);
    }
}

void MODEL_GENERATOR::printDeterministicConsequences(bool wellFoundedRun) {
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
