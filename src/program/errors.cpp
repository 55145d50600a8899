#include "program/errors.h"

#include <cstdlib>
#include <iostream>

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
