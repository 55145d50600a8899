// The assignment of one run: the values of the atoms (an INTERPRETATION,
// handed to the callbacks and the stability check), the trails of their
// changes and of the running cost, and, while the search runs, the set of
// UNDEFINED atoms.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "program/ground.h"
#include "generator/ids.h"
#include "generator/stack.h"
#include "generator/trails.h"

class ASSIGNMENT {
public:
    // A new interpretation of `atoms` atoms, all UNDEFINED, with the cost
    // given; trailing off.
    INTERPRETATION* start(int atoms, int levels, const COST& cost);
    // Frees the interpretation and the trails.
    void finish();
    INTERPRETATION* interpretation() const { return interp.get(); }

    // When on, every change is recorded (so that a level can be undone) and
    // the set of UNDEFINED atoms is kept.
    bool trailing() const { return trailingOn; }
    void setTrailing(bool on) { trailingOn = on; }

    int value(int atom) const { return value(ATOM_ID(atom)); }
    int value(ATOM_ID atom) const { return values[atom.index()]; }
    void assign(int atom, int value) {
        int& v = values[ATOM_ID(atom).index()];
        if (trailingOn) {
            valueTrail.push_back({ATOM_ID(atom), v});
            if (v == TV_UNDEFINED && keepingUndefined) removeUndefined(ATOM_ID(atom));
        }
        v = value;
    }
    // How propagation has handled an atom's event: not yet (always so for
    // an UNDEFINED atom), as FALSE, or as true (MUST_BE_TRUE or
    // CHOSEN_TRUE; the later TRUE of a MUST_BE_TRUE atom changes nothing).
    // Kept per literal (atom << 1 | negated): set when the handled event
    // made that literal false. Undoing an assignment from UNDEFINED clears
    // both of the atom's.
    enum HANDLING { HANDLED_FALSE, HANDLED_TRUE };
    // The byte is a type of its own rather than a char, so that setting it
    // does not make the compiler reload every other field it has read.
    enum class HANDLED_BYTE : uint8_t { NO = 0, YES = 1 };
    void setHandled(int atom, HANDLING how) {
        literalHandledFalse.of(ATOM_ID(atom), how == HANDLED_TRUE) = HANDLED_BYTE::YES;
    }
    bool handledFalse(int32_t literal) const { return handledFalse(LITERAL_ID(literal)); }
    bool handledFalse(LITERAL_ID literal) const { return literalHandledFalse[literal] != HANDLED_BYTE::NO; }
    bool handled(int atom) const { return handled(ATOM_ID(atom)); }
    bool handled(ATOM_ID atom) const {
        // Both literals' bytes in one read.
        uint16_t both;
        std::memcpy(&both, literalHandledFalse.data() + 2 * atom.index(), sizeof both);
        return both != 0;
    }
    // Per literal, 1 where handledFalse holds.
    const HANDLED_BYTE* handledFalseLiterals() const { return literalHandledFalse.data(); }

    // The running cost at weak-constraint level `level` (1-based) grows.
    void addCost(int level, uint64_t weight) {
        uint64_t& sum = interp->cost.sums[costSlot(level)];
        if (trailingOn) costTrail.emplace_back(level, sum);
        sum += weight;
    }

    void openLevel() {
        valueTrail.push_back(LEVEL_MARKER);
        costTrail.emplace_back(-1, 0);
    }
    // Restores the values and the cost recorded since the last openLevel.
    void undoLevel();

    // The changes recorded so far, oldest first, with a LEVEL_MARKER where
    // a level was opened.
    const VALUE_TRAIL& trail() const { return valueTrail; }

    // The set of UNDEFINED atoms, from the values as they are now.
    void startUndefinedSet();
    // Around a level that is always undone before the set is read again
    // (a lookahead's trial): its assignments and their undo leave the set
    // alone, as they would leave it unchanged.
    void pauseUndefinedSet() { keepingUndefined = false; }
    void resumeUndefinedSet() { keepingUndefined = !undefinedBits.empty(); }
    // The UNDEFINED atoms in number order (when `only` is given, those
    // whose entry is set), into `out`.
    void sortedUndefinedAtoms(std::vector<int32_t>& out, const uint8_t* only) const;

private:
    // One bit per UNDEFINED atom, and one summary bit per word of them that
    // is not zero: the atoms come out in number order without a sort.
    static constexpr size_t wordOf(ATOM_ID atom) { return atom.index() >> 6; }
    static constexpr uint64_t bitOf(ATOM_ID atom) { return uint64_t{1} << (atom.value() & 63); }
    void removeUndefined(ATOM_ID atom) {
        size_t w = wordOf(atom);
        undefinedBits[w] &= ~bitOf(atom);
        if (undefinedBits[w] == 0) undefinedSummary[w >> 6] &= ~(uint64_t{1} << (w & 63));
    }
    void addUndefined(ATOM_ID atom) {
        size_t w = wordOf(atom);
        undefinedBits[w] |= bitOf(atom);
        undefinedSummary[w >> 6] |= uint64_t{1} << (w & 63);
    }

    std::unique_ptr<INTERPRETATION> interp;
    // The interpretation's values, which keep their size while it lives:
    // one load fewer on every read.
    int* values = nullptr;
    LITERAL_VECTOR<HANDLED_BYTE> literalHandledFalse;
    bool trailingOn = false;
    VALUE_TRAIL valueTrail;
    STACK<std::pair<int32_t, uint64_t>> costTrail;  // (level, old cost); marker level -1
    // Kept on every assignment and every undo while trailing (apart from a
    // paused trial's), so that the choice and the completion of a leaf look
    // only at what is still open.
    std::vector<uint64_t> undefinedBits, undefinedSummary;
    bool keepingUndefined = false;  // the set exists and is not paused
};
