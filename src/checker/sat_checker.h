// The satisfiability test behind the stability check: a DPLL procedure with
// unit propagation, pure literals, failed-literal look-ahead (with a double
// look-ahead) for branching, and chronological backtracking.
//
// The inner programs it decides are stored flat: a rule gives a clause of
// its head atoms positive and its body atoms negative; a constraint gives a
// clause of its body atoms negative.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "program/ground.h"

// Rules first, then constraints, each in order of addition. A rule may have
// an empty head (and then, without a body, it is an empty clause).
struct INNER_PROGRAM {
    std::vector<int32_t> ruleAtoms;       // per rule: head atoms, then body atoms
    std::vector<uint32_t> ruleStart{0};   // rule i: [ruleStart[i], ruleStart[i+1])
    std::vector<uint32_t> ruleBody;       // rule i: body from ruleBody[i]
    std::vector<int32_t> constraintAtoms;
    std::vector<uint32_t> constraintStart{0};

    size_t ruleCount() const { return ruleBody.size(); }
    size_t constraintCount() const { return constraintStart.size() - 1; }
    void clear();
    // A rule: its head atoms (addHeadAtom), then beginBody and its body
    // atoms (addBodyAtom), then endRule; beginBody may be left out for a
    // rule without body. A constraint: its atoms, then endConstraint.
    void addHeadAtom(int a) { ruleAtoms.push_back(a); }
    void beginBody() { ruleBody.push_back(static_cast<uint32_t>(ruleAtoms.size())); }
    void addBodyAtom(int a) { ruleAtoms.push_back(a); }
    void endRule() {
        if (ruleBody.size() < ruleStart.size()) beginBody();
        ruleStart.push_back(static_cast<uint32_t>(ruleAtoms.size()));
    }
    void addConstraintAtom(int a) { constraintAtoms.push_back(a); }
    void endConstraint() { constraintStart.push_back(static_cast<uint32_t>(constraintAtoms.size())); }

    // The same program as ground records (rules with positive bodies).
    void toGround(std::vector<GROUND_RULE>& rules, std::vector<GROUND_CONSTRAINT>& constraints) const;
};

// True when the clauses of the inner program are satisfiable. The atoms a
// with x[a] set (a < atomCount) are the variables; an atom of the program
// outside them counts as false. When satisfiable and `model` is given, it
// receives one flag per atom (atomCount entries): 1 for the atoms true in
// the assignment found.
bool satSolve(const INNER_PROGRAM& program, const uint8_t* x, size_t atomCount,
              std::vector<uint8_t>* model = nullptr);
// The same over ground records (body literals are read as atoms, whatever
// their sign).
bool satSolve(const std::vector<GROUND_RULE>& rules, const std::vector<GROUND_CONSTRAINT>& constraints,
              const std::vector<uint8_t>& x, std::vector<uint8_t>* model = nullptr);
