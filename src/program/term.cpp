/*
 * Interns constants, integers and functional terms, so that a TERM needs just a kind and an index,
 * and builds ordering, hashing, variable search and grounding on that. Grounding goes from
 * groundTerm to groundFunctionalTerm, which grounds the arguments first and then interns the term
 * around them; deep terms take a loop with its own stack instead. The variable queries share one
 * walk and differ in their callbacks.
 */
#include "program/term.h"

#include <algorithm>

INTERN_TABLE<std::string, NameHash> SYMBOLIC_CONSTANT_TABLE;
INTEGER_INTERN_TABLE INTEGER_TABLE;
INTERN_TABLE<FUNCTIONAL_TERM, FunctionalTermHash> FUNCTIONAL_TERM_TABLE;
INTERN_TABLE<std::string, NameHash> FUNCTOR_TABLE;
std::map<int, int> INPUT_FUNCTIONAL_TERMS;
NAMED_CONSTANTS_T NAMED_CONSTANTS;
VARIABLE_TABLE_T VARIABLE_TABLE;

// Answers the slot that holds n, or the free one where it belongs. Needs a non-empty slots_ whose
// size is a power of two, so that the mask wraps the probe; at least half the slots are free,
// which ends the loop.
size_t INTEGER_INTERN_TABLE::slotOf(int32_t n) const {
    const size_t mask = slots_.size() - 1;
    uint32_t h = static_cast<uint32_t>(n) * 0x9e3779b1U;
    size_t i = (h ^ (h >> 15)) & mask;
    while (slots_[i] >= 0 && values_[static_cast<size_t>(slots_[i])] != n) i = (i + 1) & mask;
    return i;
}

int INTEGER_INTERN_TABLE::find(int32_t n) const {
    if (n >= 0 && n < SMALL_LIMIT) return static_cast<size_t>(n) < small_.size() ? small_[static_cast<size_t>(n)] : -1;
    if (slots_.empty()) return -1;
    return slots_[slotOf(n)];
}

INTERN_TABLE<int32_t>::Result INTEGER_INTERN_TABLE::intern(int32_t n) {
    if (n >= 0 && n < SMALL_LIMIT) {
        size_t k = static_cast<size_t>(n);
        if (k >= small_.size()) {
            // Doubles until k itself fits: k = 1024 needs 2048 entries, as the first 1024 end at
            // 1023.
            size_t size = small_.empty() ? 1024 : small_.size();
            while (size <= k) size *= 2;
            small_.resize(size, -1);
        }
        if (small_[k] >= 0) return {small_[k], false};
        small_[k] = static_cast<int32_t>(values_.size());
        values_.push_back(n);
        return {small_[k], true};
    }
    // Small numbers count in values_ too though they take no slot, so the table grows early rather
    // than late. With 1024 slots, 511 values leave it alone (1024 > 1024 fails) and 512 double it.
    if ((values_.size() + 1) * 2 > slots_.size()) {
        slots_.assign(slots_.empty() ? 1024 : slots_.size() * 2, -1);
        // The mask has changed, so the numbers outside the small range are placed anew; their
        // indices in values_ stay, and with them the existing terms.
        for (size_t k = 0; k < values_.size(); ++k)
            if (values_[k] < 0 || values_[k] >= SMALL_LIMIT) slots_[slotOf(values_[k])] = static_cast<int32_t>(k);
    }
    size_t i = slotOf(n);
    if (slots_[i] >= 0) return {slots_[i], false};
    int index = static_cast<int>(values_.size());
    values_.push_back(n);
    slots_[i] = index;
    return {index, true};
}

TERM TERM::symbol(std::string_view name) {
    return TERM(TERM_SYMBOLIC, SYMBOLIC_CONSTANT_TABLE.intern(name).index);
}

TERM TERM::integer(int32_t number) { return TERM(TERM_INTEGER, INTEGER_TABLE.intern(number).index); }

int32_t TERM::intValue() const { return INTEGER_TABLE.key(value); }

const std::string& TERM::name() const { return SYMBOLIC_CONSTANT_TABLE.key(value); }

// Orders by kind, then integers by number and the other kinds by their stored index, not by name.
int TERM::compare(const TERM& a, const TERM& b) {
    if (a.kind != b.kind) return a.kind - b.kind;
    switch (a.kind) {
        case TERM_INTEGER: {
            // Widened, since INT32_MIN minus 1 would overflow in 32 bits.
            int64_t d = static_cast<int64_t>(a.intValue()) - b.intValue();
            return d < 0 ? -1 : (d > 0 ? 1 : 0);
        }
        case TERM_NULL:
            return 0;
        default:
            return a.value - b.value;
    }
}

// Hashes the index and not the text or number, which is enough because equal terms share an index.
// The kinds are set apart: index 3 gives 3 for a symbol and 0xfffffffc for an integer. Variables
// and null terms give 0.
uint32_t hashTerm(const TERM& t) {
    switch (t.kind) {
        case TERM_SYMBOLIC:
            return static_cast<uint32_t>(t.value);
        case TERM_INTEGER:
            return ~static_cast<uint32_t>(t.value);
        case TERM_FUNCTIONAL:
            return static_cast<uint32_t>(t.value) + 0x7fffffffu;
        case TERM_TUPLE:
            return static_cast<uint32_t>(t.value) * 0x9e3779b1u + 0x3fffffffu;
        default:
            return 0;
    }
}

// A shorter list comes first whatever it holds; terms are compared only at equal length.
int compareTerms(const TERM* a, size_t m, const TERM* b, size_t n) {
    if (m != n) return m < n ? -1 : 1;
    for (size_t i = 0; i < m; ++i) {
        int c = TERM::compare(a[i], b[i]);
        if (c != 0) return c;
    }
    return 0;
}

// A null list counts as an empty one.
int compareTerms(const TERMS* a, const TERMS* b) {
    static const TERMS empty;
    if (!a) a = &empty;
    if (!b) b = &empty;
    return compareTerms(a->data(), a->size(), b->data(), b->size());
}

bool containsTerm(const TERMS& terms, const TERM& t) {
    for (const TERM& x : terms)
        if (x == t) return true;
    return false;
}

// depth is worked out from the member and not from args, which has been moved from by then; this
// relies on arguments being declared before depth.
FUNCTIONAL_TERM::FUNCTIONAL_TERM(std::string_view functorName, TERMS args, bool isGround)
    : functor(FUNCTOR_TABLE.intern(std::string(functorName)).index),
      arguments(std::move(args)),
      ground(isGround),
      depth(depthOf(arguments)) {}

const std::string& FUNCTIONAL_TERM::functorName() const { return FUNCTOR_TABLE.key(functor); }

// A term without functional arguments has depth 1, f(g(a)) has 2. Nested terms carry their own
// depth, so only one level is looked at.
unsigned FUNCTIONAL_TERM::depthOf(const TERMS& arguments) {
    unsigned deepest = 0;
    for (const TERM& t : arguments)
        if (t.kind == TERM_FUNCTIONAL) deepest = std::max(deepest, functionalTermOf(t).depth);
    return 1 + deepest;
}

namespace {

// Terms built by grounding can be nested arbitrarily deep, so the walks
// below keep the argument ranges still to visit in a stack of their own.
// Most terms are shallow: the first levels live in the object itself.
class ARGUMENT_WALK {
public:
    explicit ARGUMENT_WALK(const FUNCTIONAL_TERM& f) { push(f); }
    // The next argument in depth-first order, left to right; null at the end.
    const TERM* next() {
        while (size_ > 0) {
            RANGE& r = top();
            // Steps past the argument before handing it out, so that after a descend() the walk
            // resumes behind it: f(a, g(X), b) gives a, g(X), X, b.
            if (r.next != r.end) return r.next++;
            --size_;
        }
        return nullptr;
    }
    // Continues with the arguments of f before the rest of the current range.
    void descend(const TERM& t) { push(functionalTermOf(t)); }

private:
    struct RANGE {
        const TERM* next;
        const TERM* end;
    };
    static constexpr size_t INLINE_LEVELS = 16;
    RANGE inline_[INLINE_LEVELS];
    std::vector<RANGE> more_;
    size_t size_ = 0;

    // The level comes from size_ and not from more_.size(), since more_ is not shrunk and its
    // entries are reused. The 17th range is more_[0].
    RANGE& top() { return size_ <= INLINE_LEVELS ? inline_[size_ - 1] : more_[size_ - 1 - INLINE_LEVELS]; }
    void push(const FUNCTIONAL_TERM& f) {
        RANGE r{f.arguments.data(), f.arguments.data() + f.arguments.size()};
        if (size_ < INLINE_LEVELS) {
            inline_[size_] = r;
        } else {
            if (more_.size() < size_ + 1 - INLINE_LEVELS) more_.resize(size_ + 1 - INLINE_LEVELS);
            more_[size_ - INLINE_LEVELS] = r;
        }
        ++size_;
    }
};

// Calls onVariable for every variable of f at every depth, in order of
// appearance, until it answers true; nested terms known to be ground are
// skipped. Answers whether onVariable did.
template <class OnVariable>
bool findVariable(const FUNCTIONAL_TERM& f, OnVariable onVariable) {
    if (f.ground) return false;
    ARGUMENT_WALK walk(f);
    while (const TERM* t = walk.next()) {
        if (t->kind == TERM_VARIABLE) {
            if (onVariable(*t)) return true;
        } else if (t->kind == TERM_FUNCTIONAL && !functionalTermOf(*t).ground) {
            walk.descend(*t);
        }
    }
    return false;
}

}  // namespace

// The callback answers false so that the walk goes on to the end; the set keeps one of each
// variable.
void FUNCTIONAL_TERM::collectVariables(TERM_SET& out) const {
    findVariable(*this, [&](const TERM& v) {
        out.insert(v);
        return false;
    });
}

void FUNCTIONAL_TERM::collectVariables(std::vector<int>& variableNumbers) const {
    findVariable(*this, [&](const TERM& v) {
        variableNumbers.push_back(v.value);
        return false;
    });
}

bool FUNCTIONAL_TERM::hasVariableAtOrAbove(const int* levels, int level) const {
    return findVariable(*this, [&](const TERM& v) { return levels[v.value] >= level; });
}

bool FUNCTIONAL_TERM::hasUnboundVariable(const TERM* substitution) const {
    return findVariable(*this, [&](const TERM& v) { return substitution[v.value].kind == TERM_NULL; });
}

bool FUNCTIONAL_TERM::hasUnmarkedVariable(const char* marks) const {
    return findVariable(*this, [&](const TERM& v) { return marks[v.value] == 0; });
}

// Adds to counts without clearing it, so one array can gather several terms.
void FUNCTIONAL_TERM::countVariableOccurrences(unsigned* counts) const {
    findVariable(*this, [&](const TERM& v) {
        ++counts[v.value];
        return false;
    });
}

TERM internFunctionalTerm(const FUNCTIONAL_TERM& f, int pass) {
    int index = FUNCTIONAL_TERM_TABLE.intern(f).index;
    // emplace leaves an existing entry alone, so a term met again keeps its first pass.
    INPUT_FUNCTIONAL_TERMS.emplace(index, pass);
    return TERM(TERM_FUNCTIONAL, index);
}

namespace {

// The same walk as the recursion: arguments left to right, each nested
// term interned once its own arguments are.
TERM groundDeepFunctionalTerm(const FUNCTIONAL_TERM& root, const TERM* substitution, int pass) {
    struct OPEN_TERM {
        const FUNCTIONAL_TERM* term;
        size_t next;
        TERMS arguments;
    };
    // Each entry is a term whose arguments are partly grounded; a finished one is handed to the
    // entry below it as the next argument.
    std::vector<OPEN_TERM> open;
    open.push_back(OPEN_TERM{&root, 0, TERMS()});
    open.back().arguments.reserve(root.arguments.size());
    for (;;) {
        OPEN_TERM& o = open.back();
        if (o.next == o.term->arguments.size()) {
            FUNCTIONAL_TERM key(o.term->functor, std::move(o.arguments), o.term->ground);
            TERM done = internFunctionalTerm(key, pass);
            open.pop_back();
            if (open.empty()) return done;
            open.back().arguments.push_back(done);
            continue;
        }
        // next moves on before the push below, which may relocate the entries and leave o
        // dangling.
        const TERM& t = o.term->arguments[o.next++];
        if (t.kind == TERM_FUNCTIONAL && !functionalTermOf(t).ground) {
            const FUNCTIONAL_TERM& g = functionalTermOf(t);
            open.push_back(OPEN_TERM{&g, 0, TERMS()});
            open.back().arguments.reserve(g.arguments.size());
        } else {
            // No non-ground functional term gets here, so groundTerm cannot recurse.
            o.arguments.push_back(groundTerm(t, substitution, pass));
        }
    }
}

}  // namespace

TERM groundFunctionalTerm(const FUNCTIONAL_TERM& f, const TERM* substitution, int pass) {
    // Each nesting level costs stack frames, so terms deeper than RECURSIVE_TERM_DEPTH go to the
    // loop.
    if (f.depth > RECURSIVE_TERM_DEPTH) return groundDeepFunctionalTerm(f, substitution, pass);
    TERMS args;
    args.reserve(f.arguments.size());
    for (const TERM& t : f.arguments) args.push_back(groundTerm(t, substitution, pass));
    // Copy the functor and flag first: interning may move the table's keys.
    FUNCTIONAL_TERM key(f.functor, std::move(args), f.ground);
    return internFunctionalTerm(key, pass);
}

TERM groundTerm(const TERM& t, const TERM* substitution, int pass) {
    if (t.kind == TERM_VARIABLE) {
        const TERM& b = substitution[t.value];
        // An unbound variable stays as it is, so a term can be grounded in part.
        return b.kind == TERM_NULL ? t : b;
    }
    if (t.kind == TERM_FUNCTIONAL) {
        const FUNCTIONAL_TERM& f = functionalTermOf(t);
        if (f.ground) return t;
        return groundFunctionalTerm(f, substitution, pass);
    }
    return t;
}
