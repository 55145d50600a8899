// DEPGRAPH: the dependency graph of a program, over predicates (from RULES
// and CONSTRAINTS) or over ground atoms (from GROUND_RULES and
// GROUND_CONSTRAINTS). Built once by its constructor, then only read.
//
// Everything is stored flat (CSR arrays indexed by dense node and
// component numbers), so that graphs over millions of ground atoms cost a
// handful of allocations.
#pragma once

#include <cstdint>
#include <ostream>
#include <vector>

#include "program/ground.h"
#include "program/rule.h"

// Construction flags.
constexpr int DG_BY_PREDICATE = 0x1;
constexpr int DG_WITH_NEGATIONS_AND_DISJUNCTIONS = 0x10;
constexpr int DG_REORDER_COMPONENTS = 0x10000;

enum DEPGRAPH_EDGE_KIND {
    DG_EDGE_NEGATIVE = 0,  // from an atom under "not" in a body to a head atom
};

struct DEPGRAPH_EDGE {
    int from = 0;
    int to = 0;
    int kind = 0;
};

// The rules of one component: indices into the rule container given to the
// constructor; those before `split` are exit rules, those from `split` on
// recursive rules, each part in rule order. A cheap view into the graph.
struct COMPONENT_RULES {
    const int32_t* first = nullptr;
    uint32_t count = 0;
    uint32_t split = 0;

    uint32_t size() const { return count; }
    bool empty() const { return count == 0; }
    int operator[](uint32_t i) const { return first[i]; }
    const int32_t* begin() const { return first; }
    const int32_t* end() const { return first + count; }
    // Exit rules: [0, split); recursive rules: [split, size()).
    uint32_t exitCount() const { return split; }
    uint32_t recursiveCount() const { return count - split; }
};

// A list of node numbers (component members in increasing order) or of
// constraint indices: a view into the graph's flat arrays.
struct DEPGRAPH_LIST {
    const int32_t* first = nullptr;
    uint32_t count = 0;

    uint32_t size() const { return count; }
    bool empty() const { return count == 0; }
    int operator[](uint32_t i) const { return first[i]; }
    const int32_t* begin() const { return first; }
    const int32_t* end() const { return first + count; }
};

class DEPGRAPH {
public:
    // Graph over the program: nodes are predicate indices. `constraints`
    // may be an empty vector (no constraint is then attached).
    DEPGRAPH(const std::vector<RULE>& rules, const std::vector<CONSTRAINT>& constraints, int flags);
    // Graph over the ground program: nodes are ground-atom numbers.
    DEPGRAPH(const std::vector<GROUND_RULE>& rules, const std::vector<GROUND_CONSTRAINT>& constraints,
             int flags);
    DEPGRAPH(const DEPGRAPH&) = delete;
    DEPGRAPH& operator=(const DEPGRAPH&) = delete;

    // --- whole graph ---
    bool isGround() const { return groundRules_ != nullptr; }
    bool byPredicate() const { return byPredicate_; }
    bool withNegationsAndDisjunctions() const { return withNegationsAndDisjunctions_; }
    // Node slots: 0 .. nodeSlotCount()-1 (highest node number plus one).
    int nodeSlotCount() const { return static_cast<int>(nodeComponent.size()); }
    bool isNode(int n) const { return n >= 0 && n < nodeSlotCount() && nodeComponent[static_cast<size_t>(n)] >= 0; }
    int componentCount() const { return static_cast<int>(componentNodeStart_.size()) - 1; }

    bool isCyclic();
    // No component that is both cyclic and disjunctive.
    bool isHCF();
    // No component with a self-loop and no disjunctive component of two or
    // more nodes.
    bool isStronglyHCF();

    // --- per node ---
    // Component of a node (ground atom number or predicate index), -1 when
    // the number lies beyond the node slots or its slot is empty.
    int componentOf(int node) const {
        return node >= 0 && node < nodeSlotCount() ? nodeComponent[static_cast<size_t>(node)] : -1;
    }
    // Graph over the program: the first atom met for the predicate (null for
    // an empty slot). Points into the rule container.
    const ATOM* representative(int node) const { return representative_[static_cast<size_t>(node)]; }
    // Adjacency list of a node: entry v means that v depends on the node.
    DEPGRAPH_LIST adjacency(int node) const {
        return {adjacency_.data() + adjacencyStart_[static_cast<size_t>(node)],
                adjacencyStart_[static_cast<size_t>(node) + 1] - adjacencyStart_[static_cast<size_t>(node)]};
    }

    // --- per component (0 .. componentCount()-1, in evaluation order) ---
    // Members in increasing order.
    DEPGRAPH_LIST components(int c) const {
        return {componentNodes_.data() + componentNodeStart_[static_cast<size_t>(c)],
                componentNodeStart_[static_cast<size_t>(c) + 1] - componentNodeStart_[static_cast<size_t>(c)]};
    }
    int componentSize(int c) const { return static_cast<int>(components(c).size()); }
    COMPONENT_RULES componentRules(int c) const {
        uint32_t b = componentRuleStart_[static_cast<size_t>(c)];
        return {componentRuleList_.data() + b, componentRuleStart_[static_cast<size_t>(c) + 1] - b,
                componentRuleSplit_[static_cast<size_t>(c)]};
    }
    // Indices into the constraint container given to the constructor.
    DEPGRAPH_LIST componentConstraints(int c) const {
        return {componentConstraintList_.data() + componentConstraintStart_[static_cast<size_t>(c)],
                componentConstraintStart_[static_cast<size_t>(c) + 1] -
                    componentConstraintStart_[static_cast<size_t>(c)]};
    }
    // The containers the graph was built over (exactly one pair is set).
    const std::vector<RULE>* programRules() const { return programRules_; }
    const std::vector<GROUND_RULE>* groundRules() const { return groundRules_; }
    const std::vector<GROUND_CONSTRAINT>* groundConstraints() const { return groundConstraints_; }

    bool isComponentCyclic(int c) const {
        return selfLoop[static_cast<size_t>(c)] != 0 || componentSize(c) > 1;
    }
    // Fills notStratified and disjunctive (empty until then).
    void computeComponentFlags();
    bool componentFlagsComputed() const { return flagsComputed_; }

    // Graph over the program: whether grounding is sure to end (bounded
    // function-term nesting in recursion, unless "-maxfuncnesting=" caps
    // it; growing arithmetic fed from lower components, unless "#maxint"
    // caps it). Reports the first offending rule on standard error.
    bool checkFiniteDomain() const;

    // The "--depgraph" listing of this graph.
    void print(std::ostream& os);

    // Per node slot: its component, -1 for an empty slot.
    std::vector<int32_t> nodeComponent;
    // Per component: 1 when a rule with a head atom in it has a head atom
    // recurring in its body.
    std::vector<uint8_t> selfLoop;
    // Per component, after computeComponentFlags: a negative edge inside it.
    std::vector<uint8_t> notStratified;
    // Per component, after computeComponentFlags: two atoms of one rule head
    // inside it (a head-to-head dependency).
    std::vector<uint8_t> disjunctive;
    // Per rule of the container: a head atom recurs in its body.
    std::vector<uint8_t> headInBody;
    // Negative dependencies, in order of creation. Head-to-head dependencies
    // are not kept pairwise: they only decide `disjunctive`, which is found
    // from the rule heads in time linear in their size.
    std::vector<DEPGRAPH_EDGE> edges;

private:
    void build(int flags);
    void reorderComponents(const std::vector<std::pair<int, int>>& crossEdges, int count);
    void assignRules();
    void assignConstraints();
    // Ends the run (status 2) when the edges would not fit the adjacency.
    void checkEntryCount(bool withNegationsAndDisjunctions) const;
    void findDisjunctiveComponents();
    void printNode(std::ostream& os, int node, bool asMember) const;
    static void printGroundAtomAsListed(std::ostream& os, int atom);
    void printRule(std::ostream& os, int rule) const;
    void printConstraint(std::ostream& os, int constraint) const;

    const std::vector<RULE>* programRules_ = nullptr;
    const std::vector<CONSTRAINT>* programConstraints_ = nullptr;
    const std::vector<GROUND_RULE>* groundRules_ = nullptr;
    const std::vector<GROUND_CONSTRAINT>* groundConstraints_ = nullptr;
    bool byPredicate_ = false;
    bool withNegationsAndDisjunctions_ = false;
    bool flagsComputed_ = false;
    int cyclicCache_ = -1;
    int hcfCache_ = -1;
    int stronglyHcfCache_ = -1;

    std::vector<const ATOM*> representative_;  // graph over the program only
    std::vector<uint32_t> adjacencyStart_;      // node slots + 1
    std::vector<int32_t> adjacency_;
    std::vector<uint32_t> componentNodeStart_{0};
    std::vector<int32_t> componentNodes_;
    std::vector<uint32_t> componentRuleStart_{0};
    std::vector<uint32_t> componentRuleSplit_;  // relative to the component's start
    std::vector<int32_t> componentRuleList_;
    std::vector<uint32_t> componentConstraintStart_{0};
    std::vector<int32_t> componentConstraintList_;
    std::vector<uint8_t> headPairInComponent_;  // per component
};
