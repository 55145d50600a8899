/*
 * Defines the globals of the non-ground program and the edits of a conjunction that keep its
 * positive literals in front. The boundary lets find() search one sign only, so code that reorders
 * literals directly has to call recomputeBoundary() afterwards.
 */
#include "program/rule.h"

std::vector<RULE> RULES;
std::vector<CONSTRAINT> CONSTRAINTS;
std::vector<WEAK_CONSTRAINT> WEAK_CONSTRAINTS;
std::optional<CONJUNCTION> QUERY;
std::vector<OBJECT> OBJECT_LIST;
bool OBJECTS_PRESENT = false;
bool STRICT_RULES_PRESENT = false;
TERMS EXISTENTIAL_QUERY_VARIABLES;
int LARGEST_INPUT_INTEGER = 0;
bool QUERY_RULE_DROPPED = false;

void CONJUNCTION::add(LITERAL l) {
    if (l.negative) {
        literals.push_back(std::move(l));
        return;
    }
    // A positive literal goes in at the boundary: a, b, not c plus d gives a, b, d, not c, and
    // firstNegative moves from 2 to 3.
    literals.insert(literals.begin() + static_cast<std::ptrdiff_t>(firstNegative), std::move(l));
    ++firstNegative;
}

void CONJUNCTION::recomputeBoundary() {
    firstNegative = literals.size();
    for (size_t i = 0; i < literals.size(); ++i)
        if (literals[i].negative) {
            firstNegative = i;
            break;
        }
}

size_t CONJUNCTION::erase(size_t pos) {
    // Removing a literal behind the first negative one leaves the boundary where it is.
    bool afterBoundary = pos > firstNegative;
    literals.erase(literals.begin() + static_cast<std::ptrdiff_t>(pos));
    if (!afterBoundary) recomputeBoundary();
    return pos;
}

size_t CONJUNCTION::find(const LITERAL& l) const {
    size_t from = l.negative ? firstNegative : 0;
    size_t to = l.negative ? literals.size() : firstNegative;
    for (size_t i = from; i < to; ++i)
        if (literals[i] == l) return i;
    return literals.size();
}

bool CONJUNCTION::isGround() const {
    for (const LITERAL& l : literals)
        if (!l.atom.isGround()) return false;
    return true;
}

bool RULE::isGround() const {
    for (const ATOM& a : head)
        if (!a.isGround()) return false;
    return !body || body->isGround();
}
