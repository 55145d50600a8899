// UNFOUNDED_SET_CHECK: the atoms of a cyclic, non-disjunctive component that
// have lost every founded derivation, for the generator.
//
// Every atom of such a component keeps a source: a rule that can still
// support it and whose positive body atoms inside the component have
// sources themselves, taken in an order without cycles. A rule that can no
// longer support an atom takes the source away at once (ruleCannotSupport);
// a check of the component then withdraws the sources built on it and looks
// for new ones only for the atoms left without. Undoing assignments only
// makes rules usable again, so sources stay valid when the search goes back.
// The atoms without a source after a check are exactly the ones the least
// fixpoint over the usable rules does not derive. A FALSE atom without a
// source is set aside until undoing may have made it UNDEFINED again, so
// that a check looks only at atoms that can still take a source.
//
// A lookahead's trial starts where nothing waits to be withdrawn: when it
// is undone, the atoms it left without a source take back the ones they
// had where those still hold, so that the atoms it made unfounded keep
// their support for the next lookahead instead of looking for it again.
#pragma once

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "generator/ids.h"

class ASSIGNMENT;
class DEPGRAPH;
class RULE_COUNTERS;
struct OCC_BLOCK;

class UNFOUNDED_SET_CHECK {
public:
    // What the check reads of the generator's program and assignment: the
    // occurrence lists, the rules with their literals and counts, the
    // dependency graph, the values, the component of each atom (-1 outside
    // the graph), which components are cyclic and not disjunctive, and the
    // aggregate atoms.
    struct PROGRAM {
        const OCC_BLOCK& occurrences;
        const RULE_COUNTERS& ruleCounters;
        const DEPGRAPH& graph;
        const ASSIGNMENT& assignment;
        const ID_VECTOR<ATOM_ID, int32_t>& componentOf;
        const ID_VECTOR<COMPONENT_ID, uint8_t>& checkedComponent;
        const ID_VECTOR<ATOM_ID, uint8_t>& aggregateAtom;
    };
    // Set-up for one run, after the rules and occurrence lists are built:
    // every atom without a source, every cyclic, non-disjunctive component
    // queued. What `program` names must outlive the run.
    void start(const PROGRAM& program);
    void finish();

    // `rule` can no longer support `head`: its body became false, or another
    // head atom of it became true.
    void ruleCannotSupport(int rule, int head) {
        if (reads.active) noteRead(head);
        if (source[ATOM_ID(head)] == RULE_ID(rule)) loseSource(ATOM_ID(head));
    }

    // What checks read while `reads.active`: the atoms whose values, rules
    // or sources they looked at (each once), for a lookahead whose outcome
    // is kept. Past `limit` atoms of checked components the outcome is not
    // kept: reading stops, and `overflow` says so.
    struct READS {
        bool active = false;
        bool overflow = false;
        size_t limit = 0;
        size_t inside = 0;  // atoms of checked components among `atoms`
        std::vector<int32_t> atoms;
    };
    READS reads;
    void beginReads(size_t limit);
    // While tracking, every change of a source or rank notes the atom's
    // component and the rank the atom had: a source below that rank may
    // have rested on it. takeChanges hands over, per component, the least
    // such rank since the last call.
    void trackChanges(bool on);
    template <class F>
    void takeChanges(F&& f) {
        for (COMPONENT_ID c : changedComponents) {
            f(c.value(), lowestChanged[c]);
            lowestChanged[c] = INT32_MAX;
        }
        changedComponents.clear();
    }
    // Whether some rule with a head atom in a checked component has other
    // head atoms: such a source stops supporting without being told (see
    // SOURCELESS::multiHead), so what a check rests on is not all noted.
    bool multiHeadSources() const { return anyMultiHead; }
    // The checked component of an atom, -1 when none.
    int checkedComponentOf(int atom) const {
        int32_t c = componentOf[ATOM_ID(atom)];
        return c >= 0 && checkedComponent[COMPONENT_ID(c)] ? c : -1;
    }
    // An atom's rank for what a lookahead read: in a trial whose changes are
    // noted when it closes, its outcome rests on the sources the trial
    // started from, so the rank the atom had then counts too.
    int rankOf(int atom) const {
        ATOM_ID a(atom);
        if (trial.active && savedIn[a] == trial.id) return std::max(rank[a], savedRank[a]);
        return rank[a];
    }

    // The queue of components whose atoms lost a supporting rule.
    void queueComponentOf(int atom) {
        int32_t c = componentOf[ATOM_ID(atom)];
        if (c < 0) return;
        COMPONENT_ID component(c);
        if (!checkedComponent[component] || inQueue[component]) return;
        inQueue[component] = 1;
        queue.push_back(component);
    }
    bool queued() const { return queueHead < queue.size(); }
    int nextComponent() {
        COMPONENT_ID c = queue[queueHead++];
        inQueue[c] = 0;
        return c.value();
    }
    // Every queued component was checked (or the propagation failed).
    void clearQueue();

    // Undoing the value trail left it this long.
    void noteUndo(size_t length) {
        if (length < lowWater) lowWater = length;
    }

    // A lookahead's trial opens; it closes once its assignments are undone.
    void openTrial();
    void closeTrial();

    // The check of `component`: the atoms to set FALSE, in atom order, into
    // `unfounded`; false when an atom that must be true or is true has no
    // founded derivation (`unfounded` then holds the atoms before it).
    bool check(int component, std::vector<int32_t>& unfounded);
    // The same verdict computed over the whole component, without the
    // sources (the reference the incremental check must agree with).
    bool checkFromScratch(int component, std::vector<int32_t>& unfounded);

private:
    static constexpr RULE_ID NO_RULE{-1};
    // A cyclic, non-disjunctive component's entry in `sourceless`.
    using SLOT_ID = TYPED_ID<struct SOURCELESS_SLOT_TAG>;
    // Positions [begin, end) in the generator's occurrence block.
    struct OCC_RANGE {
        uint32_t begin, end;
    };
    OCC_RANGE headRules(ATOM_ID atom) const;
    // The positive-body rules placed at the front of the atom's list.
    OCC_RANGE frontPositiveRules(ATOM_ID atom) const;
    RULE_ID ruleAt(uint32_t position) const;
    int value(ATOM_ID atom) const;
    bool inside(ATOM_ID atom, COMPONENT_ID component) const { return componentOf[atom] == component.value(); }

    bool usable(RULE_ID rule, COMPONENT_ID component) const;
    bool blockedOutside(RULE_ID rule, COMPONENT_ID component) const;
    void loseSource(ATOM_ID atom);
    void setSource(ATOM_ID atom, RULE_ID rule, COMPONENT_ID component);
    bool replaceSource(ATOM_ID atom, COMPONENT_ID component);
    void withdrawDependents(COMPONENT_ID component);
    void revalidateMultiHead(COMPONENT_ID component);
    void findSources(COMPONENT_ID component);
    bool reportUnfounded(COMPONENT_ID component, std::vector<int32_t>& unfounded);
    void returnParked();
    void listAtom(ATOM_ID atom) {
        SLOT_ID slot = slotOf[COMPONENT_ID(componentOf[atom])];
        sourceless[slot].atoms.push_back(atom);
        if (inPending[slot]) return;
        inPending[slot] = 1;
        pendingSlots.push_back(slot);
    }
    bool nothingPending();
    // The source and rank an atom had when the trial opened, kept at its
    // first change in the trial.
    void saveSource(ATOM_ID atom) {
        if (!trial.active || savedIn[atom] == trial.id) return;
        savedIn[atom] = trial.id;
        savedRank[atom] = rank[atom];
        trial.saved.push_back({atom, source[atom], rank[atom]});
    }
    void noteChange(ATOM_ID atom) {
        // A trial's changes are noted when it closes (see closeTrial).
        if (!tracking || trial.active) return;
        noteChangedRank(COMPONENT_ID(componentOf[atom]), rank[atom]);
    }
    void noteChangedRank(COMPONENT_ID c, int32_t changedRank) {
        if (lowestChanged[c] == INT32_MAX) changedComponents.push_back(c);
        lowestChanged[c] = std::min(lowestChanged[c], changedRank);
    }
    // Whether every body atom of `rule` inside the component has a source
    // of rank below `below`.
    bool restsBelow(RULE_ID rule, COMPONENT_ID component, int32_t below) const;
    // Front rules' head atoms of `atom`, noted as read.
    void noteDependents(ATOM_ID atom);
    void noteRead(int32_t atom) {
        uint32_t& seen = readSeen[ATOM_ID(atom)];
        if (seen == readEpoch) return;
        seen = readEpoch;
        if (checkedComponentOf(atom) >= 0 && ++reads.inside > reads.limit) {
            reads.overflow = true;
            reads.active = false;
            return;
        }
        reads.atoms.push_back(atom);
    }
    uint32_t readEpoch = 0;
    ID_VECTOR<ATOM_ID, uint32_t> readSeen;        // epoch of the reads that noted the atom
    ID_VECTOR<ATOM_ID, uint32_t> dependentsSeen;  // epoch of the reads that noted its dependents

    // What the check reads, taken at start (see PROGRAM).
    const OCC_BLOCK* occurrences = nullptr;
    const DEPGRAPH* graph = nullptr;
    const ASSIGNMENT* assignment = nullptr;
    ID_SPAN<ATOM_ID, const int32_t> componentOf;
    ID_SPAN<COMPONENT_ID, const uint8_t> checkedComponent;
    ID_SPAN<ATOM_ID, const uint8_t> aggregateAtom;
    const RULE_COUNTERS* ruleCounters = nullptr;

    // Parallel to the generator's occurrence block: per head occurrence
    // (atom a, rule r) the positive body atoms of r in a's component that
    // are not aggregate atoms; per front entry (atom b, rule r) of a
    // positive-body list the head atom of r in b's component.
    std::vector<int32_t> componentBody;

    ID_VECTOR<ATOM_ID, RULE_ID> source;  // NO_RULE when none
    // Per atom with a source: above the rank of every body atom of the
    // source in the component. An atom that loses its source takes another
    // rule over atoms of lower rank without disturbing the atoms built on it.
    ID_VECTOR<ATOM_ID, int32_t> rank;
    // Per cyclic, non-disjunctive component: its atoms without a source
    // (aggregate atoms are never looked at), in atom order up to `sorted`;
    // those from `withdrawn` on lost it since the last check, and the
    // sources built on them are still to be withdrawn.
    struct SOURCELESS {
        std::vector<ATOM_ID> atoms;
        size_t sorted = 0;
        size_t withdrawn = 0;
        // Atoms whose source has head atoms outside the component: such a
        // rule stops supporting when one of those becomes MUST_BE_TRUE,
        // which is not reported, so a check looks at it again.
        std::vector<ATOM_ID> multiHead;
    };
    SOURCELESS& sourcelessOf(COMPONENT_ID component) { return sourceless[slotOf[component]]; }
    ID_VECTOR<COMPONENT_ID, SLOT_ID> slotOf;  // -1 when not checked
    ID_VECTOR<SLOT_ID, SOURCELESS> sourceless;
    ID_VECTOR<ATOM_ID, uint8_t> inMultiHead;
    ID_VECTOR<ATOM_ID, uint8_t> listed;  // on its component's list of atoms without a source, or parked
    // FALSE atoms without a source, taken off their components' lists, with
    // the length of the value trail when they were: such an atom stays
    // FALSE while undoing leaves the trail at least that long. The lengths
    // do not decrease, since each check first returns the atoms above the
    // shortest length since the last check (`lowWater`).
    struct PARKED {
        ATOM_ID atom;
        size_t length;
    };
    std::vector<PARKED> parked;
    size_t lowWater = 0;
    // Components whose lists may have atoms still to withdraw (some of them
    // may have none any more).
    std::vector<SLOT_ID> pendingSlots;
    ID_VECTOR<SLOT_ID, uint8_t> inPending;

    // The open trial: what its checks changed, to be put back.
    struct SAVED {
        ATOM_ID atom;
        RULE_ID source;
        int32_t rank;
    };
    struct TRIAL {
        bool active = false;
        uint32_t id = 0;
        std::vector<SAVED> saved;
        std::vector<SAVED> lost;  // left without a source
        std::vector<ATOM_ID> reparked;
        std::vector<SLOT_ID> slots;  // the components whose atoms it changed
    };
    TRIAL trial;
    ID_VECTOR<ATOM_ID, uint32_t> savedIn;  // id of the trial that saved the atom's source
    ID_VECTOR<ATOM_ID, int32_t> savedRank;  // the rank it saved
    ID_VECTOR<ATOM_ID, uint32_t> pendingIn;   // id of the trial that closed with its loss to pass on
    ID_VECTOR<SLOT_ID, uint32_t> slotPending;  // id of the trial whose close marked those of the component
    ID_VECTOR<SLOT_ID, uint32_t> slotSeen;  // id of the trial whose close looked at the component

    // Scratch of one check, told apart by the check's stamp.
    uint32_t stamp = 0;
    ID_VECTOR<ATOM_ID, uint32_t> examined;    // stamp of the check that looks for the atom's source
    ID_VECTOR<RULE_ID, uint32_t> waiting;     // stamp of the check in which `pending` counts
    ID_VECTOR<RULE_ID, int32_t> pending;      // body atoms of the component still without source
    ID_VECTOR<RULE_ID, int32_t> pendingRank;  // the highest rank among the body atoms with a source
    std::vector<ATOM_ID> derived;             // atoms given a source by this check, to pass on
    std::vector<ATOM_ID> withdrawing;         // atoms whose loss is still to be passed on

    // The component queue.
    std::vector<COMPONENT_ID> queue;
    size_t queueHead = 0;
    ID_VECTOR<COMPONENT_ID, uint8_t> inQueue;

    bool anyMultiHead = false;
    bool tracking = false;
    ID_VECTOR<COMPONENT_ID, int32_t> lowestChanged;  // INT32_MAX when unchanged
    std::vector<COMPONENT_ID> changedComponents;

    // Scratch of checkFromScratch (allocated on first use).
    ID_VECTOR<ATOM_ID, int32_t> shadow;
    ID_VECTOR<RULE_ID, int32_t> fullPending;
    std::vector<ATOM_ID> fullQueue;
};
