// The run's abnormal ends.
#pragma once

#include <string>

// "An internal error occurred (<where>)." and the contact line on standard
// error; status 99.
[[noreturn]] void internalError(const std::string& where);

// The orderly end of a run: the driver installs the routine that prints a
// query's final verdict and honours "-wait"; without it the process just
// exits. Callable from every subsystem.
using EXIT_ROUTINE_T = void (*)(int status);
extern EXIT_ROUTINE_T EXIT_PROGRAM_ROUTINE;
[[noreturn]] void exitProgram(int status);

// Running out of memory: the output so far is flushed, "Error: memory
// exhausted." goes to standard error and the process ends with status 2.
[[noreturn]] void memoryExhausted();
// Flushes standard output; when anything written to it was lost (a full
// device, a closed descriptor), "Error while writing standard output." goes
// to standard error and the process ends with status 2.
void checkStandardOutput();
// Installs memoryExhausted as the allocation-failure handler and
// checkStandardOutput to run at every exit.
void installResourceChecks();
