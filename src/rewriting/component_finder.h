// Strongly connected components over flat adjacency lists, numbered so
// that every component comes after the components it depends on.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

// Adjacency lists in CSR form: the list of node v is
// entries[start[v] .. start[v+1]), in order of insertion, repetitions
// allowed; entry w in the list of v is the edge v -> w.
struct ADJACENCY_VIEW {
    const uint32_t* start = nullptr;  // node count + 1 entries
    const int32_t* entries = nullptr;
    int nodeCount = 0;
};

// Builds CSR lists from (from, to) pairs, keeping their order per list.
struct ADJACENCY_BUILDER {
    std::vector<uint32_t> start;
    std::vector<int32_t> entries;
    void build(int nodeCount, const std::vector<std::pair<int, int>>& pairs);
    ADJACENCY_VIEW view() const {
        return {start.data(), entries.data(), static_cast<int>(start.size()) - 1};
    }
};

struct COMPONENT_NUMBERING {
    std::vector<int32_t> component;  // per node; -1 when not selected
    std::vector<std::pair<int, int>> crossEdges;
    int componentCount = 0;
    int nodeCount = 0;
    std::vector<uint8_t> selected;  // per node
    int skipped = 0;

    // Sizes the per-node arrays; every node selected or none.
    void reset(int nodes, bool selectAll);
    // Renumbers the components into evaluation order: along every edge
    // v -> w between two components the component of v gets the lower
    // number, and the components of one weakly connected part of the
    // component graph get consecutive numbers.
    std::vector<int32_t>& orderComponents();
};

// Tarjan's algorithm with an explicit stack: graphs over ground programs
// have millions of nodes, so the search must not recurse. Visiting order,
// cross-edge recording and closing order are those of the recursive
// formulation.
class STRONG_COMPONENT_FINDER {
public:
    void run(const ADJACENCY_VIEW& adjacency, COMPONENT_NUMBERING& numbering);

private:
    void enter(int v);
    // Pops v's component; true (it always closes when called).
    void close(int v);

    COMPONENT_NUMBERING* numbering_ = nullptr;
    int nodeCount_ = 0;
    int closedCount_ = 0;
    int counter_ = 0;
    std::vector<int32_t> stack_;
    std::vector<int32_t> callStack_;
    std::vector<int32_t> dfsNumber_;
    std::vector<int32_t> lowLink_;
    std::vector<uint32_t> nextPosition_;
    std::vector<uint8_t> onStack_;
};
