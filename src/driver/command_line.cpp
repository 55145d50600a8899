/*
 * Turns the argument vector into global settings. readCommandLine offers each argument starting
 * with a dash to the general, optimisation and frontend readers in turn, then to a few options of
 * its own, and stops early at help, licence or an unknown option. A reader returns true when it
 * recognises the option, even if its value was refused with a warning, so a bad number does not
 * make the option unknown. Settings take effect from left to right, which lets a later switch
 * override an earlier one while list options keep adding. finishCommandLine then prints what the
 * outcome calls for and returns an exit status, or -1 to go on.
 */
#include "driver/command_line.h"

#include <climits>
#include <cstring>
#include <iostream>

#include "driver/frontend.h"
#include "driver/usage.h"
#include "frontends/diagnosis/diagnosis.h"
#include "frontends/planning/planning.h"
#include "program/options.h"

namespace {

// Fits a 32-bit int, so the casts to int in the readers below lose nothing.
constexpr unsigned OPTION_VALUE_MAX = 999999999;

// A text shorter than the prefix differs at its terminator, so it is refused without reading past
// its end.
bool startsWith(const char* text, const char* prefix) {
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// A fixed set that does not depend on the locale and, unlike isspace, takes negative char values
// without trouble.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// strtol-like reading of an optional sign and digits after leading blanks,
// saturating instead of overflowing. `end` is where reading stopped
// (the start when no digit was read).
long long readSigned(const char* text, const char** end) {
    // Example: " -12x" gives -12 with `end` at the x. Callers compare `end` with the start and
    // with the terminator to tell no number, a clean number and trailing text apart.
    const char* p = text;
    while (isBlank(*p)) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    // A sign without a digit counts as nothing read, so `end` goes back to the start, before any
    // blanks and the sign.
    if (*p < '0' || *p > '9') {
        *end = text;
        return 0;
    }
    // Far beyond every range tested here, so saturation changes no verdict.
    constexpr long long SATURATION = 1LL << 40;
    long long value = 0;
    while (*p >= '0' && *p <= '9') {
        // Once the value reaches the limit, further digits are skipped but still consumed. It
        // therefore stays below about ten times 2^40, well inside long long, and `end` still lands
        // after the last digit.
        if (value < SATURATION) value = value * 10 + (*p - '0');
        ++p;
    }
    *end = p;
    return negative ? -value : value;
}

// An unsigned decimal number (digits only) saturated at UINT_MAX; false when
// no digit is there.
bool readUnsignedDigits(const char*& p, unsigned& out) {
    // On failure neither `p` nor `out` is changed, so the caller can quote the offending text in
    // its warning.
    if (*p < '0' || *p > '9') return false;
    unsigned long long value = 0;
    while (*p >= '0' && *p <= '9') {
        // Growth stops after the first value above UINT_MAX. For "99999999999" that is 9999999999
        // after ten digits; the last digit is only skipped, and the result becomes UINT_MAX.
        if (value <= UINT_MAX) value = value * 10 + static_cast<unsigned>(*p - '0');
        ++p;
    }
    out = value > UINT_MAX ? UINT_MAX : static_cast<unsigned>(value);
    return true;
}

// The name already ends in "=", so "-N=" gives "Argument to -N=<n> must be ...". The bounds are
// long long to hold both int and unsigned ranges.
void rangeWarning(const char* name, long long min, long long max) {
    std::cerr << "Argument to " << name << "<n> must be an integer between " << min << " and " << max
              << " (inclusive) - ignored." << std::endl;
}

// Reads the whole rest as a number: false when anything but one number
// is there. An empty rest reads as 0.
bool readWhole(const char* rest, long long& value) {
    // "5" and " 5" are accepted; "5 ", "12x" and a lone "-" are refused. readSigned leaves `end`
    // at the start when it finds no digit, and then only an empty text passes.
    const char* end = rest;
    value = readSigned(rest, &end);
    if (end == rest) return *rest == '\0';
    return *end == '\0';
}

// Reads the whole rest as a number in [min, max]; false (after the
// warning) otherwise.
bool readRanged(const char* name, const char* rest, long long min, long long max, long long& value) {
    // `value` may hold a number even when the result is false, so callers store it only on true.
    if (readWhole(rest, value) && value >= min && value <= max) return true;
    rangeWarning(name, min, max);
    return false;
}

// "-OMm=": one of the model checker's four strategies; any other value is
// refused like a value out of range, and the mode stays as it was.
void readModelCheckMode(const char* rest) {
    // An empty value reads as 0 and therefore selects strategy 0, while 3 leaves MODEL_CHECK_MODE
    // unchanged after the message.
    long long mode;
    if (readWhole(rest, mode) && (mode == 0 || mode == 1 || mode == 5 || mode == 9))
        MODEL_CHECK_MODE = static_cast<int>(mode);
    else
        std::cerr << "Argument to -OMm=<n> must be 0, 1, 5 or 9 - ignored." << std::endl;
}

// "-FPcheck=" and its two relatives: 1 or 2 with nothing after it.
bool readCheckMethod(const char* rest, int* target) {
    // The method is stored from zero: "1" stores 0 and "2" stores 1. "12" fails on its second
    // character, and the target then keeps its value.
    if ((rest[0] == '1' || rest[0] == '2') && rest[1] == '\0') {
        *target = rest[0] - '1';
        return true;
    }
    return false;
}

}  // namespace

// Lenient, unlike readWhole: trailing text is ignored and a text without digits gives 0, both
// without a warning. "12abc" gives 12, and values beyond int are clamped to its limits.
int readDecimal(const char* text) {
    const char* end = text;
    long long v = readSigned(text, &end);
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return static_cast<int>(v);
}

// The result says whether the name matched, not whether a value was stored. "-N=abc" warns, leaves
// the target alone and still returns true, so no other reader sees it.
bool parseIntOption(const char* name, const char* argument, int* target, int min, int max) {
    if (!startsWith(argument, name)) return false;
    long long value;
    if (readRanged(name, argument + std::strlen(name), min, max, value)) *target = static_cast<int>(value);
    return true;
}

bool parseUnsignedOption(const char* name, const char* argument, unsigned* target, unsigned min, unsigned max) {
    if (!startsWith(argument, name)) return false;
    long long value;
    // The comparison runs in long long, so "-1" is refused as below the minimum instead of
    // wrapping to a huge unsigned number.
    if (readRanged(name, argument + std::strlen(name), min, max, value)) *target = static_cast<unsigned>(value);
    return true;
}

// Names are added to those from earlier options, and the set absorbs duplicates. "a,,b" also adds
// an empty name for the gap.
void splitFilterList(const char* list, std::set<std::string>& names) {
    const char* piece = list;
    for (const char* p = list; *p; ++p) {
        if (*p == ',') {
            names.emplace(piece, static_cast<size_t>(p - piece));
            piece = p + 1;
        }
    }
    // The last name has no comma after it and is added here; with a trailing comma nothing is
    // left, so "a," gives just one name.
    if (*piece) names.emplace(piece);
}

bool hasSuffix(const char* name, const char* suffix) {
    if (!name || !suffix) return false;
    size_t n = std::strlen(name), s = std::strlen(suffix);
    // Has to come before the subtraction below, which would wrap for a name shorter than the
    // suffix. An empty suffix matches every name.
    if (n < s) return false;
    return std::memcmp(name + n - s, suffix, s) == 0;
}

// `offset` skips the option name within the whole argument. Numbers read before an error stay in
// the list: "1,2,x" appends 1 and 2, warns and returns 2.
int parseHeuristicList(const char* text, int offset, std::vector<unsigned>& list) {
    const char* p = text + offset;
    int appended = 0;
    for (;;) {
        unsigned value;
        if (!readUnsignedDigits(p, value)) {
            std::cerr << "Warning: Heuristic specification is bad: '" << p << "'" << std::endl;
            break;
        }
        list.push_back(value);
        ++appended;
        if (*p == '\0') break;
        if (*p == ',') {
            // The comma is consumed before looking for the end, which separates a trailing comma,
            // with its own warning, from a missing number as in "1,,2".
            ++p;
            if (*p == '\0') {
                std::cerr << "Warning: Heuristic specification terminated by comma." << std::endl;
                break;
            }
            continue;
        }
        std::cerr << "Warning: Heuristic specification contains a bad delimiter: '" << *p << "'" << std::endl;
        break;
    }
    // Tests the whole list, not just this call, so numbers from an earlier option keep the message
    // away.
    if (list.empty()) std::cerr << "Warning: Empty heuristic specification. Using default heuristic." << std::endl;
    return appended;
}

// Same grammar as the heuristic list, with "_" also allowed in place of a number. Repeated options
// append to the same list.
void parseCostbound(const char* text) {
    OPTIONS.costboundGiven = true;
    const char* p = text;
    for (;;) {
        if (*p == '_') {
            // "3,_,5" stores 3, UINT_MAX, 5. A number too large for unsigned saturates to the same
            // value, so the two cannot be told apart afterwards.
            OPTIONS.costbound.push_back(UINT_MAX);
            ++p;
        } else {
            unsigned value;
            if (!readUnsignedDigits(p, value)) {
                std::cerr << "Warning: costbound specification is bad: '" << p << "'" << std::endl;
                break;
            }
            OPTIONS.costbound.push_back(value);
        }
        if (*p == '\0') break;
        if (*p == ',') {
            ++p;
            if (*p == '\0') {
                std::cerr << "Warning: costbound specification terminated by comma." << std::endl;
                break;
            }
            continue;
        }
        std::cerr << "Warning: Heuristic specification contains a bad delimiter: '" << *p << "'" << std::endl;
        break;
    }
    if (OPTIONS.costbound.empty())
        std::cerr << "Warning: Empty costbound specification. Using default costbound." << std::endl;
}

namespace {

// The general options; true when the argument was one of them.
bool readGeneralOption(const char* a) {
    // Branches with an empty body belong to parsers that have already stored the value, or warned,
    // inside the condition. Options without a value are compared in full, so "-stats" does not
    // capture "-stats++"; those ending in "=" are matched by prefix and hand the rest to a parser.
    OPTIONS_T& o = OPTIONS;
    // A limit of 0 stands for all answer sets. "-n=" followed by no digits gives 0 as well,
    // because readDecimal returns 0 there.
    if (!std::strcmp(a, "-n=all")) o.answerSetLimit = 0;
    else if (startsWith(a, "-n=")) o.answerSetLimit = readDecimal(a + 3);
    else if (parseIntOption("-N=", a, &o.maxint, 0, static_cast<int>(OPTION_VALUE_MAX))) {
    } else if (startsWith(a, "-costbound=")) parseCostbound(a + std::strlen("-costbound="));
    else if (!std::strcmp(a, "-det")) o.det = true;
    else if (!std::strcmp(a, "-wf") || !std::strcmp(a, "--well-founded")) o.wellFounded = true;
    else if (!std::strcmp(a, "-instantiate")) o.instantiateOnly = true;
    else if (!std::strcmp(a, "-finitecheck")) o.finitecheck = true;
    else if (!std::strcmp(a, "-nofinitecheck")) o.finitecheck = false;
    else if (parseUnsignedOption("-maxfuncnesting=", a, &o.maxfuncnesting, 0, OPTION_VALUE_MAX)) {
    } else if (startsWith(a, "-filter=")) splitFilterList(a + std::strlen("-filter="), o.filterNames);
    else if (startsWith(a, "-pfilter=")) splitFilterList(a + std::strlen("-pfilter="), o.pfilterNames);
    else if (!std::strcmp(a, "-facts")) o.facts = true;
    else if (!std::strcmp(a, "-nofacts")) o.facts = false;
    else if (!std::strcmp(a, "-satlike")) o.satlike = true;
    else if (!std::strcmp(a, "-wctrace")) o.wctrace = true;
    else if (!std::strcmp(a, "--witness")) o.witness = true;
    else if (!std::strcmp(a, "-silent")) o.silent = true;
    else if (!std::strcmp(a, "--print-model")) o.printModel = true;
    else if (!std::strcmp(a, "-v")) o.verbose = true;
    else if (!std::strcmp(a, "--depgraph")) o.printDepgraphs = true;
    else if (!std::strcmp(a, "-exists")) o.exists = true;
    else if (parseIntOption("-kernel=", a, &o.kernel, 0, static_cast<int>(OPTION_VALUE_MAX))) {
    } else if (!std::strcmp(a, "--negpts")) o.negpts = true;
    else if (!std::strcmp(a, "--pospts")) o.negpts = false;
    else if (startsWith(a, "--ptcache=")) o.ptcache = readDecimal(a + std::strlen("--ptcache="));
    else if (!std::strcmp(a, "--complpt")) o.complpt = true;
    else if (!std::strcmp(a, "--nocomplpt")) o.complpt = false;
    else if (startsWith(a, "--combinecomplpt=")) o.combinecomplpt = readDecimal(a + std::strlen("--combinecomplpt="));
    else if (!std::strcmp(a, "--canchoosecomplpt")) o.canchoosecomplpt = true;
    else if (!std::strcmp(a, "--cannotchoosecomplpt")) o.canchoosecomplpt = false;
    else if (!std::strcmp(a, "--GUS")) o.GUS = true;
    else if (!std::strcmp(a, "--noGUS")) o.GUS = false;
    else if (startsWith(a, "--heuristic=")) parseHeuristicList(a, static_cast<int>(std::strlen("--heuristic=")), o.heuristic);
    else if (startsWith(a, "--cheuristic="))
        parseHeuristicList(a, static_cast<int>(std::strlen("--cheuristic=")), o.cheuristic);
    else if (startsWith(a, "--combineheuristic="))
        parseHeuristicList(a, static_cast<int>(std::strlen("--combineheuristic=")), o.combineheuristic);
    else if (!std::strcmp(a, "-stats")) o.statsLevel = 1;
    else if (!std::strcmp(a, "-stats++")) o.statsLevel = 2;
    else if (!std::strcmp(a, "-stats-grounding++")) o.statsGrounding = true;
    else if (!std::strcmp(a, "--print-edb")) o.printEdb = true;
    else if (!std::strcmp(a, "--print-idb")) o.printIdb = true;
    else if (!std::strcmp(a, "--print-gidb")) o.printGidb = true;
    else if (!std::strcmp(a, "--print-constraints")) o.printConstraints = true;
    else if (!std::strcmp(a, "--print-gconstraints")) o.printGconstraints = true;
    else if (!std::strcmp(a, "--print-wconstraints")) o.printWconstraints = true;
    else if (!std::strcmp(a, "--print-gwconstraints")) o.printGwconstraints = true;
    else if (!std::strcmp(a, "--print-interpret")) o.printInterpret = true;
    else return false;
    return true;
}

// The optimisation switches that are one setting followed by "" or "-".
struct SWITCH_OPTION {
    const char* name;
    // A pointer to member lets the table name a field of OPTIONS_T without holding an object; it
    // is applied to OPTIONS when a switch matches.
    bool OPTIONS_T::*setting;
};
const SWITCH_OPTION SWITCH_OPTIONS[] = {
    {"-ORb", &OPTIONS_T::ORb}, {"-ORp", &OPTIONS_T::ORp}, {"-ORdr", &OPTIONS_T::ORdr},
    {"-OGp", &OPTIONS_T::OGp}, {"-OGs", &OPTIONS_T::OGs}, {"-OH", &OPTIONS_T::OH},
    {"-OPf", &OPTIONS_T::OPf},
};

// Named switches are tried first, and the table of plain on/off switches last.
bool readOptimisationOption(const char* a) {
    OPTIONS_T& o = OPTIONS;
    if (!std::strcmp(a, "-O0")) {
        // Clears only what came before it: "-O0 -OS" ends with OS on, "-OS -O0" with OS off. ORdr
        // is the exception and is turned on.
        o.ODMS = o.ODMSplus = o.OODMS = o.OS = o.ORb = o.ORp = o.OGp = o.OGs = o.OH = o.OPf = false;
        o.OGo = 0;
        o.ORdr = true;
    } else if (!std::strcmp(a, "-OMS")) {
        // The request is recorded apart from the settings and stays true even if a later "-OMS-"
        // clears them.
        o.magicSetsRequested = true;
        o.OODMS = true;
    } else if (!std::strcmp(a, "-OMS-")) {
        o.ODMS = o.ODMSplus = o.OODMS = false;
    } else if (!std::strcmp(a, "-ODMS")) {
        o.magicSetsRequested = true;
        o.ODMS = true;
    } else if (!std::strcmp(a, "-ODMS-")) {
        // The plus setting goes off together with ODMS, just as "-ODMS+" turns both on. OODMS is
        // independent and keeps its value.
        o.ODMS = o.ODMSplus = false;
    } else if (!std::strcmp(a, "-ODMS+")) {
        o.magicSetsRequested = true;
        o.ODMS = o.ODMSplus = true;
    } else if (!std::strcmp(a, "-OODMS")) {
        o.magicSetsRequested = true;
        o.OODMS = true;
    } else if (!std::strcmp(a, "-OODMS-")) {
        o.OODMS = false;
    } else if (!std::strcmp(a, "-OS")) {
        o.OS = true;
    } else if (!std::strcmp(a, "-OS-")) {
        o.OS = false;
    } else if (!std::strcmp(a, "-OR")) {
        o.ORb = o.ORp = true;
    } else if (!std::strcmp(a, "-OR-")) {
        o.ORb = o.ORp = false;
    } else if (!std::strcmp(a, "-OGo0")) {
        o.OGo = 0;
    } else if (!std::strcmp(a, "-OGo1")) {
        o.OGo = 1;
    } else if (!std::strcmp(a, "-OGo2")) {
        o.OGo = 2;
    } else if (!std::strcmp(a, "-OM-")) {
        o.modelCheckerOff = true;
    } else if (startsWith(a, "-OMm=")) {
        readModelCheckMode(a + std::strlen("-OMm="));
    } else {
        // The length decides between the forms: "-ORb" is as long as the name and turns the
        // setting on, "-ORb-" is one longer with a final dash and turns it off. "-ORbx" fits
        // neither, so the function returns false.
        size_t n = std::strlen(a);
        for (const SWITCH_OPTION& s : SWITCH_OPTIONS) {
            size_t m = std::strlen(s.name);
            if (std::strncmp(a, s.name, m) != 0) continue;
            if (n == m) {
                o.*s.setting = true;
                return true;
            }
            if (n == m + 1 && a[m] == '-') {
                o.*s.setting = false;
                return true;
            }
        }
        return false;
    }
    return true;
}

// Every planning option except "-FPc" goes through here, so the language and the mode change
// together.
void selectPlanning(int mode) {
    selectFrontend(FRONTEND_PLANNING_K);
    PLANNING_MODE = mode;
}

// Several options may choose a frontend, and the last one wins. The plan length, the action limits
// and the cache size only store a number and leave the chosen frontend as it is.
bool readFrontendOption(const char* a) {
    // One row per diagnosis option: the frontend it selects and the number stored in
    // DIAGNOSIS_VARIANT.
    struct DIAGNOSIS_OPTION {
        const char* name;
        FRONTEND_KIND frontend;
        int variant;
    };
    static const DIAGNOSIS_OPTION DIAGNOSIS_OPTIONS[] = {
        {"-FD", FRONTEND_ABDUCTIVE, 0}, {"-FDmin", FRONTEND_ABDUCTIVE, 1}, {"-FDsingle", FRONTEND_ABDUCTIVE, 2},
        {"-FDmincost", FRONTEND_ABDUCTIVE, 3}, {"-FR", FRONTEND_REITER, 0}, {"-FRmin", FRONTEND_REITER, 1},
        {"-FRsingle", FRONTEND_REITER, 2},
    };
    if (!std::strcmp(a, "-brave") || !std::strcmp(a, "-FB")) {
        selectFrontend(FRONTEND_BRAVE);
        return true;
    }
    if (!std::strcmp(a, "-cautious") || !std::strcmp(a, "-FC")) {
        selectFrontend(FRONTEND_CAUTIOUS);
        return true;
    }
    for (const DIAGNOSIS_OPTION& d : DIAGNOSIS_OPTIONS) {
        // Compared in full, so "-FD" does not capture "-FDmin" and the order of the rows does not
        // matter.
        if (!std::strcmp(a, d.name)) {
            selectFrontend(d.frontend);
            DIAGNOSIS_VARIANT = d.variant;
            return true;
        }
    }
    if (!std::strcmp(a, "-FPc")) {
        selectFrontend(FRONTEND_PLANNING_C);
        PLANNING_MODE = 0;
    } else if (!std::strcmp(a, "-FP")) {
        selectPlanning(4);
    } else if (!std::strcmp(a, "-FPopt")) {
        selectPlanning(2);
    } else if (!std::strcmp(a, "-FPsec")) {
        selectPlanning(1);
    } else if (startsWith(a, "-FPcheck=")) {
        // Planning is selected before the value is checked, so a refused value still switches to
        // mode 1 while the check method keeps its earlier setting.
        selectPlanning(1);
        if (!readCheckMethod(a + std::strlen("-FPcheck="), &SECURE_CHECK_METHOD))
            std::cerr << "-FPcheck Ignored - Implemented checks are 1 and 2. Check defaults to FPcheck=1." << std::endl;
    } else if (startsWith(a, "-FPsoundcheck=")) {
        selectPlanning(1);
        if (!readCheckMethod(a + std::strlen("-FPsoundcheck="), &SOUND_CHECK_METHOD))
            std::cerr << "-FPsoundcheck Ignored - Implemented checks are 1 and 2." << std::endl;
    } else if (startsWith(a, "-FPcompletecheck=")) {
        selectPlanning(1);
        if (!readCheckMethod(a + std::strlen("-FPcompletecheck="), &COMPLETE_CHECK_METHOD))
            std::cerr << "-FPcompletecheck Ignored - Implemented checks are 1 and 2." << std::endl;
    } else if (parseIntOption("-planlength=", a, &PLAN_LENGTH, 0, static_cast<int>(OPTION_VALUE_MAX))) {
    } else if (parseUnsignedOption("-planminactions=", a, &MIN_ACTIONS_PER_TIME, 0, OPTION_VALUE_MAX)) {
    } else if (parseUnsignedOption("-planmaxactions=", a, &MAX_ACTIONS_PER_TIME, 0, OPTION_VALUE_MAX)) {
    } else if (parseUnsignedOption("-plancache=", a, &PLAN_CACHE_SIZE, 0, OPTION_VALUE_MAX)) {
    } else if (!std::strcmp(a, "-FS")) {
        selectFrontend(FRONTEND_SQL);
    } else {
        return false;
    }
    return true;
}

}  // namespace

// Stays in force when no option selects another frontend.
FRONTEND_KIND SELECTED_FRONTEND = FRONTEND_PLAIN;

// Both flags are derived anew on each call, so changing the choice leaves no stale flag: "-FPc
// -brave" ends with PLANNING_LANGUAGE_C false. PLANNING_MODE and DIAGNOSIS_VARIANT are not touched
// here.
void selectFrontend(FRONTEND_KIND kind) {
    SELECTED_FRONTEND = kind;
    PLANNING_LANGUAGE_C = kind == FRONTEND_PLANNING_C;
    REITER_DIAGNOSIS = kind == FRONTEND_REITER;
}

// Settings made before an early return stay in OPTIONS, and the arguments after it are not read.
COMMAND_LINE readCommandLine(int argc, char** argv) {
    COMMAND_LINE cl;
    if (argc > 0 && argv[0]) PROGRAM_NAME = argv[0];
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (!a) continue;
        // Inputs are only counted here, not opened. An empty argument counts as an input too,
        // since it does not start with a dash.
        if (a[0] != '-') {
            ++cl.inputCount;
            continue;
        }
        // The first reader that recognises the argument ends the search, because || does not call
        // the ones after it.
        if (readGeneralOption(a) || readOptimisationOption(a) || readFrontendOption(a)) continue;
        if (!std::strcmp(a, "-wait")) {
            OPTIONS.wait = true;
        } else if (!std::strcmp(a, "--")) {
            // Does not end the options: a later argument starting with a dash is still read as
            // one.
            OPTIONS.readStdin = true;
        } else if (!std::strcmp(a, "-license")) {
            cl.outcome = CL_LICENSE;
            return cl;
        } else if (!std::strcmp(a, "-h") || !std::strcmp(a, "-help")) {
            cl.outcome = CL_HELP;
            return cl;
        } else {
            cl.outcome = CL_UNKNOWN;
            cl.unknownOption = a;
            return cl;
        }
    }
    return cl;
}

// -1 means that the run goes on; any other result is the exit status. Help and licence go to
// standard output with status 0, while an unknown option sends the usage to the error stream with
// 255.
int finishCommandLine(const COMMAND_LINE& cl) {
    switch (cl.outcome) {
    case CL_LICENSE:
        printBanner("");
        printLicense(std::cout);
        std::cout.flush();
        return 0;
    case CL_HELP:
        printBanner("");
        printUsage(std::cout, true);
        std::cout.flush();
        return 0;
    case CL_UNKNOWN:
        printBanner("");
        printUsage(std::cerr, false);
        std::cout.flush();
        return 255;
    case CL_RUN:
        break;
    }
    // Tested before `silent`, so the percent-marked banner appears with "-instantiate" even when
    // "-silent" is given.
    if (OPTIONS.instantiateOnly)
        printBanner("% Instantiation generated by\n% ");
    else if (!OPTIONS.silent)
        printBanner("");
    // With nothing to read the run ends here: usage and 255 normally, but status 0 without the
    // usage when "-v" was given.
    if (cl.inputCount == 0 && !OPTIONS.readStdin) {
        if (!OPTIONS.verbose) {
            printUsage(std::cerr, false);
            std::cout.flush();
            return 255;
        }
        std::cout.flush();
        return 0;
    }
    return -1;
}
