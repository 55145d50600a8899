/*
 * Works out which nulls can reach each argument position of the rules from k on and of the query,
 * then answers two questions from those sets. The sets start empty and grow together: head
 * function terms put nulls in, body atoms take over what the heads of their predicate hold, and
 * head variables pass on what their body occurrences share. The shyness test and the query kernel
 * only read the result, so analyseExistentialRules must run first, with the same k. Entries point
 * at atoms inside RULES and QUERY, which must stay unchanged meanwhile.
 */
#include "rewriting/existential.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <optional>

int DEFAULT_KERNEL = 0;

namespace {

struct OCCURRENCE {
    size_t entry = 0;
    size_t position = 0;
};

// Occurrences of each variable among the entries of a slot from `first`
// on, argument by argument; keyed by variable number, so in increasing
// order.
std::map<int, std::vector<OCCURRENCE>> variableOccurrences(const POSITION_SETS::SLOT& slot, size_t first) {
    // Only variables that are arguments themselves are recorded, not those inside function terms.
    // For p(X,Y), q(X) from entry 0, X gets (0,0) and (1,0), Y gets (0,1).
    std::map<int, std::vector<OCCURRENCE>> occurrences;
    for (size_t e = first; e < slot.entries.size(); ++e) {
        const TERMS& args = slot.entries[e].atom->arguments;
        for (size_t j = 0; j < args.size(); ++j)
            if (args[j].isVariable()) occurrences[args[j].value].push_back({e, j});
    }
    return occurrences;
}

// The nulls lying in the sets of all the occurrences.
NULL_SET attackingNulls(const POSITION_SETS::SLOT& slot, const std::vector<OCCURRENCE>& occurrences) {
    if (occurrences.empty()) return {};
    NULL_SET common = slot.entries[occurrences[0].entry].positions[occurrences[0].position];
    // One value has to fit every occurrence, hence the intersection: {3,5} and {5,9} leave {5}.
    // Once nothing is left, further sets cannot change the result.
    for (size_t i = 1; i < occurrences.size() && !common.empty(); ++i) {
        const NULL_SET& s = slot.entries[occurrences[i].entry].positions[occurrences[i].position];
        NULL_SET next;
        std::set_intersection(common.begin(), common.end(), s.begin(), s.end(), std::inserter(next, next.end()));
        common = std::move(next);
    }
    return common;
}

// Counts atoms, not occurrences: X counts once in p(X,X) and twice in p(X), q(X).
size_t distinctEntries(const std::vector<OCCURRENCE>& occurrences) {
    std::vector<size_t> entries;
    for (const OCCURRENCE& o : occurrences)
        if (std::find(entries.begin(), entries.end(), o.entry) == entries.end()) entries.push_back(o.entry);
    return entries.size();
}

bool isHeadArgument(const RULE& rule, int variable) {
    for (const ATOM& h : rule.head)
        for (const TERM& t : h.arguments)
            if (t.isVariable() && t.value == variable) return true;
    return false;
}

bool intersects(const NULL_SET& a, const NULL_SET& b) {
    auto i = a.begin();
    auto j = b.begin();
    while (i != a.end() && j != b.end()) {
        if (*i == *j) return true;
        if (*i < *j)
            ++i;
        else
            ++j;
    }
    return false;
}

void addEntry(POSITION_SETS::SLOT& slot, const ATOM& atom) {
    if (atom.arguments.empty()) return;
    POSITION_SETS::ENTRY e;
    e.atom = &atom;
    e.positions.resize(atom.arguments.size());
    slot.entries.push_back(std::move(e));
}

// Tells whether the set grew, which is what keeps the fixpoint loop going.
bool addAll(NULL_SET& to, const NULL_SET& from) {
    bool added = false;
    for (uint32_t n : from) added |= to.insert(n).second;
    return added;
}

}  // namespace

void initPositionSets(POSITION_SETS& positionSets, size_t k) {
    positionSets = POSITION_SETS();
    positionSets.firstRule = k;
    for (size_t r = k; r < RULES.size(); ++r) {
        // A slot is made even for a rule without any argument, which keeps slot s matched to
        // RULES[k + s].
        POSITION_SETS::SLOT& slot = positionSets.slots.emplace_back();
        const RULE& rule = RULES[r];
        for (const ATOM& h : rule.head) addEntry(slot, h);
        slot.headEntries = slot.entries.size();
        if (rule.body)
            for (const LITERAL& l : *rule.body) addEntry(slot, l.atom);
    }
    if (QUERY && QUERY->size() >= 2) {
        POSITION_SETS::SLOT& slot = positionSets.slots.emplace_back();
        for (const LITERAL& l : *QUERY) addEntry(slot, l.atom);
        positionSets.hasQuerySlot = true;
    }
}

void analyseExistentialRules(POSITION_SETS& positionSets, size_t k) {
    initPositionSets(positionSets, k);
    std::vector<POSITION_SETS::SLOT>& slots = positionSets.slots;
    // The sizes are unsigned, so a k beyond the end of RULES must give 0 here instead of wrapping
    // round.
    const size_t ruleSlots = RULES.size() > k ? RULES.size() - k : 0;

    // Head entries by predicate, and the body occurrences of every rule's
    // variables: both fixed for the whole analysis.
    std::map<int, std::vector<std::pair<size_t, size_t>>> headsOf;
    std::vector<std::map<int, std::vector<OCCURRENCE>>> bodyOccurrences(ruleSlots);
    for (size_t s = 0; s < ruleSlots; ++s) {
        for (size_t e = 0; e < slots[s].headEntries; ++e) headsOf[slots[s].entries[e].atom->predicate].push_back({s, e});
        bodyOccurrences[s] = variableOccurrences(slots[s], slots[s].headEntries);
    }

    // A body atom can be matched by atoms from each head of its predicate, so it takes the union
    // of their sets. Heads are only read here and body entries only written, so addAll never
    // inserts into the set it is walking.
    auto propagateToBody = [&](POSITION_SETS::SLOT& slot, size_t first) {
        bool added = false;
        for (size_t e = first; e < slot.entries.size(); ++e) {
            POSITION_SETS::ENTRY& entry = slot.entries[e];
            auto it = headsOf.find(entry.atom->predicate);
            if (it == headsOf.end()) continue;
            for (auto [s, h] : it->second) {
                const POSITION_SETS::ENTRY& head = slots[s].entries[h];
                size_t n = std::min(head.positions.size(), entry.positions.size());
                for (size_t j = 0; j < n; ++j) added |= addAll(entry.positions[j], head.positions[j]);
            }
        }
        return added;
    };

    // Sets only grow and the nulls are finitely many, so the loop ends. With p(f(X)) :- d(X)
    // before q(X) :- p(X) and null 7 for f(X), round one puts 7 in the head p and the body p,
    // round two in q, and round three adds nothing.
    for (bool added = true; added;) {
        added = false;
        for (size_t s = 0; s < ruleSlots; ++s) {
            POSITION_SETS::SLOT& slot = slots[s];
            const RULE& rule = RULES[k + s];
            for (size_t e = 0; e < slot.headEntries; ++e) {
                POSITION_SETS::ENTRY& entry = slot.entries[e];
                const TERMS& args = entry.atom->arguments;
                for (size_t j = 0; j < args.size(); ++j) {
                    if (args[j].isFunctional()) {
                        added |= entry.positions[j].insert(static_cast<uint32_t>(args[j].value)).second;
                    } else if (args[j].isVariable() && rule.body && !rule.body->empty()) {
                        auto it = bodyOccurrences[s].find(args[j].value);
                        if (it == bodyOccurrences[s].end()) continue;
                        added |= addAll(entry.positions[j], attackingNulls(slot, it->second));
                    }
                }
            }
            added |= propagateToBody(slot, slot.headEntries);
        }
        if (positionSets.hasQuerySlot) added |= propagateToBody(slots.back(), 0);
    }
}

bool isShy(const POSITION_SETS& positionSets, size_t k) {
    const size_t ruleSlots = RULES.size() > k ? RULES.size() - k : 0;
    for (size_t s = 0; s < ruleSlots && s < positionSets.slots.size(); ++s) {
        const POSITION_SETS::SLOT& slot = positionSets.slots[s];
        const RULE& rule = RULES[k + s];
        std::map<int, std::vector<OCCURRENCE>> occurrences = variableOccurrences(slot, slot.headEntries);
        std::map<int, NULL_SET> attacking;
        for (const auto& [v, occ] : occurrences) attacking[v] = attackingNulls(slot, occ);
        for (auto x = occurrences.begin(); x != occurrences.end(); ++x) {
            const NULL_SET& ax = attacking[x->first];
            if (ax.empty()) continue;
            // An attacked variable in two atoms would join them on a null; repeats within one atom
            // are allowed.
            if (distinctEntries(x->second) > 1) return false;
            if (!isHeadArgument(rule, x->first)) continue;
            // x lies in a single body atom.
            const size_t xEntry = x->second[0].entry;
            // Looking only at later variables covers each pair once, since the test is symmetric
            // for attacked variables that lie in one atom. With null 7 attacking both, r(X,Y) :-
            // p(X), q(Y) fails, while r(X,Y) :- p(X,Y) passes because one atom binds both.
            for (auto y = std::next(x); y != occurrences.end(); ++y) {
                bool elsewhere = false;
                for (const OCCURRENCE& o : y->second)
                    if (o.entry != xEntry) elsewhere = true;
                if (!elsewhere || !isHeadArgument(rule, y->first)) continue;
                const NULL_SET& ay = attacking[y->first];
                if (!ay.empty() && intersects(ax, ay)) return false;
            }
        }
    }
    return true;
}

int computeQueryKernel(const POSITION_SETS& positionSets, size_t) {
    TERMS declared;
    // Duplicates must go, as the kernel starts from this count and each variable is taken off at
    // most once below.
    for (const TERM& t : EXISTENTIAL_QUERY_VARIABLES)
        if (!containsTerm(declared, t)) declared.push_back(t);
    if (declared.empty()) return 0;
    int kernel = static_cast<int>(declared.size());
    const POSITION_SETS::SLOT* slot = positionSets.querySlot();
    if (!slot) {
        // Without a query slot no variable is attacked; only the declared
        // variables absent from the query count.
        if (!QUERY) return kernel;
        for (const TERM& t : declared) {
            bool present = false;
            for (const LITERAL& l : *QUERY)
                if (containsTerm(l.atom.arguments, t)) present = true;
            if (present) --kernel;
        }
        return kernel;
    }
    std::map<int, std::vector<OCCURRENCE>> occurrences = variableOccurrences(*slot, 0);
    for (const auto& [v, occ] : occurrences) {
        if (!containsTerm(declared, TERM::variable(v))) continue;
        // Declared X, Y, Z with query p(X,Y), q(X) and X attacked gives 3 - 1 = 2: Y lies in one
        // atom, X stays, and Z, absent from the query, never comes up here.
        if (distinctEntries(occ) == 1 || attackingNulls(*slot, occ).empty()) --kernel;
    }
    return kernel;
}
