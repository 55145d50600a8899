/*
 * Builds, copies, instantiates and orders atoms, whose predicate is an index into PREDICATE_TABLE
 * and whose content is either a term list or an owned aggregate. Construction by name goes through
 * the table and can end the run, while construction by index takes the number as given.
 * Complementary atoms are found by toggling a leading minus in the name and looking that up.
 */
#include "program/atom.h"

#include <cstdlib>
#include <iostream>

#include "program/aggregate.h"
#include "program/errors.h"

std::set<int> TRUE_NEGATED_PREDICATES;

ATOM::ATOM(std::string_view name, const TERMS* args, int kind) {
    int arity = args ? static_cast<int>(args->size()) : 0;
    auto [index, ok] = PREDICATE_TABLE.insert(name, arity, kind);
    // A query lookup keeps whatever index the table returned, even when the insert was refused, so
    // it raises no arity error here.
    if (ok || kind == PRED_QUERY_LOOKUP) {
        predicate = index;
        if (args) arguments = *args;
        return;
    }
    // A refusal with equal arities cannot be a clash, hence the internal error. With p registered
    // for 2 arguments and now given 3, the clash message reports 2, then 3.
    if (PREDICATE_TABLE.arity(index) == arity) internalError("ATOM constructor");
    endOnArityClash(name, PREDICATE_TABLE.arity(index), arity);
}

void endOnArityClash(std::string_view name, int first, int now) {
    std::cout.flush();
    std::cerr << name << ", first used with arity " << first << ", now seen with arity " << now << "." << std::endl;
    std::exit(1);
}

ATOM::ATOM(int predicateIndex, TERMS args) : predicate(predicateIndex), arguments(std::move(args)) {}

ATOM::ATOM(int predicateIndex, const TERM* args, size_t n) : predicate(predicateIndex), arguments(args, args + n) {}

ATOM::ATOM(int predicateIndex, std::unique_ptr<AGGREGATE_ATOM> agg)
    : predicate(predicateIndex), aggregate(std::move(agg)) {}

ATOM::ATOM(const ATOM& other) : predicate(other.predicate), arguments(other.arguments) {
    if (other.aggregate) aggregate = std::make_unique<AGGREGATE_ATOM>(*other.aggregate);
}

ATOM::ATOM(ATOM&& other) noexcept = default;

ATOM& ATOM::operator=(const ATOM& other) {
    if (this == &other) return *this;
    predicate = other.predicate;
    arguments = other.arguments;
    aggregate = other.aggregate ? std::make_unique<AGGREGATE_ATOM>(*other.aggregate) : nullptr;
    return *this;
}

ATOM& ATOM::operator=(ATOM&& other) noexcept = default;

// Defined here because deleting the aggregate needs the complete AGGREGATE_ATOM, which the header
// only forward-declares.
ATOM::~ATOM() = default;

ATOM::ATOM(const ATOM& atom, const TERM* substitution, int pass) : predicate(atom.predicate) {
    if (atom.aggregate) {
        aggregate = instantiateAggregateAtom(*atom.aggregate, substitution, pass);
        return;
    }
    arguments.reserve(atom.arguments.size());
    for (const TERM& t : atom.arguments) arguments.push_back(groundTerm(t, substitution, pass));
}

bool ATOM::isGround() const {
    if (aggregate) return false;
    for (const TERM& t : arguments) {
        if (t.kind == TERM_VARIABLE) return false;
        if (t.kind == TERM_FUNCTIONAL) {
            std::vector<int> vars;
            functionalTermOf(t).collectVariables(vars);
            if (!vars.empty()) return false;
        }
    }
    return true;
}

// The first equal argument decides: with 2 inputs, a term at positions 0 and 2 counts as an input.
// A negative count works from the end, so arity 3 with -1 gives 2 and leaves just position 2 as
// output.
bool ATOM::isOutputArgument(const TERM& t) const {
    int k = -1;
    for (size_t i = 0; i < arguments.size(); ++i)
        if (arguments[i] == t) {
            k = static_cast<int>(i);
            break;
        }
    if (k < 0) return false;
    int n = builtinNumberOfInputs(predicate);
    if (n == 0) return true;
    if (n < 0) n = arity() + n;
    return k >= n;
}

// Orders by predicate index, not name; within one predicate, plain atoms sort before aggregate
// ones.
int ATOM::compare(const ATOM& a, const ATOM& b) {
    if (a.predicate != b.predicate) return a.predicate - b.predicate;
    if (!a.aggregate || !b.aggregate) {
        if (a.aggregate || b.aggregate) return a.aggregate ? 1 : -1;
        return compareTerms(a.arguments.data(), a.arguments.size(), b.arguments.data(), b.arguments.size());
    }
    return compareAggregateAtoms(*a.aggregate, *b.aggregate);
}

std::string complementaryName(std::string_view name) {
    if (!name.empty() && name[0] == '-') return std::string(name.substr(1));
    std::string r;
    r.reserve(name.size() + 1);
    r.push_back('-');
    r.append(name);
    return r;
}

bool hasComplementaryPredicate(const ATOM& atom) {
    return PREDICATE_TABLE.lookup(complementaryName(atom.name())) >= 0;
}

// Leaves *out untouched when the name is unknown. The new atom is complete before it is assigned,
// so out may be the atom that owns args.
bool makeAtomOfExistingPredicate(std::string_view name, const TERMS* args, ATOM* out) {
    int p = PREDICATE_TABLE.lookup(name);
    if (p < 0) return false;
    *out = ATOM(p, args ? *args : TERMS());
    return true;
}

bool ATOM::complementaryAtom(ATOM* out) const {
    return makeAtomOfExistingPredicate(complementaryName(name()), &arguments, out);
}
