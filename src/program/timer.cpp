/*
 * Accumulates wall-clock time by subtracting the clock at start and adding it at stop, so between
 * the two calls a TIMER holds its earlier total minus the start time, normally a negative number
 * of seconds. Both steps, like the sum and difference of two timers, end in normaliseTimer.
 */
#include "program/timer.h"

#include <sys/time.h>

#include <cstdio>
#include <iostream>

TIMER TIMERS[TIMER_COUNT];

// One borrow or carry is enough because adding or subtracting two parts in 0..999999 gives
// -999999..1999998: 2 s and -300000 us become 1 s and 700000 us.
void normaliseTimer(TIMER& t) {
    if (t.microseconds < 0) {
        t.microseconds += 1000000;
        t.seconds -= 1;
    } else if (t.microseconds > 999999) {
        t.microseconds -= 1000000;
        t.seconds += 1;
    }
}

static bool readClock(long& seconds, long& microseconds) {
    struct timeval tv;
    if (gettimeofday(&tv, nullptr) != 0) {
        std::cerr << "Warning: gettimeofday failed, timing results will be wrong" << std::endl;
        return false;
    }
    seconds = static_cast<long>(tv.tv_sec);
    microseconds = static_cast<long>(tv.tv_usec);
    return true;
}

void TIMER::start() {
    running = true;
    long s, us;
    if (!readClock(s, us)) return;
    seconds -= s;
    microseconds -= us;
    normaliseTimer(*this);
}

void TIMER::stop() {
    running = false;
    long s, us;
    if (!readClock(s, us)) return;
    seconds += s;
    microseconds += us;
    normaliseTimer(*this);
}

TIMER addTimers(const TIMER& a, const TIMER& b) {
    TIMER r;
    r.seconds = a.seconds + b.seconds;
    r.microseconds = a.microseconds + b.microseconds;
    normaliseTimer(r);
    return r;
}

TIMER subtractTimers(const TIMER& a, const TIMER& b) {
    TIMER r;
    r.seconds = a.seconds - b.seconds;
    r.microseconds = a.microseconds - b.microseconds;
    normaliseTimer(r);
    return r;
}

void printTimer(std::ostream& os, const TIMER& t) {
    if (t.seconds < 0 || t.microseconds < 0) {
        os << "TIMING ERROR.";
        return;
    }
    char digits[32];
    std::snprintf(digits, sizeof digits, "%06ld", t.microseconds);
    os << t.seconds << '.' << digits;
}
