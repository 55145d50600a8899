// LOOKAHEAD_TRIALS: the only calls by which a lookahead changes its
// generator. The generator implements them; the lookahead heuristics and
// the shared forcing hold nothing else of it that they can write (what they
// read comes as a LOOKAHEAD_VIEW, lookahead_view.h).
#pragma once

#include <cstddef>

// What one computation of a level's candidates counted, for the search's
// statistics: the choice point (counted before its first lookahead, and
// once), the lookaheads and those that failed.
struct PASS_COUNTS {
    long choicePoints = 0;
    long lookaheadsPerformed = 0;
    long inconsistentLookaheads = 0;
};

class LOOKAHEAD_TRIALS {
public:
    // A literal assumed on a level of its own, propagated, and undone.
    struct TRIAL {
        size_t trailMark;     // the value trail before the literal
        size_t chosenLength;  // chosen atoms before the literal
    };
    virtual TRIAL openTrial() = 0;
    // The literal: `value` is TV_FALSE, TV_MUST_BE_TRUE or TV_CHOSEN_TRUE.
    virtual void assumeTrial(int atom, int value) = 0;
    // What was assumed or forced, propagated; false on a conflict.
    virtual bool propagateTrial() = 0;
    // An element of an aggregate assumed MUST_BE_TRUE or FALSE and
    // propagated without its aggregates hearing of it.
    virtual bool propagateElementAlone(int element, bool mustBeTrue) = 0;
    virtual void closeTrial(const TRIAL& trial) = 0;
    // The complement of a failed lookahead at the level itself (`value`
    // TV_FALSE or TV_MUST_BE_TRUE, the atom UNDEFINED).
    virtual void forceLiteral(int atom, int value) = 0;
    // What a computation of the lookahead's candidates counted.
    virtual void countPass(const PASS_COUNTS& counts) = 0;
    // The atoms chosen since there were `length` are chosen no more.
    virtual void forgetChosenSince(size_t length) = 0;

protected:
    ~LOOKAHEAD_TRIALS() = default;
};
