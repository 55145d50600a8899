/*
 * Checks the strong component finder on small hand-made graphs, on random graphs against a
 * recursive reference, and on a chain and a cycle of a million nodes. GRAPH builds the adjacency
 * and resets the numbering, and its run leaves component numbers and cross edges in that
 * numbering. Components are first numbered as they close, sinks first; orderComponents then
 * renumbers them so that sources come first. A changed selection must therefore be in place before
 * run, and run must come before orderComponents.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "rewriting/component_finder.h"

namespace {

struct GRAPH {
    ADJACENCY_BUILDER adjacency;
    COMPONENT_NUMBERING numbering;
    GRAPH(int n, const std::vector<std::pair<int, int>>& edges, bool selectAll = true) {
        adjacency.build(n, edges);
        numbering.reset(n, selectAll);
    }
    void run() {
        STRONG_COMPONENT_FINDER finder;
        finder.run(adjacency.view(), numbering);
    }
};

// The textbook recursive formulation, as the reference for the explicit
// stack version on small graphs.
struct RECURSIVE_FINDER {
    const std::vector<std::vector<int>>& adj;
    std::vector<uint8_t> selected;
    // A dfs number of 0 means not visited, which is why counter is raised before it is used and
    // numbering starts at 1.
    std::vector<int> dfs, low, component;
    std::vector<uint8_t> onStack;
    std::vector<int> stack;
    std::vector<std::pair<int, int>> cross;
    int counter = 0, closed = 0, skipped = 0;

    RECURSIVE_FINDER(const std::vector<std::vector<int>>& a, std::vector<uint8_t> sel)
        : adj(a), selected(std::move(sel)), dfs(a.size()), low(a.size()), component(a.size(), -1),
          onStack(a.size()) {
        for (size_t v = 0; v < a.size(); ++v)
            if (!dfs[v]) visit(static_cast<int>(v));
    }
    // Returns true when v is the root of a component that has just closed. The caller then knows
    // that its edge to v leads into another component and records it as a cross edge.
    bool visit(int v) {
        dfs[v] = low[v] = ++counter;
        stack.push_back(v);
        onStack[v] = 1;
        for (int w : adj[v]) {
            if (!dfs[w]) {
                if (visit(w)) cross.emplace_back(v, w);
                // Has no effect if w has closed: low[w] is then dfs[w], which is larger than
                // dfs[v].
                low[v] = std::min(low[v], low[w]);
            } else if (dfs[w] < dfs[v]) {
                // A node still on the stack is in an open component and can lower low[v]. One off
                // the stack is in a closed component, and its edge is recorded only if dfs[w] lies
                // below low[v]. The random test compares these edges with the finder's, order
                // included.
                if (onStack[w])
                    low[v] = std::min(low[v], dfs[w]);
                else if (dfs[w] < low[v])
                    cross.emplace_back(v, w);
            }
        }
        if (low[v] != dfs[v]) return false;
        ++closed;
        int w;
        do {
            w = stack.back();
            stack.pop_back();
            onStack[w] = 0;
            if (!selected[w]) {
                component[w] = -1;
                ++skipped;
            } else {
                // Unselected nodes use up no number. In the five-node graph below, node 4 closes
                // first and gets 1 - 1 - 0 = 0, node 3 is skipped, and the cycle of 0 and 1 closes
                // third and gets 3 - 1 - 1 = 1.
                component[w] = closed - 1 - skipped;
            }
        } while (w != v);
        return true;
    }
};

TEST(ComponentFinder, EmptyGraphHasNoComponent) {
    GRAPH g(0, {});
    g.run();
    EXPECT_EQ(g.numbering.componentCount, 0);
    EXPECT_TRUE(g.numbering.orderComponents().empty());
}

TEST(ComponentFinder, CyclesAndSelfLoopsAndUnselectedNodes) {
    // 0 <-> 1, 2 -> 2, 3 unselected between 1 and 4.
    GRAPH g(5, {{0, 1}, {1, 0}, {2, 2}, {1, 3}, {3, 4}});
    g.numbering.selected[3] = 0;
    g.run();
    const auto& c = g.numbering.component;
    EXPECT_EQ(c[0], c[1]);
    EXPECT_EQ(c[3], -1);
    EXPECT_NE(c[2], c[0]);
    EXPECT_NE(c[4], c[0]);
    // Three selected components, numbered without a gap for node 3.
    EXPECT_EQ(g.numbering.componentCount, 3);
    std::vector<int> used{c[0], c[2], c[4]};
    std::sort(used.begin(), used.end());
    EXPECT_EQ(used, (std::vector<int>{0, 1, 2}));
}

TEST(ComponentFinder, ChainIsNumberedSinkFirstThenOrderedSourceFirst) {
    GRAPH g(3, {{0, 1}, {1, 2}});
    g.run();
    EXPECT_EQ(g.numbering.component, (std::vector<int32_t>{2, 1, 0}));
    EXPECT_EQ(g.numbering.orderComponents(), (std::vector<int32_t>{0, 1, 2}));
}

TEST(ComponentFinder, UnconnectedPartsGetConsecutiveNumbers) {
    // Chains 0 -> 2 -> 4 and 1 -> 3 -> 5, interleaved by node number.
    GRAPH g(6, {{0, 2}, {2, 4}, {1, 3}, {3, 5}});
    g.run();
    const auto& c = g.numbering.orderComponents();
    EXPECT_LT(c[0], c[2]);
    EXPECT_LT(c[2], c[4]);
    EXPECT_LT(c[1], c[3]);
    EXPECT_LT(c[3], c[5]);
    std::vector<int> first{c[0], c[2], c[4]}, second{c[1], c[3], c[5]};
    // Three rising numbers that span 2 leave no room for a component of the other chain.
    EXPECT_EQ(first[2] - first[0], 2);
    EXPECT_EQ(second[2] - second[0], 2);
}

TEST(ComponentFinder, ExplicitStackMatchesRecursionOnRandomGraphs) {
    std::mt19937 random(7);
    for (int round = 0; round < 300; ++round) {
        int n = 1 + static_cast<int>(random() % 12);
        // Gives 0 to 3n - 1 edges, drawn with repetition, so self-loops, duplicate edges and
        // edgeless graphs are possible.
        int m = static_cast<int>(random() % (3 * n));
        std::vector<std::pair<int, int>> edges;
        std::vector<std::vector<int>> adj(static_cast<size_t>(n));
        for (int e = 0; e < m; ++e) {
            int a = static_cast<int>(random() % n), b = static_cast<int>(random() % n);
            edges.emplace_back(a, b);
            adj[static_cast<size_t>(a)].push_back(b);
        }
        std::vector<uint8_t> selected(static_cast<size_t>(n));
        for (auto& s : selected) s = random() % 5 != 0;
        GRAPH g(n, edges);
        g.numbering.selected = selected;
        g.run();
        RECURSIVE_FINDER ref(adj, selected);
        ASSERT_EQ(std::vector<int>(g.numbering.component.begin(), g.numbering.component.end()), ref.component)
            << "round " << round;
        ASSERT_EQ(g.numbering.crossEdges, ref.cross) << "round " << round;

        g.numbering.orderComponents();  // unselected ends of cross edges are harmless

        // Evaluation order: along every edge between components the source
        // comes first.
        GRAPH all(n, edges);
        // With all nodes selected, both ends of an edge have a component number to compare.
        all.run();
        RECURSIVE_FINDER whole(adj, std::vector<uint8_t>(static_cast<size_t>(n), 1));
        const auto& c = all.numbering.orderComponents();
        for (auto [a, b] : edges)
            if (whole.component[a] != whole.component[b]) ASSERT_LT(c[a], c[b]) << "round " << round;
            else ASSERT_EQ(c[a], c[b]);
    }
}

TEST(ComponentFinder, MillionNodeChainAndCycleDoNotExhaustTheStack) {
    const int n = 1000000;
    std::vector<std::pair<int, int>> chain;
    chain.reserve(n);
    for (int i = 0; i + 1 < n; ++i) chain.emplace_back(i, i + 1);
    GRAPH g(n, chain);
    g.run();
    EXPECT_EQ(g.numbering.componentCount, n);
    const auto& c = g.numbering.orderComponents();
    for (int i = 0; i < n; ++i) ASSERT_EQ(c[static_cast<size_t>(i)], i);

    // One edge back to the start merges the n components into one, and the search path is still a
    // million nodes deep.
    chain.emplace_back(n - 1, 0);
    GRAPH cycle(n, chain);
    cycle.run();
    EXPECT_EQ(cycle.numbering.componentCount, 1);
}

}  // namespace
