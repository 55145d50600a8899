/*
 * Finds the strongly connected components of a graph held as flat adjacency lists and numbers
 * them. A caller builds the lists, resets a COMPONENT_NUMBERING and hands both to the finder's
 * run, which fills in component numbers and records edges between components. orderComponents then
 * runs the same search on the graph of components and turns closing order into evaluation order.
 * The reset must come before each run, since run clears only the finder's own state.
 */
#include "rewriting/component_finder.h"

#include <algorithm>

void ADJACENCY_BUILDER::build(int nodeCount, const std::vector<std::pair<int, int>>& pairs) {
    start.assign(static_cast<size_t>(nodeCount) + 1, 0);
    // Counts go one slot to the right, so the running sum turns them into list starts. For three
    // nodes and the pairs (0,2), (2,1), (0,1), start is first 0 2 0 1 and then 0 2 2 3, and
    // entries ends as 2 1 1.
    for (const auto& [from, to] : pairs) ++start[static_cast<size_t>(from) + 1];
    for (size_t i = 1; i < start.size(); ++i) start[i] += start[i - 1];
    entries.assign(pairs.size(), 0);
    std::vector<uint32_t> cursor(start.begin(), start.end() - 1);
    for (const auto& [from, to] : pairs) entries[cursor[static_cast<size_t>(from)]++] = to;
}

void COMPONENT_NUMBERING::reset(int nodes, bool selectAll) {
    nodeCount = nodes;
    component.assign(static_cast<size_t>(nodes), -1);
    selected.assign(static_cast<size_t>(nodes), selectAll ? 1 : 0);
    crossEdges.clear();
    componentCount = 0;
    skipped = 0;
}

void STRONG_COMPONENT_FINDER::enter(int v) {
    size_t i = static_cast<size_t>(v);
    ++counter_;
    // Numbers begin at 1 because 0 in dfsNumber_ marks a node not yet visited.
    dfsNumber_[i] = counter_;
    lowLink_[i] = counter_;
    stack_.push_back(v);
    onStack_[i] = 1;
    callStack_.push_back(v);
}

void STRONG_COMPONENT_FINDER::close(int v) {
    COMPONENT_NUMBERING& n = *numbering_;
    ++closedCount_;
    for (;;) {
        int w = stack_.back();
        stack_.pop_back();
        size_t i = static_cast<size_t>(w);
        onStack_[i] = 0;
        if (!n.selected[i]) {
            n.component[i] = -1;
            ++n.skipped;
        } else {
            // Skipped nodes are taken out of the count so that the numbers stay dense. This relies
            // on an unselected node being a component on its own. With three unconnected nodes and
            // the middle one unselected, the third gets 3 - 1 - 1 = 1.
            int c = closedCount_ - 1 - n.skipped;
            n.component[i] = c;
            n.componentCount = std::max(n.componentCount, c + 1);
        }
        if (w == v) break;
    }
}

void STRONG_COMPONENT_FINDER::run(const ADJACENCY_VIEW& adjacency, COMPONENT_NUMBERING& numbering) {
    numbering_ = &numbering;
    nodeCount_ = adjacency.nodeCount;
    size_t n = static_cast<size_t>(nodeCount_);
    closedCount_ = 0;
    counter_ = 0;
    stack_.clear();
    callStack_.clear();
    dfsNumber_.assign(n, 0);
    lowLink_.assign(n, 0);
    onStack_.assign(n, 0);
    nextPosition_.assign(adjacency.start, adjacency.start + n);

    for (int root = 0; root < nodeCount_; ++root) {
        if (dfsNumber_[static_cast<size_t>(root)] != 0) continue;
        enter(root);
        while (!callStack_.empty()) {
            int v = callStack_.back();
            size_t vi = static_cast<size_t>(v);
            if (nextPosition_[vi] < adjacency.start[vi + 1]) {
                // The position is kept per node, so the scan of v resumes after w is finished.
                int w = adjacency.entries[nextPosition_[vi]++];
                size_t wi = static_cast<size_t>(w);
                if (dfsNumber_[wi] == 0) {
                    enter(w);  // continues below when w is finished
                } else if (dfsNumber_[wi] < dfsNumber_[vi]) {
                    if (onStack_[wi])
                        lowLink_[vi] = std::min(lowLink_[vi], dfsNumber_[wi]);
                    else if (dfsNumber_[wi] < lowLink_[vi])
                        numbering.crossEdges.emplace_back(v, w);
                }
                continue;
            }
            // v is finished: the return from its visit.
            bool closed = lowLink_[vi] == dfsNumber_[vi];
            if (closed) close(v);
            callStack_.pop_back();
            if (!callStack_.empty()) {
                int u = callStack_.back();
                size_t ui = static_cast<size_t>(u);
                if (closed) numbering.crossEdges.emplace_back(u, v);
                // If v was closed this changes nothing: its link is then its own number, which is
                // larger than u's.
                lowLink_[ui] = std::min(lowLink_[ui], lowLink_[vi]);
            }
        }
    }
    // The finder's own arrays are not needed after the run.
    std::vector<int32_t>().swap(stack_);
    std::vector<int32_t>().swap(callStack_);
    std::vector<int32_t>().swap(dfsNumber_);
    std::vector<int32_t>().swap(lowLink_);
    std::vector<uint32_t>().swap(nextPosition_);
    std::vector<uint8_t>().swap(onStack_);
}

std::vector<int32_t>& COMPONENT_NUMBERING::orderComponents() {
    int count = componentCount;
    if (count == 0) return component;
    size_t c = static_cast<size_t>(count);

    // Undirected component graph from the cross edges.
    std::vector<std::pair<int, int>> pairs;
    pairs.reserve(crossEdges.size() * 2);
    for (const auto& [v, w] : crossEdges) {
        int a = component[static_cast<size_t>(v)];
        int b = component[static_cast<size_t>(w)];
        if (a < 0 || b < 0) continue;  // an end that takes no part
        // With each edge stored both ways, the strong components of this graph are the weakly
        // connected parts.
        pairs.emplace_back(a, b);
        pairs.emplace_back(b, a);
    }
    ADJACENCY_BUILDER graph;
    graph.build(count, pairs);
    COMPONENT_NUMBERING groups;
    groups.reset(count, true);
    STRONG_COMPONENT_FINDER finder;
    finder.run(graph.view(), groups);

    // Positions: group by group, components of a group in increasing order.
    std::vector<uint32_t> groupStart(static_cast<size_t>(groups.componentCount) + 1, 0);
    for (size_t k = 0; k < c; ++k) ++groupStart[static_cast<size_t>(groups.component[k]) + 1];
    for (size_t g = 1; g < groupStart.size(); ++g) groupStart[g] += groupStart[g - 1];
    std::vector<int32_t> position(c);
    for (size_t k = 0; k < c; ++k) position[k] = static_cast<int32_t>(groupStart[static_cast<size_t>(groups.component[k])]++);

    // The finder closes edge targets first, so the count is reversed to put sources first. With
    // edges 0->1 and 3->1 and node 2 alone, nodes 0 to 3 go from 1 0 2 3 to 2 3 0 1.
    for (size_t v = 0; v < component.size(); ++v)
        if (selected[v] && component[v] >= 0) component[v] = count - 1 - position[static_cast<size_t>(component[v])];
    return component;
}
