#include "driver/input.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <iostream>
#include <string>

#include "driver/command_line.h"
#include "driver/frontend.h"
#include "driver/links.h"
#include "parser/parser.h"
#include "program/aggregate.h"
#include "program/errors.h"
#include "program/options.h"
#include "program/rule.h"
#include "rewriting/rewriting.h"

std::vector<int> RELEVANT_PREDICATES;

namespace {

[[noreturn]] void stopRun(const char* message) {
    std::cerr << message << std::endl;
    exitProgram(1);
}

// The file can be opened for reading (the parsers open it themselves).
bool canOpen(const char* name) {
    std::FILE* f = std::fopen(name, "r");
    if (!f) return false;
    std::fclose(f);
    return true;
}

// Opens one input and hands it to the main parser; false when it could not
// be opened (reported).
bool parseOneFile(const char* name) {
    CURRENT_INPUT_NAME = name;
    if (!canOpen(name)) {
        reportUnopenedInput();
        return false;
    }
    if (OPTIONS.verbose) std::cout << "Reading \"" << name << "\"" << std::flush;
    CURRENT_LINE = 1;
    if (!parseFile(name)) reportUnopenedInput();
    if (OPTIONS.verbose) std::cout << std::endl;
    return true;
}

bool isFileArgument(const char* a) { return a && a[0] != '-'; }

}  // namespace

int partitionFactsFirst() {
    int n = static_cast<int>(RULES.size());
    int k = 0, j = n - 1;
    for (;;) {
        while (k < n && RULES[static_cast<size_t>(k)].isFact()) ++k;
        while (j > k && !RULES[static_cast<size_t>(j)].isFact()) --j;
        if (j <= k) break;
        std::swap(RULES[static_cast<size_t>(k)], RULES[static_cast<size_t>(j)]);
        ++k;
        --j;
    }
    return k;
}

void checkParsedInput() {
    INTERNAL_PARSE = true;
    // Every input of this pass has been tried, so each missing one is named
    // by now. The program read is incomplete, as when an input cannot be
    // read: that status comes before the one of parse errors.
    if (UNOPENED_INPUT_COUNT != 0) exitProgram(2);
    if (PARSE_ERROR_COUNT != 0) stopRun("Aborting due to parser errors.");
    OBJECTS_PRESENT = OBJECT_LIST.size() > 1;
    if (STRICT_RULES_PRESENT && !OBJECTS_PRESENT) stopRun("Error: Strict rules used without objects.");
}

bool readRulFiles(int argc, char** argv) {
    INTERNAL_PARSE = false;
    bool read = false;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (!isFileArgument(a)) continue;
        CURRENT_INPUT_NAME = a;
        if (std::strlen(a) > 3 && hasSuffix(a, ".rul")) {
            if (parseOneFile(a)) read = true;
        }
    }
    checkParsedInput();
    return read;
}

// The predicates a literal reads: its own, and for an aggregate those of
// its inner conjunction.
void queueLiteral(const LITERAL& l, std::deque<int>& queue) {
    queue.push_back(l.atom.predicate);
    if (!l.atom.isAggregate()) return;
    if (const AGGREGATEFUNCTION* f = l.atom.aggregate->functionObject())
        for (const LITERAL& inner : f->conjunction) queueLiteral(inner, queue);
}

void computeRelevantPredicates() {
    int k = partitionFactsFirst();
    if (!QUERY) return;
    std::deque<int> queue;
    for (const LITERAL& l : *QUERY) queueLiteral(l, queue);
    // Constraints and weak constraints hold in every answer set, whatever
    // the query asks: the facts they read decide which answer sets exist.
    for (const CONSTRAINT& c : CONSTRAINTS)
        for (const LITERAL& l : c) queueLiteral(l, queue);
    for (const WEAK_CONSTRAINT& w : WEAK_CONSTRAINTS)
        for (const LITERAL& l : w) queueLiteral(l, queue);
    std::vector<uint8_t> visited(static_cast<size_t>(PREDICATE_TABLE.size()), 0);
    while (!queue.empty()) {
        int p = queue.front();
        queue.pop_front();
        if (p < 0) continue;
        if (static_cast<size_t>(p) >= visited.size()) visited.resize(static_cast<size_t>(p) + 1, 0);
        if (visited[static_cast<size_t>(p)]) continue;
        visited[static_cast<size_t>(p)] = 1;
        RELEVANT_PREDICATES.push_back(p);
        // p and -p exclude each other on the same arguments.
        const std::string& name = PREDICATE_TABLE.name(p);
        queue.push_back(PREDICATE_TABLE.lookup(!name.empty() && name[0] == '-' ? name.substr(1) : "-" + name));
        for (size_t r = static_cast<size_t>(k); r < RULES.size(); ++r) {
            const RULE& rule = RULES[r];
            bool defines = false;
            for (const ATOM& h : rule.head)
                if (h.predicate == p) defines = true;
            if (!defines) continue;
            // The other head atoms of a disjunctive rule decide whether p is
            // derived: their facts matter as well.
            for (const ATOM& h : rule.head) queue.push_back(h.predicate);
            if (rule.body)
                for (const LITERAL& l : *rule.body) queueLiteral(l, queue);
        }
    }
    // Rules the query does not reach may still take away every answer set
    // (an odd loop through negation): then every fact file counts.
    if (!rulesAreSuperCoherent(RULES))
        for (int p = 0; p < PREDICATE_TABLE.size(); ++p)
            if (static_cast<size_t>(p) >= visited.size() || !visited[static_cast<size_t>(p)])
                RELEVANT_PREDICATES.push_back(p);
}

bool isRelevantDataFile(const char* name) {
    for (int p : RELEVANT_PREDICATES) {
        std::string file = PREDICATE_TABLE.name(p) + ".data";
        if (!std::strcmp(name, file.c_str())) return true;
        if (hasSuffix(name, ("/" + file).c_str())) return true;
    }
    return false;
}

void readInputs(int argc, char** argv, bool relevanceMode) {
    INTERNAL_PARSE = false;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (!isFileArgument(a)) continue;
        if (relevanceMode && !isRelevantDataFile(a)) continue;
        size_t length = std::strlen(a);
        bool diagnosisFile = length > 3 && (hasSuffix(a, ".hyp") || hasSuffix(a, ".obs"));
        bool sqlFile = hasSuffix(a, ".sql");
        bool planningFile = hasSuffix(a, ".plan");
        if (relevanceMode && hasSuffix(a, ".rul")) continue;
        if (!diagnosisFile && !sqlFile && !planningFile) {
            parseOneFile(a);
            continue;
        }
        CURRENT_INPUT_NAME = a;
        if (!canOpen(a)) {
            reportUnopenedInput();
            continue;
        }
        if (OPTIONS.verbose) std::cout << "Reading \"" << a << "\"" << std::flush;
        CURRENT_LINE = 1;
        if (diagnosisFile) {
            parseDiagnosisInput(a, hasSuffix(a, ".obs"));
        } else if (sqlFile) {
            if (SELECTED_FRONTEND != FRONTEND_SQL) {
                std::cout.flush();
                std::cerr << "SQL frontend not selected." << std::endl;
                std::exit(1);
            }
            parseSqlInput(a);
        } else {
            if (SELECTED_FRONTEND != FRONTEND_PLANNING_C && SELECTED_FRONTEND != FRONTEND_PLANNING_K) {
                std::cout.flush();
                std::cerr << "No planning frontend selected." << std::endl;
                std::exit(1);
            }
            parsePlanningInput(a);
        }
        if (OPTIONS.verbose) std::cout << std::endl;
    }
    if (OPTIONS.readStdin) {
        CURRENT_INPUT_NAME.clear();
        CURRENT_LINE = 1;
        parseStdin();
    }
}
