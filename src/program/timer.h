// Wall-clock timers for the statistics. A TIMER accumulates the time
// between start and stop calls; nothing depends on its value.
#pragma once

#include <ostream>

struct TIMER {
    long seconds = 0;
    long microseconds = 0;  // kept in 0..999999
    bool running = false;

    void start();
    void stop();
    void reset() { *this = TIMER(); }
};

// Brings microseconds back into 0..999999 by one borrow or carry.
void normaliseTimer(TIMER& t);
// a + b, normalised.
TIMER addTimers(const TIMER& a, const TIMER& b);
// a - b, normalised.
TIMER subtractTimers(const TIMER& a, const TIMER& b);
// "<seconds>.<six digits>", or "TIMING ERROR." when a part is negative.
void printTimer(std::ostream& os, const TIMER& t);

// The phases of a run: 0 parsing, 1 basic rewriting, 2 projection,
// 3 subsumption, 4 Magic Sets, 5 instantiation, 6 depgraph,
// 7 postprocessing, 8 constraints, 9 one rule under -stats-grounding++,
// 10 indexing, 11 total, 12 relevant predicates.
constexpr int TIMER_COUNT = 13;
enum TIMER_INDEX {
    TIMER_PARSING = 0,
    TIMER_REWRITING_BASIC = 1,
    TIMER_REWRITING_PROJECTION = 2,
    TIMER_SUBSUMPTION = 3,
    TIMER_MAGIC_SETS = 4,
    TIMER_INSTANTIATION = 5,
    TIMER_DEPGRAPH = 6,
    TIMER_POSTPROCESSING = 7,
    TIMER_CONSTRAINTS = 8,
    TIMER_RULE = 9,
    TIMER_INDEXING = 10,
    TIMER_TOTAL = 11,
    TIMER_RELEVANT = 12,
};
extern TIMER TIMERS[TIMER_COUNT];
