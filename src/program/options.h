// The settings read from the command line. main fills them once; every
// subsystem reads them (the parser also sets `maxint` and `exists`). The
// front-end's choice and the front-ends' own settings are kept by the driver
// and by each front-end.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

struct OPTIONS_T {
    int maxint = -1;
    int kernel = -1;
    bool ORb = true;
    bool ODMS = true;
    bool ODMSplus = false;
    bool OODMS = false;
    bool magicSetsRequested = false;
    bool ORdr = true;
    int OGo = 2;
    bool OGs = true;
    bool OH = true;
    bool facts = true;
    bool negpts = true;
    int ptcache = 5;
    bool complpt = true;
    bool canchoosecomplpt = true;
    int combinecomplpt = 0;
    bool GUS = true;
    bool ORp = true;
    bool OGp = true;
    bool OS = false;
    bool OPf = false;
    bool modelCheckerOff = false;
    int statsLevel = 0;
    bool statsGrounding = false;
    bool finitecheck = false;
    unsigned maxfuncnesting = 0;
    bool exists = false;
    bool verbose = false;
    bool silent = false;
    bool satlike = false;
    bool witness = false;
    bool wctrace = false;
    std::vector<unsigned> costbound;
    bool costboundGiven = false;
    bool wait = false;
    std::set<std::string> filterNames;
    std::set<std::string> pfilterNames;
    std::vector<unsigned> heuristic;
    std::vector<unsigned> cheuristic;
    std::vector<unsigned> combineheuristic;
    int answerSetLimit = 0;

    // Settings of one run of main, passed on to the phases.
    bool det = false;
    bool wellFounded = false;
    bool instantiateOnly = false;
    bool printDepgraphs = false;
    bool readStdin = false;
    bool printEdb = false;
    bool printIdb = false;
    bool printGidb = false;
    bool printConstraints = false;
    bool printGconstraints = false;
    bool printWconstraints = false;
    bool printGwconstraints = false;
    bool printInterpret = false;
    bool printModel = false;
};

extern OPTIONS_T OPTIONS;
extern int MODEL_CHECK_MODE;

// Whether every stored rule, constraint and weak constraint is ground: set
// at start, cleared by the parser for a statement with a variable and by
// main for front-ends and objects.
extern bool ALL_RULES_GROUND;
extern bool ALL_CONSTRAINTS_GROUND;
extern bool ALL_WEAK_CONSTRAINTS_GROUND;
// Cleared by main when the query has a variable.
extern bool QUERY_IS_GROUND;
// Bit i set when position i of the "#query" head is an existential variable.
extern uint64_t EXISTENTIAL_QUERY_POSITIONS;

// The program name as given on the command line (for usage and messages).
extern std::string PROGRAM_NAME;
