// The weak constraints of the model generator and the bounding of the
// running cost.
#include "generator/weak_costs.h"

#include "generator/assignment.h"
#include "generator/trails.h"

// Counts the open literals of each weak constraint and adds its weight to the running cost when
// the last one becomes true. setUp groups the counted constraints into lists by level and weight,
// and attachTrails then names the new buffers to the trails. As the search assigns atoms,
// satisfied and literalTrue move the counters and keep track of the constraints with one open
// literal. literalTrue answers with a conflict or a literal to force, while prune walks the lists
// for further constraints to force once the cost has grown. Changes made during the search are
// trailed, so that backtracking can restore them.
void GENERATOR_WEAK_CONSTRAINTS::setUp(const std::vector<GROUND_WEAK_CONSTRAINT>& weakConstraints, int levels,
                                       std::vector<uint32_t> starts, std::vector<uint32_t> negatedStarts,
                                       std::vector<int32_t> literalAtoms, std::vector<MG_WEAK_STATE> states) {
    levelCount = std::max(levels, 0);
    start = ID_VECTOR<WEAK_ID, uint32_t>(std::move(starts));
    neg = ID_VECTOR<WEAK_ID, uint32_t>(std::move(negatedStarts));
    atoms = std::move(literalAtoms);
    state = ID_VECTOR<WEAK_ID, MG_WEAK_STATE>(std::move(states));
    weight.assign(weakConstraints.size(), 0);
    level.assign(weakConstraints.size(), 0);
    levelWeight.assign(static_cast<size_t>(std::max(levels, 0)), 0);
    reads = WEAK_READS{};
    reads.stamp.assign(weakConstraints.size(), 0);
    for (WEAK_ID i : weight.ids()) {
        const GROUND_WEAK_CONSTRAINT& w = weakConstraints[i.index()];
        long long wt = w.weight.isInteger() ? w.weight.intValue() : 0;
        // A negative or non-integer weight counts as 0, so adding a weight can never lower the
        // running cost.
        weight[i] = wt > 0 ? static_cast<uint64_t>(wt) : 0;
        // A level that is not an integer falls back to 1; an integer out of range becomes 0 below,
        // which the other methods read as not counted.
        int lv = w.level.isInteger() ? w.level.intValue() : 1;
        level[i] = lv >= 1 && lv <= levels ? lv : 0;
        if (level[i] > 0) {
            uint64_t& total = levelWeight[costSlot(level[i])];
            total = total > UINT64_MAX - weight[i] ? UINT64_MAX : total + weight[i];
        }
        if (level[i] > 0 && state[i].openPositive + state[i].openNegative == 0)
            generator.assignment.addCost(level[i], weight[i]);
    }
    // The lists: by level up, then by weight down.
    std::vector<WEAK_ID> order;
    for (WEAK_ID i : weight.ids())
        if (level[i] > 0) order.push_back(i);
    // Equal level and weight must end up adjacent, since the loop below opens a new list wherever
    // either one changes.
    std::sort(order.begin(), order.end(), [&](WEAK_ID x, WEAK_ID y) {
        return level[x] != level[y] ? level[x] < level[y] : weight[x] > weight[y];
    });
    listOf.assign(weakConstraints.size(), -1);
    levelList.assign(static_cast<size_t>(std::max(levels, 0)) + 1, 0);
    listWeight.clear();
    listStart.clear();
    // With 3 levels, weights 5, 5, 2 at level 1 and 4 at level 3, the lists weigh 5, 2, 4 and
    // listStart becomes 0, 2, 3, then 4 as the end. levelList[l] is one past the last list of
    // level l, here 0, 2, 0, 3 so far.
    for (size_t k = 0; k < order.size(); ++k) {
        WEAK_ID w = order[k];
        if (k == 0 || level[w] != level[order[k - 1]] || weight[w] != weight[order[k - 1]]) {
            listWeight.push_back(weight[w]);
            listStart.push_back(static_cast<uint32_t>(k));
        }
        listOf[w] = static_cast<int32_t>(listWeight.size() - 1);
        levelList[static_cast<size_t>(level[w])] = static_cast<int32_t>(listWeight.size());
    }
    // A level without constraints takes over the end of the level below, so its range is empty: 0,
    // 2, 0, 3 becomes 0, 2, 2, 3.
    for (size_t l = 1; l < levelList.size(); ++l) levelList[l] = std::max(levelList[l], levelList[l - 1]);
    listStart.push_back(static_cast<uint32_t>(order.size()));
    listSlots.assign(order.size(), 0);
    listWord.assign(2 * listWeight.size(), 0);
}

void GENERATOR_WEAK_CONSTRAINTS::clear() {
    std::fill(listWord.begin(), listWord.end(), 0);
    listActive = false;
    state.clear();
}

// The trails get raw pointers into the buffers, so this has to run again after setUp has replaced
// them. The states are seen as flat words, three each: openPositive of constraint 2 is word 2 * 3
// + 1 = 7.
void GENERATOR_WEAK_CONSTRAINTS::attachTrails() {
    generator.stateTrail.setArray(T16_WEAK, reinterpret_cast<int32_t*>(state.data()));
    generator.listTrail.setArray(T32_WEAK_LIST, listWord.data());
}

void GENERATOR_WEAK_CONSTRAINTS::setCounter(int32_t& field, int32_t value) {
    // The push comes before the write, while the field still holds the value to restore.
    if (generator.assignment.trailing()) generator.stateTrail.push(T16_WEAK, &field, generator.level);
    field = value;
}

// Trails without asking the assignment, unlike setCounter; its callers return early unless the
// lists are active.
void GENERATOR_WEAK_CONSTRAINTS::setListWord(int32_t& word, int32_t value) {
    generator.listTrail.push(T32_WEAK_LIST, &word, generator.level);
    word = value;
}

void GENERATOR_WEAK_CONSTRAINTS::noteOneOpen(WEAK_ID w) {
    int32_t k = listOf[w];
    if (!listActive || k < 0) return;
    int32_t& length = listWord[2 * static_cast<size_t>(k)];
    int32_t& live = listWord[2 * static_cast<size_t>(k) + 1];
    // The slot itself is not trailed: restoring the length is enough, because entries past it are
    // not read and get overwritten later.
    listSlots[listStart[static_cast<size_t>(k)] + static_cast<uint32_t>(length)] = w.value();
    setListWord(length, length + 1);
    setListWord(live, live + 1);
}

// The weak constraint, listed with one open literal, is satisfied or
// violated.
void GENERATOR_WEAK_CONSTRAINTS::leaveOneOpen(WEAK_ID w) {
    int32_t k = listOf[w];
    if (!listActive || k < 0) return;
    int32_t& live = listWord[2 * static_cast<size_t>(k) + 1];
    // The entry stays in its slot and only the live count drops, so readers of the list have to
    // check the state again.
    setListWord(live, live - 1);
}

GENERATOR_WEAK_CONSTRAINTS::SATISFIED_WEIGHT GENERATOR_WEAK_CONSTRAINTS::satisfied(WEAK_ID w) {
    reads.note(w.value());
    MG_WEAK_STATE& s = state[w];
    if (s.satisfied) return {0, 0};
    // Has to look at the counters before the flag is set, and only a constraint with exactly one
    // open literal was counted as live. The open counts are left as they are, so a satisfied
    // constraint can still show open literals.
    if (openCount(w) == 1) leaveOneOpen(w);
    setCounter(s.satisfied, 1);
    return {level[w], weight[w]};
}

bool GENERATOR_WEAK_CONSTRAINTS::wouldExceedBestCost(WEAK_ID w) const {
    const MG_WEAK_STATE& s = state[w];
    if (generator.wellFounded || s.satisfied || s.openPositive + s.openNegative != 1 || level[w] == 0) return false;
    return exceeds(level[w], weight[w]);
}

bool GENERATOR_WEAK_CONSTRAINTS::exceeds(int lv, uint64_t wt) const {
    if (reads.active) reads.costs = true;
    const std::vector<uint64_t>& running = generator.assignment.interpretation()->cost.sums;
    const std::vector<uint64_t>& best = generator.bestCost.sums;
    int cmp = 0;
    // The highest level that differs decides. With best cost 1 at level 2 and 3 at level 1, a
    // running cost of 1 and 2 plus weight 1 at level 1 ties on both levels: that reaches the bound
    // while the optimum is unknown, but not once it is known.
    for (int l = levelCount; l >= 1; --l) {
        uint64_t t = running[costSlot(l)] + (l == lv ? wt : 0);
        uint64_t b = best[costSlot(l)];
        if (t != b) {
            cmp = t > b ? 1 : -1;
            break;
        }
    }
    return generator.optimumKnown ? cmp > 0 : cmp >= 0;
}

// Sums the weights of all constraints the literal would complete, which can reach the bound where
// none does alone: with one level, running cost 4 and best cost 8, weights 2 and 3 give 6 and 7
// separately but 9 together.
bool GENERATOR_WEAK_CONSTRAINTS::completionReachesBound(std::span<const int32_t> items) const {
    const std::vector<uint64_t>& running = generator.assignment.interpretation()->cost.sums;
    added.resize(running.size());
    bool completes = false;  // some constraint is completed
    bool fits = true;
    for (int32_t item : items) {
        const WEAK_ID w(item);
        if (!unsatisfied(w) || openCount(w) != 1 || level[w] == 0) continue;
        uint64_t& sum = added[costSlot(level[w])];
        // An overflow is only remembered here; returning at once would leave weights in the
        // scratch vector.
        if (sum > UINT64_MAX - weight[w]) fits = false;
        sum += weight[w];
        completes = true;
    }
    if (!completes) return false;
    // The running cost with the weights added, compared as literalTrue
    // compares it.
    for (size_t i = 0; i < added.size(); ++i) {
        if (added[i] > UINT64_MAX - running[i]) fits = false;
        added[i] += running[i];
    }
    const int cmp = compareCostSums(added, generator.bestCost.sums);
    // Zeroed before either return below, as the next call adds onto these entries.
    std::fill(added.begin(), added.end(), 0);
    if (!fits) return false;
    return cmp > 0 || (cmp == 0 && !generator.optimumKnown);
}

int32_t GENERATOR_WEAK_CONSTRAINTS::openLiteral(WEAK_ID w) const {
    for (uint32_t i = start[w]; i < neg[w]; ++i)
        if (generator.assignment.value(atoms[i]) == TV_UNDEFINED) return literalOf(ATOM_ID(atoms[i]), false).value();
    // For the last constraint, w.next() reads the extra end entry of start.
    for (uint32_t i = neg[w]; i < start[w.next()]; ++i)
        if (generator.assignment.value(atoms[i]) == TV_UNDEFINED) return literalOf(ATOM_ID(atoms[i]), true).value();
    return LO_NOTHING;
}

int32_t GENERATOR_WEAK_CONSTRAINTS::literalTrue(WEAK_ID w, bool negative) {
    reads.note(w.value());
    MG_WEAK_STATE& s = state[w];
    if (s.satisfied) return LO_NOTHING;
    if (negative)
        setCounter(s.openNegative, s.openNegative - 1);
    else
        setCounter(s.openPositive, s.openPositive - 1);
    // Runs after the decrement, so 1 means the constraint has just come down to its last open
    // literal, and 0 that it has just left that state by being violated.
    if (s.openPositive + s.openNegative == 1)
        noteOneOpen(w);
    else if (s.openPositive + s.openNegative == 0)
        leaveOneOpen(w);
    // The counters can lag behind the assignment, so the last open literal may already have a
    // value; openLiteral then returns LO_NOTHING.
    if (wouldExceedBestCost(w)) return openLiteral(w);
    if (s.openPositive + s.openNegative != 0 || level[w] == 0) return LO_NOTHING;
    // The weight is added before the comparison and is still in the running cost when a conflict
    // is returned; costChanged is set only when there is none.
    generator.assignment.addCost(level[w], weight[w]);
    if (reads.active) reads.costs = true;
    // Before an optimum is known only a strictly cheaper answer set counts.
    int cmp = COST::compare(generator.assignment.interpretation()->cost, generator.bestCost);
    if (cmp > 0 || (cmp == 0 && !generator.optimumKnown)) return LO_CONFLICT;
    generator.costChanged = true;
    return LO_NOTHING;
}

// Forcing assigns without propagating, so that neither the states nor the
// running cost change while the generator forces what comes back.
std::span<const int32_t> GENERATOR_WEAK_CONSTRAINTS::reachingBound() {
    // The same buffer backs the result of prune, so a call to either one overwrites what the other
    // returned.
    forced.clear();
    for (WEAK_ID w : state.ids())
        if (wouldExceedBestCost(w)) forced.push_back(w.value());
    return forced;
}

void GENERATOR_WEAK_CONSTRAINTS::startOneOpenList() {
    // These words are written past the trail, so the entries made here are the base that undoing
    // returns to.
    std::fill(listWord.begin(), listWord.end(), 0);
    for (WEAK_ID w : state.ids()) {
        int32_t k = listOf[w];
        if (k < 0 || !unsatisfied(w) || openCount(w) != 1) continue;
        int32_t& length = listWord[2 * static_cast<size_t>(k)];
        listSlots[listStart[static_cast<size_t>(k)] + static_cast<uint32_t>(length)] = w.value();
        ++length;
        ++listWord[2 * static_cast<size_t>(k) + 1];
    }
    listActive = true;
}

// Reads each list up to its length, so entries that have since been satisfied or violated are
// included.
std::vector<int32_t> GENERATOR_WEAK_CONSTRAINTS::oneOpenListed() const {
    std::vector<int32_t> out;
    for (size_t k = 0; k < listWeight.size(); ++k)
        out.insert(out.end(), listSlots.begin() + listStart[k], listSlots.begin() + listStart[k] + listWord[2 * k]);
    return out;
}

std::span<const int32_t> GENERATOR_WEAK_CONSTRAINTS::prune() {
    forced.clear();
    // exceeds does not look at wellFounded, so the list walk below relies on this return.
    if (generator.wellFounded) return forced;
    if (!listActive) {
        for (WEAK_ID w : state.ids())
            if (unsatisfied(w) && wouldExceedBestCost(w)) forced.push_back(w.value());
        return forced;
    }
    // Only a weak constraint with one open literal can be forced, and every
    // such one is listed. Within a level the lists go heavier first, so the
    // first whose weight does not reach the bound ends the level; of the
    // others only those with a live entry are walked. Forcing assigns
    // without propagating, so which ones are forced does not depend on the
    // order; they are forced in constraint order as a pass over all of them
    // would.
    for (size_t l = 1; l < levelList.size(); ++l)
        for (int32_t k = levelList[l - 1]; k < levelList[l]; ++k) {
            size_t kk = static_cast<size_t>(k);
            if (!exceeds(static_cast<int>(l), listWeight[kk])) break;
            if (listWord[2 * kk + 1] == 0) continue;
            const int32_t* slot = listSlots.data() + listStart[kk];
            // The length still covers entries that are no longer live, hence the check of each
            // one's current state.
            for (const int32_t* end = slot + listWord[2 * kk]; slot != end; ++slot)
                if (unsatisfied(WEAK_ID(*slot)) && openCount(WEAK_ID(*slot)) == 1) forced.push_back(*slot);
        }
    if (forced.size() > 1) {
        std::sort(forced.begin(), forced.end());
        forced.erase(std::unique(forced.begin(), forced.end()), forced.end());
    }
    return forced;
}
