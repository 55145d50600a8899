// The weak constraints of the model generator and the bounding of the
// running cost.
#include "generator/weak_costs.h"

#include "generator/model_generator.h"

void GENERATOR_WEAK_CONSTRAINTS::setUp(const std::vector<GROUND_WEAK_CONSTRAINT>& weakConstraints, int levels,
                                       std::vector<uint32_t> starts, std::vector<uint32_t> negatedStarts,
                                       std::vector<int32_t> literalAtoms, std::vector<MG_WEAK_STATE> states,
                                       ASSIGNMENT& assignment) {
    start = ID_VECTOR<WEAK_ID, uint32_t>(std::move(starts));
    neg = ID_VECTOR<WEAK_ID, uint32_t>(std::move(negatedStarts));
    atoms = std::move(literalAtoms);
    state = ID_VECTOR<WEAK_ID, MG_WEAK_STATE>(std::move(states));
    weight.assign(weakConstraints.size(), 0);
    level.assign(weakConstraints.size(), 0);
    for (WEAK_ID i : weight.ids()) {
        const GROUND_WEAK_CONSTRAINT& w = weakConstraints[i.index()];
        long long wt = w.weight.isInteger() ? w.weight.intValue() : 0;
        weight[i] = wt > 0 ? static_cast<uint64_t>(wt) : 0;
        int lv = w.level.isInteger() ? w.level.intValue() : 1;
        level[i] = lv >= 1 && lv <= levels ? lv : 0;
        if (level[i] > 0 && state[i].openPositive + state[i].openNegative == 0) assignment.addCost(level[i], weight[i]);
    }
}

void GENERATOR_WEAK_CONSTRAINTS::clear() {
    oneOpen.clear();
    oneOpenLength = 0;
    listActive = false;
    state.clear();
}

void GENERATOR_WEAK_CONSTRAINTS::setCounter(int32_t& field, int32_t value) {
    if (mg.trailing()) mg.trail16.push(MODEL_GENERATOR::T16_WEAK, &field, mg.level);
    field = value;
}

void GENERATOR_WEAK_CONSTRAINTS::noteOneOpen(WEAK_ID w) {
    if (!listActive) return;
    mg.trail32.push(MODEL_GENERATOR::T32_WEAK_LIST, &oneOpenLength, mg.level);
    size_t n = static_cast<size_t>(oneOpenLength);
    if (oneOpen.size() <= n) oneOpen.resize(n + 1);
    oneOpen[n] = w.value();
    ++oneOpenLength;
}

void GENERATOR_WEAK_CONSTRAINTS::satisfied(WEAK_ID w) {
    MG_WEAK_STATE& s = state[w];
    if (s.satisfied) return;
    setCounter(s.satisfied, 1);
    if (level[w] > 0) mg.heuristics.noteSatisfiedWeight(level[w], weight[w]);
}

bool GENERATOR_WEAK_CONSTRAINTS::wouldExceedBestCost(WEAK_ID w) const {
    const MG_WEAK_STATE& s = state[w];
    if (mg.wellFounded || s.satisfied || s.openPositive + s.openNegative != 1 || level[w] == 0) return false;
    const std::vector<uint64_t>& running = mg.interp->cost.sums;
    const std::vector<uint64_t>& best = mg.bestCost.sums;
    int cmp = 0;
    for (int l = mg.levels; l >= 1; --l) {
        uint64_t t = running[costSlot(l)] + (l == level[w] ? weight[w] : 0);
        uint64_t b = best[costSlot(l)];
        if (t != b) {
            cmp = t > b ? 1 : -1;
            break;
        }
    }
    return mg.optimumKnown ? cmp > 0 : cmp >= 0;
}

void GENERATOR_WEAK_CONSTRAINTS::forceOpenLiteral(WEAK_ID w) {
    for (uint32_t i = start[w]; i < neg[w]; ++i)
        if (mg.value(atoms[i]) == TV_UNDEFINED) {
            mg.setFalse(atoms[i]);
            return;
        }
    for (uint32_t i = neg[w]; i < start[w.next()]; ++i)
        if (mg.value(atoms[i]) == TV_UNDEFINED) {
            mg.setMustBeTrue(atoms[i]);
            return;
        }
}

bool GENERATOR_WEAK_CONSTRAINTS::literalTrue(WEAK_ID w, bool negative) {
    MG_WEAK_STATE& s = state[w];
    if (s.satisfied) return true;
    if (negative)
        setCounter(s.openNegative, s.openNegative - 1);
    else
        setCounter(s.openPositive, s.openPositive - 1);
    if (s.openPositive + s.openNegative == 1) noteOneOpen(w);
    if (wouldExceedBestCost(w)) {
        forceOpenLiteral(w);
        return true;
    }
    if (s.openPositive + s.openNegative != 0 || level[w] == 0) return true;
    mg.assignment.addCost(level[w], weight[w]);
    // Before an optimum is known only a strictly cheaper answer set counts.
    int cmp = COST::compare(mg.interp->cost, mg.bestCost);
    if (cmp > 0 || (cmp == 0 && !mg.optimumKnown)) return false;
    mg.costChanged = true;
    return true;
}

void GENERATOR_WEAK_CONSTRAINTS::forceAll() {
    for (WEAK_ID w : state.ids())
        if (wouldExceedBestCost(w)) forceOpenLiteral(w);
}

void GENERATOR_WEAK_CONSTRAINTS::startOneOpenList() {
    oneOpen.clear();
    for (WEAK_ID w : state.ids())
        if (unsatisfied(w) && state[w].openPositive + state[w].openNegative == 1) oneOpen.push_back(w.value());
    oneOpenLength = static_cast<int32_t>(oneOpen.size());
    listActive = true;
}

void GENERATOR_WEAK_CONSTRAINTS::prune() {
    if (!listActive) {
        for (WEAK_ID w : state.ids())
            if (unsatisfied(w) && wouldExceedBestCost(w)) forceOpenLiteral(w);
        return;
    }
    // Only a weak constraint with one open literal can be forced, and every
    // such one is on the list. Forcing assigns without propagating, so which
    // ones are forced does not depend on the order; they are forced in
    // constraint order as a pass over all of them would.
    forced.clear();
    for (int32_t w : oneOpenList())
        if (unsatisfied(WEAK_ID(w)) && wouldExceedBestCost(WEAK_ID(w))) forced.push_back(w);
    if (forced.size() > 1) {
        std::sort(forced.begin(), forced.end());
        forced.erase(std::unique(forced.begin(), forced.end()), forced.end());
    }
    for (int32_t w : forced) forceOpenLiteral(WEAK_ID(w));
}
