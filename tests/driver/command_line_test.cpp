/*
 * Feeds argument lists to readCommandLine and checks the global settings, the returned outcome and
 * the exact warnings on standard error. The helper readWith does every such reading: it resets the
 * globals, builds an argv, captures the error stream and returns both results. The settings
 * themselves stay in the globals, so a test must look at them before its next readWith. Most tests
 * loop over a table of cases, which the reset makes independent of each other. The tests at the
 * end call the list, suffix and number helpers directly.
 */
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "driver/command_line.h"
#include "driver/frontend.h"
#include "driver/run.h"
#include "frontends/diagnosis/diagnosis.h"
#include "frontends/planning/planning.h"
#include "program/options.h"

namespace {

// Owns the words and the pointer array that main would receive. The pointers refer to the strings
// of this very object, so a copy would still point into the original.
struct Argv {
    std::vector<std::string> words;
    std::vector<char*> pointers;
    explicit Argv(std::vector<std::string> w) : words(std::move(w)) {
        // Index 0 holds the program name, as in a real argv, so the arguments under test start at
        // index 1.
        words.insert(words.begin(), "orvex");
        // Pointers are taken only after the last change to words, because an insertion moves the
        // strings and can invalidate their data.
        for (std::string& s : words) pointers.push_back(s.data());
        // A C argv ends with a null pointer that argc does not count: one argument gives argc 2
        // and three pointers.
        pointers.push_back(nullptr);
    }
    int argc() const { return static_cast<int>(words.size()); }
    char** argv() { return pointers.data(); }
};

struct ReadResult {
    COMMAND_LINE cl;
    std::string err;
};

ReadResult readWith(std::vector<std::string> args) {
    // The reset comes first so that a setting from an earlier reading cannot make a check pass.
    // Nothing is reset afterwards, which lets the caller inspect the globals.
    resetRun();
    Argv a(std::move(args));
    testing::internal::CaptureStderr();
    // The words in a are destroyed on return, so nothing the caller reads from r may point into
    // them.
    ReadResult r;
    r.cl = readCommandLine(a.argc(), a.argv());
    r.err = testing::internal::GetCapturedStderr();
    return r;
}

class CommandLineTest : public testing::Test {
protected:
    // Leaves default settings behind for tests outside this fixture.
    void TearDown() override { resetRun(); }
};

// The check is a function because it has to read the globals after the arguments were processed; a
// plain bool would be computed while the table is built.
struct OPTION_CASE {
    std::vector<std::string> args;
    std::function<bool()> holds;
    const char* what;
};

TEST_F(CommandLineTest, EachOptionSetsItsSetting) {
    // Arguments act from left to right. A switch that turns something off therefore often follows
    // the one that turns it on, so that the check cannot pass on the default alone. The planning
    // check methods are stored one lower than written: -FPcheck=2 gives 1 and -FPsoundcheck=1
    // gives 0. A bad -n value falls back to 0, meaning all, without a warning, unlike -N.
    const OPTION_CASE cases[] = {
        {{"-n=3"}, [] { return OPTIONS.answerSetLimit == 3; }, "-n=3"},
        {{"-n=3", "-n=all"}, [] { return OPTIONS.answerSetLimit == 0; }, "-n=all"},
        {{"-n=abc"}, [] { return OPTIONS.answerSetLimit == 0; }, "-n= not a number means all"},
        {{"-N=17"}, [] { return OPTIONS.maxint == 17; }, "-N="},
        {{"-det"}, [] { return OPTIONS.det; }, "-det"},
        {{"-wf"}, [] { return OPTIONS.wellFounded; }, "-wf"},
        {{"--well-founded"}, [] { return OPTIONS.wellFounded; }, "--well-founded"},
        {{"-instantiate"}, [] { return OPTIONS.instantiateOnly; }, "-instantiate"},
        {{"-finitecheck"}, [] { return OPTIONS.finitecheck; }, "-finitecheck"},
        {{"-finitecheck", "-nofinitecheck"}, [] { return !OPTIONS.finitecheck; }, "-nofinitecheck"},
        {{"-maxfuncnesting=4"}, [] { return OPTIONS.maxfuncnesting == 4u; }, "-maxfuncnesting="},
        {{"-nofacts"}, [] { return !OPTIONS.facts; }, "-nofacts"},
        {{"-nofacts", "-facts"}, [] { return OPTIONS.facts; }, "-facts"},
        {{"-satlike", "-wctrace", "--witness", "-silent", "-v"},
         [] { return OPTIONS.satlike && OPTIONS.wctrace && OPTIONS.witness && OPTIONS.silent && OPTIONS.verbose; },
         "output switches"},
        {{"--depgraph", "-exists"}, [] { return OPTIONS.printDepgraphs && OPTIONS.exists; }, "--depgraph -exists"},
        {{"-kernel=2"}, [] { return OPTIONS.kernel == 2; }, "-kernel="},
        {{"--pospts"}, [] { return !OPTIONS.negpts; }, "--pospts"},
        {{"--ptcache=9"}, [] { return OPTIONS.ptcache == 9; }, "--ptcache="},
        {{"--nocomplpt"}, [] { return !OPTIONS.complpt; }, "--nocomplpt"},
        {{"--combinecomplpt=3"}, [] { return OPTIONS.combinecomplpt == 3; }, "--combinecomplpt="},
        {{"--cannotchoosecomplpt"}, [] { return !OPTIONS.canchoosecomplpt; }, "--cannotchoosecomplpt"},
        {{"--noGUS"}, [] { return !OPTIONS.GUS; }, "--noGUS"},
        {{"--heuristic=1,2", "--heuristic=3"},
         [] { return OPTIONS.heuristic == std::vector<unsigned>{1, 2, 3}; }, "repeated --heuristic appends"},
        {{"--cheuristic=6"}, [] { return OPTIONS.cheuristic == std::vector<unsigned>{6}; }, "--cheuristic="},
        {{"--combineheuristic=0,1"},
         [] { return OPTIONS.combineheuristic == std::vector<unsigned>{0, 1}; }, "--combineheuristic="},
        {{"-stats"}, [] { return OPTIONS.statsLevel == 1; }, "-stats"},
        {{"-stats++"}, [] { return OPTIONS.statsLevel == 2; }, "-stats++"},
        {{"-stats-grounding++"}, [] { return OPTIONS.statsGrounding && OPTIONS.statsLevel == 0; }, "grounding"},
        {{"--print-edb", "--print-gidb", "--print-interpret"},
         [] { return OPTIONS.printEdb && OPTIONS.printGidb && OPTIONS.printInterpret && !OPTIONS.printIdb; },
         "listing flags"},
        {{"-O0"},
         [] {
             // Everything listed goes off except ORdr, which -O0 must leave on.
             const OPTIONS_T& o = OPTIONS;
             return !o.ODMS && !o.ODMSplus && !o.OODMS && !o.OS && !o.ORb && !o.ORp && !o.OGp && !o.OGs &&
                    !o.OH && !o.OPf && o.OGo == 0 && o.ORdr;
         },
         "-O0"},
        {{"-O0", "-OGo2"}, [] { return OPTIONS.OGo == 2 && !OPTIONS.OGp; }, "options act in order"},
        {{"-OMS"}, [] { return OPTIONS.magicSetsRequested && OPTIONS.OODMS; }, "-OMS"},
        {{"-ODMS+"}, [] { return OPTIONS.magicSetsRequested && OPTIONS.ODMS && OPTIONS.ODMSplus; }, "-ODMS+"},
        {{"-ODMS+", "-ODMS-"}, [] { return !OPTIONS.ODMS && !OPTIONS.ODMSplus; }, "-ODMS-"},
        {{"-OMS-"}, [] { return !OPTIONS.ODMS && !OPTIONS.ODMSplus && !OPTIONS.OODMS; }, "-OMS-"},
        {{"-OR-"}, [] { return !OPTIONS.ORb && !OPTIONS.ORp; }, "-OR-"},
        {{"-ORp-", "-OH-", "-OS"}, [] { return !OPTIONS.ORp && !OPTIONS.OH && OPTIONS.OS && OPTIONS.ORb; },
         "single switches"},
        {{"-OPf"}, [] { return OPTIONS.OPf; }, "-OPf"},
        {{"-OM-"}, [] { return OPTIONS.modelCheckerOff; }, "-OM-"},
        {{"-OMm=5"}, [] { return MODEL_CHECK_MODE == 5; }, "-OMm="},
        {{"-brave"}, [] { return SELECTED_FRONTEND == FRONTEND_BRAVE; }, "-brave"},
        {{"-FC"}, [] { return SELECTED_FRONTEND == FRONTEND_CAUTIOUS; }, "-FC"},
        {{"-FD", "-FR"}, [] { return SELECTED_FRONTEND == FRONTEND_REITER && DIAGNOSIS_VARIANT == 0; },
         "later front-end wins"},
        {{"-FDmincost"}, [] { return SELECTED_FRONTEND == FRONTEND_ABDUCTIVE && DIAGNOSIS_VARIANT == 3; },
         "-FDmincost"},
        {{"-FPc"}, [] { return SELECTED_FRONTEND == FRONTEND_PLANNING_C && PLANNING_MODE == 0; }, "-FPc"},
        {{"-FP"}, [] { return SELECTED_FRONTEND == FRONTEND_PLANNING_K && PLANNING_MODE == 4; }, "-FP"},
        {{"-FPopt"}, [] { return PLANNING_MODE == 2; }, "-FPopt"},
        {{"-FPcheck=2"}, [] { return PLANNING_MODE == 1 && SECURE_CHECK_METHOD == 1; }, "-FPcheck="},
        {{"-FPsoundcheck=1"}, [] { return SOUND_CHECK_METHOD == 0; }, "-FPsoundcheck="},
        {{"-planlength=7", "-plancache=5", "-planmaxactions=2"},
         [] { return PLAN_LENGTH == 7 && PLAN_CACHE_SIZE == 5u && MAX_ACTIONS_PER_TIME == 2u; }, "planning values"},
        {{"-FS"}, [] { return SELECTED_FRONTEND == FRONTEND_SQL; }, "-FS"},
        {{"-wait", "--"}, [] { return OPTIONS.wait && OPTIONS.readStdin; }, "-wait --"},
        {{"-filter=p,q", "-pfilter=r"},
         [] {
             // The two options fill separate sets, so neither name list may leak into the other.
             return OPTIONS.filterNames == std::set<std::string>{"p", "q"} &&
                    OPTIONS.pfilterNames == std::set<std::string>{"r"};
         },
         "filters"},
    };
    for (const OPTION_CASE& c : cases) {
        // The reading must come before holds(), which looks at the globals it has just filled.
        // Each case must also finish with CL_RUN and write nothing to standard error.
        ReadResult r = readWith(c.args);
        EXPECT_EQ(r.cl.outcome, CL_RUN) << c.what;
        EXPECT_TRUE(c.holds()) << c.what;
        EXPECT_EQ(r.err, "") << c.what;
    }
}

// Other tests rely on these values: a refused -N leaves maxint at -1, and a refused -plancache
// leaves 10000. As -1 lies outside the accepted range of -N, it stays distinct from an explicit
// -N=0.
TEST_F(CommandLineTest, DefaultsBeforeAnyOption) {
    ReadResult r = readWith({});
    EXPECT_EQ(OPTIONS.maxint, -1);
    EXPECT_EQ(OPTIONS.OGo, 2);
    EXPECT_TRUE(OPTIONS.ORb && OPTIONS.ORp && OPTIONS.ORdr && OPTIONS.OGp && OPTIONS.OGs && OPTIONS.OH);
    EXPECT_TRUE(OPTIONS.ODMS);
    EXPECT_FALSE(OPTIONS.OS || OPTIONS.OPf || OPTIONS.ODMSplus || OPTIONS.OODMS);
    EXPECT_EQ(OPTIONS.ptcache, 5);
    EXPECT_EQ(PLAN_CACHE_SIZE, 10000u);
    EXPECT_EQ(r.cl.inputCount, 0);
}

TEST_F(CommandLineTest, InputsAreCountedNotOpened) {
    // An option between two inputs neither ends the list nor counts as an input, so the result is
    // 2. The names need not exist for the outcome to be CL_RUN.
    ReadResult r = readWith({"a.dl", "-silent", "missing.dl"});
    EXPECT_EQ(r.cl.inputCount, 2);
    EXPECT_EQ(r.cl.outcome, CL_RUN);
}

TEST_F(CommandLineTest, InformationalAndUnknownOptionsStopTheLoop) {
    // Reading stops at the first unknown word, so the -silent behind it must have no effect. The
    // word itself is reported back through unknownOption.
    ReadResult r = readWith({"-nonsense", "-silent"});
    EXPECT_EQ(r.cl.outcome, CL_UNKNOWN);
    EXPECT_EQ(r.cl.unknownOption, "-nonsense");
    EXPECT_FALSE(OPTIONS.silent);

    // Help ends the reading in the same way, and the settings after it stay untouched.
    r = readWith({"-h", "-silent"});
    EXPECT_EQ(r.cl.outcome, CL_HELP);
    EXPECT_FALSE(OPTIONS.silent);
    EXPECT_EQ(readWith({"-help"}).cl.outcome, CL_HELP);
    EXPECT_EQ(readWith({"-license"}).cl.outcome, CL_LICENSE);
    // Near misses of exact options are unknown, not prefixes.
    EXPECT_EQ(readWith({"-silentx"}).cl.outcome, CL_UNKNOWN);
    // An option that takes a minus suffix does not take a plus as well, a lone dash is not an
    // input name, and -OGo accepts listed levels only.
    EXPECT_EQ(readWith({"-ORb+"}).cl.outcome, CL_UNKNOWN);
    EXPECT_EQ(readWith({"-"}).cl.outcome, CL_UNKNOWN);
    EXPECT_EQ(readWith({"-OGo3"}).cl.outcome, CL_UNKNOWN);
}

// For a refused argument, expected is the value the setting had before, since nothing may be
// stored.
struct RANGE_CASE {
    const char* argument;
    int expected;
    bool warns;
};

TEST_F(CommandLineTest, IntegerOptionValuesAreRangeChecked) {
    const char* warning =
        "Argument to -N=<n> must be an integer between 0 and 999999999 (inclusive) - ignored.\n";
    // The limits are inclusive, so 999999999 passes and 1000000000 is refused. An empty value
    // reads as 0, but a single blank is an error. A leading blank or plus sign is accepted, while
    // trailing text as in 5x spoils the whole value. The very long number must be refused as out
    // of range, not wrapped into it.
    const RANGE_CASE cases[] = {
        {"-N=5", 5, false},           {"-N=", 0, false},          {"-N= 12", 12, false},
        {"-N=+12", 12, false},        {"-N=999999999", 999999999, false},
        {"-N=1000000000", -1, true},  {"-N=-1", -1, true},        {"-N=5x", -1, true},
        {"-N=abc", -1, true},         {"-N=99999999999999999999999999", -1, true},
        {"-N= ", -1, true},
    };
    for (const RANGE_CASE& c : cases) {
        ReadResult r = readWith({c.argument});
        EXPECT_EQ(OPTIONS.maxint, c.expected) << c.argument;
        EXPECT_EQ(r.err, c.warns ? warning : "") << c.argument;
    }
}

TEST_F(CommandLineTest, BadValueKeepsThePreviousOne) {
    // The first argument makes the old value 3, so the check can tell keeping it from returning to
    // the default.
    ReadResult r = readWith({"-kernel=3", "-kernel=x"});
    EXPECT_EQ(OPTIONS.kernel, 3);
    EXPECT_EQ(r.err, "Argument to -kernel=<n> must be an integer between 0 and 999999999 (inclusive) - ignored.\n");
    // The setting is unsigned, so a stored -4 would turn into a huge nesting depth; the value has
    // to be refused before the conversion.
    r = readWith({"-maxfuncnesting=2", "-maxfuncnesting=-4"});
    EXPECT_EQ(OPTIONS.maxfuncnesting, 2u);
    EXPECT_NE(r.err.find("Argument to -maxfuncnesting=<n>"), std::string::npos);
    r = readWith({"-plancache=1000000000"});
    EXPECT_EQ(PLAN_CACHE_SIZE, 10000u);
    EXPECT_NE(r.err.find("Argument to -plancache=<n>"), std::string::npos);
}

// The model checker has four strategies; every other value is refused
// with a warning and leaves the mode as it was (here 1).
TEST_F(CommandLineTest, ModelCheckModeTakesOnlyItsFourStrategies) {
    const char* warning = "Argument to -OMm=<n> must be 0, 1, 5 or 9 - ignored.\n";
    // The two ten-digit values are 2^32 and 2^32 + 1, which cut down to 32 bits would become the
    // valid modes 0 and 1. The range must be checked on the full number. For the second one the
    // mode is 1 either way, so only the warning shows the refusal.
    const RANGE_CASE cases[] = {
        {"-OMm=0", 0, false},  {"-OMm=5", 5, false},  {"-OMm=9", 9, false},
        {"-OMm=", 0, false},   {"-OMm=3", 1, true},   {"-OMm=99", 1, true},
        {"-OMm=-1", 1, true},  {"-OMm=4294967296", 1, true},
        {"-OMm=4294967297", 1, true},  {"-OMm=5x", 1, true},  {"-OMm=x", 1, true},
    };
    for (const RANGE_CASE& c : cases) {
        // Presetting mode 1 separates a refused value, which leaves 1, from the empty value, which
        // stores 0.
        ReadResult r = readWith({"-OMm=1", c.argument});
        EXPECT_EQ(MODEL_CHECK_MODE, c.expected) << c.argument;
        EXPECT_EQ(r.err, c.warns ? warning : "") << c.argument;
        EXPECT_EQ(r.cl.outcome, CL_RUN) << c.argument;
    }
}

TEST_F(CommandLineTest, ParseIntOptionIgnoresOtherNames) {
    int target = 7;
    // The value 3 lies within 0 to 9, so the false result can only come from the name, which is
    // compared with regard to case. The target must not be written in that event.
    EXPECT_FALSE(parseIntOption("-N=", "-n=3", &target, 0, 9));
    EXPECT_EQ(target, 7);
}

// The warning is the complete text expected on standard error, and an empty string means that
// nothing may be written.
struct LIST_CASE {
    const char* value;
    std::vector<unsigned> expected;
    const char* warning;
};

TEST_F(CommandLineTest, CostboundLists) {
    // An underscore reads as UINT_MAX. Reading stops at the first fault and keeps what came before
    // it: in 1,,2 the 1 is stored, then the rest ,2 fails and the final 2 is never reached. If
    // nothing at all was read, a second warning about the empty list follows.
    const LIST_CASE cases[] = {
        {"2,_,1", {2, UINT_MAX, 1}, ""},
        {"2,", {2}, "Warning: costbound specification terminated by comma.\n"},
        {"3;4", {3}, "Warning: Heuristic specification contains a bad delimiter: ';'\n"},
        {"x1",
         {},
         "Warning: costbound specification is bad: 'x1'\n"
         "Warning: Empty costbound specification. Using default costbound.\n"},
        {"", {}, "Warning: costbound specification is bad: ''\nWarning: Empty costbound specification. Using default costbound.\n"},
        {"1,,2", {1}, "Warning: costbound specification is bad: ',2'\n"},
    };
    for (const LIST_CASE& c : cases) {
        ReadResult r = readWith({std::string("-costbound=") + c.value});
        EXPECT_EQ(OPTIONS.costbound, c.expected) << c.value;
        // The flag is set even when the list ends up empty, so an empty costbound does not mean
        // that the option was absent.
        EXPECT_TRUE(OPTIONS.costboundGiven) << c.value;
        EXPECT_EQ(r.err, c.warning) << c.value;
    }
}

TEST_F(CommandLineTest, HeuristicLists) {
    // The list follows the same rules as a costbound. A sign is not part of a number here, so -1
    // is bad from its first character and leaves the list empty, while 5:6 still yields the 5
    // before the bad delimiter.
    const LIST_CASE cases[] = {
        {"0,2,4", {0, 2, 4}, ""},
        {"5,", {5}, "Warning: Heuristic specification terminated by comma.\n"},
        {"5:6", {5}, "Warning: Heuristic specification contains a bad delimiter: ':'\n"},
        {"-1",
         {},
         "Warning: Heuristic specification is bad: '-1'\n"
         "Warning: Empty heuristic specification. Using default heuristic.\n"},
    };
    for (const LIST_CASE& c : cases) {
        ReadResult r = readWith({std::string("--heuristic=") + c.value});
        EXPECT_EQ(OPTIONS.heuristic, c.expected) << c.value;
        EXPECT_EQ(r.err, c.warning) << c.value;
    }
}

TEST_F(CommandLineTest, PlanningCheckMethods) {
    // An unknown secure check method falls back to the first one, stored as 0, and the planning
    // mode still changes to 1.
    ReadResult r = readWith({"-FPcheck=3"});
    EXPECT_EQ(SECURE_CHECK_METHOD, 0);
    EXPECT_EQ(PLANNING_MODE, 1);
    EXPECT_EQ(r.err, "-FPcheck Ignored - Implemented checks are 1 and 2. Check defaults to FPcheck=1.\n");
    // The whole value counts, so 12 is not taken as method 1 with trailing text. Unlike -FPcheck,
    // this option has no fallback and the method stays at -1.
    r = readWith({"-FPcompletecheck=12"});
    EXPECT_EQ(COMPLETE_CHECK_METHOD, -1);
    EXPECT_EQ(r.err, "-FPcompletecheck Ignored - Implemented checks are 1 and 2.\n");
    r = readWith({"-FPsoundcheck="});
    EXPECT_EQ(r.err, "-FPsoundcheck Ignored - Implemented checks are 1 and 2.\n");
}

TEST(FilterList, SplitsAtEveryComma) {
    std::set<std::string> names;
    // The commas cut out p, an empty name, q and another empty name after the last comma. The set
    // merges the two empty ones, leaving three entries.
    splitFilterList("p,,q,", names);
    EXPECT_EQ(names, (std::set<std::string>{"p", "", "q"}));
    names.clear();
    // An empty list is a special case: it adds no name at all, not even the empty one.
    splitFilterList("", names);
    EXPECT_TRUE(names.empty());
}

TEST(Suffix, ComparesTheEnd) {
    EXPECT_TRUE(hasSuffix("a.sql", ".sql"));
    // A name consisting of the suffix alone still matches, one shorter than the suffix does not,
    // and a null pointer on either side gives false. Case matters.
    EXPECT_TRUE(hasSuffix(".sql", ".sql"));
    EXPECT_FALSE(hasSuffix("sql", ".sql"));
    EXPECT_FALSE(hasSuffix(nullptr, ".sql"));
    EXPECT_FALSE(hasSuffix("a.sql", nullptr));
    EXPECT_FALSE(hasSuffix("a.SQL", ".sql"));
}

TEST(Decimal, SaturatesInsteadOfOverflowing) {
    EXPECT_EQ(readDecimal("12"), 12);
    // Leading blanks are skipped and reading stops at the first character that is not a digit, so
    // trailing text is ignored here, whereas -N=5x is refused.
    EXPECT_EQ(readDecimal("  -3x"), -3);
    EXPECT_EQ(readDecimal(""), 0);
    // Too many digits clamp to the nearest limit of int on the side of the sign, which avoids
    // signed overflow, undefined in C++.
    EXPECT_EQ(readDecimal("999999999999999999999999"), INT_MAX);
    EXPECT_EQ(readDecimal("-999999999999999999999999"), INT_MIN);
}

}  // namespace
