// The instantiator's run over the components of the dependency graph, the
// merge of each iteration's delta, the final simplification, and the entry
// points.
#include "instantiator/instantiator.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <streambuf>

#include "instantiator/grounder.h"
#include "program/aggregate.h"
#include "program/builtin.h"
#include "program/options.h"
#include "program/print.h"
#include "program/timer.h"
#include "rewriting/depgraph.h"

namespace grounding {

namespace {
constexpr const char* RULE_INDENT = "               ";

// Seconds and microseconds of one rule's grounding.
struct RULE_CLOCK {
    std::chrono::steady_clock::time_point start;
    void begin() { start = std::chrono::steady_clock::now(); }
    void report() const {
        auto us = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start)
                      .count();
        // The remainder is printed with six digits, so 1234567 microseconds give 1.234567 and 42
        // give 0.000042.
        long s = static_cast<long>(us / 1000000), u = static_cast<long>(us % 1000000);
        char buf[64];
        if (s < 0 || u < 0)
            std::snprintf(buf, sizeof buf, "TIMING ERROR.");
        else
            std::snprintf(buf, sizeof buf, "%5ld.%06ld", s, u);
        std::cerr << buf << "   inst. time " << '\n'
                  << RULE_INDENT << "------------------------------" << '\n'
                  << '\n';
    }
};
}  // namespace

// -1 stands for a predicate outside the graph, and also for every predicate when no graph is set.
// Callers compare component numbers, so they must test for -1 first.
int INSTANTIATOR::componentOfPredicate(int p) const {
    return depgraph && depgraph->isNode(p) ? depgraph->componentOf(p) : -1;
}

// Puts the flags back to their state before a pass: no undefined atom seen yet, and complete only
// where no component will derive the predicate. Built-ins and aggregates keep complete at 0.
// instantiate raises the other flags as components finish.
void INSTANTIATOR::resetPredicateFlags() {
    int n = PREDICATE_TABLE.size();
    noUndefinedAtoms.assign(static_cast<size_t>(n), 1);
    complete.assign(static_cast<size_t>(n), 0);
    for (int p = 0; p < n; ++p) {
        int k = PREDICATE_TABLE.kind(p);
        if (k == PRED_BUILTIN || k == PRED_AGGREGATE) continue;
        complete[static_cast<size_t>(p)] = componentOfPredicate(p) == -1;
    }
}

// Sizes every per-predicate table to the current PREDICATE_TABLE, so the predicates must be
// registered before this runs. The three worksets share MEMBERSHIP but use distinct flags, which
// lets one atom be in several of them at once.
void INSTANTIATOR::initialize() {
    int n = PREDICATE_TABLE.size();
    I.init(IN_I_TRUE, IN_I_UNDEFINED, n);
    sets[0].init(IN_SET0_TRUE, IN_SET0_UNDEFINED, n);
    sets[1].init(IN_SET1_TRUE, IN_SET1_UNDEFINED, n);
    deltaSet = 0;
    MEMBERSHIP.assign(ATOM_POOL_INSTANCE.size() + 1024, 0);
    resetPredicateFlags();
    atomCount.assign(static_cast<size_t>(n), 0);
    counts[0].assign(static_cast<size_t>(n), 0);
    counts[1].assign(static_cast<size_t>(n), 0);
    indices.assign(static_cast<size_t>(n), nullptr);
    deltaIndexed.clear();
    isDeltaIndexed.assign(static_cast<size_t>(n), 0);
    // EDB may know fewer predicates than the table; those beyond its limit keep the count 0.
    for (int p = 0; p < n && p < EDB.predicateLimit(); ++p)
        atomCount[static_cast<size_t>(p)] = static_cast<int32_t>(EDB.count(p));
    statistics.init(n);
    sortedEdb.clear();
    sortedEdbReady.clear();
    producedInPass = producedTotal = 0;
    pass = 0;
    // A limit of 0 still gives one pass, since instantiate tests it after the pass. With
    // OPTIONS.exists and a kernel of 2 the limit is 3; a query with a kernel below 1 takes
    // defaultKernel + 1 instead.
    passLimit = 0;
    if (OPTIONS.exists) {
        passLimit = static_cast<uint32_t>(OPTIONS.kernel + 1);
        if (QUERY && OPTIONS.kernel < 1) passLimit = static_cast<uint32_t>(defaultKernel + 1);
    }
}

// The flag keeps each predicate on the list once, however many of its positions are indexed. The
// flag vector grows on demand when a predicate number lies beyond it.
void INSTANTIATOR::noteDeltaIndex(int p) {
    size_t q = static_cast<size_t>(p);
    if (q >= isDeltaIndexed.size()) isDeltaIndexed.resize(std::max(q + 1, indices.size()), 0);
    if (isDeltaIndexed[q]) return;
    isDeltaIndexed[q] = 1;
    deltaIndexed.push_back(p);
}

// Delta entries of the indices lapse at the end of every iteration.
void INSTANTIATOR::clearDeltaIndices() {
    for (int p : deltaIndexed) {
        size_t q = static_cast<size_t>(p);
        isDeltaIndexed[q] = 0;
        PREDICATE_INDEX* ix = indices[q];
        // The predicate is already off the list here, so an index that was deleted or is of
        // another kind is just passed over.
        if (!ix || ix->kind != INDEX_ON_I_DELTANF) continue;
        for (int part = 2; part < 4; ++part)
            for (INDEX_TABLE& t : ix->tables[part]) t.clear();
        // Falling back to 2 rather than 0 keeps the position indexed for I: mergeDelta goes on
        // inserting there, and only the Delta entries have to be built again.
        for (uint8_t& s : ix->state)
            if (s == 3) s = 2;
    }
    deltaIndexed.clear();
}

// The instantiator owns the indices through raw pointers. Nulling each slot lets cleanUp call this
// again after instantiate has already done so.
void INSTANTIATOR::deleteIndices() {
    for (PREDICATE_INDEX*& ix : indices) {
        delete ix;
        ix = nullptr;
    }
    for (int p : deltaIndexed) isDeltaIndexed[static_cast<size_t>(p)] = 0;
    deltaIndexed.clear();
}

void INSTANTIATOR::cleanUp() {
    deleteIndices();
    sets[0].clear();
    sets[1].clear();
    statistics = ARGUMENT_STATISTICS();
    sortedEdb.clear();
    sortedEdbReady.clear();
}

// Returns true when the rule must be refused. An aggregate is evaluated in one go, so its inner
// predicate has to be finished before the rule's component starts: for a rule in component 3, an
// inner predicate of component 1 passes and one of component 3 is refused.
bool INSTANTIATOR::checkAggregateRecursion(const RULE& r, int component) {
    if (!r.body) return false;
    for (const LITERAL& l : *r.body) {
        if (PREDICATE_TABLE.kind(l.atom.predicate) != PRED_AGGREGATE || !l.atom.aggregate) continue;
        const AGGREGATEFUNCTION* f = l.atom.aggregate->functionObject();
        if (!f || f->conjunction.empty()) continue;
        // The first literal of the conjunction stands for the aggregate's inner atom. When that is
        // itself an aggregate, the search goes one level further down.
        const ATOM* inner = &f->conjunction[0].atom;
        if (inner->aggregate) {
            const AGGREGATEFUNCTION* g = inner->aggregate->functionObject();
            if (g && !g->conjunction.empty()) inner = &g->conjunction[0].atom;
        }
        int c = componentOfPredicate(inner->predicate);
        if (c == -1 || c >= component) {
            std::cerr << "Error on rule " << r
                      << " : the predicates appearing in the aggregate atom cannot be recursive with the head of the rule."
                      << '\n';
            return true;
        }
    }
    return false;
}

// Tells whether grounding the constraint can be left out. The main case is a body such as a(X),
// b(X) where a and b are each derived by one and the same rule with head a(X) v b(X): answer sets
// are minimal, so they never hold both atoms for the same X. Each test below returns false as soon
// as this pattern is not met, and the constraint is then grounded as usual.
bool INSTANTIATOR::isConstraintSkippable(const CONSTRAINT& k) {
    size_t first = k.size();
    for (size_t i = 0; i < k.firstNegative; ++i)
        if (PREDICATE_TABLE.kind(k[i].atom.predicate) == PRED_IDB) {
            first = i;
            break;
        }
    // Without a positive IDB literal there is no disjunctive head to reason about.
    if (first == k.size()) return false;
    const LITERAL& l1 = k[first];
    int c1 = componentOfPredicate(l1.atom.predicate);
    if (c1 == -1) return true;
    const std::vector<RULE>& rules = *depgraph->programRules();
    // The only rule of component c with a head atom of predicate p, or -1.
    auto onlyRule = [&](int c, int p) {
        COMPONENT_RULES cr = depgraph->componentRules(c);
        int found = -1, count = 0;
        for (int idx : cr) {
            for (const ATOM& h : rules[static_cast<size_t>(idx)].head)
                if (h.predicate == p) {
                    // A rule counts once even if the predicate occurs twice in its head, hence the
                    // break. Rules 4 and 7 both deriving p make the count 2 and the result -1.
                    if (count++ == 0) found = idx;
                    break;
                }
        }
        return count == 1 ? found : -1;
    };
    int rule = onlyRule(c1, l1.atom.predicate);
    if (rule < 0) return false;
    bool more = false;
    for (size_t i = first + 1; i < k.firstNegative; ++i) {
        const LITERAL& l = k[i];
        if (PREDICATE_TABLE.kind(l.atom.predicate) != PRED_IDB) continue;
        int c = componentOfPredicate(l.atom.predicate);
        if (c == -1) return true;
        // Different arguments may come from different instances of the rule, whose heads can be
        // satisfied independently.
        if (l.atom.arguments != l1.atom.arguments) return false;
        // A predicate met again under equal arguments is the same atom, not a second alternative
        // of the head, so it proves nothing about exclusion.
        for (size_t j = first; j < i; ++j)
            if (k[j].atom.predicate == l.atom.predicate) return false;
        if (onlyRule(c, l.atom.predicate) != rule) return false;
        more = true;
    }
    // A single IDB literal can be true by itself; the exclusion needs at least two.
    if (!more) return false;
    const RULE& r = rules[static_cast<size_t>(rule)];
    // All head atoms must carry the same arguments. With a(X) v b(Y), the atoms a(1) and b(1)
    // could come from separate instances and both hold.
    for (const ATOM& h : r.head)
        if (h.arguments != r.head[0].arguments) return false;
    return true;
}

void INSTANTIATOR::mergeDelta() {
    WORKSET& d = delta();
    std::vector<int32_t>& dc = deltaCount();
    // A sorted copy makes the order of insertion depend on predicate numbers and not on which
    // predicate was touched first.
    std::vector<int> preds = d.touched;
    std::sort(preds.begin(), preds.end());
    TIMERS[TIMER_INDEXING].start();
    for (int pass2 = 0; pass2 < 2; ++pass2) {
        for (int p : preds) {
            size_t q = static_cast<size_t>(p);
            const std::vector<uint32_t>& atoms = pass2 == 0 ? d.sortedTrue(p) : d.sortedUndefined(p);
            PREDICATE_INDEX* ix = indices[q];
            for (uint32_t h : atoms) {
                // The count rises before the atom is known to be new, so an atom that passes from
                // undefined to true is counted twice. It serves as a size estimate, not as an
                // exact number.
                ++atomCount[q];
                dc[q] = 0;
                bool added;
                if (pass2 == 0) {
                    I.removeUndefined(h);  // its index entries lapse with it
                    added = I.addTrue(h);
                } else {
                    added = I.addUndefined(h);
                }
                if (!added) continue;
                statistics.noteAtom(p, h);
                if (!ix) continue;
                POOLED_ARGUMENTS args = ATOM_POOL_INSTANCE.args(h);
                for (int k = 0; k < ix->arity; ++k) {
                    // State 0 marks a position without an index. The others are extended in place,
                    // so an index built in an earlier iteration stays usable in the next.
                    if (ix->state[static_cast<size_t>(k)] == 0) continue;
                    INDEX_TABLE* t = ix->table(pass2 == 0 ? PART_I_TRUE : PART_I_UNDEFINED, k);
                    if (t) t->insert(termKey(args[k]), h);
                }
            }
        }
    }
    TIMERS[TIMER_INDEXING].stop();
}

void INSTANTIATOR::simplifyGroundRules() {
    // Rebuilt below from the heads of the rules that stay.
    for (int p : I.touched) {
        size_t q = static_cast<size_t>(p);
        // The flags have to go before the list does, since the list is the only record of which
        // atoms carry them.
        for (uint32_t h : I.undefinedAtoms[q].atoms) clearFlag(h, IN_I_UNDEFINED);
        I.undefinedAtoms[q] = PART_LIST();
    }
    auto isTrue = [](int number) { return memberFlags(GROUND_ATOM_TABLE.handle(number)) & IN_I_TRUE; };
    // A rule goes when a head atom or the atom of a negative body literal is
    // true; a rule that stays loses its positive literals over true atoms.
    auto removed = [&](const GROUND_RULE& g) {
        for (int a : g.head)
            if (isTrue(a)) return true;
        for (const GROUND_LITERAL& l : g.body.literals)
            if (l.negative && isTrue(l.atom)) return true;
        return false;
    };
    auto shortened = [&](const GROUND_RULE& g) {
        for (const GROUND_LITERAL& l : g.body.literals)
            if (!l.negative && isTrue(l.atom)) return true;
        return false;
    };
    auto keep = [&](GROUND_RULE& g) {
        for (int a : g.head) I.addUndefined(GROUND_ATOM_TABLE.handle(a));
        auto& lits = g.body.literals;
        lits.erase(std::remove_if(lits.begin(), lits.end(),
                                  [&](const GROUND_LITERAL& l) { return !l.negative && isTrue(l.atom); }),
                   lits.end());
        // Erasing positive literals shifts the negative ones forward, so the stored split is
        // worked out again. A rule whose last literal goes becomes a plain disjunction: a v b :-
        // c, with c true, is left as a v b.
        g.body.recomputeSplit();
        g.hasBody = !lits.empty();
    };
    // A removed rule is replaced by the last one, which is examined next.
    // The removals are decided first, the order they leave is worked out on
    // rule numbers, and the store is rewritten only when a rule goes or
    // loses a literal.
    GROUND_RULE_STORE& store = GROUND_RULE_BUFFER;
    std::vector<bool> gone(store.size());
    bool changed = false;
    size_t n = 0;
    store.forEach([&](const GROUND_RULE& g, GROUND_RULE_STORE::POSITION) {
        gone[n] = removed(g);
        changed = changed || gone[n] || shortened(g);
        ++n;
    });
    // With nothing to remove or shorten the packed store stays as it is, and only the undefined
    // atoms are collected from the heads.
    if (!changed) {
        store.forEach([&](const GROUND_RULE& g, GROUND_RULE_STORE::POSITION) {
            for (int a : g.head) I.addUndefined(GROUND_ATOM_TABLE.handle(a));
        });
        return;
    }
    std::vector<GROUND_RULE_STORE::POSITION> at;
    at.reserve(n);
    store.forEach([&](const GROUND_RULE&, GROUND_RULE_STORE::POSITION p) { at.push_back(p); });
    std::vector<uint32_t> order(n);
    for (size_t k = 0; k < n; ++k) order[k] = static_cast<uint32_t>(k);
    size_t end = n;
    // k stays put after a replacement because the rule moved in may be gone too. With five rules
    // and 1 and 4 gone, slot 1 first receives 4, then 3, and the order left is 0, 3, 2.
    for (size_t k = 0; k < end;) {
        if (gone[order[k]])
            order[k] = order[--end];
        else
            ++k;
    }
    GROUND_RULE_STORE kept;
    GROUND_RULE g;
    for (size_t k = 0; k < end; ++k) {
        store.decodeAt(at[order[k]], g);
        keep(g);
        kept.add(g);
    }
    store = std::move(kept);
}

bool INSTANTIATOR::checkStatus(bool* userError, const BODY_OWNER& what) {
    *userError = status == STATUS_ASSIGNMENT || status == STATUS_CYCLIC_BUILTINS;
    if (*userError) std::cerr << "Error occurs in " << '\n' << what << '\n';
    // A violated constraint also stops grounding but leaves userError false, which
    // instantiateProgram turns into a different result from that of a refused program.
    if (status != STATUS_OK) {
        cleanUp();
        return false;
    }
    return true;
}

bool INSTANTIATOR::instantiate(bool* userError) {
    const std::vector<RULE>& rules = *depgraph->programRules();
    const bool stats = OPTIONS.statsGrounding;
    RULE_CLOCK clock;
    int components = depgraph->componentCount();
    do {
        producedInPass = 0;
        for (int c = 0; c < components; ++c) {
            currentComponent = c;
            sets[0].clear();
            sets[1].clear();
            COMPONENT_RULES cr = depgraph->componentRules(c);
            // One rule: false when grounding must stop.
            auto ground = [&](int idx, bool exit, int iteration) {
                const RULE& r = rules[static_cast<size_t>(idx)];
                if (checkAggregateRecursion(r, c)) {
                    // The program is refused, not found without answer sets.
                    *userError = true;
                    return false;
                }
                for (const ATOM& h : r.head) {
                    int p = h.predicate;
                    if (h.aggregate) {
                        const AGGREGATEFUNCTION* f = h.aggregate->functionObject();
                        if (f && !f->conjunction.empty()) p = f->conjunction[0].atom.predicate;
                    }
                    int hc = componentOfPredicate(p);
                    // A disjunctive rule can be listed under the component of each head predicate.
                    // It is grounded with the lowest of them, and this test prevents repeated
                    // instances in the others.
                    if (hc != -1 && hc < c) return true;  // grounded with that lower component
                }
                if (stats) {
                    std::cerr << RULE_INDENT << r << '\n';
                    clock.begin();
                }
                instantiateRule(r, exit, iteration, c);
                if (stats) clock.report();
                return checkStatus(userError, r);
            };
            for (uint32_t i = 0; i < cr.split; ++i)
                if (!ground(cr[i], true, 1)) return false;
            // Each round swaps the sets, so atoms derived in the previous step become Delta, and
            // the cleared other set takes the new ones. If the exit rules filled sets[1], the
            // first round reads sets[1] and writes sets[0].
            for (int iteration = 0;; ++iteration) {
                newAtom = false;
                deltaSet = 1 - deltaSet;
                newDelta().clear();
                for (uint32_t i = cr.split; i < cr.size(); ++i)
                    if (!ground(cr[i], false, iteration)) return false;
                mergeDelta();
                clearDeltaIndices();
                statistics.clearIncomplete(complete);
                // Testing after the merge lets the last Delta still reach I. A component without
                // recursive rules goes through this loop once for that reason alone.
                if (!newAtom) break;
            }
            // Later components may now treat these predicates as finished, and their statistics
            // survive clearIncomplete.
            for (int node : depgraph->components(c)) complete[static_cast<size_t>(node)] = 1;
        }
        producedTotal += producedInPass;
        ++pass;
        // Further passes derive atoms for predicates that were already marked complete, so the
        // flags and the statistics kept because of them must be reopened.
        if (passLimit > 1) {
            resetPredicateFlags();
            statistics.reopenKept();
        }
    } while (static_cast<uint32_t>(pass) < passLimit && producedInPass != 0);

    TIMERS[TIMER_POSTPROCESSING].start();
    // Without a true atom no rule can be removed or shortened, so the simplification is skipped.
    if (!I.touched.empty()) {
        bool anyTrue = false;
        for (int p : I.touched)
            if (!I.trueAtoms[static_cast<size_t>(p)].atoms.empty()) {
                anyTrue = true;
                break;
            }
        if (anyTrue) simplifyGroundRules();
    }
    statistics.clearAll();
    TIMERS[TIMER_POSTPROCESSING].stop();

    TIMERS[TIMER_CONSTRAINTS].start();
    deleteIndices();
    currentComponent = -1;
    sets[0].clear();
    sets[1].clear();
    for (const CONSTRAINT& k : CONSTRAINTS) {
        if (isConstraintSkippable(k)) continue;
        if (stats) {
            std::cerr << RULE_INDENT << k << '\n';
            clock.begin();
        }
        instantiateConstraint(k, 1);
        if (stats) clock.report();
        if (!checkStatus(userError, k)) {
            // An early return has to stop the timer itself, as the regular stop lies after both
            // loops.
            TIMERS[TIMER_CONSTRAINTS].stop();
            return false;
        }
    }
    for (const WEAK_CONSTRAINT& w : WEAK_CONSTRAINTS) {
        if (stats) {
            std::cerr << RULE_INDENT << w << '\n';
            clock.begin();
        }
        instantiateWeakConstraint(w, 1);
        if (stats) clock.report();
        if (!checkStatus(userError, w)) {
            TIMERS[TIMER_CONSTRAINTS].stop();
            return false;
        }
    }
    TIMERS[TIMER_CONSTRAINTS].stop();
    cleanUp();
    return true;
}

// Hands the interpretation over to GROUND_INTERPRETATION.
void publishInterpretation(INSTANTIATOR& in) {
    GROUND_INTERPRETATION.trueAtoms.clear();
    GROUND_INTERPRETATION.undefinedAtoms.clear();
    std::vector<int> preds = in.I.touched;
    std::sort(preds.begin(), preds.end());
    for (int p : preds) {
        // ATOMSET keeps insertion order and sorts when printing.
        // Each list is copied into a list of its exact size and freed at
        // once, so that the two interpretations are never both whole.
        size_t q = static_cast<size_t>(p);
        auto publish = [&](PART_LIST& from, uint8_t flag, ATOMSET& to) {
            // A list can still contain handles whose flag has been taken away, such as an
            // undefined atom that became true. Counting the live ones first gives the exact size
            // to reserve.
            size_t live = 0;
            for (uint32_t h : from.atoms) live += (memberFlags(h) & flag) != 0;
            to.reserve(p, live);
            for (uint32_t h : from.atoms)
                if (memberFlags(h) & flag) to.add(h);
            from = PART_LIST();
        };
        publish(in.I.trueAtoms[q], IN_I_TRUE, GROUND_INTERPRETATION.trueAtoms);
        publish(in.I.undefinedAtoms[q], IN_I_UNDEFINED, GROUND_INTERPRETATION.undefinedAtoms);
    }
    in.I.clear();
    MEMBERSHIP.clear();
    // clear alone would keep the allocated memory; the flags are no longer needed once both parts
    // are copied.
    MEMBERSHIP.shrink_to_fit();
}

}  // namespace grounding

GROUNDING_RESULT instantiateProgram(const DEPGRAPH& graph, bool printViolatedConstraint, int defaultKernel,
                                    bool keepPacked) {
    using namespace grounding;
    INSTANTIATOR* in = new INSTANTIATOR();
    in->substitution.clear();
    in->depgraph = &graph;
    in->printViolatedConstraint = printViolatedConstraint;
    in->defaultKernel = defaultKernel;
    in->initialize();
    bool userError = false;
    bool ok = in->instantiate(&userError);
    // A rule refused by checkAggregateRecursion returns without passing through checkStatus, so
    // the cleanup is repeated here for every failure.
    if (!ok) in->cleanUp();
    publishInterpretation(*in);
    delete in;
    // With keepPacked the rules and constraints stay in their buffers, which printInstantiation
    // reads as well.
    if (!keepPacked) {
        GROUND_RULE_BUFFER.moveTo(GROUND_RULES);
        GROUND_CONSTRAINT_BUFFER.moveTo(GROUND_CONSTRAINTS);
    }
    if (ok) return GROUNDING_OK;
    return userError ? GROUNDING_FAILED_STATUS_1 : GROUNDING_FAILED_STATUS_0;
}

// False as soon as one variable or built-in turns up; a built-in counts against the program even
// when its arguments are ground. For weak constraints the weight and level are checked too, since
// they lie outside the body.
bool programIsPropositional() {
    auto groundConj = [](const CONJUNCTION& c) {
        for (const LITERAL& l : c) {
            if (PREDICATE_TABLE.kind(l.atom.predicate) == PRED_BUILTIN) return false;
            if (!l.atom.isGround()) return false;
        }
        return true;
    };
    for (const RULE& r : RULES) {
        for (const ATOM& a : r.head)
            if (!a.isGround()) return false;
        if (r.body && !groundConj(*r.body)) return false;
    }
    for (const CONSTRAINT& k : CONSTRAINTS)
        if (!groundConj(k)) return false;
    for (const WEAK_CONSTRAINT& w : WEAK_CONSTRAINTS) {
        if (!groundConj(w)) return false;
        if (w.weight.isVariable() || w.level.isVariable()) return false;
    }
    return true;
}

namespace {
// Collects output in large blocks for a stream that would otherwise take
// every small write on its own (standard output synchronised with stdio):
// a ground listing consists of millions of them.
class BLOCK_WRITER : public std::streambuf {
public:
    explicit BLOCK_WRITER(std::ostream& out) : out_(out) { setp(buffer_, buffer_ + SIZE); }
    // A copy would have put pointers into the other object's buffer, and both destructors would
    // write the same text.
    BLOCK_WRITER(const BLOCK_WRITER&) = delete;
    BLOCK_WRITER& operator=(const BLOCK_WRITER&) = delete;
    // Whatever is left in a partly filled block reaches the stream here.
    ~BLOCK_WRITER() override { drain(); }

protected:
    // Runs when the block is full: writes it out and places the character in the emptied block. An
    // end-of-file argument only asks for the write.
    int_type overflow(int_type c) override {
        drain();
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        *pptr() = traits_type::to_char_type(c);
        pbump(1);
        return c;
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        // With 65000 bytes held, a piece of 1000 does not fit in the remaining 536, so the block
        // goes out first. A piece of 65536 or more then bypasses the buffer; as the block was
        // drained before, the order of the text is kept.
        if (n > epptr() - pptr()) {
            drain();
            if (n >= static_cast<std::streamsize>(SIZE)) {
                out_.write(s, n);
                return n;
            }
        }
        std::memcpy(pptr(), s, static_cast<size_t>(n));
        pbump(static_cast<int>(n));
        return n;
    }
    // Passes the block on to the stream but does not flush that stream.
    int sync() override {
        drain();
        return 0;
    }

private:
    void drain() {
        if (pptr() > pbase()) out_.write(pbase(), pptr() - pbase());
        setp(buffer_, buffer_ + SIZE);
    }
    static constexpr size_t SIZE = 1 << 16;
    std::ostream& out_;
    char buffer_[SIZE];
};

void printInstantiationTo(std::ostream& os);
}  // namespace

void printInstantiation(std::ostream& out) {
    // The writer is declared before the stream that uses it, so it is destroyed after it and its
    // destructor writes the final block.
    BLOCK_WRITER writer(out);
    std::ostream os(&writer);
    // copyfmt takes over the formatting state but not the buffer, so the output still goes through
    // the block writer.
    os.copyfmt(out);
    printInstantiationTo(os);
}

namespace {
void printInstantiationTo(std::ostream& os) {
    if (OPTIONS.facts) {
        os << "% EDB facts:" << '\n';
        printFacts(os, EDB);
    }
    if (GROUND_INTERPRETATION.trueAtoms.size() > 0) {
        os << "% Facts derived to be true in every answer set:" << '\n';
        printFacts(os, GROUND_INTERPRETATION.trueAtoms);
    }
    if (!GROUND_RULES.empty() || !GROUND_RULE_BUFFER.empty() || !GROUND_CONSTRAINTS.empty() ||
        !GROUND_CONSTRAINT_BUFFER.empty() || !GROUND_WEAK_CONSTRAINTS.empty())
        os << "% Residual ground instantiation of the program:" << '\n';
    printGroundRules(os, GROUND_RULES, "\n");
    // Rules and constraints still packed follow the unpacked ones, one per line.
    bool first = GROUND_RULES.empty();
    GROUND_RULE_BUFFER.forEach([&](const GROUND_RULE& r, GROUND_RULE_STORE::POSITION) {
        // Separators go before an item, never after the last. With r1 and r2 unpacked and r3
        // packed, the line break before r3 is written here and the one after it by the statement
        // below the loop.
        if (!first) os << '\n';
        first = false;
        printGroundRule(os, r);
    });
    os << '\n';
    printGroundConstraints(os, GROUND_CONSTRAINTS, "\n");
    first = GROUND_CONSTRAINTS.empty();
    GROUND_CONSTRAINT_BUFFER.forEach([&](const GROUND_CONSTRAINT& c) {
        if (!first) os << '\n';
        first = false;
        printGroundConstraint(os, c);
    });
    os << '\n';
    printGroundWeakConstraints(os, GROUND_WEAK_CONSTRAINTS, "\n") << '\n';
    // Lists each ground atom's number with its text, so that the numbers can be traced back to
    // atoms.
    if (OPTIONS.satlike)
        for (int i = 0; i < GROUND_ATOM_TABLE.size(); ++i) {
            os << i << '\t';
            printGroundAtom(os, i);
            os << '\n';
        }
}
}  // namespace
