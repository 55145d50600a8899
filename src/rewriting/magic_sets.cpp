// Magic Sets: applicability, the worklist of adorned predicates and the
// assembly of the rewritten program.
#include <iostream>

#include "parser/rules.h"
#include "program/aggregate.h"
#include "program/options.h"
#include "rewriting/component_finder.h"
#include "rewriting/magic_sets.h"
#include "rewriting/rewriting.h"

namespace {

const char* const QUERY_NAME = "#query";

// A substring search, so the adorned form such as "#query#ff" is recognised as well as the plain
// name.
bool isQueryName(const std::string& n) { return n.find(QUERY_NAME) != std::string::npos; }

// One letter per argument: 'f' for a variable or a functional term that is not ground, 'b' for the
// rest. p(1, X, f(Y)) gives "bff", and an atom without arguments gives the empty string.
std::string adornmentOfArguments(const ATOM& a) {
    std::string s;
    for (const TERM& t : a.arguments)
        s.push_back(t.isVariable() || (t.isFunctional() && !functionalTermOf(t).ground) ? 'f' : 'b');
    return s;
}

}  // namespace

// Magic Sets drops the rules the query does not reach, so it may only do so
// when they cannot take every answer set away. Sufficient conditions over
// the predicate graph (edges from body to head, negative for "not"): for
// normal rules no cycle through an odd number of negative edges; with
// disjunctive heads (their atoms joined both ways) no negative edge in a
// cycle at all (stratified).
bool rulesAreSuperCoherent(const std::vector<RULE>& rules) {
    const int n = PREDICATE_TABLE.size();
    // Edges run from the first to the second predicate; negativeEdge is filled in step with pairs,
    // so index e addresses the same edge in both.
    std::vector<std::pair<int, int>> pairs;
    std::vector<uint8_t> negativeEdge;  // per pair
    bool disjunctive = false;
    bool negation = false;
    for (const RULE& r : rules) {
        if (r.head.size() > 1) {
            disjunctive = true;
            for (const ATOM& g : r.head)
                for (const ATOM& h : r.head)
                    if (g.predicate != h.predicate) {
                        // The two loops meet each pair of head predicates in both orders, which
                        // puts them into one component.
                        pairs.emplace_back(g.predicate, h.predicate);
                        negativeEdge.push_back(0);
                    }
        }
        if (!r.body) continue;
        for (const LITERAL& l : *r.body) {
            if (PREDICATE_TABLE.kind(l.atom.predicate) == PRED_BUILTIN) continue;
            negation |= l.negative;
            for (const ATOM& h : r.head) {
                pairs.emplace_back(l.atom.predicate, h.predicate);
                negativeEdge.push_back(l.negative ? 1 : 0);
            }
        }
    }
    // Without negation there is no negative edge to look for, so the graph need not be built.
    if (!negation) return true;
    ADJACENCY_BUILDER adjacency;
    adjacency.build(n, pairs);
    COMPONENT_NUMBERING numbering;
    numbering.reset(n, true);
    STRONG_COMPONENT_FINDER finder;
    finder.run(adjacency.view(), numbering);
    const std::vector<int32_t>& component = numbering.component;
    if (disjunctive) {
        // Two ends in the same strong component mean the edge lies on a cycle, so one such
        // negative edge already breaks stratification.
        for (size_t e = 0; e < pairs.size(); ++e)
            if (negativeEdge[e] && component[pairs[e].first] == component[pairs[e].second]) return false;
        return true;
    }
    // Parity labels inside each component: a consistent labelling exists
    // exactly when every cycle has an even number of negative edges.
    std::vector<std::vector<std::pair<int, uint8_t>>> out(static_cast<size_t>(n));
    // An edge between different components cannot be part of a cycle and would only add false
    // conflicts to the labelling.
    for (size_t e = 0; e < pairs.size(); ++e)
        if (component[pairs[e].first] == component[pairs[e].second])
            out[static_cast<size_t>(pairs[e].first)].emplace_back(pairs[e].second, negativeEdge[e]);
    std::vector<int8_t> label(static_cast<size_t>(n), -1);
    std::vector<int> stack;
    for (int root = 0; root < n; ++root) {
        if (label[static_cast<size_t>(root)] >= 0 || out[static_cast<size_t>(root)].empty()) continue;
        // The start label is arbitrary: the root reaches its whole component, and flipping all
        // labels there would leave the comparisons unchanged.
        label[static_cast<size_t>(root)] = 0;
        stack.push_back(root);
        while (!stack.empty()) {
            const int v = stack.back();
            stack.pop_back();
            for (const auto& [w, sign] : out[static_cast<size_t>(v)]) {
                // A negative edge flips the label, a positive one keeps it. For a :- not b and b
                // :- not a, the labels 0 and 1 fit both edges; for a :- not a, label 0 would also
                // have to be 1, so the program is rejected.
                const int8_t want = static_cast<int8_t>(label[static_cast<size_t>(v)] ^ sign);
                if (label[static_cast<size_t>(w)] < 0) {
                    label[static_cast<size_t>(w)] = want;
                    stack.push_back(w);
                } else if (label[static_cast<size_t>(w)] != want) {
                    return false;
                }
            }
        }
    }
    return true;
}

namespace {

// A message when Magic Sets does not apply, else nullptr.
const char* refusal(bool hasAggregates, unsigned queryConstraintCount, bool queryReasoning) {
    // The first reason found is the one reported. QUERY is tested before everything else because
    // the caller dereferences it once this function returns nullptr, and the graph test comes
    // after the cheap ones.
    if (!QUERY) return "No query supplied.";
    // Up to queryConstraintCount constraints are tolerated; one more makes the method
    // inapplicable.
    if (CONSTRAINTS.size() > queryConstraintCount) return "The program contains integrity constraints.";
    if (!WEAK_CONSTRAINTS.empty()) return "The program contains weak constraints.";
    if (hasAggregates) return "The program contains aggregates.";
    if (!rulesAreSuperCoherent(RULES)) return "The program is not known to be super-coherent.";
    if (queryReasoning)
        return RULES.empty() ? "IDB is empty or has become empty due to optimizations." : nullptr;
    return OPTIONS.magicSetsRequested ? nullptr : "Neither brave nor cautious reasoning was specified.";
}

}  // namespace

void applyMagicSets(bool hasAggregates, unsigned queryConstraintCount, bool queryReasoning) {
    if (const char* message = refusal(hasAggregates, queryConstraintCount, queryReasoning)) {
        // A refusal is reported just when Magic Sets was asked for explicitly; otherwise the
        // program goes on unrewritten without a message.
        if (OPTIONS.magicSetsRequested) {
            std::cout.flush();
            std::cerr << "Warning: " << message << '\n' << "Warning: Magic Sets not applied." << std::endl;
        }
        return;
    }
    MAGIC_SETS_REWRITER rewriter(RULES, CONSTRAINTS, WEAK_CONSTRAINTS, *QUERY, QUERY_IS_GROUND);
    rewriter.rewrite(QUERY_IS_GROUND);
    if (rewriter.abandoned && OPTIONS.magicSetsRequested) {
        std::cout.flush();
        std::cerr << "Warning: The rewritten program would not be safe." << '\n'
                  << "Warning: Magic Sets not applied." << std::endl;
    }
}

MAGIC_SETS_REWRITER::MAGIC_SETS_REWRITER(std::vector<RULE>& r, const std::vector<CONSTRAINT>& c,
                                         const std::vector<WEAK_CONSTRAINT>& w, const CONJUNCTION& q, bool ground)
    : rules(r), constraints(c), weakConstraints(w), query(q), queryIsGround(ground) {
    // Facts first: they stay as they are, the rewriting replaces the rest.
    if (!rules.empty()) {
        size_t i = 0;
        size_t j = rules.size() - 1;
        // Everything before i is a fact. [r1, f1, r2, f2] becomes [f2, f1, r2, r1] by one swap,
        // after which i stops at 2, the number of facts. The relative order is not kept. j is
        // lowered only while it is above i, so the unsigned index cannot wrap below zero.
        while (i <= j) {
            if (rules[i].isFact()) {
                ++i;
                continue;
            }
            if (j <= i) break;
            while (j > i && !rules[j].isFact()) --j;
            if (j <= i) break;
            std::swap(rules[i], rules[j]);
        }
        factCount = i;
    }
    // Stores positions in rules, so the rules must keep their places until the worklist is done.
    for (size_t k = factCount; k < rules.size(); ++k)
        for (const ATOM& h : rules[k].head) rulesByHeadPredicate[h.predicate].push_back(k);
    // Gives a ground query, which has no rule of its own, a context rule whose address can be
    // recorded in adornmentOrigins.
    queryAsRule.body = query;
}

// Returns -1 both for a name that was never queued and for one already taken off; adornmentOrigins
// tells the two apart.
int MAGIC_SETS_REWRITER::worklistIndex(const std::string& name) const {
    for (size_t i = 0; i < worklist.size(); ++i)
        if (worklist[i].name == name) return static_cast<int>(i);
    return -1;
}

// Queues an adorned predicate with the amount of work it needs. Kind 1 processes all defining head
// atoms, kind 2 leaves out the head atom it originated from, and kind 3 later makes up for that
// one atom. The recorded origin says which atom was left out, and its complete flag whether
// nothing remains to be made up.
void MAGIC_SETS_REWRITER::addAdornedPredicate(const LITERAL& l, int position, int contextKind,
                                              const RULE* contextRule) {
    const ATOM& a = l.atom;
    const std::string& n = a.name();
    auto found = adornmentOrigins.find(a.predicate);
    if (found == adornmentOrigins.end()) {
        // Only a disjunctive context under OODMS permits the omission; query literals come with
        // context kind 0 and therefore get kind 1.
        const int kind = OPTIONS.OODMS && contextKind == 2 ? 2 : 1;
        worklist.push_back({n, kind});
        adornmentOrigins[a.predicate] = {contextKind, contextRule, position, kind == 1};
        return;
    }
    ADORNMENT_ORIGIN& origin = found->second;
    const int w = worklistIndex(n);
    if (w >= 0) {
        MAGIC_WORK_ITEM& item = worklist[static_cast<size_t>(w)];
        // A second, different origin arrives while the item is still waiting. Upgrading it to kind
        // 1 covers the omitted atom in the same pass, so no kind 3 item is needed.
        if (item.kind == 2 && (origin.contextKind != contextKind || origin.contextRule != contextRule ||
                               origin.position != position)) {
            item.kind = 1;
            origin.complete = true;
        }
        return;
    }
    // From here on the predicate has already been taken off the worklist. A repeat from the same
    // rule gives no reason to process the omitted atom.
    if (origin.complete || (origin.contextKind == contextKind && origin.contextRule == contextRule)) return;
    if (origin.contextRule && headHasBasePredicate(n, origin.contextRule->head)) {
        // Set before queueing, so the omitted atom is made up for at most once per adorned
        // predicate.
        origin.complete = true;
        worklist.push_back({n, 3});
    }
}

// Looks for another head atom with the same arguments as h whose predicate, under the same
// adornment, has left the worklist. In a(X) v b(X), with b#b done, a#b has such a twin. One that
// is still waiting does not count, since its rules have not been generated yet.
bool MAGIC_SETS_REWRITER::hasProcessedTwinHeadAtom(const DISJUNCTION& head, const ATOM& h,
                                                   const std::string& adornedName) const {
    if (!hasArguments(h)) return false;
    const std::string adornment = adornmentOfName(adornedName);
    for (const ATOM& g : head) {
        if (ATOM::compare(g, h) == 0 || !hasArguments(g)) continue;
        if (g.arguments.size() != h.arguments.size()) continue;
        bool same = true;
        for (size_t i = 0; i < g.arguments.size(); ++i)
            if (TERM::compare(g.arguments[i], h.arguments[i]) != 0) same = false;
        if (!same) continue;
        const int p = PREDICATE_TABLE.lookup(g.name() + "#" + adornment);
        if (p < 0 || !adornmentOrigins.count(p)) continue;
        return worklistIndex(PREDICATE_TABLE.name(p)) < 0;
    }
    return false;
}

void MAGIC_SETS_REWRITER::processDefiningAtom(const ATOM& h, const RULE& r, size_t, const std::string& name,
                                              int contextKind, std::vector<RULE>& modifiedRules,
                                              std::vector<RULE>& magicRules) {
    RULE shifted = shiftHead(h, r);
    // The context passed on is the original rule r, not the local shifted copy: its address may be
    // kept in adornmentOrigins and must outlive this call.
    RULE adorned = adornRule(shifted, name, contextKind, &r);
    const bool twin = OPTIONS.OODMS && hasProcessedTwinHeadAtom(r.head, h, name);
    for (RULE& m : generateMagicRules(adorned)) {
        // Under OODMS a rule already covered by a collected one is skipped; the check compares
        // against rules from earlier worklist items too.
        if (OPTIONS.OODMS && checkSubsumption(m, magicRules, 0, magicRules.size())) continue;
        magicRules.push_back(std::move(m));
    }
    // A twin saves only the modified rule; the magic rules of h have been added above all the
    // same.
    if (twin) return;
    RULE modified = generateModifiedRule(adorned, r.head);
    if (OPTIONS.OODMS && checkSubsumption(modified, modifiedRules, 0, modifiedRules.size())) return;
    modifiedRules.push_back(std::move(modified));
}

// Registers the query's predicates on the worklist and creates the magic seeds. A false result
// means the rewriting is not worthwhile, and rewrite() then stops with the rules unreplaced.
bool MAGIC_SETS_REWRITER::processQuery(bool ground, RULE& queryRule, std::vector<RULE>& seeds) {
    if (ground) {
        CONJUNCTION body;
        for (size_t i = 0; i < query.size(); ++i) {
            const LITERAL& l = query[i];
            const int kind = PREDICATE_TABLE.kind(l.atom.predicate);
            const int position = static_cast<int>(i);
            if (kind == PRED_IDB && hasArguments(l.atom) && !l.atom.isAggregate()) {
                // The adorned literal is made positive even if the query literal is negated: the
                // seed states which atom is relevant, not its truth value.
                LITERAL adorned(makeAdornedAtom(l.atom, adornmentOfArguments(l.atom)), false);
                if (!adornmentOrigins.count(adorned.atom.predicate))
                    addAdornedPredicate(adorned, position, 0, &queryAsRule);
                body.add(std::move(adorned));
            } else if (l.atom.isPropositional()) {
                // A repeated propositional atom is left out of the body altogether, while a
                // repeated atom with arguments is added again but registered once.
                if (!adornmentOrigins.count(l.atom.predicate)) {
                    body.add(l);
                    addAdornedPredicate(l, position, 0, &queryAsRule);
                }
            }
        }
        seeds = createMagicSeeds(RULE(DISJUNCTION{}, std::move(body)));
        return true;
    }
    const int queryPredicate = PREDICATE_TABLE.lookup(QUERY_NAME);
    // Relies on rewrite() having checked that the query predicate exists and has a defining rule;
    // without that, front() would be called on an empty list.
    const RULE& q = rules[rulesByHeadPredicate[queryPredicate].front()];
    const std::string headName = std::string(QUERY_NAME) + "#" + adornmentOfArguments(q.head[0]);
    queryRule = adornRule(q, headName, 0, &q);
    // When not explicitly requested, the rewriting needs at least one IDB literal with a bound
    // argument, because without a binding there is nothing to restrict the evaluation by.
    if (!OPTIONS.magicSetsRequested) {
        bool bound = false;
        if (queryRule.body)
            for (const LITERAL& l : *queryRule.body)
                if (PREDICATE_TABLE.kind(l.atom.predicate) == PRED_IDB && hasBoundArgument(l.atom)) bound = true;
        if (!bound) return false;
    }
    if (queryRule.body)
        for (const LITERAL& l : *queryRule.body) addAdornedPredicate(l, 0, 0, &q);
    seeds = createMagicSeeds(queryRule);
    return true;
}

void MAGIC_SETS_REWRITER::rewrite(bool ground) {
    if (!ground) {
        const int queryPredicate = PREDICATE_TABLE.lookup(QUERY_NAME);
        auto it = rulesByHeadPredicate.find(queryPredicate);
        if (queryPredicate < 0 || it == rulesByHeadPredicate.end()) {
            QUERY_RULE_DROPPED = true;
            return;
        }
    }
    RULE queryRule;
    std::vector<RULE> seeds;
    if (!processQuery(ground, queryRule, seeds)) return;

    std::vector<RULE> modifiedRules;
    std::vector<RULE> magicRules;
    while (!worklist.empty()) {
        // Taken off before processing: new items are pushed meanwhile, and
        // hasProcessedTwinHeadAtom and addAdornedPredicate treat a name missing from the worklist
        // as handled. The newest item goes first.
        MAGIC_WORK_ITEM item = std::move(worklist.back());
        worklist.pop_back();
        const std::string base = baseNameOf(item.name);
        const int p = PREDICATE_TABLE.lookup(item.name);
        // Makes up for the single head atom that a kind 2 pass left out, found through the
        // recorded rule and position instead of through all defining rules.
        if (item.kind == 3) {
            const ADORNMENT_ORIGIN origin = adornmentOrigins[p];
            if (!origin.contextRule) continue;
            const RULE& r = *origin.contextRule;
            ATOM h = atomAtPosition(r, origin.position);
            if (h.predicate < 0) continue;
            RULE shifted = shiftHead(h, r);
            bool defines = false;
            for (const ATOM& g : shifted.head)
                if (g.name() == base) defines = true;
            if (!defines) continue;
            processDefiningAtom(h, r, 0, item.name, origin.contextKind, modifiedRules, magicRules);
            continue;
        }
        const int basePredicate = PREDICATE_TABLE.lookup(base);
        auto entry = rulesByHeadPredicate.find(basePredicate);
        if (basePredicate < 0 || entry == rulesByHeadPredicate.end()) continue;
        const std::vector<size_t> indices = entry->second;
        for (size_t index : indices) {
            const RULE& r = rules[index];
            const int c = r.head.size() == 1 ? 1 : 2;
            for (size_t hi = 0; hi < r.head.size(); ++hi) {
                const ATOM& h = r.head[hi];
                if (h.predicate != basePredicate) continue;
                // Head positions count from 1, matching the position under which an origin in a
                // rule head is recorded and looked up again.
                const int position = static_cast<int>(hi) + 1;
                if (c == 2 && item.kind == 2) {
                    // Under kind 2 exactly the originating head atom is passed over; other atoms
                    // of the same predicate in that head are still processed.
                    const ADORNMENT_ORIGIN& origin = adornmentOrigins[p];
                    if (origin.contextKind == 2 && origin.contextRule == &r && origin.position == position) continue;
                }
                processDefiningAtom(h, r, index, item.name, c, modifiedRules, magicRules);
            }
        }
    }
    // Seeds join after the loop, so they take no part in the subsumption checks made while magic
    // rules were collected.
    for (RULE& s : seeds) magicRules.push_back(std::move(s));

    std::vector<RULE> assembled;
    assembled.reserve(modifiedRules.size() + magicRules.size() + 1);
    for (RULE& m : modifiedRules) {
        if (m.body) {
            CONJUNCTION rebuilt;
            for (LITERAL& l : m.body->literals) rebuilt.add(std::move(l));
            m.body = std::move(rebuilt);
        }
        assembled.push_back(std::move(m));
    }
    for (RULE& m : magicRules) assembled.push_back(std::move(m));
    if (!ground) assembled.push_back(std::move(queryRule));

    std::set<std::string> adornedNames;
    for (const auto& [predicate, origin] : adornmentOrigins) adornedNames.insert(PREDICATE_TABLE.name(predicate));
    std::vector<RULE> collected = collectRewrittenRules(adornedNames, assembled);
    // A generated rule that is not safe would stop grounding or put an atom
    // with variables among the facts; the program is then kept as it was.
    for (const RULE& r : collected)
        if (!ruleIsSafe(r)) {
            abandoned = true;
            return;
        }
    // The context rules point into RULES; it changes only from here on.
    rules.resize(factCount);
    for (RULE& r : collected) rules.push_back(std::move(r));
    // The generated rules start at index factCount, right behind the untouched facts.
    if (OPTIONS.ODMSplus || OPTIONS.OODMS) removeSubsumedRules(rules, factCount);
}

// Turns adorned predicates back into their base predicates, while magic predicates keep their
// names and with them the binding information. A rule p#bf(X, Y) :- m(X), q#bf(X, Y), with m a
// magic predicate, becomes p(X, Y) :- m(X), q(X, Y).
std::vector<RULE> MAGIC_SETS_REWRITER::collectRewrittenRules(const std::set<std::string>& adornedNames,
                                                             const std::vector<RULE>& source) const {
    auto mapped = [&](const ATOM& a) {
        if (magicNames.count(a.predicate)) return false;
        const int kind = PREDICATE_TABLE.kind(a.predicate);
        if (kind == PRED_EDB) return false;
        // Tested before the argument check, so an aggregate is mapped whatever its argument list
        // holds.
        if (a.isAggregate()) return true;
        return !a.arguments.empty() && kind != PRED_BUILTIN && kind != PRED_UNDEFINED;
    };
    auto withBaseName = [](const ATOM& a) {
        const int base = PREDICATE_TABLE.lookup(baseNameOf(a.name()));
        ATOM b = a;
        if (base >= 0) b.predicate = base;
        return b;
    };
    std::vector<RULE> result;
    result.reserve(source.size());
    for (const RULE& r : source) {
        DISJUNCTION head;
        for (const ATOM& h : r.head) {
            if (!mapped(h) || !isAdornedName(h.name())) {
                head.push_back(h);
                continue;
            }
            // An adorned head atom is kept only if its predicate was registered or belongs to the
            // query; otherwise it is dropped from the head.
            if (adornedNames.count(h.name()) || isQueryName(h.name())) head.push_back(withBaseName(h));
        }
        // Stays without a value for a rule that had no body, so that a seed remains a fact instead
        // of getting an empty body.
        std::optional<CONJUNCTION> body;
        if (r.body) {
            body.emplace();
            for (const LITERAL& l : *r.body)
                body->add(mapped(l.atom) ? LITERAL(withBaseName(l.atom), l.negative) : l);
        }
        result.emplace_back(std::move(head), std::move(body));
    }
    return result;
}
