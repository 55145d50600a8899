// Conjunctions, rules, constraints, weak constraints and the global
// containers of the non-ground program.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <vector>

#include "program/atom.h"

class ATOMSET;

// Positive literals always precede negative ones; firstNegative marks the
// boundary (== size() when there is no negative literal).
struct CONJUNCTION {
    std::vector<LITERAL> literals;
    size_t firstNegative = 0;

    CONJUNCTION() = default;
    void add(LITERAL l);
    // Removes the literal at pos; returns pos (now the next literal).
    size_t erase(size_t pos);
    // Position of an equal literal in its part, or size() when absent.
    size_t find(const LITERAL& l) const;
    void recomputeBoundary();
    size_t size() const { return literals.size(); }
    bool empty() const { return literals.empty(); }
    const LITERAL& operator[](size_t i) const { return literals[i]; }
    LITERAL& operator[](size_t i) { return literals[i]; }
    auto begin() const { return literals.begin(); }
    auto end() const { return literals.end(); }
    auto begin() { return literals.begin(); }
    auto end() { return literals.end(); }
    bool isGround() const;
};

using DISJUNCTION = std::vector<ATOM>;

struct RULE {
    DISJUNCTION head;
    std::optional<CONJUNCTION> body;  // none for a rule without body

    RULE() = default;
    RULE(DISJUNCTION h, std::optional<CONJUNCTION> b) : head(std::move(h)), body(std::move(b)) {}
    bool isFact() const { return head.size() == 1 && !body; }
    bool isGround() const;
};

struct CONSTRAINT : CONJUNCTION {
    bool generated = false;  // added by the driver (query, true negation)
    bool fromQuery = false;  // made from a ground query
    CONSTRAINT() = default;
    explicit CONSTRAINT(CONJUNCTION c, bool gen = false) : CONJUNCTION(std::move(c)), generated(gen) {}
};

// Largest weight of a weak constraint, in thousandths: weights are held as
// 32-bit integers.
constexpr int64_t MAX_WEIGHT_THOUSANDTHS = INT32_MAX;

struct WEAK_CONSTRAINT : CONSTRAINT {
    TERM weight;  // integer in thousandths, or a variable
    TERM level;   // integer from 1, or a variable
    WEAK_CONSTRAINT() = default;
};

struct OBJECT {
    TERM name;
    std::vector<int> parents;
    ATOMSET* facts = nullptr;
    std::vector<RULE>* rules = nullptr;
    std::set<ATOM> overriddenAtoms;
};

extern std::vector<RULE> RULES;
extern std::vector<CONSTRAINT> CONSTRAINTS;
extern std::vector<WEAK_CONSTRAINT> WEAK_CONSTRAINTS;
extern std::optional<CONJUNCTION> QUERY;
extern std::vector<OBJECT> OBJECT_LIST;
extern bool OBJECTS_PRESENT;
extern bool STRICT_RULES_PRESENT;
extern TERMS EXISTENTIAL_QUERY_VARIABLES;
extern int LARGEST_INPUT_INTEGER;
extern bool QUERY_RULE_DROPPED;
