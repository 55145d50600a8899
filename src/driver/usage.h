// The banner, usage and licence texts.
#pragma once

#include <ostream>
#include <string>

// "ORVEX [build QTR/<date>   <toolchain>]" as fixed when the program was built.
std::string bannerText();
// On standard output: prefix, banner, an empty line; with "-v" also the
// first licence paragraphs.
void printBanner(const char* prefix);
// The usage line and, when full, the option overview; the short form adds
// the hint on standard output.
void printUsage(std::ostream& os, bool full);
void printLicense(std::ostream& os);
