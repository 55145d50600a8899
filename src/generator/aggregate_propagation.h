// The propagation of the aggregates: aggregate atoms take part in the
// search like other atoms; their truth follows from the bounds of their
// aggregate over the element atoms. When an element is decided the bounds
// move (trailed on the part's own trail, so that backtracking restores
// them), aggregate atoms whose guards are now certainly met or certainly
// missed are decided, and the elements of a decided aggregate atom are
// forced where only one way remains.
//
// The part owns the generator's copies of the aggregate functions and their
// tables (aggregates.h) and the trail of their bounds; it reads the
// generator's assignment and level, and hands what it decides to the
// generator, which assigns it and queues its event.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "generator/aggregates.h"
#include "generator/assignment.h"
#include "generator/ids.h"
#include "generator/occurrences.h"

class SHARED_FORCING;
struct SHARED_SUM_FORCING;

// A trail of (address of a counter, old value) with level markers only for
// levels at which something was recorded. Used for the partial values of
// aggregates, which live in many small records.
struct UNDO_TRAIL {
    struct ENTRY {
        int32_t* address;
        int32_t value;
    };
    std::vector<ENTRY> entries;
    int level = -1;

    void push(int32_t* address, int searchLevel) {
        // The same word saved just before at this level (one bound per
        // element decided): undoing the level restores the older value
        // anyway.
        if (level == searchLevel && !entries.empty() && entries.back().address == address) return;
        while (level < searchLevel) entries.push_back({nullptr, ++level});
        entries.push_back({address, *address});
    }
    void undoTo(int target);
    void clear() {
        entries.clear();
        level = -1;
    }
};

// What the part decides goes to the generator at once, which assigns it
// and queues its event: the loops over a set read the values their own
// forcings set. The generator implements it (propagation.cpp); the calls
// are direct, none virtual.
class AGGREGATE_FORCING {
public:
    void setFalse(int atom);
    void setMustBeTrue(int atom);
    void setTrue(int atom);
    void setChosenTrue(int atom);
    // The one event of kind AGGREGATE_PROPAGATION::EVENT_ELEMENTS queued
    // in the place of the elements' events whose forcing the shared forcing
    // took over; its atom is only read ahead of time.
    void queueElementsEvent(int atom);

protected:
    AGGREGATE_FORCING() = default;
    ~AGGREGATE_FORCING() = default;
    AGGREGATE_FORCING(const AGGREGATE_FORCING&) = default;
    AGGREGATE_FORCING& operator=(const AGGREGATE_FORCING&) = default;
};

class AGGREGATE_PROPAGATION {
public:
    // What the part reads and writes of its generator: the assignment
    // (values, whether changes are trailed), the search level, whether the
    // well-founded consequences are being computed (the aggregates are
    // left out then), the shared forcing (shared_forcing.h), whose watch
    // says whether a lookahead may share the forcing of a whole aggregate
    // with the others of its pass and which takes such forcings over and
    // hears of those done in full, and the generator's side of the
    // forcing. Taken once; what it names outlives the object.
    struct VIEW {
        const ASSIGNMENT& assignment;
        const int& level;
        const bool& wellFounded;
        SHARED_FORCING& forcing;
        AGGREGATE_FORCING& force;
    };
    explicit AGGREGATE_PROPAGATION(const VIEW& view) : generator(view) {}
    AGGREGATE_PROPAGATION(const AGGREGATE_PROPAGATION&) = delete;
    AGGREGATE_PROPAGATION& operator=(const AGGREGATE_PROPAGATION&) = delete;

    // The kind of the event queued in the place of the elements whose
    // forcing the shared forcing took over (one kind apart from the
    // values).
    static constexpr int32_t EVENT_ELEMENTS = 16;

    // ---- set-up ----
    // The tables of the aggregate atoms marked (atoms numbered below
    // aggregateAtom.size()); none without any such atom. Each element's
    // line in `occurrences` is marked and names its aggregates, and an
    // element without support is made false from the start.
    void setUp(ID_SPAN<ATOM_ID, const uint8_t> aggregateAtom, OCC_BLOCK& occurrences,
               ID_SPAN<ATOM_ID, const int32_t> support);
    // The tables, null when the program has no aggregate atom.
    const GENERATOR_AGGREGATES* tables() const { return data.get(); }
    // The same for the lookahead, which records its reads in them (it
    // turns the recording on and off).
    GENERATOR_AGGREGATES* lookaheadTables() { return data.get(); }
    // The lines the event of an element reads of its first aggregate
    // (and of its element entry), fetched ahead.
    void prefetchElement(const ATOM_OCCURRENCES& occ, int atom) const {
        if (!occ.flag(OF_ELEMENT)) return;
        const AGGREGATE_DATA& st = own();
        __builtin_prefetch(&st.state[AGGREGATE_ID(static_cast<int32_t>(occ.start[OCC_ELEMENTS]))]);
        // Other kinds read the element entry as well.
        if (!occ.flag(OF_COUNT_ELEMENT)) __builtin_prefetch(&st.elementHeads[ATOM_ID(atom)]);
    }
    void clearTrail() { trail.clear(); }
    void undoTo(int target) { trail.undoTo(target); }

    // ---- events; false: a conflict ----
    // An atom decided, not an aggregate atom: the aggregates it is an
    // element of hear of it (most atoms are elements of none; their line
    // says so).
    bool atomDecided(const ATOM_OCCURRENCES& occ, int atom, bool becameTrue) {
        if (!occ.flag(OF_ELEMENT)) return true;
        return elementDecided(occ, atom, becameTrue);
    }
    // An aggregate atom became MUST_BE_TRUE, or FALSE: the elements of its
    // aggregate are forced where only one way remains.
    void atomTrue(int atom);
    void atomFalse(int atom);
    // The event of kind EVENT_ELEMENTS: the elements whose forcing the
    // shared forcing took over, decided at once.
    bool elementsDecided();
    // The element (-1: none) whose decision its aggregates do not hear of,
    // while the forcing of one element is worked out apart from its
    // aggregate.
    void mute(int32_t element) { mutedElement = element; }

private:
    // ---- set-up, in steps (aggregate_propagation.cpp) ----
    struct BUILD;
    void collectFunctions(BUILD& b, ID_SPAN<ATOM_ID, const uint8_t> aggregateAtom);
    void layOutAggregates(BUILD& b);
    void listElements(BUILD& b);
    void markElements(const BUILD& b, ID_SPAN<ATOM_ID, const uint8_t> aggregateAtom, OCC_BLOCK& occurrences,
                      ID_SPAN<ATOM_ID, const int32_t> support);

    // ---- for every kind ----
    // An element of some aggregates decided: the first one its line names
    // and those in moreElements it names hear of it (the first one by its
    // aggregate alone where it is a "#count").
    bool elementDecided(const ATOM_OCCURRENCES& occ, int atom, bool becameTrue);
    bool countDecided(AGGREGATE_ID aggregate, bool becameTrue);
    bool entryDecided(const ELEMENT_ENTRY& entry, bool becameTrue);
    // Its aggregate atoms decided from its bounds (the bounds as the
    // propagation's own view of them).
    bool decideAggregateAtoms(const AGGREGATE_STATE& state, AGGREGATE_READS::READ* read, bool upperPast);
    void aggregateAtomTrue(const AGGREGATE_ATOM_INFO& guards);
    void aggregateAtomFalse(const AGGREGATE_ATOM_INFO& guards);
    // An element decided, for the kinds that keep their state in the
    // function; whether its upper bound is now past 32 bits.
    bool decideInFunction(const ELEMENT_ENTRY& entry, bool becameTrue);
    // How many elements from the set's largest key down are decided.
    int32_t skipDecidedFromTop(int aggregate);
    // Saves the state of an upper bound that may be or become past 32 bits.
    void trailPastUpper(AGGREGATEFUNCTION& f);

    // ---- "#count" (aggregates_count.cpp) ----
    void countAtomTrue(const AGGREGATE_ATOM_INFO& g, AGGREGATE_READS::READ* read);
    void countAtomFalse(const AGGREGATE_ATOM_INFO& g, AGGREGATE_READS::READ* read);
    // Every UNDEFINED element of the aggregate made MUST_BE_TRUE or FALSE.
    void forceUndefinedElements(int aggregate, bool mustBeTrue);
    bool bulkCountDecided(int32_t aggregate, int32_t count, bool up);

    // ---- the shared forcing (aggregate_propagation.cpp) ----
    // A forcing of every UNDEFINED element of the aggregate (of a "#sum",
    // false, those of weight sumThreshold and more) is about to be done:
    // true when the shared forcing took it over, its elements left
    // UNDEFINED and the one event queued in their place.
    bool shareForcing(int aggregate, bool mustBeTrue, int64_t sumThreshold = 0);

    // ---- "#sum" and "#times" (aggregates_sum.cpp) ----
    void sumAtomTrue(const AGGREGATE_ATOM_INFO& guards, AGGREGATE_READS::READ* read);
    void sumAtomFalse(const AGGREGATE_ATOM_INFO& guards, AGGREGATE_READS::READ* read);
    void timesAtomTrue(const AGGREGATE_ATOM_INFO& guards, AGGREGATE_READS::READ* read);
    void timesAtomFalse(const AGGREGATE_ATOM_INFO& guards, AGGREGATE_READS::READ* read);
    bool bulkSumDecided(int32_t aggregate, int32_t count, bool up, const SHARED_SUM_FORCING& shared);
    // A "#sum" loop is about to force every UNDEFINED element false: true
    // when the shared forcing took that over; else it is noted once done.
    bool shareSumForcing(int aggregate, int64_t threshold, bool all);
    void noteSumForcing(int aggregate, int32_t forced, bool all);

    // ---- "#max" and "#min" (aggregates_minmax.cpp) ----
    void maxAtomTrue(const AGGREGATE_ATOM_INFO& guards, AGGREGATE_READS::READ* read);
    void maxAtomFalse(const AGGREGATE_ATOM_INFO& guards, AGGREGATE_READS::READ* read);
    void minAtomFalse(const AGGREGATE_ATOM_INFO& guards, AGGREGATE_READS::READ* read);
    // Every UNDEFINED element of weight L to U made FALSE.
    void falseInRange(const GROUND_SET& set, int64_t L, int64_t U);
    // The extremes of the function when an element whose weight is its
    // possible extreme is decided (before the function hears of it).
    void maxExtremesBefore(AGGREGATEFUNCTION& f, const GROUND_SET& set);
    void minExtremesBefore(AGGREGATEFUNCTION& f, const GROUND_SET& set);

    // The tables as the part writes them.
    AGGREGATE_DATA& own() const { return *data; }

    // ---- the generator, through its view ----
    int value(int atom) const { return generator.assignment.value(atom); }
    bool trailing() const { return generator.assignment.trailing(); }
    void save(int32_t* address) { trail.push(address, generator.level); }
    void setFalse(int atom) const { generator.force.setFalse(atom); }
    void setMustBeTrue(int atom) const { generator.force.setMustBeTrue(atom); }
    void setTrue(int atom) const { generator.force.setTrue(atom); }
    void setChosenTrue(int atom) const { generator.force.setChosenTrue(atom); }

    const VIEW generator;
    std::unique_ptr<GENERATOR_AGGREGATES> data;
    UNDO_TRAIL trail;
    int32_t mutedElement = -1;
    // The elements the shared forcing took over: of which aggregate, how
    // many, and whether made MUST_BE_TRUE (else FALSE).
    struct BULK {
        int32_t aggregate = -1;
        int32_t count = 0;
        bool mustBeTrue = false;
    };
    BULK bulk;
    std::vector<int64_t> bulkSteps;  // bulkSumDecided's scratch
};

// The aggregate tables as the lookahead reaches them (null without any
// aggregate atom): it records its reads there (it turns the recording on
// and off).
struct AGGREGATE_TABLES {
    AGGREGATE_PROPAGATION& part;
    GENERATOR_AGGREGATES* get() const { return part.lookaheadTables(); }
    explicit operator bool() const { return get() != nullptr; }
    GENERATOR_AGGREGATES& operator*() const { return *get(); }
    GENERATOR_AGGREGATES* operator->() const { return get(); }
};
