// The planning front-end: planning files (actions, fluents, initial state,
// transitions, goal), their translation into a program over time steps,
// the plan output with its dialogue and the secure-plan check.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <unordered_map>
#include <vector>

class MODEL_GENERATOR;
class ATOMSET;
struct INTERPRETATION;
struct GROUND_RULE;
struct GROUND_CONSTRAINT;

// The planning settings. The driver sets them from the command line; the
// planning parser completes them from the planning file (secure planning
// asked for there, the plan length of the goal, one action per time step
// when concurrent actions are forbidden).
// The planning language: C ("-FPc") rather than K.
extern bool PLANNING_LANGUAGE_C;
// Bit 1 secure, bit 2 optimistic, bit 4 the dialogue after each plan.
extern int PLANNING_MODE;
// -1: the length given with the goal.
extern int PLAN_LENGTH;
extern unsigned PLAN_CACHE_SIZE;
extern int SECURE_CHECK_METHOD;
extern int SOUND_CHECK_METHOD;     // -1: none
extern int COMPLETE_CHECK_METHOD;  // -1: none
extern unsigned MIN_ACTIONS_PER_TIME;
extern unsigned MAX_ACTIONS_PER_TIME;

struct PLAN_LITERAL {
    bool trueNegated = false;
    std::string name;
    // Absent (hasArguments false) for a literal written without parentheses.
    bool hasArguments = false;
    std::vector<std::string> arguments;

    PLAN_LITERAL() = default;
    PLAN_LITERAL(bool negated, std::string n) : trueNegated(negated), name(std::move(n)) {}
    void addArgument(const std::string& text) {
        hasArguments = true;
        arguments.push_back(text);
    }
};

struct PLAN_BODY_LITERAL {
    bool negative = false;  // "not" / "non"
    PLAN_LITERAL literal;
};

// An absent list and an empty one mean the same.
using PLAN_BODY = std::vector<PLAN_BODY_LITERAL>;

struct PLAN_RULE {
    bool initial = false;
    bool executableOrTotal = false;
    bool isDeclaration = false;
    std::string costs;  // "weight:level"; empty when none
    bool hasHead = false;
    PLAN_LITERAL head;
    PLAN_BODY ifPart;
    PLAN_BODY afterPart;
};

// Declared fluents or actions: names with arity (declared arguments plus
// the time), in order of entry; an index by name keeps a lookup from
// costing the number of declarations.
struct PLAN_NAME_TABLE {
    std::vector<std::string> names;
    std::vector<int> arities;
    std::unordered_map<std::string, int> index;
    int lookup(const std::string& name) const;
    bool contains(const std::string& name) const { return lookup(name) >= 0; }
    void insert(const std::string& name, int arity);
    int size() const { return static_cast<int>(names.size()); }
};

extern PLAN_NAME_TABLE FLUENT_TABLE;
extern PLAN_NAME_TABLE ACTION_TABLE;
extern std::vector<PLAN_RULE> PLAN_RULE_LIST;
extern std::vector<PLAN_RULE> PLAN_DECLARATION_LIST;
extern int MAX_ACTION_ARITY;

// Parser state kept across statements and files.
extern int DECLARING_FLUENTS;
extern int IN_INITIAL_SECTION;
extern int TIME_TERM_ALLOWED;
extern bool PLANNING_GOAL_SET;
extern PLAN_BODY PLANNING_GOAL;
extern int GOAL_PLAN_LENGTH;
extern bool COSTS_DECLARED;
extern bool COST_LEVELS_USED;
extern bool EXEC_CYCLIC;

void addPlanRule(const PLAN_LITERAL* head, const PLAN_BODY* ifPart, const PLAN_BODY* afterPart,
                 bool executableOrTotal);
void addPlanDeclaration(const PLAN_LITERAL& literal, const PLAN_BODY* requiresPart, const std::string* costs,
                        const PLAN_BODY* wherePart);
std::ostream& printPlanLiteral(std::ostream& os, const PLAN_LITERAL& l);
std::ostream& printPlanBodyLiterals(std::ostream& os, const PLAN_BODY& list);
std::ostream& printPlanRule(std::ostream& os, const PLAN_RULE& r);

// Reads one planning file to its end: 0, or 2 when the parse would need
// too deep a stack. The file is read from the text given.
int parsePlanningText(const std::string& text);
// Opens and reads one planning file; false when it cannot be opened. A
// read error ends the process with status 2, as for every input.
bool parsePlanningFile(const char* fileName);

// After all input is read: the planning problem becomes program rules.
void translatePlanningProblem();
// After grounding: classification of the ground atoms and the "$abs"
// constraint.
void analyseGroundPlanningProgram();
// Forgets the secure check's cached verdicts and its analysis of the
// program (part of resetPlanning).
void resetSecureCheck();
bool filterSecurePlans(MODEL_GENERATOR* mg, const ATOMSET* facts, const INTERPRETATION* model);
bool isSecurePlan(const INTERPRETATION& interpretation, const std::vector<GROUND_RULE>& rules,
                  const std::vector<GROUND_CONSTRAINT>& constraints, int method);
// The mux-stratification test of one transition: conflicts[i] lists the
// later rules that rule i excludes. Visits, depth first and leaving a rule
// with conflicts out before taking it, every selection in which no chosen
// rule excludes a later chosen one; false at the first selection (positions
// in increasing order) that `stratified` rejects.
bool checkMuxStratified(const std::vector<std::vector<size_t>>& conflicts,
                        const std::function<bool(const std::vector<size_t>&)>& stratified);
bool planFound(MODEL_GENERATOR* mg, const ATOMSET* facts, const INTERPRETATION* model);
bool printPlan(const ATOMSET* facts, const INTERPRETATION* model, bool earlier, bool costs);

extern std::vector<uint8_t> FLUENT_ATOMS;
extern std::vector<uint8_t> ACTION_ATOMS;
extern std::vector<uint8_t> COST_ATOMS;
extern long SECURE_CHECK_COUNT;
extern long PLAN_CACHE_HITS;

// The planning front-end's records, parser state, settings, counters and
// printed plans back to their start.
void resetPlanning();
// Forgets the plans printed so far (they are printed only once).
void clearPrintedPlans();
