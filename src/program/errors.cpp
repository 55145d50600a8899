#include "program/errors.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <new>

// Where users report internal errors.
static const char* const MAINTAINER_CONTACT = "orvex-maintainers@lists.orvex.org";

EXIT_ROUTINE_T EXIT_PROGRAM_ROUTINE = nullptr;

[[noreturn]] void internalError(const std::string& where) {
    std::cout.flush();
    std::cerr << "\nAn internal error occurred (" << where << ").\n"
              << "Please contact <" << MAINTAINER_CONTACT << ">!" << std::endl;
    std::exit(99);
}

[[noreturn]] void exitProgram(int status) {
    if (EXIT_PROGRAM_ROUTINE) EXIT_PROGRAM_ROUTINE(status);
    std::cout.flush();
    std::cerr.flush();
    std::exit(status);
}

[[noreturn]] void memoryExhausted() {
    // Nothing here may allocate: stderr is unbuffered and stdout's buffer
    // exists already when anything was written to it.
    std::fflush(stdout);
    std::fputs("Error: memory exhausted.\n", stderr);
    std::_Exit(2);
}

void checkStandardOutput() {
    if (std::fflush(stdout) == 0 && !std::ferror(stdout) && !std::cout.bad()) return;
    std::fputs("Error while writing standard output.\n", stderr);
    std::_Exit(2);
}

void installResourceChecks() {
    std::set_new_handler(memoryExhausted);
    std::atexit(checkStandardOutput);
}
