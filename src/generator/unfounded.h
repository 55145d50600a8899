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
// fixpoint over the usable rules does not derive.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class MODEL_GENERATOR;

class UNFOUNDED_SET_CHECK {
public:
    // Set-up for one run of `generator`, after its rules and occurrence
    // lists are built: every atom without a source, every cyclic,
    // non-disjunctive component queued.
    void start(const MODEL_GENERATOR& generator);
    void finish();

    // `rule` can no longer support `head`: its body became false, or another
    // head atom of it became true.
    void ruleCannotSupport(int rule, int head) {
        if (source[static_cast<size_t>(head)] == rule) loseSource(head);
    }

    // The queue of components whose atoms lost a supporting rule.
    void queueComponentOf(int atom) {
        int c = componentOfAtom[atom];
        if (c < 0 || !checkedComponent[c] || inQueue[static_cast<size_t>(c)]) return;
        inQueue[static_cast<size_t>(c)] = 1;
        queue.push_back(c);
    }
    bool queued() const { return queueHead < queue.size(); }
    int nextComponent() {
        int32_t c = queue[queueHead++];
        inQueue[static_cast<size_t>(c)] = 0;
        return c;
    }
    // Every queued component was checked (or the propagation failed).
    void clearQueue();

    // The check of `component`: the atoms to set FALSE, in atom order, into
    // `unfounded`; false when an atom that must be true or is true has no
    // founded derivation (`unfounded` then holds the atoms before it).
    bool check(int component, std::vector<int32_t>& unfounded);
    // The same verdict computed over the whole component, without the
    // sources (the reference the incremental check must agree with).
    bool checkFromScratch(int component, std::vector<int32_t>& unfounded);

    // The rule an atom is founded by now, -1 when none.
    int sourceOf(int atom) const { return source[static_cast<size_t>(atom)]; }

private:
    bool usable(size_t rule, int component) const;
    bool blockedOutside(size_t rule, int component) const;
    void loseSource(int atom);
    void setSource(int atom, int32_t rule, int component);
    bool replaceSource(int atom, int component);
    void withdrawDependents(int component);
    void revalidateMultiHead(int component);
    void findSources(int component);
    bool reportUnfounded(int component, std::vector<int32_t>& unfounded);

    const MODEL_GENERATOR* gen = nullptr;
    // The generator's component of each atom (-1 outside the graph), and
    // which components are cyclic and not disjunctive.
    const int32_t* componentOfAtom = nullptr;
    const uint8_t* checkedComponent = nullptr;

    // Parallel to the generator's occurrence block: per head occurrence
    // (atom a, rule r) the positive body atoms of r in a's component that
    // are not aggregate atoms; per front entry (atom b, rule r) of a
    // positive-body list the head atom of r in b's component.
    std::vector<int32_t> componentBody;

    std::vector<int32_t> source;  // per atom: rule, or -1
    // Per atom with a source: above the rank of every body atom of the
    // source in the component. An atom that loses its source takes another
    // rule over atoms of lower rank without disturbing the atoms built on it.
    std::vector<int32_t> rank;
    // Per cyclic, non-disjunctive component: its atoms without a source
    // (aggregate atoms are never looked at), in atom order up to `sorted`;
    // those from `withdrawn` on lost it since the last check, and the
    // sources built on them are still to be withdrawn.
    struct SOURCELESS {
        std::vector<int32_t> atoms;
        size_t sorted = 0;
        size_t withdrawn = 0;
        // Atoms whose source has head atoms outside the component: such a
        // rule stops supporting when one of those becomes MUST_BE_TRUE,
        // which is not reported, so a check looks at it again.
        std::vector<int32_t> multiHead;
    };
    std::vector<int32_t> slotOf;  // per component: index into `sourceless`, -1 when not checked
    std::vector<SOURCELESS> sourceless;
    std::vector<uint8_t> inMultiHead;  // per atom
    std::vector<uint8_t> listed;       // per atom: on its component's list of atoms without a source

    // Scratch of one check, told apart by the check's stamp.
    uint32_t stamp = 0;
    std::vector<uint32_t> examined;    // per atom: stamp of the check that looks for its source
    std::vector<uint32_t> waiting;     // per rule: stamp of the check in which `pending` counts
    std::vector<int32_t> pending;      // per rule: body atoms of the component still without source
    std::vector<int32_t> pendingRank;  // per rule: the highest rank among its body atoms with a source
    std::vector<int32_t> derived;      // atoms given a source by this check, to pass on
    std::vector<int32_t> withdrawing;  // atoms whose loss is still to be passed on

    // The component queue.
    std::vector<int32_t> queue;
    size_t queueHead = 0;
    std::vector<uint8_t> inQueue;

    // Scratch of checkFromScratch (allocated on first use).
    std::vector<int32_t> shadow;
    std::vector<int32_t> fullPending;
    std::vector<int32_t> fullQueue;
};
