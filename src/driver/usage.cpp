/*
 * Holds the fixed texts the program shows about itself and prints them on request. The banner is
 * put together from a build tag, a date and a toolchain name, the last two replaceable by macros
 * at compile time. The verbose banner and the licence output draw on the same paragraph table, so
 * an edit there changes both. The banner goes to standard output, while usage and licence go to
 * the stream the caller names, apart from one hint.
 */
#include "driver/usage.h"

#include <iostream>

#include "program/options.h"

#ifndef ORVEX_BUILD_DATE
// Used unless the build defines its own value, which must be a string literal or something else
// that can be appended to a std::string. __DATE__ is the day this source file was compiled, not
// the day the program was linked.
#define ORVEX_BUILD_DATE __DATE__
#endif
#ifndef ORVEX_TOOLCHAIN
// The fallback keeps the banner complete when the build passes no toolchain name.
#define ORVEX_TOOLCHAIN "unknown toolchain"
#endif

namespace {

const char* const BUILD_TAG = "QTR";

// One entry per paragraph. Neighbouring literals without a comma join into one entry, so a lost
// comma would merge two paragraphs and shift the count used by the banner.
const char* const LICENSE_PARAGRAPHS[] = {
    "ORVEX is provided free of charge for academic, educational and other\n"
    "non-commercial use. Any other use requires a written agreement with its authors.",
    "You may copy and distribute the program unchanged, provided this notice\n"
    "accompanies every copy.",
    "The program comes WITHOUT ANY WARRANTY, without even the implied warranty of\n"
    "MERCHANTABILITY or FITNESS FOR A PARTICULAR PURPOSE.",
    "In no event shall the authors be liable for any damage arising from the use\n"
    "of this program, even if advised of the possibility of such damage.",
};
// Must not exceed the number of entries above. With 3, the banner stops before the liability
// paragraph, which printLicense does print.
constexpr int BANNER_LICENSE_PARAGRAPHS = 3;

// A single string made of joined literals, so every line needs its own \n. Nothing ties it to the
// option parser: an added option or changed default has to be entered here by hand.
const char* const FULL_USAGE =
    "Frontends:\n"
    "\n"
    "-FD           Abductive diagnosis\n"
    "-FDmin        Abductive diagnosis, subset minimal\n"
    "-FDsingle     Abductive diagnosis, single error\n"
    "-FDmincost    Abductive diagnosis with Penalization\n"
    "-FR           Reiter's diagnosis\n"
    "-FRmin        Reiter's diagnosis, subset minimal\n"
    "-FRsingle     Reiter's diagnosis, single error\n"
    "-FP           Planning with \"K\" Action Language\n"
    "-FPopt        ...find optimistic plans in batch mode\n"
    "-FPsec        ...find secure plans in batch mode\n"
    "-FPc          Planning with \"C\" Action Language\n"
    "-FPcheck=<n>  Secure Check method <n>. Currently implemented: 1,2\n"
    "-FPsoundcheck=<n>    A sound secure check method.    \n"
    "-FPcompletecheck=<n> A complete secure check method. \n"
    "-planlength=<N> Maximum plan length for planning frontend\n"
    "-planminactions=<N> Minimum number of actions per time\n"
    "-planmaxactions=<N> Maximum number of actions per time\n"
    "-plancache=<N>  Size of the plan cache (number of plans, defaults to 10000)\n"
    "-FS           SQL3\n"
    "\n"
    "General Options:\n"
    "\n"
    "--            Also read input from stdin.\n"
    "-brave        Perform brave reasoning.\n"
    "-cautious     Perform cautious reasoning.\n"
    "-costbound=<N,..,N> Compute the models with cost <= <N,..,N> (N=_ indicates that no bound is required).\n"
    "-det          Compute the deterministic consequences.\n"
    "-wf, --well-founded Compute the well-founded model.\n"
    "-instantiate  Only ground and print the instantiation.\n"
    "-n=<n>        Compute at most <n> stable models (-n=0 and -n=all give all).\n"
    "-N=<N>        Limit integers to [0,<N>].\n"
    "-wait         Before terminating, wait until Return is pressed.\n"
    "-finitecheck  Perform finite domain check.\n"
    "-nofinitecheck Skip finite domain check.\n"
    "-maxfuncnesting=<N> Maximum nesting level for function terms. Default is 0 (no limits).\n"
    "\n"
    "Output Options:\n"
    "\n"
    "-filter=X[,Y[,...] Output only instances of the specified predicate(s).\n"
    " -pfilter=X[,Y[,...]\n"
    "              Output only positive instances of the specified predicate(s).\n"
    "-facts        Include facts as part of the output.\n"
    " -nofacts     Don't include facts as part of the output.\n"
    "-license      Print the license of this program.\n"
    "-silent       Suppress the startup banner and blank lines.\n"
    "-stats        Print statistics and timings regarding the computation.\n"
    "-v            Be a bit more verbose than usual.\n"
    "-wctrace      Print all (possibly not optimal) models \n"
    "              during computation of weak constraints.\n"
    "--witness     Print a (possibly incomplete) witness when answering a query.\n"
    "\n"
    "Optimizations:\n"
    "\n"
    "-OMS[-]       Magic Sets Rewriting.\n"
    "-OS[-]        Input subsumption checking.\n"
    "-O0           Disable all optimizations.\n"
    "-OR[-]        Input rewriting.\n"
    "-ORb[-]       Basic input rewriting.\n"
    "-ORp[-]       Projection rewriting.\n"
    "-ORdr[-]      Rewriting deletes rules whose body is\n"
    "              always false.\n"
    "-OGp[-]       Use special grounder for propositional input.\n"
    "-OGo(0|1|2)   Grounding performs (no|simple|advanced)\n"
    "              dynamic body reordering.\n"
    "-OGs          Grounding employs semi-naive evaluation.\n"
    "-OH[-]        Heuristics.\n"
    "-OM-          Special Model Checker mode. Not for general use!\n"
    "-OPf[-]       Partial model checking ``forwards''.\n"
    "\n"
    "Default options: -OR -ORdr -OGp -OGo2 -OGs -OH\n"
    "\n";

}  // namespace

std::string bannerText() {
    // The leading std::string makes each + a string concatenation, as two plain character pointers
    // cannot be added.
    return std::string("ORVEX [build ") + BUILD_TAG + "/" + ORVEX_BUILD_DATE + "   " + ORVEX_TOOLCHAIN + "]";
}

// The prefix is written as it stands, with no separator, and must not be null; pass "" for none.
// OPTIONS.verbose is read at the time of the call, so the command line has to be processed first
// for "-v" to have an effect.
void printBanner(const char* prefix) {
    std::cout << prefix << bannerText() << "\n\n";
    if (OPTIONS.verbose) {
        // Paragraphs follow each other without empty lines here, unlike in printLicense.
        for (int i = 0; i < BANNER_LICENSE_PARAGRAPHS; ++i) std::cout << LICENSE_PARAGRAPHS[i] << '\n';
        std::cout << '\n';
    }
}

// The usage line comes first in both forms and goes to os, as does the full option text.
void printUsage(std::ostream& os, bool full) {
    os << "usage: " << PROGRAM_NAME << " {FRONTEND} {OPTIONS} [filename [filename [...]]]\n\n";
    if (full) {
        os << FULL_USAGE;
    } else {
        // os may be a different stream from std::cout, so it is flushed first to make the usage
        // line appear before the hint.
        os.flush();
        std::cout << "Specify -help for more detailed usage information.\n\n";
    }
    os.flush();
}

// Prints all paragraphs, with an empty line between them and one after the last.
void printLicense(std::ostream& os) {
    bool first = true;
    for (const char* paragraph : LICENSE_PARAGRAPHS) {
        // The separator is written before each paragraph but the first, so the text does not open
        // with an empty line.
        if (!first) os << '\n';
        os << paragraph << '\n';
        first = false;
    }
    os << '\n';
}
