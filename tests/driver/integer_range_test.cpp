// Whole runs at the edges of the integer range: 999999999, the largest
// number that can be written and the largest "#maxint", and 2147483647,
// the largest 32-bit integer, which only arithmetic and aggregates reach.
// Every built-in and the "#sum", "#times" and "#count" aggregates (with
// certain elements, decided while grounding, and with undefined ones,
// decided by the search) must fail there or count as 2147483647, never
// wrap; only an assignment of a value past it ends the run.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "driver/run.h"

namespace {

// top is 2147483646 and max 2147483647, reached by legal additions and a
// successor; the e elements sum to exactly 2147483647.
constexpr const char* PRELUDE =
    "n(999999999). h(147483648).\n"
    "w(Z) :- n(X), n(Y), Z = X + Y.\n"
    "top(Z) :- w(X), h(Y), Z = X + Y.\n"
    "max(Z) :- top(X), #succ(X, Z).\n"
    "e(999999999). e(999999998). e(147483650).\n"
    "m(X) :- max(X). m(1).\n"
    "k(46340). k(46341).\n";

struct Row {
    const char* options;  // besides -silent
    const char* rules;    // after the prelude
    const char* out;
    int status = 0;
    const char* err = "";
};

std::string slurp(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// One run of the program in a child process (a run ends the process),
// standard output and error caught in files.
void expectRun(const Row& row) {
    // One set of files per test: the tests may run side by side.
    const std::string base =
        testing::TempDir() + "integer_range_" + testing::UnitTest::GetInstance()->current_test_info()->name();
    const std::string program = base + ".dl", out = base + ".out", err = base + ".err";
    {
        std::ofstream f(program);
        f << PRELUDE << row.rules << '\n';
    }
    std::vector<std::string> args{"orvex", "-silent"};
    std::istringstream options(row.options);
    for (std::string o; options >> o;) args.push_back(o);
    args.push_back(program);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    EXPECT_EXIT(
        {
            if (!std::freopen(out.c_str(), "w", stdout) || !std::freopen(err.c_str(), "w", stderr)) std::_Exit(99);
            resetRun();
            runMain(static_cast<int>(args.size()), argv.data());
        },
        testing::ExitedWithCode(row.status), "")
        << row.options << '\n'
        << row.rules;
    EXPECT_EQ(slurp(out), row.out) << row.options << '\n' << row.rules;
    EXPECT_EQ(slurp(err), row.err) << row.options << '\n' << row.rules;
}

void expectRuns(const std::vector<Row>& rows) {
    for (const Row& row : rows) expectRun(row);
}

// Undefined elements of the aggregates below.
#define GUESS "u(X) v nu(X) :- e(X).\n"

constexpr const char* SUM_PAST = "Error: the value of the #sum aggregate exceeds the integer range (at most 2147483647).\n";
constexpr const char* TIMES_PAST =
    "Error: the value of the #times aggregate exceeds the integer range (at most 2147483647).\n";

TEST(IntegerRangeDeathTest, BuiltinsAtTheLargestInteger) {
    expectRuns({
        {"-filter=r", "r(Z) :- max(X), #succ(X, Z).", "{}\n"},
        {"-filter=r", "r(Z) :- top(X), #succ(X, Z).", "{r(2147483647)}\n"},
        {"-filter=r", "r(X) :- top(X), max(Y), #succ(X, Y).", "{r(2147483646)}\n"},
        {"-filter=r", "r(Z) :- max(X), #prec(X, Z).", "{r(2147483646)}\n"},
        {"-filter=r", "r(Z) :- max(X), Z = X + 0.", "{r(2147483647)}\n"},
        {"-filter=r", "r(Z) :- max(X), Z = X + 1.", "{}\n"},
        {"-filter=r", "r(Z) :- max(X), Z = X + X.", "{}\n"},
        {"-filter=r", "r(Z) :- max(Z), top(X), Z = X + 1.", "{r(2147483647)}\n"},
        {"-filter=r", "r(Z) :- n(X), Z = X * 1.", "{r(999999999)}\n"},
        {"-filter=r", "r(Z) :- n(X), Z = X * 2.", "{}\n"},
        {"-filter=r", "r(Z) :- max(X), Z = X * X.", "{}\n"},
        {"-filter=r", "r(Z) :- max(X), Z = X * 0.", "{r(0)}\n"},
        {"-filter=r", "r(Z) :- max(X), top(Y), Z = X - Y.", "{r(1)}\n"},
        {"-filter=r", "r(Z) :- max(X), top(Y), Z = Y - X.", "{}\n"},
        {"-filter=r", "r(Z) :- max(X), Z = X - 0.", "{r(2147483647)}\n"},
        {"-filter=r", "r(Z) :- max(X), Z = X / 2.", "{r(1073741823)}\n"},
        {"-filter=r", "r(Z) :- max(X), Z = X / 0.", "{}\n"},
        {"-filter=r", "r(Z) :- max(X), #mod(X, 999999999, Z).", "{r(147483649)}\n"},
        {"-filter=r", "r(Z) :- max(X), #mod(X, 0, Z).", "{}\n"},
        {"-filter=r", "r(Z) :- max(X), #absdiff(0, X, Z).", "{r(2147483647)}\n"},
        {"-filter=r", "r(Z) :- max(X), n(Y), #absdiff(X, Y, Z).", "{r(1147483648)}\n"},
        {"-filter=r", "r(X) :- max(X), top(Y), X > Y, Y < X, X >= Y, Y <= X, X != Y, X > 999999999.",
         "{r(2147483647)}\n"},
        {"-filter=r", "r(X) :- max(X), top(Y), X <= Y.", "{}\n"},
    });
}

TEST(IntegerRangeDeathTest, BuiltinsAtTheLargestMaxint) {
    expectRuns({
        {"-N=999999999 -filter=r,top", "r(Z) :- n(X), #succ(X, Z).", "{}\n"},
        {"-filter=r", "#maxint = 999999999.\nr(Z) :- n(X), #succ(X, Z).", "{}\n"},
        {"-N=999999999 -filter=r", "r(Z) :- n(X), #prec(X, Z).", "{r(999999998)}\n"},
        {"-N=999999999 -filter=r", "r(Z) :- n(X), Z = X + 0.", "{r(999999999)}\n"},
        {"-N=999999999 -filter=r", "r(Z) :- n(X), Z = X + 1.", "{}\n"},
        {"-N=999999999 -filter=r", "r(Z) :- n(X), Z = X * 1.", "{r(999999999)}\n"},
        {"-N=999999999 -filter=r", "r(Z) :- n(X), #absdiff(X, 0, Z).", "{r(999999999)}\n"},
        {"-N=999999999 -filter=r", "r(X) :- n(X), #int(X).", "{r(999999999)}\n"},
    });
}

TEST(IntegerRangeDeathTest, AggregatesOverCertainElements) {
    expectRuns({
        {"-filter=r", "r(S) :- S = #sum{X : e(X)}.", "{r(2147483647)}\n"},
        // Aggregate values are not limited by "#maxint".
        {"-N=999999999 -filter=r", "r(S) :- S = #sum{X : e(X)}.", "{r(2147483647)}\n"},
        {"-filter=r", "r(T) :- S = #sum{X : e(X)}, #succ(S, T).", "{}\n"},
        {"-N=999999999 -filter=r", "r(T) :- S = #sum{X : e(X)}, #succ(S, T).", "{}\n"},
        {"-filter=r", "r(T) :- S = #sum{X : e(X)}, #prec(S, T).", "{r(2147483646)}\n"},
        {"-filter=r", "r(M) :- max(M), #sum{X : e(X)} >= M.", "{r(2147483647)}\n"},
        {"-filter=r", "r(M) :- max(M), M < #sum{X : e(X)}.", "{}\n"},
        {"-filter=r", "e(1).\nr(S) :- S = #sum{X : e(X)}.", "", 1, SUM_PAST},
        {"-filter=r", "r(P) :- P = #times{X : m(X)}.", "{r(2147483647)}\n"},
        {"-filter=r", "r(P) :- P = #times{X : k(X)}.", "{r(2147441940)}\n"},
        {"-filter=r", "m(2).\nr(P) :- P = #times{X : m(X)}.", "", 1, TIMES_PAST},
        {"-filter=r", "r(C) :- max(M), C = #count{X : e(X)}, C < M.", "{r(3)}\n"},
        {"-filter=r", "r(M) :- max(M), #count{X : e(X)} <= M.", "{r(2147483647)}\n"},
        {"-filter=r", "r(M) :- max(M), M < #count{X : e(X)}.", "{}\n"},
    });
}

// The u elements are undefined while grounding.
TEST(IntegerRangeDeathTest, AggregatesOverUndefinedElements) {
    const char* all = "{u(147483650), u(999999998), u(999999999)}\n";
    expectRuns({
        {"-filter=u", GUESS ":- max(M), #sum{X : u(X)} < M.", all},
        {"-filter=u", GUESS "ok :- max(M), #sum{X : u(X)} >= M.\n:- not ok.", all},
        {"-filter=u", GUESS ":- top(T), #sum{X : u(X)} <= T.", all},
        {"-filter=ok", GUESS "ok :- top(T), T < #sum{X : u(X)}.\n:- nu(X).", "{ok}\n"},
        {"-filter=ok", GUESS "ok :- max(M), M < #sum{X : u(X)}.\n:- not ok.", ""},
        // Past the range the value is above every guard but 2147483647,
        // which an aggregate without upper guard gets.
        {"-filter=u", GUESS "e(1).\n:- max(M), #sum{X : u(X)} < M.",
         "{u(147483650), u(999999998), u(999999999)}\n{u(1), u(147483650), u(999999998), u(999999999)}\n"},
        {"-filter=u", GUESS "e(1).\n:- #sum{X : u(X)} > 999999999.",
         "{u(999999999)}\n{u(999999998)}\n{u(1), u(999999998)}\n{u(147483650)}\n{u(1), u(147483650)}\n{}\n{u(1)}\n"},
        {"-filter=v", "v(X) v nv(X) :- k(X).\np(P) :- P = #times{X : k(X)}.\n:- p(P), #times{X : v(X)} < P.",
         "{v(46340), v(46341)}\n"},
        {"-filter=v", "v(X) v nv(X) :- m(X).\n:- v(1).\n:- max(M), #times{X : v(X)} < M.", "{v(2147483647)}\n"},
        {"-filter=v", "v(X) v nv(X) :- m(X).\nv(2) v nv(2).\n:- max(M), #times{X : v(X)} < M.",
         "{v(2147483647)}\n{v(1), v(2147483647)}\n{v(2147483647), v(2)}\n{v(1), v(2147483647), v(2)}\n"},
        {"-filter=ok", GUESS "ok :- max(M), #count{X : u(X)} < M.\n:- nu(X).", "{ok}\n"},
        {"-filter=ok", GUESS "ok :- max(M), M < #count{X : u(X)}.\n:- nu(X).", "{}\n"},
    });
}

}  // namespace
