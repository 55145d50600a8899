/*
 * Installs the resource checks before running the driver with faults reported.
 */
#include "driver/run.h"
#include "program/errors.h"

int main(int argc, char** argv) {
    installResourceChecks();
    return runReportingFaults(runMain, argc, argv);
}
