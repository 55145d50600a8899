/*
 * Evaluates comparisons, integer arithmetic and the #int generator against a substitution, using
 * one shared object per predicate. makeBuiltinAtom files the object in BUILTINS under the atom's
 * predicate index, and evaluateBuiltinAtom finds it there and runs its evaluate. That call
 * resolves the arguments to values, then either tests the relation or writes a result into the
 * unbound output variable. After clearBuiltins, existing atoms evaluate to false until their
 * predicate gets an object again.
 */
#include "program/builtin.h"

#include <cstdlib>

#include "program/options.h"

std::unordered_map<int, std::unique_ptr<BUILTIN_TYPE>> BUILTINS;

template <int Id>
const char* FUNCTIONAL_BUILTIN_OF<Id>::getName() const {
    // Indexed by Id, so the order must match BUILTIN_ID. The "#int" entry holds slot 6 so that the
    // later names stay aligned, although INT_BUILTIN returns its own name.
    static const char* const names[] = {"==", "!=", "<",  ">", "<=", ">=", "#int", "#prec",
                                        "#succ", "#mod", "#absdiff", "+", "*", "-", "/"};
    return names[Id];
}

std::unique_ptr<BUILTIN_TYPE> createBuiltin(int id) {
    switch (id) {
        case BUILTIN_EQUALITY: return std::make_unique<EQUALITY_BUILTIN>();
        case BUILTIN_INEQUALITY: return std::make_unique<INEQUALITY_BUILTIN>();
        case BUILTIN_LESS: return std::make_unique<LESS_BUILTIN>();
        case BUILTIN_GREATER: return std::make_unique<GREATER_BUILTIN>();
        case BUILTIN_LESS_OR_EQ: return std::make_unique<LESS_OR_EQ_BUILTIN>();
        case BUILTIN_GREATER_OR_EQ: return std::make_unique<GREATER_OR_EQ_BUILTIN>();
        case BUILTIN_INT: return std::make_unique<INT_BUILTIN>();
        case BUILTIN_PREC: return std::make_unique<PREC_BUILTIN>();
        case BUILTIN_SUCC: return std::make_unique<SUCC_BUILTIN>();
        case BUILTIN_MOD: return std::make_unique<MOD_BUILTIN>();
        case BUILTIN_ABSDIFF: return std::make_unique<ABSDIFF_BUILTIN>();
        case BUILTIN_ADD: return std::make_unique<ADD_BUILTIN>();
        case BUILTIN_MULT: return std::make_unique<MULT_BUILTIN>();
        case BUILTIN_SUBT: return std::make_unique<SUBT_BUILTIN>();
        case BUILTIN_DIV: return std::make_unique<DIV_BUILTIN>();
        default: return nullptr;
    }
}

// The object must not be null, which createBuiltin returns for an unknown id. When the predicate
// already has an object, the one passed in is destroyed on return.
ATOM makeBuiltinAtom(std::unique_ptr<BUILTIN_TYPE> object, TERMS arguments) {
    ATOM atom(object->getName(), &arguments, PRED_BUILTIN);
    auto it = BUILTINS.find(atom.predicate);
    if (it == BUILTINS.end()) BUILTINS.emplace(atom.predicate, std::move(object));
    return atom;
}

// BUILTINS keeps ownership, so the pointer dangles after clearBuiltins.
const BUILTIN_TYPE* builtinOf(int predicate) {
    auto it = BUILTINS.find(predicate);
    return it == BUILTINS.end() ? nullptr : it->second.get();
}

int builtinId(const ATOM& atom) {
    const BUILTIN_TYPE* b = builtinOf(atom.predicate);
    return b ? b->getId() : -1;
}

bool isFunctionalBuiltin(const LITERAL& literal) {
    const BUILTIN_TYPE* b = builtinOf(literal.atom.predicate);
    return b && b->isFunctional();
}

// Without an object the answer is 0, the same as for #int, and ATOM::isOutputArgument reads 0 as
// all outputs.
int builtinNumberOfInputs(int predicate) {
    const BUILTIN_TYPE* b = builtinOf(predicate);
    return b ? b->getNumberOfInputs() : 0;
}

void clearBuiltins() { BUILTINS.clear(); }

// Values of different kinds are ordered by kind alone, so an integer and a symbolic constant are
// never equal. Two unbound values compare as equal.
int compareBuiltinValues(const TERM& a, const TERM& b) {
    if (a.kind != b.kind) return a.kind < b.kind ? -1 : 1;
    switch (a.kind) {
        case TERM_SYMBOLIC: {
            if (a.value == b.value) return 0;
            int c = a.name().compare(b.name());
            return c < 0 ? -1 : (c > 0 ? 1 : 0);
        }
        case TERM_INTEGER: {
            int32_t x = a.intValue(), y = b.intValue();
            return x < y ? -1 : (x > y ? 1 : 0);
        }
        case TERM_NULL:
            return 0;
        default:
            return a.value < b.value ? -1 : (a.value > b.value ? 1 : 0);
    }
}

namespace {
// The value of an argument: the binding of a variable (TERM_NULL when
// unbound), the instance of a functional term, a constant itself.
TERM valueOf(const TERM& t, const TERM* s, int pass) {
    // A variable's value field is its slot in the substitution, so s needs an entry for each
    // variable of the atom.
    if (t.kind == TERM_VARIABLE) return s[t.value];
    if (t.kind == TERM_FUNCTIONAL) return groundTerm(t, s, pass);
    return t;
}

bool compareHolds(int id, int c) {
    switch (id) {
        case BUILTIN_EQUALITY: return c == 0;
        case BUILTIN_INEQUALITY: return c != 0;
        case BUILTIN_LESS: return c < 0;
        case BUILTIN_GREATER: return c > 0;
        case BUILTIN_LESS_OR_EQ: return c <= 0;
        default: return c >= 0;
    }
}

// The result of an arithmetic built-in over its inputs, in 64 bits; false
// when the operation's own limits leave none. Whether it fits the integer
// range is the caller's check, the same for every operation.
bool compute(int id, int64_t x, int64_t y, int64_t& r) {
    // A negative maxint means no bound, which is why the tests below check its sign first.
    const int64_t bound = OPTIONS.maxint;
    switch (id) {
        case BUILTIN_ADD:
            r = x + y;
            return bound < 0 || r <= bound;
        case BUILTIN_MULT:
            r = x * y;
            // Inputs come from 32-bit values, so the 64-bit product cannot overflow. 40000 * 30000
            // = 1200000000 fails here even without maxint.
            return r <= BUILTIN_PRODUCT_LIMIT && (bound < 0 || r <= bound);
        case BUILTIN_SUBT:
            r = x - y;
            // Differences below zero give no result: 3 - 5 fails, 5 - 5 gives 0.
            return r >= 0;
        case BUILTIN_DIV:
            if (y == 0) return false;
            r = x / y;
            return true;
        case BUILTIN_MOD:
            if (y == 0) return false;
            r = x % y;
            return true;
        case BUILTIN_ABSDIFF:
            r = x > y ? x - y : y - x;
            return true;
        case BUILTIN_SUCC:
            // With maxint 10, 9 gives 10 but 10 has no successor.
            if (bound >= 0 && x >= bound) return false;
            r = x + 1;
            return true;
        default:  // BUILTIN_PREC
            if (x <= 0) return false;
            r = x - 1;
            return true;
    }
}

// The relation with every argument given (64-bit, so nothing wraps).
bool relationHolds(int id, int64_t x, int64_t y, int64_t z) {
    // No bound applies here, unlike in compute: with maxint 10, 7 + 8 gives an unbound output
    // nothing, yet a given 15 passes.
    switch (id) {
        case BUILTIN_ADD: return z == x + y;
        case BUILTIN_MULT: return z == x * y;
        case BUILTIN_SUBT: return z == x - y;
        case BUILTIN_DIV: return y != 0 && z == x / y;
        case BUILTIN_MOD: return y != 0 && z == x % y;
        case BUILTIN_ABSDIFF: return z == (x > y ? x - y : y - x);
        case BUILTIN_SUCC: return z == x + 1;
        default: return z == x - 1;  // BUILTIN_PREC
    }
}
}  // namespace

bool FUNCTIONAL_BUILTIN::evaluate(const ATOM& atom, TERM* s, int& extra) const {
    const int id = getId();
    const TERMS& args = atom.arguments;
    // Relies on the six comparisons having the lowest ids. They accept values of any kind and bind
    // nothing.
    if (id <= BUILTIN_GREATER_OR_EQ) {
        if (args.size() != 2) return false;
        return compareHolds(id, compareBuiltinValues(valueOf(args[0], s, extra), valueOf(args[1], s, extra)));
    }
    const size_t inputs = static_cast<size_t>(getNumberOfInputs());
    if (args.size() != inputs + 1) return false;
    int64_t in[2] = {0, 0};
    for (size_t i = 0; i < inputs; ++i) {
        TERM v = valueOf(args[i], s, extra);
        // An unbound or non-integer input fails, so arithmetic runs in one direction only: X + 2 =
        // 5 does not solve for X.
        if (!v.isInteger()) return false;
        in[i] = v.intValue();
    }
    const TERM& out = args[inputs];
    TERM v = valueOf(out, s, extra);
    // Only a plain unbound variable receives the result. The range check precedes the cast to 32
    // bits, and the substitution stays unchanged on failure.
    if (v.isNull() && out.isVariable()) {
        int64_t r = 0;
        if (!compute(id, in[0], in[1], r) || !fitsInteger(r)) return false;
        s[out.value] = TERM::integer(static_cast<int32_t>(r));
        return true;
    }
    if (!v.isInteger()) return false;
    return relationHolds(id, in[0], in[1], v.intValue());
}

bool INT_BUILTIN::evaluate(const ATOM& atom, TERM* s, int& counter) const {
    if (atom.arguments.size() != 1) return false;
    const TERM& arg = atom.arguments[0];
    TERM v = valueOf(arg, s, 0);
    // A given argument is tested once per match: the first call sets the counter to 1, and the
    // next returns false to end the enumeration.
    if (!(v.isNull() && arg.isVariable())) {
        if (counter != 0) return false;
        counter = 1;
        return v.isInteger();
    }
    // With maxint 2, successive calls bind 0, 1 and 2, then fail. The caller must unbind the
    // variable between calls, or the branch above sees it as given and stops after 0. Without
    // maxint nothing is generated.
    if (OPTIONS.maxint < 0 || counter > OPTIONS.maxint) return false;
    s[arg.value] = TERM::integer(counter);
    ++counter;
    return true;
}

bool evaluateBuiltinAtom(const ATOM& atom, TERM* substitution, int pass, int* intCounter) {
    const BUILTIN_TYPE* b = builtinOf(atom.predicate);
    if (!b) return false;
    // The pass goes in as this function's own copy, so the caller's value cannot change.
    if (b->isFunctional()) return b->evaluate(atom, substitution, pass);
    int local = 0;
    // With a null intCounter each call starts from 0, so an enumeration cannot advance.
    return b->evaluate(atom, substitution, intCounter ? *intCounter : local);
}
