// Printing of terms, atoms, rules and the ground program in the syntax of
// the input language.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "program/ground.h"
#include "program/rule.h"

std::ostream& operator<<(std::ostream& os, const TERM& t);
std::ostream& printTerms(std::ostream& os, const TERMS& terms, const char* separator);
std::ostream& operator<<(std::ostream& os, const ATOM& a);
std::ostream& operator<<(std::ostream& os, const LITERAL& l);
std::ostream& operator<<(std::ostream& os, const CONJUNCTION& c);
std::ostream& operator<<(std::ostream& os, const RULE& r);
std::ostream& operator<<(std::ostream& os, const CONSTRAINT& c);
std::ostream& operator<<(std::ostream& os, const WEAK_CONSTRAINT& w);
// A weight in thousandths as the listings print it (integer part only).
void printListingWeight(std::ostream& os, const TERM& weight);

// A ground atom by its pool handle or by its ground-atom number.
std::ostream& printPooledAtom(std::ostream& os, uint32_t handle);
std::ostream& printGroundAtom(std::ostream& os, int number);
std::ostream& printGroundRule(std::ostream& os, const GROUND_RULE& r);
std::ostream& printGroundConstraint(std::ostream& os, const GROUND_CONSTRAINT& c);
std::ostream& printGroundWeakConstraint(std::ostream& os, const GROUND_WEAK_CONSTRAINT& w);
std::ostream& printGroundRules(std::ostream& os, const std::vector<GROUND_RULE>& rules, const char* separator);
std::ostream& printGroundConstraints(std::ostream& os, const std::vector<GROUND_CONSTRAINT>& cs, const char* separator);
std::ostream& printGroundWeakConstraints(std::ostream& os, const std::vector<GROUND_WEAK_CONSTRAINT>& ws,
                                         const char* separator);
std::ostream& printWeakConstraints(std::ostream& os, const std::vector<WEAK_CONSTRAINT>& ws, const char* separator);

// ATOMSET printing: predicate by predicate in index order, within one in
// ATOM::compare order.
void printAtoms(std::ostream& os, const ATOMSET& set);
void printFacts(std::ostream& os, const ATOMSET& set);
// Atoms of an answer set joined by ", ", hidden predicates and filtered
// names left out; returns whether anything was printed now or before.
bool printFiltered(std::ostream& os, const ATOMSET& set, bool printedBefore);
// The same test for a single atom's predicate.
bool passesOutputFilter(int predicate);
void printInObjectMode(std::ostream& os, const ATOM& a);
// Prints a list of pooled atoms, sorted by predicate and ATOM::compare,
// with the output filter; used for answer sets.
bool printFilteredHandles(std::ostream& os, std::vector<uint32_t> handles, bool printedBefore);
