// Built-in predicates: comparisons, integer arithmetic bounded by
// "#maxint" (OPTIONS.maxint, -1 when unset), and the generator "#int".
// One object per built-in predicate, registered in BUILTINS and shared by
// every atom of that predicate.
#pragma once

#include <memory>
#include <unordered_map>

#include "program/atom.h"

enum BUILTIN_ID {
    BUILTIN_EQUALITY = 0,
    BUILTIN_INEQUALITY = 1,
    BUILTIN_LESS = 2,
    BUILTIN_GREATER = 3,
    BUILTIN_LESS_OR_EQ = 4,
    BUILTIN_GREATER_OR_EQ = 5,
    BUILTIN_INT = 6,
    BUILTIN_PREC = 7,
    BUILTIN_SUCC = 8,
    BUILTIN_MOD = 9,
    BUILTIN_ABSDIFF = 10,
    BUILTIN_ADD = 11,
    BUILTIN_MULT = 12,
    BUILTIN_SUBT = 13,
    BUILTIN_DIV = 14,
};

// Products above this fail even without "#maxint".
constexpr int64_t BUILTIN_PRODUCT_LIMIT = 999999999;

class BUILTIN_TYPE {
public:
    virtual ~BUILTIN_TYPE() = default;
    virtual int getId() const = 0;
    virtual const char* getName() const = 0;
    // The first arguments are inputs, the rest outputs.
    virtual int getNumberOfInputs() const = 0;
    virtual int getNumberOfOutputs() const { return 0; }
    // Whether the output can be larger than every input (finite-domain check).
    virtual bool mayExceedInputs() const { return false; }
    virtual bool reservedFlag() const { return false; }
    virtual bool isFunctional() const = 0;
    // Whether the atom holds under the substitution (one TERM per variable,
    // TERM_NULL when unbound). An unbound output variable is bound to the
    // result. For functional built-ins `extra` is the grounding pass (read
    // only); for "#int" it is the enumeration counter of the current match:
    // 0 for a new match, advanced by each call.
    virtual bool evaluate(const ATOM& atom, TERM* substitution, int& extra) const = 0;
};

class FUNCTIONAL_BUILTIN : public BUILTIN_TYPE {
public:
    bool isFunctional() const override { return true; }
    bool evaluate(const ATOM& atom, TERM* substitution, int& extra) const override;
};

class NON_FUNCTIONAL_BUILTIN : public BUILTIN_TYPE {
public:
    int getNumberOfInputs() const override { return 0; }
    bool isFunctional() const override { return false; }
};

template <int Id>
class FUNCTIONAL_BUILTIN_OF final : public FUNCTIONAL_BUILTIN {
public:
    int getId() const override { return Id; }
    const char* getName() const override;
    int getNumberOfInputs() const override { return Id == BUILTIN_PREC || Id == BUILTIN_SUCC ? 1 : 2; }
    int getNumberOfOutputs() const override { return Id <= BUILTIN_GREATER_OR_EQ ? 0 : 1; }
    bool mayExceedInputs() const override {
        return Id == BUILTIN_SUCC || Id == BUILTIN_ADD || Id == BUILTIN_MULT;
    }
};

using EQUALITY_BUILTIN = FUNCTIONAL_BUILTIN_OF<BUILTIN_EQUALITY>;
using INEQUALITY_BUILTIN = FUNCTIONAL_BUILTIN_OF<BUILTIN_INEQUALITY>;
using LESS_BUILTIN = FUNCTIONAL_BUILTIN_OF<BUILTIN_LESS>;
using GREATER_BUILTIN = FUNCTIONAL_BUILTIN_OF<BUILTIN_GREATER>;
using LESS_OR_EQ_BUILTIN = FUNCTIONAL_BUILTIN_OF<BUILTIN_LESS_OR_EQ>;
using GREATER_OR_EQ_BUILTIN = FUNCTIONAL_BUILTIN_OF<BUILTIN_GREATER_OR_EQ>;
using PREC_BUILTIN = FUNCTIONAL_BUILTIN_OF<BUILTIN_PREC>;
using SUCC_BUILTIN = FUNCTIONAL_BUILTIN_OF<BUILTIN_SUCC>;
using MOD_BUILTIN = FUNCTIONAL_BUILTIN_OF<BUILTIN_MOD>;
using ABSDIFF_BUILTIN = FUNCTIONAL_BUILTIN_OF<BUILTIN_ABSDIFF>;
using ADD_BUILTIN = FUNCTIONAL_BUILTIN_OF<BUILTIN_ADD>;
using MULT_BUILTIN = FUNCTIONAL_BUILTIN_OF<BUILTIN_MULT>;
using SUBT_BUILTIN = FUNCTIONAL_BUILTIN_OF<BUILTIN_SUBT>;
using DIV_BUILTIN = FUNCTIONAL_BUILTIN_OF<BUILTIN_DIV>;

class INT_BUILTIN final : public NON_FUNCTIONAL_BUILTIN {
public:
    int getId() const override { return BUILTIN_INT; }
    const char* getName() const override { return "#int"; }
    int getNumberOfOutputs() const override { return 1; }
    bool evaluate(const ATOM& atom, TERM* substitution, int& extra) const override;
};

// Predicate index -> its object.
extern std::unordered_map<int, std::unique_ptr<BUILTIN_TYPE>> BUILTINS;

// A new object of the given BUILTIN_ID.
std::unique_ptr<BUILTIN_TYPE> createBuiltin(int id);
// The atom of the object's predicate (kind 3, arity = number of
// arguments); the object is registered unless the predicate has one.
ATOM makeBuiltinAtom(std::unique_ptr<BUILTIN_TYPE> object, TERMS arguments);
// Null when the predicate has no object.
const BUILTIN_TYPE* builtinOf(int predicate);
// For atoms of built-in predicates only.
int builtinId(const ATOM& atom);
bool isFunctionalBuiltin(const LITERAL& literal);
// Deletes every object; the predicates stay in PREDICATE_TABLE.
void clearBuiltins();

// Order of two values as the comparisons see it: by kind, then symbolic
// constants by text, integers by value, functional terms by index.
int compareBuiltinValues(const TERM& a, const TERM& b);

// Convenience for the instantiator: evaluates a built-in atom under a
// substitution; `pass` is handed to functional built-ins, `intCounter` to
// "#int" (may be null when the atom is no "#int" atom).
bool evaluateBuiltinAtom(const ATOM& atom, TERM* substitution, int pass, int* intCounter);
