/*
 * Checks timer arithmetic and the printed form of timers and costs, where a running or negative
 * timer prints an error text instead of a number.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "driver/answers.h"
#include "program/timer.h"

namespace {

std::string show(const TIMER& t) {
    std::ostringstream os;
    printTimer(os, t);
    return os.str();
}

TEST(Timer, PrintsSecondsAndSixDigits) {
    TIMER t;
    EXPECT_EQ(show(t), "0.000000");
    t.seconds = 3;
    t.microseconds = 42;
    EXPECT_EQ(show(t), "3.000042");
}

TEST(Timer, AdditionCarriesAndSubtractionBorrows) {
    TIMER a, b;
    a.seconds = 0;
    a.microseconds = 600000;
    b = a;
    TIMER sum = addTimers(a, b);
    EXPECT_EQ(show(sum), "1.200000");
    // 0.6 s - 1.2 s is kept as -1 s plus 400000 microseconds: the microseconds stay in 0 to 999999
    // and the seconds carry the sign.
    TIMER difference = subtractTimers(b, sum);
    EXPECT_EQ(difference.seconds, -1);
    EXPECT_EQ(difference.microseconds, 400000);
    EXPECT_EQ(show(difference), "TIMING ERROR.");
}

TEST(Timer, RunningTimerShowsAnError) {
    TIMER t;
    t.start();
    EXPECT_TRUE(t.running);
    EXPECT_EQ(show(t), "TIMING ERROR.");
    t.stop();
    EXPECT_FALSE(t.running);
    EXPECT_GE(t.seconds, 0);
    EXPECT_GE(t.microseconds, 0);
    EXPECT_LE(t.microseconds, 999999);
}

std::string cost(std::vector<uint64_t> sums) {
    COST c(static_cast<int>(sums.size()));
    c.sums = std::move(sums);
    std::ostringstream os;
    printCost(os, c);
    return os.str();
}

TEST(Cost, WeightsInThousandths) {
    // The entry at index i belongs to level i + 1. Sums are in thousandths: 1050 prints as 1.050,
    // but a multiple of 1000 prints without decimals.
    EXPECT_EQ(cost({1500, 2}), "<[1.500:1],[0.002:2]>");
    EXPECT_EQ(cost({1050}), "<[1.050:1]>");
    EXPECT_EQ(cost({3000}), "<[3:1]>");
    EXPECT_EQ(cost({0, 0, 7000}), "<[0:1],[0:2],[7:3]>");
    EXPECT_EQ(cost({}), "<>");
}

}  // namespace
