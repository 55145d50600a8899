// Unfounded sets of cyclic, non-disjunctive components, kept incrementally
// through source rules (see unfounded.h).
#include "generator/unfounded.h"

#include <algorithm>
#include <cstdlib>
#include <iostream>

#include "generator/assignment.h"
#include "generator/occurrences.h"
#include "generator/rules.h"
#include "rewriting/depgraph.h"

void UNFOUNDED_SET_CHECK::start(const PROGRAM& program) {
    occurrences = &program.occurrences;
    graph = &program.graph;
    assignment = &program.assignment;
    componentOf = ID_SPAN<ATOM_ID, const int32_t>(program.componentOf);
    checkedComponent = ID_SPAN<COMPONENT_ID, const uint8_t>(program.checkedComponent);
    aggregateAtom = ID_SPAN<ATOM_ID, const uint8_t>(program.aggregateAtom);
    ruleCounters = &program.ruleCounters;
    const OCC_BLOCK& occ = program.occurrences;
    size_t atoms = componentOf.size();
    size_t rules = ruleCounters->size();
    componentBody.assign(occ.items.size(), 0);
    anyMultiHead = false;
    for (ATOM_ID a : ID_RANGE<ATOM_ID>(atoms)) {
        int32_t c = componentOf[a];
        OCC_RANGE heads = headRules(a);
        for (uint32_t o = heads.begin; o != heads.end; ++o) {
            RULE_ID r = ruleAt(o);
            if (c >= 0 && checkedComponent[COMPONENT_ID(c)] && ruleCounters->headCount(r.value()) > 1)
                anyMultiHead = true;
            int32_t count = 0;
            for (int32_t x : ruleCounters->positiveBody(r.value())) {
                ATOM_ID b(x);
                if (componentOf[b] == c && !aggregateAtom[b]) ++count;
            }
            componentBody[o] = count;
        }
        // A rule is at the front of a positive-body list when a head atom
        // other than the body atom lies in its component (there is one such
        // atom: the component is not disjunctive).
        OCC_RANGE front = frontPositiveRules(a);
        for (uint32_t o = front.begin; o != front.end; ++o) {
            RULE_ID r = ruleAt(o);
            for (int32_t h : ruleCounters->heads(r.value()))
                if (componentOf[ATOM_ID(h)] == c) {
                    componentBody[o] = h;
                    break;
                }
        }
    }

    source.assign(atoms, NO_RULE);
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
    parked.clear();
    lowWater = assignment->trail().size();
    shadow.clear();
    fullPending.clear();
    savedIn.assign(atoms, 0);
    savedRank.assign(atoms, 0);
    pendingIn.assign(atoms, 0);
    readSeen.assign(atoms, 0);
    dependentsSeen.assign(atoms, 0);
    readEpoch = 0;
    reads.overflow = false;
    trial.active = false;
    trial.id = 0;
    trial.saved.clear();
    pendingSlots.clear();

    size_t components = checkedComponent.size();
    slotOf.assign(components, SLOT_ID(-1));
    sourceless.clear();
    queue.clear();
    queueHead = 0;
    inQueue.assign(components, 0);
    tracking = false;
    reads.active = false;
    lowestChanged.assign(components, INT32_MAX);
    changedComponents.clear();
    for (COMPONENT_ID c : slotOf.ids()) {
        if (!checkedComponent[c]) continue;
        slotOf[c] = sourceless.nextId();
        SOURCELESS& s = sourceless.emplace_back();
        for (int a : graph->components(c.value()))
            if (!aggregateAtom[ATOM_ID(a)]) {
                s.atoms.push_back(ATOM_ID(a));
                listed[ATOM_ID(a)] = 1;
            }
        s.sorted = s.withdrawn = s.atoms.size();
        queue.push_back(c);
        inQueue[c] = 1;
    }
    inPending.assign(sourceless.size(), 0);
    slotSeen.assign(sourceless.size(), 0);
    slotPending.assign(sourceless.size(), 0);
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
    parked.clear();
    savedIn.clear();
    savedRank.clear();
    pendingIn.clear();
    slotPending.clear();
    readSeen.clear();
    dependentsSeen.clear();
    trial.active = false;
    trial.saved.clear();
    pendingSlots.clear();
    inPending.clear();
    slotSeen.clear();
    slotOf.clear();
    sourceless.clear();
    queue.clear();
    queueHead = 0;
    std::fill(inQueue.begin(), inQueue.end(), 0);
    shadow.clear();
    fullPending.clear();
    fullQueue.clear();
    tracking = false;
    reads.active = false;
    reads.atoms.clear();
    lowestChanged.clear();
    changedComponents.clear();
}

void UNFOUNDED_SET_CHECK::trackChanges(bool on) {
    tracking = on;
    for (COMPONENT_ID c : changedComponents) lowestChanged[c] = INT32_MAX;
    changedComponents.clear();
}

void UNFOUNDED_SET_CHECK::beginReads(size_t limit) {
    if (++readEpoch == 0) {
        std::fill(readSeen.begin(), readSeen.end(), 0);
        std::fill(dependentsSeen.begin(), dependentsSeen.end(), 0);
        readEpoch = 1;
    }
    reads.active = true;
    reads.overflow = false;
    reads.limit = limit;
    reads.inside = 0;
    reads.atoms.clear();
}

void UNFOUNDED_SET_CHECK::noteDependents(ATOM_ID atom) {
    uint32_t& seen = dependentsSeen[atom];
    if (seen == readEpoch) return;
    seen = readEpoch;
    OCC_RANGE front = frontPositiveRules(atom);
    for (uint32_t o = front.begin; o != front.end && reads.active; ++o) noteRead(componentBody[o]);
}

void UNFOUNDED_SET_CHECK::clearQueue() {
    for (size_t i = queueHead; i < queue.size(); ++i) inQueue[queue[i]] = 0;
    queue.clear();
    queueHead = 0;
}

inline UNFOUNDED_SET_CHECK::OCC_RANGE UNFOUNDED_SET_CHECK::headRules(ATOM_ID atom) const {
    const OCC_BLOCK& occ = *occurrences;
    const uint32_t* range = occ.start.data() + occ.at(atom, OCC_HEAD);
    return {range[0], range[1]};
}

inline UNFOUNDED_SET_CHECK::OCC_RANGE UNFOUNDED_SET_CHECK::frontPositiveRules(ATOM_ID atom) const {
    const OCC_BLOCK& occ = *occurrences;
    return {occ.start[occ.at(atom, OCC_POSITIVE_BODY)],
            occ.split[atom.index() * OCC_RULE_KINDS + OCC_POSITIVE_BODY]};
}

inline int UNFOUNDED_SET_CHECK::value(ATOM_ID atom) const { return assignment->value(atom); }

inline RULE_ID UNFOUNDED_SET_CHECK::ruleAt(uint32_t position) const {
    return RULE_ID(occurrences->items[position]);
}

// Whether `rule` can support its head atom in `component`: its body is not
// false, and no head atom outside the component must be true or is true.
inline bool UNFOUNDED_SET_CHECK::usable(RULE_ID rule, COMPONENT_ID component) const {
    const RULE_COUNTERS::COUNTS& s = ruleCounters->counts(rule.value());
    if (s.bodyFalse()) return false;
    return !((s.state & RULE_HEAD_TRUE) || s.mbtHead > 0) || !blockedOutside(rule, component);
}

bool UNFOUNDED_SET_CHECK::blockedOutside(RULE_ID rule, COMPONENT_ID component) const {
    for (int32_t x : ruleCounters->heads(rule.value())) {
        ATOM_ID h(x);
        if (!inside(h, component) && isTrueOrMustBeTrue(value(h))) return true;
    }
    return false;
}

void UNFOUNDED_SET_CHECK::loseSource(ATOM_ID atom) {
    saveSource(atom);
    noteChange(atom);
    source[atom] = NO_RULE;
    // An atom that took another source during a check and lost it again
    // in the same check is on the list already.
    if (listed[atom]) return;
    listed[atom] = 1;
    listAtom(atom);
}

void UNFOUNDED_SET_CHECK::setSource(ATOM_ID atom, RULE_ID rule, COMPONENT_ID component) {
    saveSource(atom);
    noteChange(atom);
    source[atom] = rule;
    if (ruleCounters->headCount(rule.value()) > 1 && !inMultiHead[atom]) {
        inMultiHead[atom] = 1;
        sourcelessOf(component).multiHead.push_back(atom);
    }
}

// Sources whose rules have head atoms outside the component are looked at
// again; the list keeps only atoms that still have such a source.
void UNFOUNDED_SET_CHECK::revalidateMultiHead(COMPONENT_ID component) {
    std::vector<ATOM_ID>& list = sourcelessOf(component).multiHead;
    size_t kept = 0;
    for (ATOM_ID a : list) {
        RULE_ID r = source[a];
        bool keep = r.valid() && ruleCounters->headCount(r.value()) > 1;
        if (keep && !usable(r, component)) {
            loseSource(a);
            keep = false;
        }
        if (keep)
            list[kept++] = a;
        else
            inMultiHead[a] = 0;
    }
    list.resize(kept);
}

// Another usable rule for `atom` whose body atoms in the component have
// sources of lower rank: the atom keeps its rank, so nothing built on it
// needs to change.
bool UNFOUNDED_SET_CHECK::replaceSource(ATOM_ID atom, COMPONENT_ID component) {
    int32_t own = rank[atom];
    OCC_RANGE heads = headRules(atom);
    for (uint32_t o = heads.begin; o != heads.end; ++o) {
        RULE_ID r = ruleAt(o);
        if (!usable(r, component)) continue;
        bool lower = true;
        if (componentBody[o] != 0)
            for (int32_t x : ruleCounters->positiveBody(r.value())) {
                ATOM_ID b(x);
                if (inside(b, component) && !aggregateAtom[b]) {
                    if (reads.active) noteRead(x);
                    lower = source[b].valid() && rank[b] < own;
                }
                if (!lower) break;
            }
        if (lower) {
            setSource(atom, r, component);
            return true;
        }
    }
    return false;
}

// The atoms that lost their source since the last check find another one
// below them, or take away the sources built on them (transitively).
void UNFOUNDED_SET_CHECK::withdrawDependents(COMPONENT_ID component) {
    SOURCELESS& s = sourcelessOf(component);
    // An atom can come back here when the source it took over is lost too.
    withdrawing.assign(s.atoms.begin() + static_cast<std::ptrdiff_t>(s.withdrawn), s.atoms.end());
    for (size_t i = 0; i < withdrawing.size(); ++i) {
        ATOM_ID b = withdrawing[i];
        if (reads.active) {
            noteRead(b.value());
            if (reads.active) noteDependents(b);
        }
        if (value(b) != TV_FALSE && replaceSource(b, component)) continue;
        OCC_RANGE front = frontPositiveRules(b);
        for (uint32_t o = front.begin; o != front.end; ++o) {
            ATOM_ID h(componentBody[o]);
            if (source[h] == ruleAt(o)) {
                loseSource(h);
                withdrawing.push_back(h);
            }
        }
    }
    s.withdrawn = s.atoms.size();
}

// The least fixpoint over the atoms without a source: an atom that is not
// FALSE gets a usable rule whose body atoms in the component have sources.
void UNFOUNDED_SET_CHECK::findSources(COMPONENT_ID component) {
    SOURCELESS& s = sourcelessOf(component);
    if (++stamp == 0) {
        std::fill(examined.begin(), examined.end(), 0);
        std::fill(waiting.begin(), waiting.end(), 0);
        stamp = 1;
    }
    // (Atoms on the list that found another source meanwhile are not
    // looked at.)
    for (ATOM_ID a : s.atoms)
        if (!source[a].valid()) examined[a] = stamp;
    // Every atom looked at, and the atoms whose sources may rest on it.
    if (reads.active)
        for (ATOM_ID a : s.atoms) {
            if (!reads.active) break;
            noteRead(a.value());
            if (reads.active) noteDependents(a);
        }
    derived.clear();
    for (size_t k = 0; k < s.atoms.size(); ++k) {
        ATOM_ID a = s.atoms[k];
        if (source[a].valid() || value(a) == TV_FALSE) continue;
        OCC_RANGE heads = headRules(a);
        for (uint32_t o = heads.begin; o != heads.end; ++o) {
            RULE_ID r = ruleAt(o);
            if (!usable(r, component)) continue;
            int32_t count = 0, highest = -1;
            if (componentBody[o] != 0)
                for (int32_t x : ruleCounters->positiveBody(r.value())) {
                    ATOM_ID b(x);
                    if (examined[b] == stamp) {
                        ++count;
                    } else if (inside(b, component) && !aggregateAtom[b]) {
                        if (reads.active) noteRead(x);
                        highest = std::max(highest, rank[b]);
                    }
                }
            if (count == 0) {
                setSource(a, r, component);
                rank[a] = highest + 1;
                derived.push_back(a);
                break;
            }
            waiting[r] = stamp;
            pending[r] = count;
            pendingRank[r] = highest;
        }
    }
    for (size_t q = 0; q < derived.size(); ++q) {
        ATOM_ID b = derived[q];
        OCC_RANGE front = frontPositiveRules(b);
        for (uint32_t o = front.begin; o != front.end; ++o) {
            RULE_ID r = ruleAt(o);
            if (waiting[r] != stamp || pending[r] == 0) continue;
            pendingRank[r] = std::max(pendingRank[r], rank[b]);
            if (--pending[r] != 0) continue;
            // The rule waited for the one head atom it has in the component.
            ATOM_ID h(componentBody[o]);
            if (!source[h].valid()) {
                setSource(h, r, component);
                rank[h] = pendingRank[r] + 1;
                derived.push_back(h);
            }
        }
    }
}

// Parked atoms that undoing may have made UNDEFINED go back on their
// components' lists.
void UNFOUNDED_SET_CHECK::returnParked() {
    while (!parked.empty() && parked.back().length > lowWater) {
        ATOM_ID a = parked.back().atom;
        parked.pop_back();
        listAtom(a);
    }
    lowWater = assignment->trail().size();
}

bool UNFOUNDED_SET_CHECK::restsBelow(RULE_ID rule, COMPONENT_ID component, int32_t below) const {
    for (int32_t x : ruleCounters->positiveBody(rule.value())) {
        ATOM_ID b(x);
        if (inside(b, component) && !aggregateAtom[b] && !(source[b].valid() && rank[b] < below)) return false;
    }
    return true;
}

// Whether no list holds atoms whose dependents are still to be withdrawn.
bool UNFOUNDED_SET_CHECK::nothingPending() {
    size_t kept = 0;
    for (SLOT_ID slot : pendingSlots) {
        const SOURCELESS& s = sourceless[slot];
        if (s.withdrawn < s.atoms.size())
            pendingSlots[kept++] = slot;
        else
            inPending[slot] = 0;
    }
    pendingSlots.resize(kept);
    return kept == 0;
}

// Sources are saved only when the trial starts from a settled state: no
// component queued, no atom waiting to be withdrawn or to come back from
// the parked ones. Every source is then valid, and what the trial's checks
// change can be put back as a whole.
void UNFOUNDED_SET_CHECK::openTrial() {
    trial.active = !queued() && (parked.empty() || parked.back().length <= lowWater) && nothingPending();
    if (!trial.active) return;
    if (++trial.id == 0) {
        std::fill(savedIn.begin(), savedIn.end(), 0);
        std::fill(slotSeen.begin(), slotSeen.end(), 0);
        std::fill(slotPending.begin(), slotPending.end(), 0);
        std::fill(pendingIn.begin(), pendingIn.end(), 0);
        trial.id = 1;
    }
    trial.saved.clear();
}

// The assignment is as it was when the trial opened. Sources the trial
// found stay (undoing only makes rules usable again); an atom it left
// without one takes back the source it had, where that source's body atoms
// still lie below it in rank (taken in the order of those ranks, so that
// such body atoms have theirs back first). Nothing rests on an atom
// without a source except where its loss is still to be passed on. Atoms
// set aside in the trial go back on their lists unless they have a source
// again or are still FALSE.
void UNFOUNDED_SET_CHECK::closeTrial() {
    if (!trial.active) return;
    trial.active = false;
    const uint32_t id = trial.id;
    trial.slots.clear();
    auto seen = [&](ATOM_ID a) {
        SLOT_ID slot = slotOf[COMPONENT_ID(componentOf[a])];
        if (slotSeen[slot] == id) return slot;
        slotSeen[slot] = id;
        trial.slots.push_back(slot);
        return slot;
    };
    // Kept lookahead outcomes of the trial rest on the sources it opened
    // with; those of a source it found, or of one not put back, changed.
    auto changed = [&](const SAVED& e) {
        if (tracking) noteChangedRank(COMPONENT_ID(componentOf[e.atom]), std::min(e.rank, rank[e.atom]));
    };
    // An atom whose loss is still to be passed on may have atoms built on
    // it above its rank in the trial: it stays without.
    // (Lists are compacted below only where an atom on them may have a
    // source again.)
    bool compact = false;
    for (const SAVED& e : trial.saved) {
        SLOT_ID slot = seen(e.atom);
        if (slotPending[slot] == id) continue;
        slotPending[slot] = id;
        const SOURCELESS& s = sourceless[slot];
        if (s.withdrawn < s.atoms.size()) compact = true;
        for (size_t i = s.withdrawn; i < s.atoms.size(); ++i) pendingIn[s.atoms[i]] = id;
    }
    std::vector<SAVED>& lost = trial.lost;
    lost.clear();
    for (const SAVED& e : trial.saved) {
        if (source[e.atom].valid() || !e.source.valid() || pendingIn[e.atom] == id)
            changed(e);
        else
            lost.push_back(e);
    }
    std::sort(lost.begin(), lost.end(), [](const SAVED& x, const SAVED& y) { return x.rank < y.rank; });
    for (const SAVED& e : lost) {
        ATOM_ID a = e.atom;
        COMPONENT_ID c(componentOf[a]);
        if (!restsBelow(e.source, c, e.rank)) {
            changed(e);
            continue;
        }
        source[a] = e.source;
        rank[a] = e.rank;
        compact = true;
        if (ruleCounters->headCount(e.source.value()) > 1 && !inMultiHead[a]) {
            inMultiHead[a] = 1;
            sourcelessOf(c).multiHead.push_back(a);
        }
    }
    const size_t length = assignment->trail().size();
    trial.reparked.clear();
    while (!parked.empty() && parked.back().length > length) {
        ATOM_ID a = parked.back().atom;
        parked.pop_back();
        if (source[a].valid()) {
            listed[a] = 0;
        } else if (value(a) == TV_FALSE) {
            trial.reparked.push_back(a);
        } else {
            sourceless[seen(a)].atoms.push_back(a);
        }
    }
    for (ATOM_ID a : trial.reparked) parked.push_back({a, length});
    // A listed atom has no source: one with a source again comes off its
    // list (which keeps its order), so that losing it once more lists it
    // again. Those whose loss is still to be passed on stay after
    // `withdrawn`.
    if (!compact) return;
    for (SLOT_ID slot : trial.slots) {
        SOURCELESS& s = sourceless[slot];
        size_t kept = 0, sortedKept = 0, withdrawnKept = 0;
        for (size_t i = 0; i < s.atoms.size(); ++i) {
            ATOM_ID a = s.atoms[i];
            if (i == s.withdrawn) withdrawnKept = kept;
            if (source[a].valid()) {
                listed[a] = 0;
                continue;
            }
            s.atoms[kept++] = a;
            if (i < s.sorted) sortedKept = kept;
        }
        if (s.withdrawn >= s.atoms.size()) withdrawnKept = kept;
        s.atoms.resize(kept);
        s.sorted = sortedKept;
        s.withdrawn = withdrawnKept;
    }
}

// The atoms still without a source, in atom order: the ones that must be
// true or are true end the check, the UNDEFINED ones become FALSE, the
// FALSE ones are parked.
bool UNFOUNDED_SET_CHECK::reportUnfounded(COMPONENT_ID component, std::vector<int32_t>& unfounded) {
    SOURCELESS& s = sourcelessOf(component);
    std::vector<ATOM_ID>& list = s.atoms;
    size_t kept = 0, sortedKept = 0;
    size_t length = assignment->trail().size();
    for (size_t i = 0; i < list.size(); ++i) {
        ATOM_ID a = list[i];
        if (source[a].valid()) {
            listed[a] = 0;
            continue;
        }
        if (value(a) == TV_FALSE) {
            parked.push_back({a, length});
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
    for (ATOM_ID a : list) {
        if (isTrueOrMustBeTrue(value(a))) return false;
        unfounded.push_back(a.value());
    }
    return true;
}

bool UNFOUNDED_SET_CHECK::check(int component, std::vector<int32_t>& unfounded) {
#ifdef ORVEX_UNFOUNDED_CHECK
    std::vector<int32_t> expected;
    bool expectedVerdict = checkFromScratch(component, expected);
#endif
    COMPONENT_ID c(component);
    unfounded.clear();
    returnParked();
    revalidateMultiHead(c);
    withdrawDependents(c);
    findSources(c);
    bool verdict = reportUnfounded(c, unfounded);
#ifdef ORVEX_UNFOUNDED_CHECK
    if (verdict != expectedVerdict || unfounded != expected) {
        std::cerr << "unfounded-set check of component " << component << " differs: verdict " << verdict << " / "
                  << expectedVerdict << ", " << unfounded.size() << " / " << expected.size() << " atoms"
                  << std::endl;
        std::abort();
    }
    // After a check nothing of the component waits to be withdrawn: every
    // source rests on sources of lower rank, and exactly the atoms without
    // one are listed.
    for (int atom : graph->components(component)) {
        ATOM_ID a(atom);
        if (aggregateAtom[a]) continue;
        bool ok = source[a].valid() ? !listed[a] && restsBelow(source[a], c, rank[a]) : listed[a] != 0;
        if (!ok) {
            std::cerr << "unfounded-set check of component " << component << ": source of atom " << atom
                      << " out of order" << std::endl;
            std::abort();
        }
    }
#endif
    return verdict;
}

bool UNFOUNDED_SET_CHECK::checkFromScratch(int component, std::vector<int32_t>& unfounded) {
    COMPONENT_ID c(component);
    unfounded.clear();
    if (shadow.size() != source.size()) shadow.assign(source.size(), 0);
    if (fullPending.size() != pending.size()) fullPending.assign(pending.size(), 0);
    DEPGRAPH_LIST atoms = graph->components(component);
    std::vector<ATOM_ID>& queued = fullQueue;
    queued.clear();
    bool allFalse = true;
    for (int atom : atoms) {
        ATOM_ID a(atom);
        int v = value(a);
        int32_t& sh = shadow[a];
        sh = v == TV_FALSE ? 1 : 0;
        if (v != TV_FALSE) allFalse = false;
        // The rules of a FALSE atom, and the remaining ones of an atom
        // derived already, are not looked at: a count left over from an
        // earlier check can only lead back to that atom, which the
        // fixpoint below does not derive again.
        if (v == TV_FALSE) continue;
        OCC_RANGE heads = headRules(a);
        for (uint32_t o = heads.begin; o != heads.end && sh != 8; ++o) {
            RULE_ID r = ruleAt(o);
            if (!usable(r, c)) {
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
        OCC_RANGE front = frontPositiveRules(queued[q]);
        for (uint32_t o = front.begin; o != front.end; ++o) {
            int32_t& p = fullPending[ruleAt(o)];
            if (p == 0 || --p != 0) continue;
            ATOM_ID h(componentBody[o]);
            if (shadow[h] == 0) {
                shadow[h] = 8;
                queued.push_back(h);
            }
        }
    }

    for (int atom : atoms) {
        ATOM_ID a(atom);
        if (shadow[a] != 0 || aggregateAtom[a]) continue;
        int v = value(a);
        if (isTrueOrMustBeTrue(v)) return false;
        if (v == TV_UNDEFINED) unfounded.push_back(atom);
    }
    return true;
}
