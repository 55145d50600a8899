#include "frontends/sql/sql_results.h"

#include <iostream>
#include <sstream>

#include "frontends/sql/sql_translation.h"
#include "program/ground.h"
#include "program/print.h"

namespace {

// Values of at most this many characters get a second tab, so that the
// columns of short values line up at the next tab stop.
constexpr size_t SHORT_VALUE_LENGTH = 7;

void printArgument(std::ostream& os, const TERM& t) {
    std::ostringstream text;
    text << t;
    os << text.str();
    bool shortValue = t.isInteger() || text.str().size() <= SHORT_VALUE_LENGTH;
    os << (shortValue ? "\t\t" : "\t");
}

}  // namespace

void printSqlResult(std::ostream& os, const ATOMSET& trueAtoms) {
    if (SQL_RESULT_PREDICATE.empty()) return;
    for (int p = 0; p < trueAtoms.predicateLimit() && p < PREDICATE_TABLE.size(); ++p) {
        if (PREDICATE_TABLE.name(p) != SQL_RESULT_PREDICATE) continue;
        for (uint32_t h : trueAtoms.sortedAtomsOf(p)) {
            POOLED_ARGUMENTS args = ATOM_POOL_INSTANCE.args(h);
            for (uint32_t i = 0; i < ATOM_POOL_INSTANCE.arity(h); ++i) printArgument(os, args[i]);
            os << '\n';
        }
    }
}

void printSqlResult(const ATOMSET& trueAtoms) {
    printSqlResult(std::cout, trueAtoms);
    std::cout.flush();
}
