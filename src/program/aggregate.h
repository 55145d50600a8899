// Aggregate atoms and the aggregate functions they carry.
//
// A function keeps its aggregation variables, its inner conjunction, the
// ground set of its undecided elements once grounded, and the lower and
// upper bounds of its value under the current (partial) interpretation.
// The instantiator feeds it elements; the model generator decides them and
// restores the extremes on backtracking through the getters and setters.
#pragma once

#include <climits>
#include <cstdint>
#include <iterator>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "program/rule.h"

enum AGGREGATE_KIND {
    AGG_ANY = 0,
    AGG_AVG = 1,
    AGG_COUNT = 2,
    AGG_MAX = 3,
    AGG_MIN = 4,
    AGG_SUM = 5,
    AGG_TIMES = 6,
};

const char* aggregateKindName(int kind);

// The key of an aggregate element: the value of its one aggregation
// variable, or, with several, a tuple of all their values (a TERM_TUPLE
// key), so that distinct tuples with the same first value stay distinct
// elements. The weight of an element (what "#sum", "#times", "#min" and
// "#max" read) is the first value. Tuples are interned flat, their values
// one after another, and numbered in order of first appearance; a tuple
// costs its values and a few words, no allocation of its own.
TERM makeElementKey(const TERM* values, size_t n);
bool isElementTuple(const TERM& key);
// The values of a tuple key.
struct TUPLE_VALUES {
    const TERM* data;
    uint32_t size;
};
TUPLE_VALUES tupleValues(const TERM& key);
// The first value of a tuple key; the key itself otherwise.
TERM elementWeight(const TERM& key);

// Elements ordered by weight first (the propagation of the bounds scans
// a set from its smallest or largest weight), then by the remaining values.
struct ElementLess {
    bool operator()(const TERM& a, const TERM& b) const;
};

// An element of a ground aggregate set: its key and the ground atom
// number of its atom.
using GROUND_ELEMENT = std::pair<TERM, int>;
static_assert(sizeof(GROUND_ELEMENT) == 12);

// A ground aggregate set: its elements in ElementLess order, each key once,
// in one contiguous run (of GROUND_SET_TABLE's pool, or of a function's own
// set while grounding). A set costs 12 bytes an element and no allocation
// of its own.
class GROUND_SET {
public:
    using const_iterator = const GROUND_ELEMENT*;
    using const_reverse_iterator = std::reverse_iterator<const GROUND_ELEMENT*>;

    GROUND_SET() = default;
    GROUND_SET(const GROUND_ELEMENT* data, size_t size) : data_(data), size_(size) {}
    const GROUND_ELEMENT* begin() const { return data_; }
    const GROUND_ELEMENT* end() const { return data_ + size_; }
    const_reverse_iterator rbegin() const { return const_reverse_iterator(end()); }
    const_reverse_iterator rend() const { return const_reverse_iterator(begin()); }
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

private:
    const GROUND_ELEMENT* data_ = nullptr;
    size_t size_ = 0;
};

// A function's own ground set while its elements come in: appended as
// matched, put in order (the first atom of a key kept) when read.
class GROUND_SET_BUILDER {
public:
    GROUND_SET_BUILDER() = default;
    GROUND_SET_BUILDER(const GROUND_SET_BUILDER&) = default;
    GROUND_SET_BUILDER& operator=(const GROUND_SET_BUILDER&) = delete;
    void insert(const TERM& key, int atom) {
        elements_.push_back({key, atom});
        ordered_ = false;
    }
    const GROUND_SET& view() const;

private:
    mutable std::vector<GROUND_ELEMENT> elements_;
    mutable GROUND_SET view_;
    mutable bool ordered_ = true;
};

class AGGREGATEFUNCTION {
public:
    AGGREGATEFUNCTION() = default;
    AGGREGATEFUNCTION(int kind, const TERMS& variables, const CONJUNCTION& conjunction);
    AGGREGATEFUNCTION(const AGGREGATEFUNCTION& other);
    AGGREGATEFUNCTION& operator=(const AGGREGATEFUNCTION&) = delete;
    virtual ~AGGREGATEFUNCTION() = default;
    virtual std::unique_ptr<AGGREGATEFUNCTION> clone() const = 0;

    // Back to the initial bounds (the ground set is left alone).
    virtual void reset() {}
    // An element that may be true (true and undefined elements alike).
    virtual void addPossible(const TERM&) {}
    // An element whose truth became known.
    virtual void decide(const TERM&, bool) {}
    // Called once all elements are in.
    virtual void finalizeBounds() {}
    // A "#min" or "#max" that has seen no element.
    virtual bool isUnset() const { return false; }
    virtual int getMaxPossible() const { return 0; }
    virtual int getMaxTrue() const { return 0; }
    virtual int getMinPossible() const { return 0; }
    virtual int getMinTrue() const { return 0; }
    virtual void setMaxPossible(int) {}
    virtual void setMaxTrue(int) {}
    virtual void setMinPossible(int) {}
    virtual void setMinTrue(int) {}
    // "#sum" and "#times" keep the exact upper bound apart while it is past
    // INT_MAX (upper is INT_MAX then): the possible elements may add up to
    // more than the true ones ever do. Search saves and restores these
    // fields with upperPast.
    virtual std::span<int32_t> pastFields() { return {}; }
    // The upper bound once an element of weight v is false, as guards
    // compare with it (at most INT_MAX); v > 0 for "#times".
    virtual int64_t upperWithout(int v) const { return static_cast<int64_t>(upper) - v; }
    // What tells functions with equal sets and bounds apart beyond them
    // (0 unless the upper bound is past).
    virtual int64_t pastKey() const { return 0; }

    // A non-integer element ends the run with status 1.
    void checkIntegerValue(const TERM& element) const;
    // A value beyond the 32-bit range ends the run with status 1 (for an
    // assignment, which needs the value itself).
    int checkedValue(int64_t value) const;
    // Guards compare with lower and upper, which stand at INT_MAX for any
    // value past it. upperBound tells the two apart: INT_MAX + 1 stands
    // for every upper bound past INT_MAX.
    static int saturated(int64_t value);
    int64_t upperBound() const { return upperPast ? PAST_INT_MAX : upper; }
    static constexpr int64_t PAST_INT_MAX = static_cast<int64_t>(INT_MAX) + 1;
    // The integer weight of an element (after checkIntegerValue).
    int valueOf(const TERM& element) const {
        TERM w = elementWeight(element);
        checkIntegerValue(w);
        return w.intValue();
    }

    TERMS variables;
    CONJUNCTION conjunction;
    int groundSetIndex = 0;  // 0: no entry (an empty set)
    std::unique_ptr<GROUND_SET_BUILDER> groundSet;
    int lower = 0;
    int upper = 0;
    int32_t upperPast = 0;  // 1: the upper bound is past INT_MAX
    int kind = AGG_COUNT;

    // The ground set, own or from GROUND_SET_TABLE; null when none.
    const GROUND_SET* set() const;
    // Whether the set (own or interned) has no element.
    bool setEmpty() const {
        const GROUND_SET* s = set();
        return !s || s->empty();
    }
};

class COUNTFUNCTION final : public AGGREGATEFUNCTION {
public:
    COUNTFUNCTION(const TERMS& v, const CONJUNCTION& c) : AGGREGATEFUNCTION(AGG_COUNT, v, c) {}
    COUNTFUNCTION(const COUNTFUNCTION&) = default;
    std::unique_ptr<AGGREGATEFUNCTION> clone() const override { return std::make_unique<COUNTFUNCTION>(*this); }
    void reset() override { lower = upper = 0; }
    void addPossible(const TERM&) override { ++upper; }
    void decide(const TERM&, bool becameTrue) override {
        if (becameTrue)
            ++lower;
        else
            --upper;
    }
};

class SUMFUNCTION final : public AGGREGATEFUNCTION {
public:
    SUMFUNCTION(const TERMS& v, const CONJUNCTION& c) : AGGREGATEFUNCTION(AGG_SUM, v, c) {}
    SUMFUNCTION(const SUMFUNCTION&) = default;
    std::unique_ptr<AGGREGATEFUNCTION> clone() const override { return std::make_unique<SUMFUNCTION>(*this); }
    void reset() override { lower = upper = upperPast = 0; }
    void addPossible(const TERM& e) override;
    void decide(const TERM& e, bool becameTrue) override;
    std::span<int32_t> pastFields() override { return wide; }
    int64_t upperWithout(int v) const override;
    int64_t pastKey() const override { return upperPast ? exactUpper() : 0; }

    // The exact upper bound while past: high and low word.
    int32_t wide[2] = {0, 0};

private:
    int64_t exactUpper() const;
    void setUpper(int64_t value);
};

class TIMESFUNCTION final : public AGGREGATEFUNCTION {
public:
    TIMESFUNCTION(const TERMS& v, const CONJUNCTION& c) : AGGREGATEFUNCTION(AGG_TIMES, v, c) { upper = 1; }
    TIMESFUNCTION(const TIMESFUNCTION&) = default;
    std::unique_ptr<AGGREGATEFUNCTION> clone() const override { return std::make_unique<TIMESFUNCTION>(*this); }
    void reset() override {
        lower = 0;
        upper = 1;
        product = 1;
        openZeros = 0;
        upperPast = 0;
        wide[0] = wide[1] = wide[2] = 0;
    }
    void addPossible(const TERM& e) override;
    void decide(const TERM& e, bool becameTrue) override;
    void finalizeBounds() override;
    std::span<int32_t> pastFields() override { return wide; }
    int64_t upperWithout(int v) const override;
    int64_t pastKey() const override { return upperPast ? product : 0; }

    // Beside the bounds, search saves and restores these two.
    int32_t product = 1;  // of the true elements; PAST_PRODUCT past INT_MAX
    int32_t openZeros = 0;  // the undecided elements 0 of the set
    static constexpr int32_t PAST_PRODUCT = -1;
    // The upper bound is the product of the possible positive weights.
    // wide[0] sums the bit widths of those above 1, so that the product
    // lies below 2^wide[0] and at or above 2^(wide[0] / 2): below 2^60 it
    // is exact as the residue modulo 2^61 - 1 in wide[1] (low word) and
    // wide[2] (high word), which is kept while the bound is past INT_MAX;
    // from 61 bits on it is past INT_MAX whatever the residue.
    int32_t wide[3] = {0, 0, 0};

private:
    // The lower bound once no element 0 is undecided.
    int productBound() const { return product == PAST_PRODUCT ? INT_MAX : product; }
    uint64_t residue() const;
    void setResidue(uint64_t r);
};

class MINFUNCTION final : public AGGREGATEFUNCTION {
public:
    MINFUNCTION(const TERMS& v, const CONJUNCTION& c) : AGGREGATEFUNCTION(AGG_MIN, v, c) { lower = upper = INT_MIN; }
    MINFUNCTION(const MINFUNCTION&) = default;
    std::unique_ptr<AGGREGATEFUNCTION> clone() const override { return std::make_unique<MINFUNCTION>(*this); }
    void reset() override {
        lower = upper = INT_MIN;
        minPossible = INT_MIN;
        minTrue = INT_MAX;
    }
    void addPossible(const TERM& e) override;
    void decide(const TERM& e, bool becameTrue) override;
    bool isUnset() const override { return setEmpty() && lower == INT_MIN && upper == INT_MIN; }
    int getMinPossible() const override { return minPossible; }
    int getMinTrue() const override { return minTrue; }
    void setMinPossible(int v) override { minPossible = v; }
    void setMinTrue(int v) override { minTrue = v; }
    void updateBounds() {
        lower = std::min(minPossible, minTrue);
        upper = minTrue;
    }

    int32_t minPossible = INT_MIN;  // INT_MIN: no element seen yet
    int32_t minTrue = INT_MAX;      // INT_MAX: no element true yet
};

class MAXFUNCTION final : public AGGREGATEFUNCTION {
public:
    MAXFUNCTION(const TERMS& v, const CONJUNCTION& c) : AGGREGATEFUNCTION(AGG_MAX, v, c) { lower = upper = INT_MIN; }
    MAXFUNCTION(const MAXFUNCTION&) = default;
    std::unique_ptr<AGGREGATEFUNCTION> clone() const override { return std::make_unique<MAXFUNCTION>(*this); }
    void reset() override { lower = upper = maxPossible = maxTrue = INT_MIN; }
    void addPossible(const TERM& e) override;
    void decide(const TERM& e, bool becameTrue) override;
    bool isUnset() const override { return setEmpty() && lower == INT_MIN && upper == INT_MIN; }
    int getMaxPossible() const override { return maxPossible; }
    int getMaxTrue() const override { return maxTrue; }
    void setMaxPossible(int v) override { maxPossible = v; }
    void setMaxTrue(int v) override { maxTrue = v; }
    void updateBounds() {
        lower = maxTrue;
        upper = std::max(maxTrue, maxPossible);
    }

    int32_t maxPossible = INT_MIN;
    int32_t maxTrue = INT_MIN;
};

// A new function of the kind's class with its initial bounds; null for the
// kinds without a class ("#any", "#avg").
std::unique_ptr<AGGREGATEFUNCTION> makeAggregateFunction(int kind, const TERMS& variables,
                                                         const CONJUNCTION& conjunction);
// A copy of the same class; null for a null function.
std::unique_ptr<AGGREGATEFUNCTION> cloneAggregateFunction(const AGGREGATEFUNCTION* f);

struct AGGREGATE_ATOM {
    std::unique_ptr<AGGREGATEFUNCTION> function;  // null when functionIndex names it
    int functionIndex = -1;                       // index in AGGREGATE_FUNCTION_TABLE
    TERM lowerGuard;
    TERM upperGuard;
    bool lowerInclusive = true;
    bool upperInclusive = true;
    bool assignment = false;

    AGGREGATE_ATOM() = default;
    AGGREGATE_ATOM(const AGGREGATE_ATOM& other);
    AGGREGATE_ATOM& operator=(const AGGREGATE_ATOM& other);
    const AGGREGATEFUNCTION* functionObject() const;
    AGGREGATEFUNCTION* functionObject();
};

// Instance of an aggregate atom under a substitution: guards become their
// integer values, made inclusive (a strict lower guard n as n + 1, a strict
// upper one as n - 1); the conjunction keeps only the instance of its first
// literal (positive).
std::unique_ptr<AGGREGATE_ATOM> instantiateAggregateAtom(const AGGREGATE_ATOM& a, const TERM* substitution, int pass);
int compareAggregateAtoms(const AGGREGATE_ATOM& a, const AGGREGATE_ATOM& b);

// Ground aggregate sets and interned aggregate functions, filled while
// grounding and read by the model generator. Entry 0 of GROUND_SET_TABLE is
// the empty set, so that a function without elements needs no entry. The
// entries are views into one pool of elements that never moves them.
extern std::vector<GROUND_SET> GROUND_SET_TABLE;
extern std::vector<std::unique_ptr<AGGREGATEFUNCTION>> AGGREGATE_FUNCTION_TABLE;

// The index of an equal set in GROUND_SET_TABLE, appended when new; 0 for
// the empty set.
int internGroundSet(const GROUND_SET& set);

// Interns the function's own ground set (then frees it) and, when the atom
// owns its function, the function (then frees it, leaving functionIndex).
// Equal sets, and functions of the same kind, set and bounds, share one
// entry. A second registration changes nothing.
void registerGroundAggregate(AGGREGATE_ATOM& atom);
// Empties both tables (for tests and nested runs).
void clearAggregateTables();

// Guard tests of a ground or non-ground aggregate under a substitution
// (null: the guards must be integers). L = lower value (+1 when strict), U =
// upper value (-1 when strict), compared with the function's bounds.
bool isAggregateViolated(const AGGREGATE_ATOM& a, const TERM* substitution);
bool isAggregateSatisfied(const AGGREGATE_ATOM& a, const TERM* substitution);
// The integer value of a guard under a substitution; false when it is not
// an integer.
bool aggregateGuardValue(const TERM& guard, const TERM* substitution, int& value);
