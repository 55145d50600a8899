/*
 * Interns aggregate elements, ground sets and functions, and keeps the lower and upper bounds of
 * each function's value while its elements become possible, true or false. During grounding,
 * elements go into a function's own set and through addPossible; finalizeBounds then closes that
 * phase for functions that need it, and decide narrows the bounds. registerGroundAggregate moves
 * set and function into shared tables and leaves the atom with an index, and the guard tests
 * compare guards with the bounds found through it. The tables refer to each other by number or
 * pointer, so clearAggregateTables empties them together.
 */
#include "program/aggregate.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <iostream>
#include <unordered_map>

#include "program/flat_array.h"

std::vector<GROUND_SET> GROUND_SET_TABLE;
std::vector<std::unique_ptr<AGGREGATEFUNCTION>> AGGREGATE_FUNCTION_TABLE;

// The array is indexed by AGGREGATE_KIND, so its order must follow the enum values. A kind outside
// 0 to 6 gets the fallback instead of a read past the array.
const char* aggregateKindName(int kind) {
    static const char* const names[] = {"#any", "#avg", "#count", "#max", "#min", "#sum", "#times"};
    return kind >= 0 && kind <= 6 ? names[kind] : "";
}

// ---- element keys ----

namespace {

// The tuple keys: values_ holds each tuple's values from start_[t] to
// start_[t + 1]; slots_ is open addressing over tuple numbers plus one
// (0 empty), each slot with the tuple's hash, so that a probe reads the
// values only on a likely match and a rehash needs no values at all.
class ELEMENT_TUPLE_TABLE {
public:
    // The leading 0 is the start of the first tuple. With it start_ has one entry more than there
    // are tuples, so size(t) can read start_[t + 1] even for the last one.
    ELEMENT_TUPLE_TABLE() { start_.push_back(0); }
    // Equal tuples get the same number, so two keys can later be compared by kind and number
    // without reading their values.
    int32_t intern(const TERM* values, uint32_t n) {
        uint32_t h = hashOf(values, n);
        // Grows before probing, so at least a quarter of the slots stay empty and the loop below
        // must end. With 1024 slots, 768 tuples fit; the next call finds 769 * 4 = 3076 > 3072 and
        // doubles the table. The capacity stays a power of two, which the masking with size - 1
        // relies on.
        if ((static_cast<size_t>(count()) + 1) * 4 > slots_.size() * 3) rehash(slots_.empty() ? 1024 : 2 * slots_.size());
        for (size_t i = h & (slots_.size() - 1);; i = (i + 1) & (slots_.size() - 1)) {
            SLOT& s = slots_[i];
            if (s.tuplePlusOne == 0) {
                // Tuple numbers must fit a TERM's 32-bit value, and the offsets in start_ must fit
                // uint32_t. Both are tested before anything is appended.
                if (count() == INT32_MAX - 1 || values_.size() + n > UINT32_MAX) tooManyTuples();
                int32_t t = count();
                values_.append(values, n);
                start_.push_back(static_cast<uint32_t>(values_.size()));
                s = SLOT{h, static_cast<uint32_t>(t) + 1};
                return t;
            }
            if (s.hash != h) continue;
            int32_t t = static_cast<int32_t>(s.tuplePlusOne - 1);
            // The size is compared first because std::equal reads n values of the stored tuple,
            // which may be shorter even when the hashes agree.
            if (size(t) == n && std::equal(values, values + n, this->values(t))) return t;
        }
    }
    const TERM* values(int32_t t) const { return values_.data() + start_[static_cast<size_t>(t)]; }
    uint32_t size(int32_t t) const { return start_[static_cast<size_t>(t) + 1] - start_[static_cast<size_t>(t)]; }
    int32_t count() const { return static_cast<int32_t>(start_.size() - 1); }

private:
    struct SLOT {
        uint32_t hash;
        uint32_t tuplePlusOne;
    };
    // The length seeds the hash and the kind is mixed in beside the value, so terms with equal
    // values but different kinds tend to separate. Slots are chosen by the low bits alone, hence
    // the closing shifts that fold the high bits down.
    static uint32_t hashOf(const TERM* values, uint32_t n) {
        uint32_t h = n * 0x9e3779b9U;
        for (uint32_t i = 0; i < n; ++i) {
            h ^= hashTerm(values[i]) + static_cast<uint32_t>(values[i].kind) * 0x85ebca6bU;
            h *= 0x9e3779b1U;
            h ^= h >> 15;
        }
        h ^= h >> 16;
        h *= 0x7feb352dU;
        h ^= h >> 15;
        return h;
    }
    // cap must be a power of two above the number of tuples. The stored tuples are already
    // distinct, so each goes to the first empty slot from its hash position without any
    // comparison.
    void rehash(size_t cap) {
        ZEROED_ARRAY<SLOT> old = std::move(slots_);
        slots_ = ZEROED_ARRAY<SLOT>(cap);
        for (const SLOT& s : old) {
            if (s.tuplePlusOne == 0) continue;
            size_t i = s.hash & (cap - 1);
            while (slots_[i].tuplePlusOne != 0) i = (i + 1) & (cap - 1);
            slots_[i] = s;
        }
    }
    [[noreturn]] static void tooManyTuples() {
        // Flushes pending answers first, so that they come out before the error message.
        std::cout.flush();
        std::cerr << "Error: too many distinct aggregate elements over several variables (at most " << INT32_MAX - 1
                  << ")." << std::endl;
        std::exit(1);
    }
    FLAT_ARRAY<TERM> values_;
    FLAT_ARRAY<uint32_t> start_;
    ZEROED_ARRAY<SLOT> slots_;
};
ELEMENT_TUPLE_TABLE ELEMENT_TUPLES;

}  // namespace

// A single value is its own key and takes no table space. Tuple keys hold only a number and mean
// nothing once clearAggregateTables has replaced the table.
TERM makeElementKey(const TERM* values, size_t n) {
    if (n == 1) return values[0];
    return TERM(TERM_TUPLE, ELEMENT_TUPLES.intern(values, static_cast<uint32_t>(n)));
}

bool isElementTuple(const TERM& key) { return key.kind == TERM_TUPLE; }

// The caller must have checked isElementTuple: key.value is taken as a tuple number without a
// test.
TUPLE_VALUES tupleValues(const TERM& key) {
    return TUPLE_VALUES{ELEMENT_TUPLES.values(key.value), ELEMENT_TUPLES.size(key.value)};
}

TERM elementWeight(const TERM& key) { return isElementTuple(key) ? ELEMENT_TUPLES.values(key.value)[0] : key; }

// Tuple numbers follow first appearance, not value, so tuples are ordered by their values. If (5,
// 1) was interned before (2, 9), it has the smaller number but still comes after it here.
bool ElementLess::operator()(const TERM& a, const TERM& b) const {
    bool ta = isElementTuple(a), tb = isElementTuple(b);
    if (!ta && !tb) return TERM::compare(a, b) < 0;
    if (ta != tb) return tb;  // never within one set
    TUPLE_VALUES x = tupleValues(a), y = tupleValues(b);
    return compareTerms(x.data, x.size, y.data, y.size) < 0;
}

// Sorting is put off until the set is read, so a run of inserts costs one sort at most. The
// members are mutable because this reordering happens behind a const call.
const GROUND_SET& GROUND_SET_BUILDER::view() const {
    if (!ordered_) {
        ElementLess less;
        auto before = [&](const GROUND_ELEMENT& a, const GROUND_ELEMENT& b) { return less(a.first, b.first); };
        // True for a neighbouring pair that is out of order or has equal keys. Once the elements
        // are sorted only equality is left, which lets std::unique use the same predicate.
        auto notBefore = [&](const GROUND_ELEMENT& a, const GROUND_ELEMENT& b) { return !less(a.first, b.first); };
        // Matches mostly come in key order already.
        if (std::adjacent_find(elements_.begin(), elements_.end(), notBefore) != elements_.end()) {
            // Sorted, equal keys are adjacent in the order they came.
            std::stable_sort(elements_.begin(), elements_.end(), before);
            // Of equal keys the first inserted atom survives. Keys 3, 1, 3 with atoms 10, 11, 12
            // sort to (1, 11), (3, 10), (3, 12), and the last one is dropped.
            elements_.erase(std::unique(elements_.begin(), elements_.end(), notBefore), elements_.end());
        }
        ordered_ = true;
    }
    // Set on every call, since inserts may have moved the vector's storage and a copied builder
    // still carries a view into its source's elements.
    view_ = GROUND_SET(elements_.data(), elements_.size());
    return view_;
}

AGGREGATEFUNCTION::AGGREGATEFUNCTION(int k, const TERMS& v, const CONJUNCTION& c)
    : variables(v), conjunction(c), kind(k) {}

// Written out because the owned builder needs a deep copy, while an interned set is shared through
// groundSetIndex. A field added to the class must be added here too, or clones lose it.
AGGREGATEFUNCTION::AGGREGATEFUNCTION(const AGGREGATEFUNCTION& o)
    : variables(o.variables),
      conjunction(o.conjunction),
      groundSetIndex(o.groundSetIndex),
      groundSet(o.groundSet ? std::make_unique<GROUND_SET_BUILDER>(*o.groundSet) : nullptr),
      lower(o.lower),
      upper(o.upper),
      upperPast(o.upperPast),
      kind(o.kind) {}

// The function's own set goes before the interned one. A pointer into GROUND_SET_TABLE lasts only
// until that vector grows; the elements behind it stay where they are.
const GROUND_SET* AGGREGATEFUNCTION::set() const {
    if (groundSet) return &groundSet->view();
    if (groundSetIndex > 0 && static_cast<size_t>(groundSetIndex) < GROUND_SET_TABLE.size())
        return &GROUND_SET_TABLE[static_cast<size_t>(groundSetIndex)];
    return nullptr;
}

void AGGREGATEFUNCTION::checkIntegerValue(const TERM& element) const {
    if (element.isInteger()) return;
    std::cout.flush();
    std::cerr << "Error: free variables inside the " << aggregateKindName(kind)
              << " aggregate must only be instantiated with integer values." << std::endl;
    std::exit(1);
}

// Bounds are 32-bit integers. A value of the true elements past INT_MAX
// counts as INT_MAX against the guards: no guard lies above it, and an
// aggregate written without upper guard gets INT_MAX, which every value
// meets. Element values are never negative, so the value of the true
// elements only grows while elements are decided true (backtracking
// restores it from the trail) and a saturated value stays saturated; only
// a true element 0 of "#times" takes it back to 0. The upper bound of
// "#sum" and "#times" is kept exactly apart (upperPast), as it shrinks
// again when elements fail.
int AGGREGATEFUNCTION::saturated(int64_t value) { return value > INT_MAX ? INT_MAX : static_cast<int>(value); }

// Only an assignment needs the value itself.
int AGGREGATEFUNCTION::checkedValue(int64_t value) const {
    // A fitting value is returned unchanged; otherwise the process ends, so callers have no error
    // result to handle.
    if (fitsInteger(value)) return static_cast<int>(value);
    std::cout.flush();
    std::cerr << "Error: the value of the " << aggregateKindName(kind)
              << " aggregate exceeds the integer range (at most " << INT32_MAX << ")." << std::endl;
    std::exit(1);
}

// ---- SUM ----

int64_t SUMFUNCTION::exactUpper() const {
    // The words pass through uint32_t because a low word with its top bit set is negative as
    // int32_t and would spread ones into the high half. 3000000000 is stored as high 0 and low
    // -1294967296, and comes back intact.
    if (!upperPast) return upper;
    return static_cast<int64_t>(static_cast<uint64_t>(static_cast<uint32_t>(wide[0])) << 32 |
                                static_cast<uint32_t>(wide[1]));
}

// Sums of up to 2^32 values below 2^31 fit 64 bits.
void SUMFUNCTION::setUpper(int64_t value) {
    // The bound can cross INT_MAX in both directions. Back in range, the old words in wide are
    // left as they are, since exactUpper ignores them while upperPast is 0.
    if (value <= INT_MAX) {
        upper = static_cast<int>(value);
        upperPast = 0;
        return;
    }
    upper = INT_MAX;
    upperPast = 1;
    wide[0] = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(value) >> 32));
    wide[1] = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(value)));
}

void SUMFUNCTION::addPossible(const TERM& e) { setUpper(exactUpper() + valueOf(e)); }

// A true element raises only lower, a false one reduces only upper. Weights 3 and 5 start at 0 to
// 8; 3 becoming true gives 3 to 8, then 5 becoming false gives 3 to 3.
void SUMFUNCTION::decide(const TERM& e, bool becameTrue) {
    int v = valueOf(e);
    if (becameTrue)
        lower = saturated(static_cast<int64_t>(lower) + v);
    else
        setUpper(exactUpper() - v);
}

// Subtracts from the exact bound before capping. An exact 2147483650 without weight 2 is still
// past the range and yields INT_MAX; subtracting from the saturated upper would give 2147483645.
int64_t SUMFUNCTION::upperWithout(int v) const { return std::min<int64_t>(exactUpper() - v, INT_MAX); }

// ---- TIMES ----

namespace {

constexpr uint64_t RESIDUE_MODULUS = (uint64_t{1} << 61) - 1;  // a prime
constexpr int32_t EXACT_BITS = 60;                             // products below 2^60 are their residue

// Both factors lie below 2^61, so their product can need 122 bits and has to be reduced from a
// 128-bit value.
uint64_t multiplyResidues(uint64_t a, uint64_t b) {
    __extension__ using WIDE = unsigned __int128;
    return static_cast<uint64_t>(static_cast<WIDE>(a) * b % RESIDUE_MODULUS);
}

// v^-1 = v^(p-2) modulo the prime p; v is below p and not 0.
uint64_t inverseResidue(uint64_t v) {
    // Square and multiply: in each round v holds the next power v^(2^i), which enters the result
    // where the exponent has a 1 bit. The exponent has 61 bits, so an inverse takes 61 rounds.
    uint64_t result = 1;
    for (uint64_t e = RESIDUE_MODULUS - 2; e; e >>= 1) {
        if (e & 1) result = multiplyResidues(result, v);
        v = multiplyResidues(v, v);
    }
    return result;
}

// For v > 0 the number of binary digits: 2 gives 2, 4 gives 3, 65536 gives 17. addPossible and
// decide must use the same measure, so that removing a factor cancels exactly what it added to
// wide[0].
int32_t bitWidth(int v) { return static_cast<int32_t>(std::bit_width(static_cast<uint32_t>(v))); }

}  // namespace

// The low word comes first here, in wide[1], unlike in SUMFUNCTION, where wide[0] is the high
// word.
uint64_t TIMESFUNCTION::residue() const {
    return static_cast<uint64_t>(static_cast<uint32_t>(wide[2])) << 32 | static_cast<uint32_t>(wide[1]);
}

// wide[0] must already count the factor just added or removed, because it decides whether the
// residue can be read as the product itself.
void TIMESFUNCTION::setResidue(uint64_t r) {
    wide[1] = static_cast<int32_t>(static_cast<uint32_t>(r));
    wide[2] = static_cast<int32_t>(static_cast<uint32_t>(r >> 32));
    // Above 60 bits the residue may be small although the product is not, so the width alone
    // decides. The least product with 61 bits is 29 factors 2 and one factor 4, which is 2^31 and
    // already past INT_MAX.
    upperPast = wide[0] > EXACT_BITS || r > static_cast<uint64_t>(INT_MAX);
    upper = upperPast ? INT_MAX : static_cast<int>(r);
}

void TIMESFUNCTION::addPossible(const TERM& e) {
    int v = valueOf(e);
    // A factor 1 changes nothing, and a product 0 (a true element 0) stays.
    if (v <= 1 || (upper == 0 && !upperPast)) return;
    // Only a set of tens of millions of elements could get there.
    if (wide[0] > INT_MAX - 32) checkedValue(PAST_INT_MAX);
    // The width is recorded even while the product is still small, so that wide[0] is complete
    // when the bound first passes INT_MAX.
    wide[0] += bitWidth(v);
    if (upperPast) {
        setResidue(multiplyResidues(residue(), static_cast<uint64_t>(v)));
        return;
    }
    // Two factors of at most INT_MAX stay below 2^62, so int64_t holds the product, though it may
    // exceed the modulus and is reduced below. 65536 * 65536 gives 2^32: wide[0] is 34, the
    // residue is exact and upper becomes INT_MAX.
    int64_t x = static_cast<int64_t>(upper) * v;
    if (x <= INT_MAX)
        upper = static_cast<int>(x);
    else
        setResidue(static_cast<uint64_t>(x) % RESIDUE_MODULUS);
}

// The lower bound is 0 while an element 0 may still become true (the
// product would be 0 then), else the product of the true elements. The
// undecided elements 0 are counted, so that the bound stays exact whatever
// order they are decided in.
void TIMESFUNCTION::decide(const TERM& e, bool becameTrue) {
    // Weights 0, 2 and 3 start with upper 6, one open zero and lower 0. With 2 true, product is 2
    // but lower stays 0; with 0 false, lower becomes 2; with 3 false, upper becomes 6 / 3 = 2.
    int v = valueOf(e);
    // A true element 0 has fixed the product at 0.
    if (product == 0) return;
    if (becameTrue) {
        if (v == 0) {
            product = lower = upper = 0;
            upperPast = 0;
            return;
        }
        // PAST_PRODUCT is a marker, not a number to multiply. Further positive factors cannot
        // bring the product back into range, so it stays.
        if (product != PAST_PRODUCT) {
            int64_t x = static_cast<int64_t>(product) * v;
            product = x <= INT_MAX ? static_cast<int32_t>(x) : PAST_PRODUCT;
        }
        if (openZeros == 0) lower = productBound();
    } else if (v == 0) {
        if (openZeros > 0) --openZeros;
        if (openZeros == 0) lower = productBound();
    } else if (v > 1 && (upper != 0 || upperPast)) {
        // Undoes what addPossible did for this weight, which must therefore have been counted
        // there. In range the division leaves no remainder; past it, multiplying by the inverse
        // removes the factor from the residue, and setResidue finds out whether the bound fits
        // again.
        wide[0] -= bitWidth(v);
        if (upperPast)
            setResidue(multiplyResidues(residue(), inverseResidue(static_cast<uint64_t>(v))));
        else
            upper /= v;
    }
}

int64_t TIMESFUNCTION::upperWithout(int v) const {
    if (!upperPast) return upper / v;
    // Removing a factor 1 leaves the bound past INT_MAX, and more than 60 remaining bits mean the
    // same without computing an inverse. For 65536 * 65536 without one factor, 34 - 17 = 17 bits
    // remain and the residue gives 65536.
    if (v == 1 || wide[0] - bitWidth(v) > EXACT_BITS) return INT_MAX;
    uint64_t r = multiplyResidues(residue(), inverseResidue(static_cast<uint64_t>(v)));
    return r > static_cast<uint64_t>(INT_MAX) ? INT_MAX : static_cast<int64_t>(r);
}

void TIMESFUNCTION::finalizeBounds() {
    // addPossible skips weight 0, so the zeros are counted here from the finished set, where each
    // key occurs once. Elements added later would not be in the count.
    openZeros = 0;
    if (const GROUND_SET* s = set())
        for (const GROUND_ELEMENT& x : *s) {
            TERM w = elementWeight(x.first);
            if (w.isInteger() && w.intValue() == 0) ++openZeros;
        }
    lower = openZeros > 0 ? 0 : productBound();
    // An element 0 that is already true fixes the value, so upper has to join lower at 0.
    if (product == 0) {
        upper = 0;
        upperPast = 0;
    }
}

// ---- MIN ----

void MINFUNCTION::addPossible(const TERM& e) {
    // INT_MIN marks that no element has been seen, and no weight is below it, so the first one
    // needs its own test. Weights 4 and 2 give lower 2 and upper INT_MAX until one of them is
    // true.
    int v = valueOf(e);
    if (minPossible == INT_MIN || v < minPossible) minPossible = v;
    updateBounds();
}

void MINFUNCTION::decide(const TERM& e, bool becameTrue) {
    // A false element does not raise minPossible, since the next smallest candidate is not known
    // here; it has to come in through setMinPossible. The setters do not refresh the bounds, so
    // updateBounds must follow them.
    int v = valueOf(e);
    if (becameTrue && (minTrue == INT_MAX || v < minTrue)) minTrue = v;
    updateBounds();
}

// ---- MAX ----

void MAXFUNCTION::addPossible(const TERM& e) {
    // INT_MIN works as a plain starting value here, as larger weights replace it without a special
    // test. Weights 4 and 2 give upper 4; once 2 is true the bounds are 2 to 4.
    int v = valueOf(e);
    if (v > maxPossible) maxPossible = v;
    updateBounds();
}

void MAXFUNCTION::decide(const TERM& e, bool becameTrue) {
    // As with the minimum, a false element leaves maxPossible alone, and a lower candidate has to
    // be supplied through setMaxPossible.
    int v = valueOf(e);
    if (becameTrue && v > maxTrue) maxTrue = v;
    updateBounds();
}

std::unique_ptr<AGGREGATEFUNCTION> makeAggregateFunction(int kind, const TERMS& v, const CONJUNCTION& c) {
    switch (kind) {
        case AGG_COUNT:
            return std::make_unique<COUNTFUNCTION>(v, c);
        case AGG_MAX:
            return std::make_unique<MAXFUNCTION>(v, c);
        case AGG_MIN:
            return std::make_unique<MINFUNCTION>(v, c);
        case AGG_SUM:
            return std::make_unique<SUMFUNCTION>(v, c);
        case AGG_TIMES:
            return std::make_unique<TIMESFUNCTION>(v, c);
        default:
            return nullptr;
    }
}

std::unique_ptr<AGGREGATEFUNCTION> cloneAggregateFunction(const AGGREGATEFUNCTION* f) {
    return f ? f->clone() : nullptr;
}

// ---- AGGREGATE_ATOM ----

AGGREGATE_ATOM::AGGREGATE_ATOM(const AGGREGATE_ATOM& o)
    : function(o.function ? o.function->clone() : nullptr),
      functionIndex(o.functionIndex),
      lowerGuard(o.lowerGuard),
      upperGuard(o.upperGuard),
      lowerInclusive(o.lowerInclusive),
      upperInclusive(o.upperInclusive),
      assignment(o.assignment) {}

AGGREGATE_ATOM& AGGREGATE_ATOM::operator=(const AGGREGATE_ATOM& o) {
    if (this == &o) return *this;
    // An owned function is cloned so that the two atoms can change their bounds independently,
    // while an interned one stays shared through functionIndex. New fields need a line here and in
    // the copy constructor.
    function = o.function ? o.function->clone() : nullptr;
    functionIndex = o.functionIndex;
    lowerGuard = o.lowerGuard;
    upperGuard = o.upperGuard;
    lowerInclusive = o.lowerInclusive;
    upperInclusive = o.upperInclusive;
    assignment = o.assignment;
    return *this;
}

// The owned function goes first; the index counts only after registration has taken it away. The
// table holds owning pointers, so the result stays valid while the table grows, until it is
// cleared.
const AGGREGATEFUNCTION* AGGREGATE_ATOM::functionObject() const {
    if (function) return function.get();
    if (functionIndex >= 0 && static_cast<size_t>(functionIndex) < AGGREGATE_FUNCTION_TABLE.size())
        return AGGREGATE_FUNCTION_TABLE[static_cast<size_t>(functionIndex)].get();
    return nullptr;
}

// For an interned function, a change made through this pointer is seen by every atom with the same
// functionIndex.
AGGREGATEFUNCTION* AGGREGATE_ATOM::functionObject() {
    return const_cast<AGGREGATEFUNCTION*>(static_cast<const AGGREGATE_ATOM*>(this)->functionObject());
}

namespace {
// Guard of an instance: its value made inclusive. A guard whose value is
// unknown (unbound variable, non-integer) or whose strict value has no
// inclusive form within 32 bits keeps its form.
void instantiateGuard(TERM& guard, bool& inclusive, const TERM* s, int pass, int step) {
    TERM g = groundTerm(guard, s, pass);
    if (!g.isInteger()) {
        guard = g;
        return;
    }
    if (inclusive) {
        guard = g;
        return;
    }
    // step is 1 for a lower guard and -1 for an upper one: over integers, above 3 means from 4 on.
    // The sum is taken in 64 bits, so a strict lower guard of INT_MAX is noticed and stays strict
    // instead of wrapping.
    int64_t v = static_cast<int64_t>(g.intValue()) + step;
    if (!fitsInteger(v)) {
        guard = g;
        return;
    }
    guard = TERM::integer(static_cast<int32_t>(v));
    inclusive = true;
}
}  // namespace

std::unique_ptr<AGGREGATE_ATOM> instantiateAggregateAtom(const AGGREGATE_ATOM& a, const TERM* s, int pass) {
    auto r = std::make_unique<AGGREGATE_ATOM>();
    r->lowerGuard = a.lowerGuard;
    r->lowerInclusive = a.lowerInclusive;
    r->upperGuard = a.upperGuard;
    r->upperInclusive = a.upperInclusive;
    // instantiateGuard works in place, so guards and inclusive flags must have been copied before
    // this point.
    instantiateGuard(r->lowerGuard, r->lowerInclusive, s, pass, 1);
    instantiateGuard(r->upperGuard, r->upperInclusive, s, pass, -1);
    r->assignment = a.assignment;
    r->functionIndex = a.functionIndex;
    // Null for an interned function, which the instance then shares through the index copied
    // above. An owned one is cloned with its bounds and any set it has gathered.
    if (const AGGREGATEFUNCTION* f = a.function.get()) {
        // The base part is copied; the conjunction becomes the instance of
        // its first literal only, read positively.
        r->function = f->clone();
        r->function->conjunction = CONJUNCTION();
        if (!f->conjunction.empty()) r->function->conjunction.add(LITERAL(ATOM(f->conjunction[0].atom, s, pass), false));
    }
    return r;
}

// Zero means equal. Several differences, such as unequal kinds, give 1 whichever way round the
// atoms are passed, so the sign is no sorting order.
int compareAggregateAtoms(const AGGREGATE_ATOM& a, const AGGREGATE_ATOM& b) {
    if (a.lowerInclusive != b.lowerInclusive) return int(a.lowerInclusive) - int(b.lowerInclusive);
    if (int c = TERM::compare(a.lowerGuard, b.lowerGuard)) return c;
    if (a.upperInclusive != b.upperInclusive) return int(a.upperInclusive) - int(b.upperInclusive);
    if (int c = TERM::compare(a.upperGuard, b.upperGuard)) return c;
    if (a.assignment != b.assignment) return int(a.assignment) - int(b.assignment);
    const AGGREGATEFUNCTION* f = a.functionObject();
    const AGGREGATEFUNCTION* g = b.functionObject();
    if (!f || !g) return f == g ? 0 : 1;
    if (f->kind != g->kind) return 1;
    if (f->conjunction.empty() != g->conjunction.empty()) return 1;
    if (!f->conjunction.empty()) {
        if (f->variables.size() != g->variables.size()) return 1;
        for (size_t i = 0; i < f->variables.size(); ++i)
            if (!(f->variables[i] == g->variables[i])) return 1;
        if (int c = ATOM::compare(f->conjunction[0].atom, g->conjunction[0].atom)) return c;
    }
    const GROUND_SET* s = f->set();
    const GROUND_SET* t = g->set();
    // A missing set and an empty one count as the same. Both own and interned sets come in key
    // order, so equal sizes allow one parallel walk.
    size_t ns = s ? s->size() : 0, nt = t ? t->size() : 0;
    if (ns != nt) return static_cast<int>(ns) - static_cast<int>(nt);
    if (ns) {
        for (auto i = s->begin(), j = t->begin(); i != s->end(); ++i, ++j) {
            if (int c = TERM::compare(i->first, j->first)) return c;
            if (i->second != j->second) return j->second - i->second;
        }
    }
    // Equal sets with different certain parts are different aggregates.
    if (f->lower != g->lower) return f->lower < g->lower ? -1 : 1;
    if (f->upper != g->upper) return f->upper < g->upper ? -1 : 1;
    if (f->upperPast != g->upperPast) return f->upperPast < g->upperPast ? -1 : 1;
    // Past INT_MAX the upper fields look alike: sums bounded by 3000000000 and 4000000000 both
    // show INT_MAX, and only pastKey separates them.
    if (f->pastKey() != g->pastKey()) return f->pastKey() < g->pastKey() ? -1 : 1;
    return 0;
}

// ---- interning ----

namespace {
// The elements of the interned sets, in blocks that never move, so that
// the views in GROUND_SET_TABLE stay valid while the table grows.
constexpr size_t FIRST_POOL_BLOCK = 1024;      // elements
constexpr size_t LARGEST_POOL_BLOCK = 1 << 16;  // elements, unless one set needs more
struct POOL_BLOCK {
    std::unique_ptr<GROUND_ELEMENT[]> elements;
    size_t used = 0;
    size_t capacity = 0;
};
std::vector<POOL_BLOCK> ELEMENT_POOL;

// Returns n consecutive elements for the caller to fill. Only the last block is tried, so a set is
// never split: with 1000 of 1024 elements used, a request for 50 opens a block of 2048 and the
// remaining 24 stay unused. Growing ELEMENT_POOL moves the owning pointers, not the arrays.
GROUND_ELEMENT* poolSpace(size_t n) {
    if (ELEMENT_POOL.empty() || ELEMENT_POOL.back().capacity - ELEMENT_POOL.back().used < n) {
        size_t size = ELEMENT_POOL.empty() ? FIRST_POOL_BLOCK
                                           : std::min(2 * ELEMENT_POOL.back().capacity, LARGEST_POOL_BLOCK);
        size = std::max(size, n);
        ELEMENT_POOL.push_back({std::make_unique<GROUND_ELEMENT[]>(size), 0, size});
    }
    POOL_BLOCK& b = ELEMENT_POOL.back();
    GROUND_ELEMENT* p = b.elements.get() + b.used;
    b.used += n;
    return p;
}

// Depends on the order of the elements, which is sound because a set is always read in key order.
// Atom numbers are included, so equal keys with different atoms normally hash apart.
uint64_t hashSet(const GROUND_SET& s) {
    uint64_t h = 1469598103934665603ULL;
    for (const auto& [t, atom] : s) {
        h = (h ^ (static_cast<uint64_t>(static_cast<uint32_t>(t.kind)) << 32 | static_cast<uint32_t>(t.value))) *
            1099511628211ULL;
        h = (h ^ static_cast<uint32_t>(atom)) * 1099511628211ULL;
    }
    return h;
}

bool sameSet(const GROUND_SET& a, const GROUND_SET& b) {
    if (a.size() != b.size()) return false;
    for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j)
        if (!(i->first == j->first) || i->second != j->second) return false;
    return true;
}

// The set index can stand for the elements because equal sets share one index. That is why a set
// must be interned before its function's key is built.
struct FunctionKey {
    int kind, set, lower, upper;
    int64_t past;
    bool operator==(const FunctionKey&) const = default;
};
struct FunctionKeyHash {
    size_t operator()(const FunctionKey& k) const {
        uint64_t h = static_cast<uint32_t>(k.kind);
        h = h * 0x9e3779b97f4a7c15ULL + static_cast<uint32_t>(k.set);
        h = h * 0x9e3779b97f4a7c15ULL + static_cast<uint32_t>(k.lower);
        h = h * 0x9e3779b97f4a7c15ULL + static_cast<uint32_t>(k.upper);
        h = h * 0x9e3779b97f4a7c15ULL + static_cast<uint64_t>(k.past);
        return static_cast<size_t>(h ^ (h >> 29));
    }
};

// A multimap, since different sets may have the same hash; internGroundSet settles each candidate
// with sameSet.
std::unordered_multimap<uint64_t, int> SET_INDEX;
std::unordered_map<FunctionKey, int, FunctionKeyHash> FUNCTION_INDEX;

}  // namespace

int internGroundSet(const GROUND_SET& s) {
    if (s.empty()) return 0;
    // Reserves entry 0 before the first real set, also after a clear, so that a groundSetIndex of
    // 0 can mean no elements.
    if (GROUND_SET_TABLE.empty()) GROUND_SET_TABLE.emplace_back();
    uint64_t h = hashSet(s);
    auto range = SET_INDEX.equal_range(h);
    for (auto it = range.first; it != range.second; ++it)
        if (sameSet(GROUND_SET_TABLE[static_cast<size_t>(it->second)], s)) return it->second;
    int index = static_cast<int>(GROUND_SET_TABLE.size());
    // The elements are copied because the given set may be a view into a builder that its owner
    // frees right after this call, as registerGroundAggregate does.
    GROUND_ELEMENT* elements = poolSpace(s.size());
    std::copy(s.begin(), s.end(), elements);
    GROUND_SET_TABLE.emplace_back(elements, s.size());
    SET_INDEX.emplace(h, index);
    return index;
}

void registerGroundAggregate(AGGREGATE_ATOM& atom) {
    AGGREGATEFUNCTION* f = atom.function.get();
    // An atom registered before has no function of its own left, and its functionIndex stays as it
    // is.
    if (!f) return;
    if (f->groundSet) {
        f->groundSetIndex = internGroundSet(f->groundSet->view());
        f->groundSet.reset();
    }
    // INT64_MIN marks a bound within range. It cannot meet a real past key: those of sums lie
    // above INT_MAX, and those of products are at least -1.
    FunctionKey key{f->kind, f->groundSetIndex, f->lower, f->upper, f->upperPast ? f->pastKey() : INT64_MIN};
    // The proposed index is the current table size, which is exactly where the push_back below
    // puts a new function. On a match the existing index is kept.
    auto [it, inserted] = FUNCTION_INDEX.try_emplace(key, static_cast<int>(AGGREGATE_FUNCTION_TABLE.size()));
    if (inserted) {
        // The interned copy has no conjunction: its elements are ground.
        f->conjunction = CONJUNCTION();
        AGGREGATE_FUNCTION_TABLE.push_back(std::move(atom.function));
    }
    // Frees the duplicate when an equal function was found; after a move it has no effect. f may
    // dangle from here on.
    atom.function.reset();
    atom.functionIndex = it->second;
}

// Sets point into the pool, functions name sets by index and elements name tuples by number, so
// clearing just one table would leave stale references. Atoms registered earlier must not be used
// afterwards.
void clearAggregateTables() {
    GROUND_SET_TABLE.clear();
    ELEMENT_POOL.clear();
    AGGREGATE_FUNCTION_TABLE.clear();
    SET_INDEX.clear();
    FUNCTION_INDEX.clear();
    ELEMENT_TUPLES = ELEMENT_TUPLE_TABLE();
}

// ---- guard tests ----

bool aggregateGuardValue(const TERM& guard, const TERM* s, int& value) {
    // A variable's value is its position in the substitution. On failure the output is left
    // untouched.
    TERM g = guard;
    if (g.isVariable() && s) g = s[g.value];
    if (!g.isInteger()) return false;
    value = g.intValue();
    return true;
}

namespace {
bool guardBounds(const AGGREGATE_ATOM& a, const TERM* s, int64_t& lo, int64_t& hi) {
    int l = 0, h = 0;
    if (!aggregateGuardValue(a.lowerGuard, s, l) || !aggregateGuardValue(a.upperGuard, s, h)) return false;
    lo = l;
    hi = h;
    return true;
}
}  // namespace

// False also covers guards that are not integers yet. With bounds 2 to 5, guards 6 to 9 are
// violated, 1 to 9 satisfied, and 3 to 9 neither, so the aggregate is still open.
bool isAggregateViolated(const AGGREGATE_ATOM& a, const TERM* s) {
    const AGGREGATEFUNCTION* f = a.functionObject();
    int64_t lo, hi;
    if (!f || !guardBounds(a, s, lo, hi)) return false;
    // The 64-bit values let a strict guard at either end of the int range move one further without
    // overflow. Strict guards 3 and 4 give L = 4 and U = 3: no integer lies between them, so the
    // test succeeds whatever the elements.
    int64_t L = lo + (a.lowerInclusive ? 0 : 1), U = hi - (a.upperInclusive ? 0 : 1);
    return L > U || L > f->upper || U < f->lower;
}

bool isAggregateSatisfied(const AGGREGATE_ATOM& a, const TERM* s) {
    const AGGREGATEFUNCTION* f = a.functionObject();
    int64_t lo, hi;
    if (!f || !guardBounds(a, s, lo, hi)) return false;
    // The whole range from lower to upper must lie within the guards, so that no later decision
    // can lead out of it. A bound equal to a guard passes only when that guard is inclusive.
    bool lowerOk = lo < f->lower || (lo == f->lower && a.lowerInclusive);
    bool upperOk = hi > f->upper || (hi == f->upper && a.upperInclusive);
    return lowerOk && upperOk;
}
