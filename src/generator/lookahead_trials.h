// LOOKAHEAD_TRIALS: the only calls by which a lookahead changes its
// generator. The generator implements them (propagation.cpp; the calls are
// direct, none virtual); the lookahead heuristics and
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
    TRIAL openTrial();
    // The literal: `value` is TV_FALSE, TV_MUST_BE_TRUE or TV_CHOSEN_TRUE.
    void assumeTrial(int atom, int value);
    // What was assumed or forced, propagated; false on a conflict.
    bool propagateTrial();
    // An element of an aggregate assumed MUST_BE_TRUE or FALSE and
    // propagated without its aggregates hearing of it.
    bool propagateElementAlone(int element, bool mustBeTrue);
    void closeTrial(const TRIAL& trial);
    // The complement of a failed lookahead at the level itself (`value`
    // TV_FALSE or TV_MUST_BE_TRUE, the atom UNDEFINED).
    void forceLiteral(int atom, int value);
    // What a computation of the lookahead's candidates counted.
    void countPass(const PASS_COUNTS& counts);
    // The atoms chosen since there were `length` are chosen no more.
    void forgetChosenSince(size_t length);

protected:
    LOOKAHEAD_TRIALS() = default;
    ~LOOKAHEAD_TRIALS() = default;
    LOOKAHEAD_TRIALS(const LOOKAHEAD_TRIALS&) = default;
    LOOKAHEAD_TRIALS& operator=(const LOOKAHEAD_TRIALS&) = default;
};
