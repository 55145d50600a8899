// GENERATOR_PROBE: the unit tests' hold on a generator's running search.
// It starts the search the way computeAnswerSets does, drives propagation
// one level at a time and hands out the parts behind it, so that a test
// can look at them between the steps.
#pragma once

#include <cstddef>

#include "generator/generator_core.h"

class GENERATOR_PROBE {
public:
    explicit GENERATOR_PROBE(MODEL_GENERATOR& generator) : mg(*generator.core) {}

    // The search's own start, up to the deterministic consequences: every
    // atom UNDEFINED, nothing chosen, the propagation structures built.
    void start() {
        mg.interp = mg.assignment.start(mg.atomCount, mg.levels, mg.callerCost);
        mg.level = 0;
        mg.chosenTrue.assign(static_cast<size_t>(mg.atomCount), 0);
        mg.chosenAtoms.clear();
        mg.initDataStructures();
    }
    // Only the propagation structures (no interpretation).
    void buildStructures() { mg.initDataStructures(); }
    bool deterministicConsequences() { return mg.computeDeterministicConsequences(); }
    // Where the search makes its first choice: level 1, every change
    // trailed.
    void startSearch() {
        mg.level = 1;
        mg.assignment.setTrailing(true);
        mg.assignment.startUndefinedSet();
    }
    void stopTrailing() { mg.assignment.setTrailing(false); }
    const SEARCH_STATISTICS& stats() const { return mg.stats; }
    void finish() {
        mg.releaseDataStructures();
        mg.assignment.finish();
    }

    // One level: opened, the literal set (as a choice would set it), then
    // propagated; undone to the chosen atoms there were before it.
    void openLevel() { mg.openLevel(); }
    // `value` is TV_FALSE, TV_MUST_BE_TRUE or TV_CHOSEN_TRUE; a chosen atom
    // is recorded as chosen when `recordChosen` is set.
    void set(int atom, int value, bool recordChosen) {
        if (value == TV_FALSE) {
            mg.setFalse(atom);
        } else if (value == TV_MUST_BE_TRUE) {
            mg.setMustBeTrue(atom);
        } else {
            mg.setChosenTrue(atom);
            if (recordChosen) {
                mg.chosenTrue[ATOM_ID(atom)] = 1;
                mg.chosenAtoms.push_back(atom);
            }
        }
    }
    bool propagate() { return mg.propagate(); }
    void undoLevel(size_t chosenLength) { mg.undoLevel(chosenLength); }
    size_t chosenCount() const { return mg.chosenAtoms.size(); }

    int value(int atom) const { return mg.value(atom); }
    const INTERPRETATION& interpretation() const { return *mg.interp; }
    // The running cost, for tests of what depends on it.
    COST& runningCost() { return mg.interp->cost; }
    // The best cost and whether it is the optimum, as an answer set found
    // (or the cost bound given) leaves them.
    COST& bestCost() { return mg.bestCost; }
    bool& optimumKnown() { return mg.optimumKnown; }
    bool unfoundedChecking() const { return mg.unfoundedChecking; }
    const ID_VECTOR<COMPONENT_ID, uint8_t>& cyclicNonDisjunctive() const { return mg.componentCyclicNonDisjunctive; }
    UNFOUNDED_SET_CHECK& unfounded() { return mg.unfounded; }
    const OCC_BLOCK& occurrences() const { return mg.occurrences; }
    GENERATOR_WEAK_CONSTRAINTS& weak() { return mg.weak; }
    LOOKAHEAD_HEURISTICS& heuristics() { return mg.heuristics; }
    LOOKAHEAD_PROGRAM lookaheadProgram() const { return mg.lookaheadView().program; }
    // The aggregate tables and bounds; null without any aggregate atom.
    const GENERATOR_AGGREGATES* aggregates() const { return mg.aggregation.tables(); }

private:
    GENERATOR_CORE& mg;
};
