/*
 * Builds the dependency graph of a logic program, given either as rules or as ground rules, and
 * splits it into strongly connected components in evaluation order. Both constructors go through
 * build, which collects nodes, lays out the edges, numbers the components, and only then sorts
 * members, rules and constraints into them, because those lists are indexed by the final numbers.
 * The questions about cycles and head cycles are answered on demand and cached. The graph keeps
 * pointers to the rules, constraints and atoms it was given, so these must outlive it and stay in
 * place.
 */
#include "rewriting/depgraph.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <unordered_set>

#include "program/aggregate.h"
#include "program/options.h"
#include "program/print.h"
#include "rewriting/component_finder.h"

namespace {

// The atom that stands for an atom of the program in the graph: an
// aggregate atom by the atom of its conjunction's first literal.
const ATOM& nodeAtom(const ATOM& a) {
    if (a.aggregate) {
        const AGGREGATEFUNCTION* f = a.aggregate->functionObject();
        if (f && !f->conjunction.empty()) return f->conjunction[0].atom;
    }
    return a;
}

// The node number is the predicate value, so atoms that share a predicate share one node.
int programNode(const ATOM& a) { return nodeAtom(a).predicate; }

bool isGroundAggregate(int atom) {
    // The range test must come first, because the number is used to look up a handle in the atom
    // table.
    if (atom < 0 || atom >= GROUND_ATOM_TABLE.size()) return false;
    uint32_t h = GROUND_ATOM_TABLE.handle(atom);
    return PREDICATE_TABLE.kind(ATOM_POOL_INSTANCE.predicate(h)) == PRED_AGGREGATE && ATOM_POOL_INSTANCE.isAggregate(h);
}

const GROUND_SET* groundSetOf(int atom) {
    const ATOM& a = ATOM_POOL_INSTANCE.aggregateAtom(GROUND_ATOM_TABLE.handle(atom));
    // Null means there is no set to walk. Callers test isGroundAggregate before coming here and
    // test the result for null afterwards.
    if (!a.aggregate) return nullptr;
    const AGGREGATEFUNCTION* f = a.aggregate->functionObject();
    return f ? f->set() : nullptr;
}

// Adjacency entries are produced twice by the same traversal: once to count
// them per node, once to store them, so that the CSR lists keep insertion
// order without per-node vectors.
struct ADJACENCY_SINK {
    std::vector<uint32_t>* counts = nullptr;  // counting pass
    std::vector<uint32_t>* cursor = nullptr;  // filling pass
    std::vector<int32_t>* entries = nullptr;
    void add(int from, int to) {
        size_t f = static_cast<size_t>(from);
        // A counts pointer selects the counting pass; otherwise cursor and entries must both be
        // set. The filling pass writes without a bounds test, so both passes have to make exactly
        // the same calls.
        if (counts) {
            ++(*counts)[f];
        } else {
            (*entries)[(*cursor)[f]++] = to;
        }
    }
};

}  // namespace

// Only the pointers are stored here. Which pair is set decides, in each later method, whether the
// rule or the ground rule branch runs.
DEPGRAPH::DEPGRAPH(const std::vector<RULE>& rules, const std::vector<CONSTRAINT>& constraints, int flags)
    : programRules_(&rules), programConstraints_(&constraints) {
    build(flags);
}

DEPGRAPH::DEPGRAPH(const std::vector<GROUND_RULE>& rules, const std::vector<GROUND_CONSTRAINT>& constraints,
                   int flags)
    : groundRules_(&rules), groundConstraints_(&constraints) {
    build(flags);
}

void DEPGRAPH::build(int flags) {
    byPredicate_ = (flags & DG_BY_PREDICATE) != 0;
    // With this flag, negative literals and pairs of head atoms also become adjacency entries.
    // Without it the components reflect positive dependencies, apart from negated aggregate
    // literals in the non-ground form.
    withNegationsAndDisjunctions_ = (flags & DG_WITH_NEGATIONS_AND_DISJUNCTIONS) != 0;
    const bool wnd = withNegationsAndDisjunctions_;

    // Nodes. In the graph over the ground program, atoms of ground sets are
    // nodes too; they are found here already so that the slots are sized
    // once.
    std::vector<uint8_t> exists;
    auto touch = [&](int n) {
        size_t i = static_cast<size_t>(n);
        if (i >= exists.size()) {
            // Growing to at least twice the size keeps repeated growth cheap, but can leave
            // surplus room. Touching 5 and then 6 gives sizes 6 and 12 while slots is 7; the
            // surplus is cut off once all nodes are known.
            exists.resize(std::max(i + 1, exists.size() * 2), 0);
        }
        bool fresh = !exists[i];
        exists[i] = 1;
        return fresh;
    };
    size_t slots = 0;
    auto extend = [&](int n) { slots = std::max(slots, static_cast<size_t>(n) + 1); };
    if (programRules_) {
        for (const RULE& r : *programRules_) {
            for (const ATOM& h : r.head) {
                const ATOM& a = nodeAtom(h);
                extend(a.predicate);
                if (touch(a.predicate)) {
                    if (representative_.size() <= static_cast<size_t>(a.predicate))
                        representative_.resize(static_cast<size_t>(a.predicate) + 1, nullptr);
                    // The first atom seen for a node is kept as its printed form; later atoms of
                    // the same node do not replace it.
                    representative_[static_cast<size_t>(a.predicate)] = &a;
                }
            }
            if (!r.body) continue;
            for (const LITERAL& l : *r.body) {
                const ATOM& a = nodeAtom(l.atom);
                extend(a.predicate);
                if (touch(a.predicate)) {
                    if (representative_.size() <= static_cast<size_t>(a.predicate))
                        representative_.resize(static_cast<size_t>(a.predicate) + 1, nullptr);
                    representative_[static_cast<size_t>(a.predicate)] = &a;
                }
            }
        }
        representative_.resize(slots, nullptr);
    } else {
        for (const GROUND_RULE& r : *groundRules_) {
            for (int h : r.head) {
                extend(h);
                touch(h);
            }
            for (const GROUND_LITERAL& l : r.body.literals) {
                extend(l.atom);
                touch(l.atom);
                // The condition on the head matches the edge passes, which link set elements only
                // for rules with a head. If the two differed, an edge could name an element
                // without a slot.
                if (!r.head.empty() && isGroundAggregate(l.atom))
                    if (const GROUND_SET* s = groundSetOf(l.atom))
                        for (const auto& [term, element] : *s) {
                            extend(element);
                            touch(element);
                        }
            }
        }
    }
    // Numbers below slots that no atom uses stay 0 here. They still take a place in the adjacency
    // arrays, but are left unselected and get component -1.
    exists.resize(slots, 0);
    const int nodeCount = static_cast<int>(slots);

    // Edges and adjacency: counting pass, then filling pass.
    size_t ruleCount = programRules_ ? programRules_->size() : groundRules_->size();
    // This has to run before the counting pass, whose 32-bit sums would wrap for a graph that is
    // too large.
    checkEntryCount(wnd);
    headInBody.assign(ruleCount, 0);
    std::vector<uint32_t> counts(slots, 0);
    adjacencyStart_.assign(slots + 1, 0);
    for (int pass = 0; pass < 2; ++pass) {
        ADJACENCY_SINK sink;
        std::vector<uint32_t> cursor;
        if (pass == 0) {
            sink.counts = &counts;
        } else {
            // The counts from the first pass become list starts: counts of 2, 0 and 3 give 0 2 2
            // 5, and 5 is the size of adjacency_.
            for (size_t i = 0; i < slots; ++i) adjacencyStart_[i + 1] = adjacencyStart_[i] + counts[i];
            adjacency_.assign(adjacencyStart_[slots], 0);
            cursor.assign(adjacencyStart_.begin(), adjacencyStart_.end() - 1);
            sink.cursor = &cursor;
            sink.entries = &adjacency_;
        }
        const bool record = pass == 0;  // edges and headInBody once
        if (programRules_) {
            for (size_t ri = 0; ri < ruleCount; ++ri) {
                const RULE& r = (*programRules_)[ri];
                const size_t hn = r.head.size();
                // Linking each pair of head atoms both ways forces all head atoms of a rule into
                // one component. A head of three atoms adds six entries.
                if (wnd)
                    for (size_t i = 0; i < hn; ++i)
                        for (size_t j = i + 1; j < hn; ++j) {
                            int a = programNode(r.head[i]);
                            int b = programNode(r.head[j]);
                            sink.add(b, a);
                            sink.add(a, b);
                        }
                if (!r.body) continue;
                for (const LITERAL& l : *r.body) {
                    int ln = programNode(l.atom);
                    bool aggregate = l.atom.isAggregate();
                    for (const ATOM& h : r.head) {
                        int hnode = programNode(h);
                        if (record && hnode == ln) headInBody[ri] = 1;
                        // Edges run from body to head, so a body atom's component gets a lower
                        // number than the head's unless they share one. A negated aggregate is
                        // linked even without the flag.
                        if (!l.negative || wnd || aggregate) sink.add(ln, hnode);
                        // Negative dependencies are recorded whether or not they were added to the
                        // adjacency lists, since the stratification test and the reordering read
                        // them from here.
                        if (record && l.negative) edges.push_back({ln, hnode, DG_EDGE_NEGATIVE});
                    }
                }
            }
        } else {
            for (size_t ri = 0; ri < ruleCount; ++ri) {
                const GROUND_RULE& r = (*groundRules_)[ri];
                const size_t hn = r.head.size();
                if (wnd)
                    for (size_t i = 0; i < hn; ++i)
                        for (size_t j = i + 1; j < hn; ++j) {
                            sink.add(r.head[j], r.head[i]);
                            sink.add(r.head[i], r.head[j]);
                        }
                for (const GROUND_LITERAL& l : r.body.literals) {
                    // The elements of a ground set point to the aggregate atom, which in turn can
                    // point to the head. The set is walked once per head atom, so four elements
                    // under two heads give eight entries, the product that checkEntryCount uses.
                    const GROUND_SET* set = hn && isGroundAggregate(l.atom) ? groundSetOf(l.atom) : nullptr;
                    for (int h : r.head) {
                        if (record && h == l.atom) headInBody[ri] = 1;
                        if (!l.negative || wnd) sink.add(l.atom, h);
                        if (record && l.negative) edges.push_back({l.atom, h, DG_EDGE_NEGATIVE});
                        if (set)
                            for (const auto& [term, element] : *set) sink.add(element, l.atom);
                    }
                }
            }
        }
    }

    // Components.
    COMPONENT_NUMBERING numbering;
    numbering.reset(nodeCount, false);
    // This must follow the reset, which would otherwise overwrite the selection with zeros.
    numbering.selected = exists;
    {
        STRONG_COMPONENT_FINDER finder;
        finder.run({adjacencyStart_.data(), adjacency_.data(), nodeCount}, numbering);
    }
    // The component numbers are moved out, but crossEdges and componentCount remain usable. The
    // cross edges hold node numbers, so they can still be looked up through the new nodeComponent.
    nodeComponent = std::move(numbering.orderComponents());
    const int count = numbering.componentCount;
    // Renumbering has to happen before the lists below are built, as they are indexed by component
    // number.
    if (flags & DG_REORDER_COMPONENTS) {
        reorderComponents(numbering.crossEdges, count);
    }

    // Members of each component in increasing order.
    componentNodeStart_.assign(static_cast<size_t>(count) + 1, 0);
    for (int32_t c : nodeComponent)
        if (c >= 0) ++componentNodeStart_[static_cast<size_t>(c) + 1];
    for (size_t c = 1; c < componentNodeStart_.size(); ++c) componentNodeStart_[c] += componentNodeStart_[c - 1];
    componentNodes_.assign(componentNodeStart_.back(), 0);
    {
        std::vector<uint32_t> cursor(componentNodeStart_.begin(), componentNodeStart_.end() - 1);
        // Walking the nodes upwards is what leaves the members of each component in increasing
        // order.
        for (size_t v = 0; v < nodeComponent.size(); ++v)
            if (nodeComponent[v] >= 0)
                componentNodes_[cursor[static_cast<size_t>(nodeComponent[v])]++] = static_cast<int32_t>(v);
    }

    assignRules();
    assignConstraints();
    findDisjunctiveComponents();
}

// The adjacency offsets are 32 bits wide. Every pair of head atoms of a
// disjunction is an edge here, so a long disjunction reaches the bound.
constexpr uint64_t MAX_DEPGRAPH_ENTRIES = UINT32_MAX;

void DEPGRAPH::checkEntryCount(bool wnd) const {
    // The same entries as the counting pass adds, counted per rule.
    uint64_t total = 0;
    if (programRules_) {
        for (const RULE& r : *programRules_) {
            const uint64_t hn = r.head.size();
            // An empty head gives 0 and a head of three gives 3 * 2 = 6, two entries for each of
            // its three pairs. The total is 64 bits wide so that it can exceed the bound it is
            // tested against.
            if (wnd) total += hn * (hn - (hn > 0));
            if (r.body)
                for (const LITERAL& l : *r.body)
                    if (!l.negative || wnd || l.atom.isAggregate()) total += hn;
        }
    } else {
        for (const GROUND_RULE& r : *groundRules_) {
            const uint64_t hn = r.head.size();
            if (wnd) total += hn * (hn - (hn > 0));
            for (const GROUND_LITERAL& l : r.body.literals) {
                // Here an aggregate gets no exception for negation, unlike the non-ground branch,
                // because the ground edge pass makes none either.
                if (!l.negative || wnd) total += hn;
                const GROUND_SET* set = hn && isGroundAggregate(l.atom) ? groundSetOf(l.atom) : nullptr;
                if (set) total += hn * set->size();
            }
        }
    }
    if (total <= MAX_DEPGRAPH_ENTRIES) return;
    // Standard output is flushed first so that earlier results appear before the message. The
    // process then ends, so build never continues with offsets that do not fit.
    std::cout.flush();
    std::cerr << "Error: The dependency graph would have more than " << MAX_DEPGRAPH_ENTRIES << " edges.\n";
    std::exit(2);
}

void DEPGRAPH::findDisjunctiveComponents() {
    // Two head atoms of one rule in one component (possibly the same node
    // twice) make it disjunctive. Found per rule with a stamp per component
    // rather than through a head-to-head edge per pair of head atoms, which
    // a head of n atoms would make n * (n - 1).
    const size_t c = static_cast<size_t>(componentCount());
    headPairInComponent_.assign(c, 0);
    std::vector<uint32_t> seen(c, 0);
    const size_t ruleCount = headInBody.size();
    for (size_t ri = 0; ri < ruleCount; ++ri) {
        // Stamps start at 1 because seen is filled with 0. For rule index 4 with two head atoms in
        // component 2, the first sets seen[2] to 5 and the second finds 5 there and marks the
        // component.
        const uint32_t stamp = static_cast<uint32_t>(ri) + 1;
        auto head = [&](int node) {
            int comp = nodeComponent[static_cast<size_t>(node)];
            if (comp < 0) return;
            size_t k = static_cast<size_t>(comp);
            if (seen[k] == stamp)
                headPairInComponent_[k] = 1;
            else
                seen[k] = stamp;
        };
        if (programRules_) {
            const RULE& r = (*programRules_)[ri];
            // A single head atom cannot form a pair, so such rules are passed over.
            if (r.head.size() > 1)
                for (const ATOM& h : r.head) head(programNode(h));
        } else {
            const GROUND_RULE& r = (*groundRules_)[ri];
            if (r.head.size() > 1)
                for (int h : r.head) head(h);
        }
    }
}

// Merges components that depend on each other once negative dependencies are counted into groups,
// and numbers the groups so that the source of a dependency between groups comes first. Components
// of one group get consecutive numbers.
void DEPGRAPH::reorderComponents(const std::vector<std::pair<int, int>>& crossEdges, int count) {
    // Negative dependencies between components, each pair of components
    // linked in one direction at most.
    std::vector<std::pair<int, int>> pairs;
    {
        std::unordered_set<uint64_t> linked;
        // The two numbers are packed into one 64-bit key, the first in the upper half. The
        // direction met first wins: after (1,2) is linked, both a repeated (1,2) and a later (2,1)
        // are dropped.
        auto key = [](int a, int b) { return (static_cast<uint64_t>(static_cast<uint32_t>(a)) << 32) | static_cast<uint32_t>(b); };
        for (const DEPGRAPH_EDGE& e : edges) {
            if (e.kind != DG_EDGE_NEGATIVE) continue;
            int a = nodeComponent[static_cast<size_t>(e.from)];
            int b = nodeComponent[static_cast<size_t>(e.to)];
            if (a == b || linked.count(key(a, b)) || linked.count(key(b, a))) continue;
            linked.insert(key(a, b));
            pairs.emplace_back(a, b);
        }
    }
    // With no negative dependency between different components, the existing order is kept as it
    // is.
    if (pairs.empty()) return;
    // The cross edges are needed as well, so that the new order also respects the recorded
    // dependencies that are not negative.
    for (const auto& [v, w] : crossEdges) {
        int a = nodeComponent[static_cast<size_t>(v)];
        int b = nodeComponent[static_cast<size_t>(w)];
        if (a >= 0 && b >= 0) pairs.emplace_back(a, b);
    }

    ADJACENCY_BUILDER graph;
    graph.build(count, pairs);
    COMPONENT_NUMBERING groups;
    groups.reset(count, true);
    STRONG_COMPONENT_FINDER finder;
    finder.run(graph.view(), groups);

    // Positions: group by group, components of a group in decreasing order
    // of their current number.
    const size_t c = static_cast<size_t>(count);
    std::vector<uint32_t> groupStart(static_cast<size_t>(groups.componentCount) + 1, 0);
    for (size_t k = 0; k < c; ++k) ++groupStart[static_cast<size_t>(groups.component[k]) + 1];
    for (size_t g = 1; g < groupStart.size(); ++g) groupStart[g] += groupStart[g - 1];
    std::vector<int32_t> position(c);
    // Counting down here and reversing below keeps the relative order inside a group. Take three
    // components with a negative dependency 1->0 and a cross edge 0->1: positions for 0, 1, 2 are
    // 1, 0, 2, and the new numbers are 1, 2, 0, so 0 still precedes 1.
    for (size_t k = c; k-- > 0;)
        position[k] = static_cast<int32_t>(groupStart[static_cast<size_t>(groups.component[k])]++);
    for (int32_t& comp : nodeComponent)
        if (comp >= 0) comp = count - 1 - position[static_cast<size_t>(comp)];
}

void DEPGRAPH::assignRules() {
    const int count = componentCount();
    const size_t c = static_cast<size_t>(count);
    selfLoop.assign(c, 0);
    const size_t ruleCount = headInBody.size();

    // Per rule: its head components in order of first appearance, and for
    // each whether the positive ordinary body reaches into it. Stamps
    // (rule index + 1) avoid clearing per rule.
    std::vector<uint32_t> inList(c, 0);
    std::vector<uint32_t> recursive(c, 0);
    std::vector<int32_t> list;
    std::vector<uint32_t> exitCount(c, 0);
    std::vector<uint32_t> recursiveCount(c, 0);
    std::vector<uint32_t> exitCursor;
    std::vector<uint32_t> recursiveCursor;

    // This traversal runs twice, first to count and then to fill, and must emit the same rules
    // both times. A rule is emitted once for each distinct component among its heads, and a rule
    // without a head is not emitted at all.
    auto forEachRule = [&](auto&& emit) {
        for (size_t ri = 0; ri < ruleCount; ++ri) {
            const uint32_t stamp = static_cast<uint32_t>(ri) + 1;
            list.clear();
            auto head = [&](int node) {
                int comp = nodeComponent[static_cast<size_t>(node)];
                size_t k = static_cast<size_t>(comp);
                if (headInBody[ri]) selfLoop[k] = 1;
                if (inList[k] != stamp) {
                    inList[k] = stamp;
                    // Heads are handled before the body, so this clearing cannot erase a mark set
                    // by the body of the same rule.
                    recursive[k] = 0;
                    list.push_back(comp);
                }
            };
            // The mark is set for whatever component the body atom is in. It counts only if that
            // component is also in the rule's head list, as only those are emitted.
            auto body = [&](int node) { recursive[static_cast<size_t>(nodeComponent[static_cast<size_t>(node)])] = stamp; };
            if (programRules_) {
                const RULE& r = (*programRules_)[ri];
                for (const ATOM& h : r.head) head(programNode(h));
                // The loop stops at firstNegative and passes over aggregates. A rule that reaches
                // its own component only through negation or an aggregate is therefore filed as an
                // exit rule.
                if (r.body)
                    for (size_t i = 0; i < r.body->firstNegative && i < r.body->size(); ++i)
                        if (!(*r.body)[i].atom.isAggregate()) body((*r.body)[i].atom.predicate);
            } else {
                const GROUND_RULE& r = (*groundRules_)[ri];
                for (int h : r.head) head(h);
                for (uint32_t i = 0; i < r.body.split && i < r.body.literals.size(); ++i)
                    if (!isGroundAggregate(r.body.literals[i].atom)) body(r.body.literals[i].atom);
            }
            for (int32_t comp : list) emit(static_cast<int>(ri), comp, recursive[static_cast<size_t>(comp)] == stamp);
        }
    };

    forEachRule([&](int, int comp, bool rec) {
        if (rec)
            ++recursiveCount[static_cast<size_t>(comp)];
        else
            ++exitCount[static_cast<size_t>(comp)];
    });
    componentRuleStart_.assign(c + 1, 0);
    componentRuleSplit_.assign(c, 0);
    for (size_t k = 0; k < c; ++k) {
        // Each component's rules lie together, exit rules first. The split is relative to the
        // start: with start 4, two exit rules and one recursive rule, the split is 2, the
        // recursive cursor begins at 6 and the next component starts at 7.
        componentRuleStart_[k + 1] = componentRuleStart_[k] + exitCount[k] + recursiveCount[k];
        componentRuleSplit_[k] = exitCount[k];
    }
    componentRuleList_.assign(componentRuleStart_[c], 0);
    exitCursor.assign(componentRuleStart_.begin(), componentRuleStart_.end() - 1);
    recursiveCursor.resize(c);
    for (size_t k = 0; k < c; ++k) recursiveCursor[k] = componentRuleStart_[k] + exitCount[k];
    // The second traversal uses the same stamps again. Without clearing, a component with a single
    // rule would still carry that rule's stamp and the rule would be missing from its list.
    std::fill(inList.begin(), inList.end(), 0);
    std::fill(recursive.begin(), recursive.end(), 0);
    forEachRule([&](int rule, int comp, bool rec) {
        size_t k = static_cast<size_t>(comp);
        componentRuleList_[rec ? recursiveCursor[k]++ : exitCursor[k]++] = rule;
    });
}

// Files each constraint under the highest numbered component among its atoms, the last of them in
// evaluation order. Atoms in components 1, 3 and 2 put it under 3. A constraint with a positive
// literal whose atom is not a node is left out of the lists.
void DEPGRAPH::assignConstraints() {
    const size_t c = static_cast<size_t>(componentCount());
    size_t constraintCount = programConstraints_ ? programConstraints_->size() : groundConstraints_->size();
    std::vector<int32_t> target(constraintCount, -1);
    for (size_t ci = 0; ci < constraintCount; ++ci) {
        int top = 0;
        bool found = false;
        bool outside = false;
        auto literal = [&](int node, bool negative) {
            if (isNode(node)) {
                int comp = nodeComponent[static_cast<size_t>(node)];
                // Since top starts at 0, the test has to accept equality or component 0 would be
                // missed. The found flag tells a real component 0 from a constraint without any
                // node.
                if (comp >= top) {
                    top = comp;
                    found = true;
                }
            } else if (!negative) {
                outside = true;
            }
        };
        if (programConstraints_) {
            for (const LITERAL& l : (*programConstraints_)[ci]) {
                literal(programNode(l.atom), l.negative);
                if (outside) break;
            }
        } else {
            for (const GROUND_LITERAL& l : (*groundConstraints_)[ci].body.literals) {
                literal(l.atom, l.negative);
                if (outside) break;
            }
        }
        if (found && !outside) target[ci] = top;
    }
    componentConstraintStart_.assign(c + 1, 0);
    for (int32_t t : target)
        if (t >= 0) ++componentConstraintStart_[static_cast<size_t>(t) + 1];
    for (size_t k = 1; k <= c; ++k) componentConstraintStart_[k] += componentConstraintStart_[k - 1];
    componentConstraintList_.assign(componentConstraintStart_[c], 0);
    std::vector<uint32_t> cursor(componentConstraintStart_.begin(), componentConstraintStart_.end() - 1);
    // Going through the constraints by index keeps their original order within each component.
    for (size_t ci = 0; ci < constraintCount; ++ci)
        if (target[ci] >= 0) componentConstraintList_[cursor[static_cast<size_t>(target[ci])]++] = static_cast<int32_t>(ci);
}

// Derives the per-component flags from the recorded edges and head pairs. A component is not
// stratified when a negative edge has both ends in it. Callers test flagsComputed_ first, so the
// work is done once.
void DEPGRAPH::computeComponentFlags() {
    const size_t c = static_cast<size_t>(componentCount());
    notStratified.assign(c, 0);
    disjunctive = headPairInComponent_;
    for (const DEPGRAPH_EDGE& e : edges) {
        int a = nodeComponent[static_cast<size_t>(e.from)];
        if (a < 0 || a != nodeComponent[static_cast<size_t>(e.to)]) continue;
        if (e.kind == DG_EDGE_NEGATIVE) notStratified[static_cast<size_t>(a)] = 1;
    }
    flagsComputed_ = true;
}

bool DEPGRAPH::isCyclic() {
    // A negative cache value means not yet computed; afterwards it holds 0 or 1. One cyclic
    // component settles the answer, so the loop stops there.
    if (cyclicCache_ < 0) {
        cyclicCache_ = 0;
        for (int c = 0; c < componentCount(); ++c)
            if (isComponentCyclic(c)) {
                cyclicCache_ = 1;
                break;
            }
    }
    return cyclicCache_ == 1;
}

bool DEPGRAPH::isHCF() {
    if (hcfCache_ < 0) {
        if (!flagsComputed_) computeComponentFlags();
        hcfCache_ = 1;
        // The property fails only if a single component is both cyclic and disjunctive; having the
        // two in different components does no harm. A graph without components counts as
        // head-cycle free.
        for (int c = 0; c < componentCount(); ++c)
            if (isComponentCyclic(c) && disjunctive[static_cast<size_t>(c)]) {
                hcfCache_ = 0;
                break;
            }
    }
    return hcfCache_ == 1;
}

bool DEPGRAPH::isStronglyHCF() {
    if (stronglyHcfCache_ < 0) {
        if (!flagsComputed_) computeComponentFlags();
        stronglyHcfCache_ = 1;
        // This test is stricter about self loops, which fail it even without a disjunction. The
        // lone rule a :- a passes isHCF, as its component is not disjunctive, but fails here.
        for (int c = 0; c < componentCount(); ++c)
            if (selfLoop[static_cast<size_t>(c)] || (componentSize(c) > 1 && disjunctive[static_cast<size_t>(c)])) {
                stronglyHcfCache_ = 0;
                break;
            }
    }
    return stronglyHcfCache_ == 1;
}

// ---------------------------------------------------------------- listing

void DEPGRAPH::printNode(std::ostream& os, int node, bool asMember) const {
    // In the non-ground form the node must exist, because representative_ is null for unused
    // numbers. print keeps to this by testing isNode or by walking component members.
    if (programRules_) {
        if (asMember && byPredicate_)
            os << PREDICATE_TABLE.displayName(node);
        else
            os << *representative_[static_cast<size_t>(node)];
    } else {
        printGroundAtomAsListed(os, node);
    }
}

void DEPGRAPH::printGroundAtomAsListed(std::ostream& os, int atom) {
    // In this mode ordinary atoms are listed by number alone, while aggregates are still written
    // out in full.
    if (OPTIONS.satlike && !ATOM_POOL_INSTANCE.isAggregate(GROUND_ATOM_TABLE.handle(atom)))
        os << atom;
    else
        printGroundAtom(os, atom);
}

// Writes one rule on an indented line, such as a v b :- c, not d. with the closing full stop. The
// index refers to the rule vector the graph was built from.
void DEPGRAPH::printRule(std::ostream& os, int rule) const {
    os << "   ";
    if (programRules_) {
        const RULE& r = (*programRules_)[static_cast<size_t>(rule)];
        for (size_t i = 0; i < r.head.size(); ++i) {
            if (i) os << " v ";
            os << r.head[i];
        }
        if (r.body) {
            os << " :- ";
            for (size_t i = 0; i < r.body->size(); ++i) {
                if (i) os << ", ";
                if ((*r.body)[i].negative) os << "not ";
                os << (*r.body)[i].atom;
            }
        }
    } else {
        const GROUND_RULE& r = (*groundRules_)[static_cast<size_t>(rule)];
        for (size_t i = 0; i < r.head.size(); ++i) {
            if (i) os << " v ";
            printGroundAtomAsListed(os, r.head[i]);
        }
        if (r.hasBody) {
            os << " :- ";
            for (size_t i = 0; i < r.body.literals.size(); ++i) {
                if (i) os << ", ";
                if (r.body.literals[i].negative) os << "not ";
                printGroundAtomAsListed(os, r.body.literals[i].atom);
            }
        }
    }
    os << ".\n";
}

// Works like printRule, but a constraint has no head, so the line always opens with the arrow.
void DEPGRAPH::printConstraint(std::ostream& os, int constraint) const {
    os << "   :- ";
    if (programConstraints_) {
        const CONSTRAINT& k = (*programConstraints_)[static_cast<size_t>(constraint)];
        for (size_t i = 0; i < k.size(); ++i) {
            if (i) os << ", ";
            if (k[i].negative) os << "not ";
            os << k[i].atom;
        }
    } else {
        const GROUND_CONSTRAINT& k = (*groundConstraints_)[static_cast<size_t>(constraint)];
        for (size_t i = 0; i < k.body.literals.size(); ++i) {
            if (i) os << ", ";
            if (k.body.literals[i].negative) os << "not ";
            printGroundAtomAsListed(os, k.body.literals[i].atom);
        }
    }
    os << ".\n";
}

// Not const, because the questions asked here may fill the caches and the component flags.
void DEPGRAPH::print(std::ostream& os) {
    const int slots = nodeSlotCount();
    const int count = componentCount();
    os << "DEPGRAPH: (" << slots << " atoms, " << count << " components)\n";
    // The three questions are listed only for the graph without negations and disjunctions; the
    // other form lists stratification per component instead.
    if (!withNegationsAndDisjunctions_) {
        os << "DEPGRAPH::isCyclic() : " << (isCyclic() ? "true" : "false") << '\n';
        os << "DEPGRAPH::isHCF() : " << (isHCF() ? "true" : "false") << '\n';
        os << "DEPGRAPH::isStronglyHCF() : " << (isStronglyHCF() ? "true" : "false") << '\n';
    }
    os << '\n';
    for (int v = 0; v < slots; ++v)
        if (isNode(v)) {
            printNode(os, v, false);
            os << ' ';
        }
    os << '\n';
    // One row serves the whole matrix. Entries count repeated edges, so with three slots a list of
    // 2, 2, 0 prints 1 0 2. Only the entries named in the list are reset afterwards, which leaves
    // the row all zero for the next node.
    std::vector<uint32_t> row(static_cast<size_t>(slots), 0);
    for (int i = 0; i < slots; ++i) {
        DEPGRAPH_LIST list = adjacency(i);
        for (int j : list) ++row[static_cast<size_t>(j)];
        for (int j = 0; j < slots; ++j) os << row[static_cast<size_t>(j)] << ' ';
        os << '\n';
        for (int j : list) row[static_cast<size_t>(j)] = 0;
    }
    os << '\n';
    // When the questions above were skipped, nothing has computed the flags yet, and the loop
    // below reads them directly.
    if (!flagsComputed_) computeComponentFlags();
    for (int k = 0; k < count; ++k) {
        const size_t kk = static_cast<size_t>(k);
        // Components are listed from 1, while the numbers used inside start at 0.
        os << "COMPONENT " << (k + 1) << ':';
        if (withNegationsAndDisjunctions_) {
            os << (notStratified[kk] ? "  not stratified" : "  stratified");
            os << (disjunctive[kk] ? "  disjunctive" : "  not disjunctive");
        } else {
            bool cyclic = isComponentCyclic(k);
            // These are the per-component forms of the tests in isHCF and isStronglyHCF. They must
            // change together, or the listing would contradict the summary at its top.
            os << (cyclic && disjunctive[kk] ? "  not hcf" : "  hcf");
            os << (selfLoop[kk] || (componentSize(k) > 1 && disjunctive[kk]) ? "  not strongly hcf"
                                                                              : "  strongly hcf");
            os << (cyclic ? "  cyclic" : "  acyclic");
        }
        os << '\n';
        os << "   { ";
        DEPGRAPH_LIST members = components(k);
        for (uint32_t i = 0; i < members.size(); ++i) {
            if (i) os << " , ";
            printNode(os, members[i], true);
        }
        os << " }\n";
        // A rule with heads in two components is filed under both, so it can be listed more than
        // once.
        for (int r : componentRules(k)) printRule(os, r);
        for (int c : componentConstraints(k)) printConstraint(os, c);
    }
}
