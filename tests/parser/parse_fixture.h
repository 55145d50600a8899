// Shared set-up of the parser tests: every test starts from empty program
// containers and reads its input as a user file would be read, with the
// messages of standard error and standard output captured.
#pragma once

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>
#include <string>

#include "parser/parser.h"
#include "parser/scanner.h"
#include "program/builtin.h"
#include "program/options.h"
#include "program/print.h"
#include "program/reset.h"

class ParseTest : public ::testing::Test {
protected:
    std::ostringstream err, out;
    std::streambuf* oldErr = nullptr;
    std::streambuf* oldOut = nullptr;

    void SetUp() override {
        // Fresh tables, so that indices (and with them the printing order)
        // do not depend on earlier tests.
        resetProgram();
        resetParser();
        OPTIONS.maxint = -1;
        OPTIONS.exists = false;
        OPTIONS.verbose = false;
        INTERNAL_PARSE = false;
        CURRENT_INPUT_NAME = "in.dl";
        CURRENT_LINE = 1;
        err.str("");
        out.str("");
        // Some tests set up again inside one test: keep the real streams.
        std::streambuf* e = std::cerr.rdbuf(err.rdbuf());
        std::streambuf* o = std::cout.rdbuf(out.rdbuf());
        if (!oldErr) oldErr = e;
        if (!oldOut) oldOut = o;
    }
    void TearDown() override {
        if (oldErr) std::cerr.rdbuf(oldErr);
        if (oldOut) std::cout.rdbuf(oldOut);
        oldErr = oldOut = nullptr;
        INTERNAL_PARSE = true;
    }

    void parse(const std::string& text) {
        CURRENT_LINE = 1;
        parseProgramBuffer(text);
    }

    // EDB facts, then rules, constraints, weak constraints (with their
    // stored weight and level) and the query, one per line.
    static std::string listing() {
        std::ostringstream s;
        printFacts(s, EDB);
        for (const RULE& r : RULES) s << r << "\n";
        for (const CONSTRAINT& c : CONSTRAINTS) s << c << "\n";
        for (const WEAK_CONSTRAINT& w : WEAK_CONSTRAINTS) s << w << " " << w.weight << "/" << w.level << "\n";
        if (QUERY) s << *QUERY << "?\n";
        return s.str();
    }
};
