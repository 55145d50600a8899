#include <exception>
#include <new>
#include <stdexcept>

#include "driver/run.h"
#include "program/errors.h"

int main(int argc, char** argv) {
    installResourceChecks();
    try {
        return runMain(argc, argv);
    } catch (const std::bad_alloc&) {
        memoryExhausted();
    } catch (const std::length_error&) {
        // A container asked for more than it can ever hold.
        memoryExhausted();
    } catch (const std::exception& e) {
        internalError(e.what());
    }
}
