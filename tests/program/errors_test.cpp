// The ends of a run that no input may turn into a crash: memory running out
// (whatever allocation hits it) ends with one line and status 2, and what was
// written to standard output before is kept.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <new>
#include <sstream>
#include <string>

#include "program/errors.h"

namespace {

std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The handler is what operator new calls when it cannot allocate; calling
// it directly reaches the same end in every build, the sanitizer build
// included (whose allocator reports an exhausted heap itself instead).
TEST(ResourceChecks, MemoryExhaustedEndsWithStatusTwoAndFlushedOutput) {
    const std::string out = ::testing::TempDir() + "orvex_memory_exhausted.out";
    std::remove(out.c_str());
    EXPECT_EXIT(
        {
            if (!std::freopen(out.c_str(), "w", stdout)) std::_Exit(3);
            installResourceChecks();
            std::cout << "{a, b}\n";
            std::new_handler handler = std::get_new_handler();
            if (!handler) std::_Exit(4);
            handler();
        },
        ::testing::ExitedWithCode(2), "^Error: memory exhausted.\n$");
    EXPECT_EQ(readFile(out), "{a, b}\n");
    std::remove(out.c_str());
}

}  // namespace
