// Unfounded sets of cyclic, non-disjunctive components, kept incrementally
// through source rules (see unfounded.h).
#include "generator/unfounded.h"

#include <algorithm>
#include <cstdlib>
#include <iostream>

#include "generator/model_generator.h"
#include "rewriting/depgraph.h"

namespace {
inline bool mustOrTrue(int v) { return v == TV_MUST_BE_TRUE || v > 3; }
}  // namespace

void UNFOUNDED_SET_CHECK::start(const MODEL_GENERATOR& generator) {
    gen = &generator;
    componentOfAtom = gen->atomComponent.data();
    checkedComponent = gen->componentCyclicNonDisjunctive.data();
    const OCC_BLOCK& occ = gen->occurrences;
    size_t atoms = static_cast<size_t>(gen->atomCount);
    size_t rules = gen->ruleCounters.size();
    componentBody.assign(occ.items.size(), 0);
    for (int a = 0; a < gen->atomCount; ++a) {
        int c = gen->atomComponent[static_cast<size_t>(a)];
        const uint32_t* range = occ.start.data() + occ.at(a, 0);
        for (uint32_t o = range[OCC_HEAD]; o != range[OCC_HEAD + 1]; ++o) {
            size_t r = static_cast<size_t>(occ.items[o]);
            int32_t count = 0;
            for (int32_t b : gen->ruleCounters.positiveBody(static_cast<int>(r))) {
                if (gen->atomComponent[static_cast<size_t>(b)] == c && !gen->isAggregateAtom[static_cast<size_t>(b)])
                    ++count;
            }
            componentBody[o] = count;
        }
        // A rule is at the front of a positive-body list when a head atom
        // other than the body atom lies in its component (there is one such
        // atom: the component is not disjunctive).
        uint32_t front = occ.split[static_cast<size_t>(a) * OCC_RULE_KINDS + OCC_POSITIVE_BODY];
        for (uint32_t o = range[OCC_POSITIVE_BODY]; o != front; ++o) {
            size_t r = static_cast<size_t>(occ.items[o]);
            for (int32_t h : gen->ruleCounters.heads(static_cast<int>(r)))
                if (gen->atomComponent[static_cast<size_t>(h)] == c) {
                    componentBody[o] = h;
                    break;
                }
        }
    }

    source.assign(atoms, -1);
    rank.assign(atoms, 0);
    inMultiHead.assign(atoms, 0);
    listed.assign(atoms, 0);
    examined.assign(atoms, 0);
    waiting.assign(rules, 0);
    pending.assign(rules, 0);
    pendingRank.assign(rules, 0);
    stamp = 0;
    derived.clear();
    withdrawing.clear();
    shadow.clear();
    fullPending.clear();

    size_t components = gen->componentCyclicNonDisjunctive.size();
    slotOf.assign(components, -1);
    sourceless.clear();
    queue.clear();
    queueHead = 0;
    inQueue.assign(components, 0);
    for (size_t c = 0; c < components; ++c) {
        if (!gen->componentCyclicNonDisjunctive[c]) continue;
        slotOf[c] = static_cast<int32_t>(sourceless.size());
        SOURCELESS& s = sourceless.emplace_back();
        for (int a : gen->graph->components(static_cast<int>(c)))
            if (!gen->isAggregateAtom[static_cast<size_t>(a)]) {
                s.atoms.push_back(a);
                listed[static_cast<size_t>(a)] = 1;
            }
        s.sorted = s.withdrawn = s.atoms.size();
        queue.push_back(static_cast<int32_t>(c));
        inQueue[c] = 1;
    }
}

void UNFOUNDED_SET_CHECK::finish() {
    componentBody.clear();
    source.clear();
    rank.clear();
    inMultiHead.clear();
    listed.clear();
    examined.clear();
    waiting.clear();
    pending.clear();
    pendingRank.clear();
    derived.clear();
    withdrawing.clear();
    slotOf.clear();
    sourceless.clear();
    queue.clear();
    queueHead = 0;
    std::fill(inQueue.begin(), inQueue.end(), 0);
    shadow.clear();
    fullPending.clear();
    fullQueue.clear();
}

void UNFOUNDED_SET_CHECK::clearQueue() {
    for (size_t i = queueHead; i < queue.size(); ++i) inQueue[static_cast<size_t>(queue[i])] = 0;
    queue.clear();
    queueHead = 0;
}

// Whether `rule` can support its head atom in `component`: its body is not
// false, and no head atom outside the component must be true or is true.
inline bool UNFOUNDED_SET_CHECK::usable(size_t rule, int component) const {
    const RULE_COUNTERS::COUNTS& s = gen->ruleCounters.counts(static_cast<int>(rule));
    if (s.bodyFalse()) return false;
    return !((s.state & RULE_HEAD_TRUE) || s.mbtHead > 0) || !blockedOutside(rule, component);
}

bool UNFOUNDED_SET_CHECK::blockedOutside(size_t rule, int component) const {
    for (int32_t h : gen->ruleCounters.heads(static_cast<int>(rule))) {
        if (gen->atomComponent[static_cast<size_t>(h)] != component && mustOrTrue(gen->value(h))) return true;
    }
    return false;
}

void UNFOUNDED_SET_CHECK::loseSource(int atom) {
    source[static_cast<size_t>(atom)] = -1;
    // An atom that took another source during a check and lost it again
    // in the same check is on the list already.
    if (listed[static_cast<size_t>(atom)]) return;
    listed[static_cast<size_t>(atom)] = 1;
    int c = gen->atomComponent[static_cast<size_t>(atom)];
    sourceless[static_cast<size_t>(slotOf[static_cast<size_t>(c)])].atoms.push_back(atom);
}

void UNFOUNDED_SET_CHECK::setSource(int atom, int32_t rule, int component) {
    size_t a = static_cast<size_t>(atom);
    source[a] = rule;
    size_t r = static_cast<size_t>(rule);
    if (gen->ruleCounters.headCount(static_cast<int>(r)) > 1 && !inMultiHead[a]) {
        inMultiHead[a] = 1;
        sourceless[static_cast<size_t>(slotOf[static_cast<size_t>(component)])].multiHead.push_back(atom);
    }
}

// Sources whose rules have head atoms outside the component are looked at
// again; the list keeps only atoms that still have such a source.
void UNFOUNDED_SET_CHECK::revalidateMultiHead(int component) {
    std::vector<int32_t>& list = sourceless[static_cast<size_t>(slotOf[static_cast<size_t>(component)])].multiHead;
    size_t kept = 0;
    for (int32_t a : list) {
        int32_t r = source[static_cast<size_t>(a)];
        bool keep = r >= 0 && gen->ruleCounters.headCount(r) > 1;
        if (keep && !usable(static_cast<size_t>(r), component)) {
            loseSource(a);
            keep = false;
        }
        if (keep)
            list[kept++] = a;
        else
            inMultiHead[static_cast<size_t>(a)] = 0;
    }
    list.resize(kept);
}

// Another usable rule for `atom` whose body atoms in the component have
// sources of lower rank: the atom keeps its rank, so nothing built on it
// needs to change.
bool UNFOUNDED_SET_CHECK::replaceSource(int atom, int component) {
    const OCC_BLOCK& occ = gen->occurrences;
    int32_t own = rank[static_cast<size_t>(atom)];
    const uint32_t* range = occ.start.data() + occ.at(atom, OCC_HEAD);
    for (uint32_t o = range[0]; o != range[1]; ++o) {
        size_t r = static_cast<size_t>(occ.items[o]);
        if (!usable(r, component)) continue;
        bool lower = true;
        if (componentBody[o] != 0)
            for (int32_t x : gen->ruleCounters.positiveBody(static_cast<int>(r))) {
                size_t b = static_cast<size_t>(x);
                if (gen->atomComponent[b] == component && !gen->isAggregateAtom[b])
                    lower = source[b] >= 0 && rank[b] < own;
                if (!lower) break;
            }
        if (lower) {
            setSource(atom, static_cast<int32_t>(r), component);
            return true;
        }
    }
    return false;
}

// The atoms that lost their source since the last check find another one
// below them, or take away the sources built on them (transitively).
void UNFOUNDED_SET_CHECK::withdrawDependents(int component) {
    SOURCELESS& s = sourceless[static_cast<size_t>(slotOf[static_cast<size_t>(component)])];
    const OCC_BLOCK& occ = gen->occurrences;
    // An atom can come back here when the source it took over is lost too.
    withdrawing.assign(s.atoms.begin() + static_cast<std::ptrdiff_t>(s.withdrawn), s.atoms.end());
    for (size_t i = 0; i < withdrawing.size(); ++i) {
        int b = withdrawing[i];
        if (gen->value(b) != TV_FALSE && replaceSource(b, component)) continue;
        uint32_t o = occ.start[occ.at(b, OCC_POSITIVE_BODY)];
        uint32_t front = occ.split[static_cast<size_t>(b) * OCC_RULE_KINDS + OCC_POSITIVE_BODY];
        for (; o != front; ++o) {
            int h = componentBody[o];
            if (source[static_cast<size_t>(h)] == occ.items[o]) {
                loseSource(h);
                withdrawing.push_back(h);
            }
        }
    }
    s.withdrawn = s.atoms.size();
}

// The least fixpoint over the atoms without a source: an atom that is not
// FALSE gets a usable rule whose body atoms in the component have sources.
void UNFOUNDED_SET_CHECK::findSources(int component) {
    SOURCELESS& s = sourceless[static_cast<size_t>(slotOf[static_cast<size_t>(component)])];
    if (++stamp == 0) {
        std::fill(examined.begin(), examined.end(), 0);
        std::fill(waiting.begin(), waiting.end(), 0);
        stamp = 1;
    }
    // (Atoms on the list that found another source meanwhile are not
    // looked at.)
    for (int32_t a : s.atoms)
        if (source[static_cast<size_t>(a)] < 0) examined[static_cast<size_t>(a)] = stamp;
    const OCC_BLOCK& occ = gen->occurrences;
    derived.clear();
    for (size_t k = 0; k < s.atoms.size(); ++k) {
        int a = s.atoms[k];
        if (source[static_cast<size_t>(a)] >= 0 || gen->value(a) == TV_FALSE) continue;
        const uint32_t* range = occ.start.data() + occ.at(a, OCC_HEAD);
        for (uint32_t o = range[0]; o != range[1]; ++o) {
            size_t r = static_cast<size_t>(occ.items[o]);
            if (!usable(r, component)) continue;
            int32_t count = 0, highest = -1;
            if (componentBody[o] != 0)
                for (int32_t x : gen->ruleCounters.positiveBody(static_cast<int>(r))) {
                    size_t b = static_cast<size_t>(x);
                    if (examined[b] == stamp)
                        ++count;
                    else if (gen->atomComponent[b] == component && !gen->isAggregateAtom[b])
                        highest = std::max(highest, rank[b]);
                }
            if (count == 0) {
                setSource(a, static_cast<int32_t>(r), component);
                rank[static_cast<size_t>(a)] = highest + 1;
                derived.push_back(a);
                break;
            }
            waiting[r] = stamp;
            pending[r] = count;
            pendingRank[r] = highest;
        }
    }
    for (size_t q = 0; q < derived.size(); ++q) {
        int b = derived[q];
        uint32_t o = occ.start[occ.at(b, OCC_POSITIVE_BODY)];
        uint32_t front = occ.split[static_cast<size_t>(b) * OCC_RULE_KINDS + OCC_POSITIVE_BODY];
        for (; o != front; ++o) {
            size_t r = static_cast<size_t>(occ.items[o]);
            if (waiting[r] != stamp || pending[r] == 0) continue;
            pendingRank[r] = std::max(pendingRank[r], rank[static_cast<size_t>(b)]);
            if (--pending[r] != 0) continue;
            // The rule waited for the one head atom it has in the component.
            int h = componentBody[o];
            if (source[static_cast<size_t>(h)] < 0) {
                setSource(h, static_cast<int32_t>(r), component);
                rank[static_cast<size_t>(h)] = pendingRank[r] + 1;
                derived.push_back(h);
            }
        }
    }
}

// The atoms still without a source, in atom order: the ones that must be
// true or are true end the check, the UNDEFINED ones become FALSE.
bool UNFOUNDED_SET_CHECK::reportUnfounded(int component, std::vector<int32_t>& unfounded) {
    SOURCELESS& s = sourceless[static_cast<size_t>(slotOf[static_cast<size_t>(component)])];
    std::vector<int32_t>& list = s.atoms;
    size_t kept = 0, sortedKept = 0;
    for (size_t i = 0; i < list.size(); ++i) {
        int32_t a = list[i];
        if (source[static_cast<size_t>(a)] >= 0) {
            listed[static_cast<size_t>(a)] = 0;
            continue;
        }
        list[kept++] = a;
        if (i < s.sorted) sortedKept = kept;
    }
    list.resize(kept);
    if (sortedKept < kept) {
        std::sort(list.begin() + static_cast<std::ptrdiff_t>(sortedKept), list.end());
        std::inplace_merge(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(sortedKept), list.end());
    }
    s.sorted = s.withdrawn = kept;
    for (int32_t a : list) {
        int v = gen->value(a);
        if (mustOrTrue(v)) return false;
        if (v == TV_UNDEFINED) unfounded.push_back(a);
    }
    return true;
}

bool UNFOUNDED_SET_CHECK::check(int component, std::vector<int32_t>& unfounded) {
#ifdef ORVEX_UNFOUNDED_CHECK
    std::vector<int32_t> expected;
    bool expectedVerdict = checkFromScratch(component, expected);
#endif
    unfounded.clear();
    revalidateMultiHead(component);
    withdrawDependents(component);
    findSources(component);
    bool verdict = reportUnfounded(component, unfounded);
#ifdef ORVEX_UNFOUNDED_CHECK
    if (verdict != expectedVerdict || unfounded != expected) {
        std::cerr << "unfounded-set check of component " << component << " differs: verdict " << verdict << " / "
                  << expectedVerdict << ", " << unfounded.size() << " / " << expected.size() << " atoms"
                  << std::endl;
        std::abort();
    }
#endif
    return verdict;
}

bool UNFOUNDED_SET_CHECK::checkFromScratch(int component, std::vector<int32_t>& unfounded) {
    unfounded.clear();
    if (shadow.size() != source.size()) shadow.assign(source.size(), 0);
    if (fullPending.size() != pending.size()) fullPending.assign(pending.size(), 0);
    const OCC_BLOCK& occ = gen->occurrences;
    DEPGRAPH_LIST atoms = gen->graph->components(component);
    std::vector<int32_t>& queued = fullQueue;
    queued.clear();
    bool allFalse = true;
    for (int a : atoms) {
        int v = gen->value(a);
        int32_t& sh = shadow[static_cast<size_t>(a)];
        sh = v == TV_FALSE ? 1 : 0;
        if (v != TV_FALSE) allFalse = false;
        // The rules of a FALSE atom, and the remaining ones of an atom
        // derived already, are not looked at: a count left over from an
        // earlier check can only lead back to that atom, which the
        // fixpoint below does not derive again.
        if (v == TV_FALSE) continue;
        const uint32_t* range = occ.start.data() + occ.at(a, OCC_HEAD);
        for (uint32_t o = range[0]; o != range[1] && sh != 8; ++o) {
            size_t r = static_cast<size_t>(occ.items[o]);
            if (!usable(r, component)) {
                fullPending[r] = 0;
                continue;
            }
            fullPending[r] = componentBody[o];
            if (fullPending[r] != 0) continue;
            if (sh < 4) {
                sh = 8;
                queued.push_back(a);
            }
        }
    }
    if (allFalse) return true;

    for (size_t q = 0; q < queued.size(); ++q) {
        int b = queued[q];
        uint32_t o = occ.start[occ.at(b, OCC_POSITIVE_BODY)];
        uint32_t front = occ.split[static_cast<size_t>(b) * OCC_RULE_KINDS + OCC_POSITIVE_BODY];
        for (; o != front; ++o) {
            int32_t& p = fullPending[static_cast<size_t>(occ.items[o])];
            if (p == 0 || --p != 0) continue;
            int h = componentBody[o];
            if (shadow[static_cast<size_t>(h)] == 0) {
                shadow[static_cast<size_t>(h)] = 8;
                queued.push_back(h);
            }
        }
    }

    for (int a : atoms) {
        if (shadow[static_cast<size_t>(a)] != 0 || gen->isAggregateAtom[static_cast<size_t>(a)]) continue;
        int v = gen->value(a);
        if (mustOrTrue(v)) return false;
        if (v == TV_UNDEFINED) unfounded.push_back(a);
    }
    return true;
}

bool MODEL_GENERATOR::checkUnfoundedComponent(int component) {
    bool ok = unfounded.check(component, unfoundedAtoms);
    for (int32_t a : unfoundedAtoms) setFalse(a);
    return ok;
}
