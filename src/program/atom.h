// ATOM and LITERAL: a predicate with its arguments (or, for an aggregate
// atom, its AGGREGATE_ATOM), and an atom with a default-negation flag.
#pragma once

#include <memory>
#include <set>
#include <string_view>

#include "program/predicate.h"
#include "program/term.h"

struct AGGREGATE_ATOM;

// A predicate used with two arities: "name, first used with arity first,
// now seen with arity now." on standard error, then the run ends with
// status 1.
[[noreturn]] void endOnArityClash(std::string_view name, int first, int now);

struct ATOM {
    int predicate = -1;
    TERMS arguments;                            // empty when the atom has none
    std::unique_ptr<AGGREGATE_ATOM> aggregate;  // set for aggregate atoms only

    ATOM() = default;
    // Registers the predicate (arity = number of arguments) with the given
    // kind; an arity clash ends the run with status 1.
    ATOM(std::string_view name, const TERMS* args, int kind);
    ATOM(int predicateIndex, TERMS args);
    ATOM(int predicateIndex, const TERM* args, size_t n);
    // An aggregate atom of the given aggregate predicate.
    ATOM(int predicateIndex, std::unique_ptr<AGGREGATE_ATOM> agg);
    // Instance under a substitution (functional terms grounded with pass).
    ATOM(const ATOM& atom, const TERM* substitution, int pass);
    ATOM(const ATOM& other);
    ATOM(ATOM&& other) noexcept;
    ATOM& operator=(const ATOM& other);
    ATOM& operator=(ATOM&& other) noexcept;
    ~ATOM();

    bool isAggregate() const { return aggregate != nullptr; }
    bool isBuiltin() const { return PREDICATE_TABLE.kind(predicate) == PRED_BUILTIN; }
    bool isPropositional() const { return !aggregate && arguments.empty(); }
    const std::string& name() const { return PREDICATE_TABLE.name(predicate); }
    int arity() const { return static_cast<int>(arguments.size()); }
    bool isGround() const;
    void setTerms(const TERMS* args) { arguments = args ? *args : TERMS(); }
    // For an atom of a built-in predicate: whether t occurs first at an
    // output position.
    bool isOutputArgument(const TERM& t) const;
    bool complementaryAtom(ATOM* out) const;

    static int compare(const ATOM& a, const ATOM& b);
    friend bool operator==(const ATOM& a, const ATOM& b) { return compare(a, b) == 0; }
    friend bool operator<(const ATOM& a, const ATOM& b) { return compare(a, b) < 0; }
};

// The name of the classically negated counterpart ("-p" for "p", "p" for "-p").
std::string complementaryName(std::string_view name);
bool hasComplementaryPredicate(const ATOM& atom);
bool makeAtomOfExistingPredicate(std::string_view name, const TERMS* args, ATOM* out);

struct LITERAL {
    ATOM atom;
    bool negative = false;

    LITERAL() = default;
    LITERAL(ATOM a, bool neg) : atom(std::move(a)), negative(neg) {}
    friend bool operator==(const LITERAL& a, const LITERAL& b) {
        return a.negative == b.negative && ATOM::compare(a.atom, b.atom) == 0;
    }
};

// Number of input arguments of a built-in predicate (0: all outputs; a
// negative n: all but the last -n). Defined with the built-ins (builtin.cpp).
int builtinNumberOfInputs(int predicate);

// Every predicate whose atoms were written with true negation.
extern std::set<int> TRUE_NEGATED_PREDICATES;
