// Matching literals, argument indices, the backjumping join and the
// ground instances it produces.
#include <algorithm>
#include <iostream>

#include "instantiator/aggregate_grounding.h"
#include "instantiator/grounder.h"
#include "program/builtin.h"
#include "program/errors.h"
#include "program/options.h"
#include "program/print.h"
#include "program/timer.h"
#include "rewriting/depgraph.h"

namespace grounding {

namespace {
inline int predKind(int p) { return PREDICATE_TABLE.kind(p); }

inline int maxOf(int a, int b) { return a > b ? a : b; }

// Largest integer that fits a weight in thousandths.
constexpr int64_t MAX_WEIGHT_UNITS = MAX_WEIGHT_THOUSANDTHS / 1000;
}  // namespace

// ---------------------------------------------------------------------------
// Instances.

TERM INSTANTIATOR::valueOf(const TERM& t) {
    // An unbound variable comes back as itself, so a caller can still receive a variable here; a
    // bound one comes back as the term stored in its substitution slot, where TERM_NULL means
    // unbound.
    if (t.kind == TERM_VARIABLE) {
        const TERM& b = substitution[t.value];
        return b.kind == TERM_NULL ? t : b;
    }
    // A functional term that is already ground is returned unchanged, which avoids rebuilding it;
    // otherwise groundTerm constructs the instance from the current substitution.
    if (t.kind == TERM_FUNCTIONAL) {
        if (functionalTermOf(t).ground) return t;
        return groundTerm(t, substitution.data(), pass);
    }
    return t;
}

// Writes the instance of the arguments into the shared scratch buffer and returns a pointer to it.
// The next call overwrites that buffer, and may move it when a wider atom comes along, so the
// result has to be consumed before another atom is instantiated. The buffer grows to the widest
// atom met and is not shrunk.
const TERM* INSTANTIATOR::instanceArgs(const ATOM& a) {
    size_t n = a.arguments.size();
    if (scratch.size() < n) scratch.resize(n);
    for (size_t i = 0; i < n; ++i) scratch[i] = valueOf(a.arguments[i]);
    return scratch.data();
}

// Pure lookup under the current substitution: a negative result means that the pool has no such
// atom, and nothing is added. Tests that need no new atom go through here, unlike internInstance,
// which hands back a handle in any case.
int64_t INSTANTIATOR::findInstance(const ATOM& a) {
    const TERM* args = instanceArgs(a);
    return ATOM_POOL_INSTANCE.find(a.predicate, args, static_cast<uint32_t>(a.arguments.size()));
}

uint32_t INSTANTIATOR::internInstance(const ATOM& a) {
    const TERM* args = instanceArgs(a);
    return ATOM_POOL_INSTANCE.intern(a.predicate, args, static_cast<uint32_t>(a.arguments.size()));
}

ATOM_POOL::PROBE INSTANTIATOR::probeInstance(const ATOM& a) {
    const TERM* args = instanceArgs(a);
    return ATOM_POOL_INSTANCE.probe(a.predicate, args, static_cast<uint32_t>(a.arguments.size()));
}

// Completes a lookup begun by probeInstance. The arguments are instantiated again because other
// atoms may have used the scratch buffer since the probe. Storing the handle in the probe makes a
// second call for the same head atom return it at once, which addGroundRule relies on when it goes
// over the head twice.
uint32_t INSTANTIATOR::internProbed(const ATOM& a, ATOM_POOL::PROBE& p) {
    if (p.found < 0) {
        const TERM* args = instanceArgs(a);
        p.found = ATOM_POOL_INSTANCE.intern(p, a.predicate, args, static_cast<uint32_t>(a.arguments.size()));
    }
    return static_cast<uint32_t>(p.found);
}

// Gives the handle of a positive body literal under the current substitution. If this very body is
// being joined, the matcher at the literal's position usually still holds the handle it matched,
// which saves a pool lookup. The pointer comparisons keep a matcher of a different body or literal
// from being used, and NO_ATOM, left by literals with functional arguments, falls back to
// interning.
uint32_t INSTANTIATOR::positiveBodyAtom(const CONJUNCTION& body, size_t index) {
    const LITERAL& l = body[index];
    if (joinBody && joinBody->body == &body) {
        const MATCHER& m = matchers[static_cast<size_t>(joinBody->position[index])];
        if (m.plan && m.plan->literal == &l && m.matched != MATCHER::NO_ATOM) return m.matched;
    }
    return internInstance(l.atom);
}

// Sorts the facts of a predicate on first use and keeps the list, so later calls return the same
// vector without looking at EDB again. Facts added for the predicate after that first call would
// not show up in it.
const std::vector<uint32_t>& INSTANTIATOR::edbAtoms(int p) {
    size_t q = static_cast<size_t>(p);
    if (q >= sortedEdb.size()) {
        sortedEdb.resize(q + 1);
        sortedEdbReady.resize(q + 1, 0);
    }
    if (!sortedEdbReady[q]) {
        sortedEdb[q] = EDB.sortedAtomsOf(p);
        sortedEdbReady[q] = 1;
    }
    return sortedEdb[q];
}

// ---------------------------------------------------------------------------
// Indices.

void INSTANTIATOR::addAtomsToIndex(PREDICATE_INDEX& ix, int position, const std::vector<uint32_t>& atoms, int part) {
    INDEX_TABLE* t = ix.table(part, position);
    if (!t) return;
    // Files each atom under the key of its argument at the indexed position. Insertion follows the
    // order of the list, and atoms without arguments are passed over because they have nothing to
    // key on.
    for (uint32_t h : atoms) {
        if (ATOM_POOL_INSTANCE.arity(h) == 0) continue;
        t->insert(termKey(ATOM_POOL_INSTANCE.args(h)[position]), h);
    }
}

void INSTANTIATOR::getIndex(const ATOM& a, int k, bool notComplete) {
    int p = a.predicate;
    int kind = predKind(p);
    // A reference to the slot, so that an index created below is stored for later calls.
    PREDICATE_INDEX*& ix = indices[static_cast<size_t>(p)];
    int arity = PREDICATE_TABLE.arity(p);
    if (kind == PRED_EDB) {
        if (!ix) ix = new PREDICATE_INDEX(INDEX_ON_EDB, arity);
        if (ix->state[static_cast<size_t>(k)] != 0) return;
        addAtomsToIndex(*ix, k, edbAtoms(p), PART_EDB);
        ix->state[static_cast<size_t>(k)] = 1;
    } else if (kind == PRED_IDB && notComplete) {
        if (!ix) ix = new PREDICATE_INDEX(INDEX_ON_I_DELTANF, arity);
        uint8_t& s = ix->state[static_cast<size_t>(k)];
        if (s == 1 || s == 3) return;
        if (s == 0) {
            addAtomsToIndex(*ix, k, I.sortedTrue(p), PART_I_TRUE);
            addAtomsToIndex(*ix, k, I.sortedUndefined(p), PART_I_UNDEFINED);
        }
        addAtomsToIndex(*ix, k, delta().sortedTrue(p), PART_DELTA_TRUE);
        addAtomsToIndex(*ix, k, delta().sortedUndefined(p), PART_DELTA_UNDEFINED);
        s = 3;
        // Registers the predicate as having delta atoms in its index. The registration belongs to
        // state 3 and so happens on the path that has just filled the delta parts.
        noteDeltaIndex(p);
    } else if (kind == PRED_IDB) {
        if (!ix) ix = new PREDICATE_INDEX(INDEX_ON_I, arity);
        uint8_t& s = ix->state[static_cast<size_t>(k)];
        if (s != 0) return;
        addAtomsToIndex(*ix, k, I.sortedTrue(p), PART_I_TRUE);
        addAtomsToIndex(*ix, k, I.sortedUndefined(p), PART_I_UNDEFINED);
        s = 2;
    }
}

// Picks the argument to index among those whose value is known when the join reaches litPos,
// meaning that their variables have a binder before it. With p(X,Y) at position 2, X bound at 0
// and Y at 2, argument 0 is the sole candidate. The highest figure from the statistics wins, the
// leftmost on a tie. The result is -1 when no argument is known and also when the whole atom is,
// because a fully bound atom is a membership test.
int INSTANTIATOR::chooseIndexPosition(const ATOM& a, int litPos, const std::vector<int>& binders, bool notComplete) {
    if (a.arguments.empty()) return -1;
    double best = -1.0;
    int result = -1;
    bool anyUnbound = false;
    for (int k = 0; k < a.arity(); ++k) {
        const TERM& t = a.arguments[static_cast<size_t>(k)];
        if (t.kind == TERM_VARIABLE) {
            if (binders[static_cast<size_t>(t.value)] >= litPos) {
                anyUnbound = true;
                continue;
            }
        } else if (t.kind == TERM_FUNCTIONAL && !functionalTermOf(t).ground) {
            // A compound argument is usable as a key only if its variables are all bound earlier.
            // The loop visits the set bits one by one, v &= v - 1 clearing the lowest.
            VARSET v = termVariables(t);
            bool unbound = false;
            for (; v; v &= v - 1)
                if (binders[static_cast<size_t>(__builtin_ctzll(v))] >= litPos) unbound = true;
            if (unbound) {
                anyUnbound = true;
                continue;
            }
        }
        double c = statistics.get(*this, a, notComplete, k);
        if (c > best) {
            best = c;
            result = k;
        }
    }
    return anyUnbound ? result : -1;
}

// Chooses and builds the index of every body literal, and fixes the match
// plan of every position on the way.
void INSTANTIATOR::createIndices(ORDERED_BODY& ob) {
    // Runs after BACKJUMP_STATE::prepare, because planKeyedScan reads the closest binders and
    // resumption points computed there.
    TIMERS[TIMER_INDEXING].start();
    size_t n = static_cast<size_t>(ob.size);
    ob.plan.assign(n, MATCH_PLAN());
    ob.planBits.clear();
    // The variables bound on entry to each position: what the literals
    // before it bind once they succeed.
    VARSET bound = 0;
    // The step adds what the current position binds before pos moves on. Keeping it in the loop
    // header means that the continue statements below cannot skip it, so bound is right on entry
    // to the next literal.
    for (int pos = 0; pos < ob.size; bound |= ob.plan[static_cast<size_t>(pos)].bindsHere, ++pos) {
        MATCH_PLAN& m = ob.plan[static_cast<size_t>(pos)];
        const LITERAL& l = ob.at(pos);
        int p = l.atom.predicate;
        int kind = predKind(p);
        m.literal = &l;
        m.predicateKind = kind;
        m.kind = kind == PRED_AGGREGATE  ? LITERAL_AGGREGATE
                 : kind == PRED_BUILTIN ? LITERAL_BUILTIN
                 : l.negative           ? LITERAL_NEGATIVE
                                        : LITERAL_POSITIVE;
        // A matcher carries what is needed to ask a literal again: a cursor for atoms, a counter
        // for built-ins, and the variables to release on backtracking. Aggregates, negative atoms
        // and negated functional built-ins are evaluated without one.
        m.needsMatcher = m.kind == LITERAL_POSITIVE ||
                         (m.kind == LITERAL_BUILTIN && (!l.negative || !isFunctionalBuiltin(l)));
        m.resumable = isResumptionPoint(l);
        // Any functional argument, ground or not, clears the flag, and matchGroundAtom then does
        // not record the matched handle for reuse.
        for (const TERM& t : l.atom.arguments)
            if (t.kind == TERM_FUNCTIONAL) m.flatArguments = false;
        m.readMode = ob.readMode[static_cast<size_t>(ob.bodyIndex(pos))];
        // Argument bits of the whole body lie in one vector; this offset marks where those of the
        // literal begin. It is taken before any are pushed, one per argument, and literals without
        // a matcher push none.
        m.boundBitsAt = static_cast<uint32_t>(ob.planBits.size());
        if (m.kind == LITERAL_AGGREGATE) {
            // An assignment aggregate binds its variable here unless an earlier literal already
            // did, in which case it merely checks the value. Negative literals bind nothing.
            if (int v = assignmentVariable(l); v >= 0) m.bindsHere = (VARSET(1) << v) & ~bound;
        } else if (!l.negative) {
            m.bindsHere = ob.literalVars[static_cast<size_t>(ob.bodyIndex(pos))] & ~bound;
        }
        if (!m.needsMatcher) continue;
        auto freeHere = [&](int v) { return !((bound >> v) & 1); };
        // A bit of 1 marks an argument with at least one variable still free on entry. The free
        // variables gathered here are exactly what backtracking over the literal has to release;
        // the ones bound earlier must survive. For p(X,f(X,Y)) with X bound, the bits are 0 and 1
        // and Y is the one free variable.
        for (const TERM& t : l.atom.arguments) {
            uint8_t bit = 0;
            if (t.kind == TERM_VARIABLE) {
                if (freeHere(t.value)) {
                    bit = 1;
                    m.freeVariables |= VARSET(1) << t.value;
                }
            } else if (t.kind == TERM_FUNCTIONAL && !functionalTermOf(t).ground) {
                VARSET unbound = 0;
                for (VARSET w = termVariables(t); w; w &= w - 1)
                    if (freeHere(__builtin_ctzll(w))) unbound |= VARSET(1) << __builtin_ctzll(w);
                if (unbound) {
                    bit = 1;
                    m.freeVariables |= unbound;
                }
            }
            if (bit) m.allBound = false;
            ob.planBits.push_back(bit);
        }
        if (kind == PRED_BUILTIN || l.atom.arguments.empty()) continue;
        bool notComplete = kind == PRED_EDB ? false : !complete[static_cast<size_t>(p)];
        // With no usable argument the literal is read by a plain scan, unless the built-in after
        // it allows a keyed one. An index position recorded in the plan is what later makes
        // openPart follow a hash chain instead of a sorted list.
        int k = chooseIndexPosition(l.atom, pos, ob.binderPositions, notComplete);
        if (k == -1) {
            planKeyedScan(ob, pos, bound);
            continue;
        }
        getIndex(l.atom, k, notComplete);
        if (!m.allBound) m.indexPosition = k;
    }
    TIMERS[TIMER_INDEXING].stop();
}

// A literal whose arguments are distinct variables that nothing before it
// binds, followed by an equality or an arithmetic built-in that fixes its
// first variable from values bound before it: the scan of the literal then
// meets the atoms with that first argument at the end of one stretch per
// part (the parts are in atom order), and every other atom fails at the
// built-in straight away. The keyed scan reads just the stretches; see
// matchKeyedAtom for what it does in place of the atoms it passes over.
void INSTANTIATOR::planKeyedScan(ORDERED_BODY& ob, int pos, VARSET bound) {
    MATCH_PLAN& m = ob.plan[static_cast<size_t>(pos)];
    // A nesting limit rules the keyed scan out because matchGroundAtom drops candidates that are
    // too deep, and the keyed scan makes no such check. There must also be a next position to hold
    // the built-in.
    if (OPTIONS.maxfuncnesting != 0 || m.kind != LITERAL_POSITIVE || m.allBound || pos + 1 >= ob.size) return;
    if (m.predicateKind != PRED_EDB && m.predicateKind != PRED_IDB) return;
    // Each argument has to be a variable not seen before, in this atom or earlier in the body.
    // That guarantees that any atom of the predicate matches, so the built-in alone decides which
    // ones survive. p(X,Y) qualifies; p(X,X) and p(X,1) do not.
    VARSET seen = 0;
    for (const TERM& t : m.atom().arguments) {
        if (t.kind != TERM_VARIABLE) return;
        VARSET v = VARSET(1) << t.value;
        if ((bound | seen) & v) return;
        seen |= v;
    }
    const LITERAL& b = ob.at(pos + 1);
    const BUILTIN_TYPE* f = predKind(b.atom.predicate) == PRED_BUILTIN ? builtinOf(b.atom.predicate) : nullptr;
    if (b.negative || !f || !f->isFunctional()) return;
    // The backjumps of matchKeyedAtom: a failure at the built-in goes back
    // to this literal, which binds all its variables.
    const BACKJUMP_STATE& bj = backjump;
    const size_t next = static_cast<size_t>(pos + 1);
    if (next >= bj.closest.size() || bj.closest[next] != pos || !bj.resumable[next - 1] ||
        bj.boundHere[next - 1] != seen)
        return;
    // The built-in must mention the first variable exactly once, and everything else in it must be
    // bound already or a constant; otherwise its value could not be computed before the scan
    // starts.
    const int x = m.atom().arguments[0].value;
    const TERMS& args = b.atom.arguments;
    int at = -1;
    for (size_t i = 0; i < args.size(); ++i) {
        const TERM& t = args[i];
        if (t.kind == TERM_VARIABLE && t.value == x) {
            if (at >= 0) return;
            at = static_cast<int>(i);
        } else if (t.kind == TERM_VARIABLE) {
            if (!((bound >> t.value) & 1)) return;
        } else if (t.kind != TERM_INTEGER && t.kind != TERM_SYMBOLIC) {
            return;
        }
    }
    if (at < 0) return;
    const int id = f->getId();
    const int inputs = f->getNumberOfInputs();
    // The remaining question is whether the relation leaves one value for the first variable. A
    // result does, being computed from the inputs. An input does for addition, subtraction,
    // multiplication, successor and predecessor, but not for division: X / 2 = 3 holds for both 6
    // and 7. Comparisons such as less-than fix no single value either.
    bool invertible;
    if (id == BUILTIN_EQUALITY)
        invertible = args.size() == 2;
    else if (id <= BUILTIN_GREATER_OR_EQ || static_cast<int>(args.size()) != inputs + 1)
        invertible = false;
    else if (at == inputs)
        invertible = true;  // the result: computed from the inputs
    else
        invertible = id == BUILTIN_ADD || id == BUILTIN_SUBT || id == BUILTIN_MULT || id == BUILTIN_SUCC ||
                     id == BUILTIN_PREC;
    if (!invertible) return;
    m.kind = LITERAL_KEYED;
    m.keyedBy = pos + 1;
    m.keyArgument = at;
    m.keyBuiltin = &b;
}

// ---------------------------------------------------------------------------
// Matchers.

namespace {
// What a keyed scan reads (MATCHER::keyState).
enum KEY_STATE : uint8_t {
    KEY_WHOLE = 0,  // every atom: the built-in holds for no single value
    KEY_FOUND = 1,  // the atoms whose first argument is MATCHER::key
    KEY_NONE = 2,   // none: the built-in fails whatever the first argument
};
}  // namespace

// The parts are sorted on TERM::compare as long as every integer is
// non-negative (atom order and TERM::compare disagree on negative ones).
bool INSTANTIATOR::integersOrdered() {
    // Checks just the integers interned since the last call, and remembers a negative one once
    // found. If the table has become smaller than what was checked, the scan starts over. The
    // binary searches in openPart depend on the answer.
    int n = INTEGER_TABLE.size();
    if (n < integersChecked) {
        integersChecked = 0;
        negativeInteger = false;
    }
    for (; integersChecked < n; ++integersChecked)
        if (INTEGER_TABLE.key(integersChecked) < 0) negativeInteger = true;
    return !negativeInteger;
}

// The one value of the literal's first variable for which the built-in can
// hold, as the built-in compares it: the same TERM for an equality, the
// integer that the relation leaves (64-bit, as the built-in computes) for
// arithmetic.
void INSTANTIATOR::deriveKey(MATCHER& m) {
    // Works out the key on entry to the literal, when the other arguments of the built-in are
    // bound. KEY_WHOLE is the fallback: it reads the complete lists and leaves the decision to the
    // built-in, so it is correct even where the lists are not in TERM::compare order.
    const MATCH_PLAN& plan = *m.plan;
    m.keyState = KEY_WHOLE;
    if (!integersOrdered()) return;
    const ATOM& b = plan.keyBuiltin->atom;
    const TERMS& args = b.arguments;
    const size_t at = static_cast<size_t>(plan.keyArgument);
    const int id = builtinId(b);
    // Equality needs no arithmetic: the other side, whatever kind of term it is, is the key. at is
    // 0 or 1, so 1 - at selects it.
    if (id == BUILTIN_EQUALITY) {
        m.key = valueOf(args[1 - at]);
        m.keyState = KEY_FOUND;
        return;
    }
    // The result is the last argument, after the inputs. A bound argument that is not an integer
    // makes the arithmetic fail for any first argument, hence KEY_NONE.
    const size_t inputs = args.size() - 1;
    int64_t v[3] = {0, 0, 0};
    for (size_t i = 0; i < args.size(); ++i) {
        if (i == at) continue;
        TERM t = valueOf(args[i]);
        if (!t.isInteger()) {
            m.keyState = KEY_NONE;
            return;
        }
        v[i] = t.intValue();
    }
    int64_t x = 0;
    // The variable is the result, so the operation is carried out forwards: inputs 2 and 3 under
    // addition give the key 5. A zero divisor gives no result at all, and the literal then has no
    // candidates.
    if (at == inputs) {
        const int64_t a = v[0], c = v[1];
        switch (id) {
            case BUILTIN_ADD: x = a + c; break;
            case BUILTIN_MULT: x = a * c; break;
            case BUILTIN_SUBT: x = a - c; break;
            case BUILTIN_DIV:
            case BUILTIN_MOD:
                if (c == 0) {
                    m.keyState = KEY_NONE;
                    return;
                }
                x = id == BUILTIN_DIV ? a / c : a % c;
                break;
            case BUILTIN_ABSDIFF: x = a > c ? a - c : c - a; break;
            case BUILTIN_SUCC: x = a + 1; break;
            default: x = a - 1; break;  // BUILTIN_PREC
        }
    } else {
        // The variable is an input, so the relation is solved for it from the result z and the
        // other input o. For subtraction the side matters: X - 3 = 4 gives z + o = 7, while 10 - X
        // = 4 gives o - z = 6.
        const int64_t z = v[inputs], o = inputs == 2 ? v[1 - at] : 0;
        switch (id) {
            case BUILTIN_ADD: x = z - o; break;
            case BUILTIN_SUBT: x = at == 0 ? z + o : o - z; break;
            case BUILTIN_MULT:
                if (o == 0) {
                    // Every integer holds when the product is 0: no key.
                    m.keyState = z == 0 ? KEY_WHOLE : KEY_NONE;
                    return;
                }
                // The division must come out even: X * 3 = 12 gives the key 4, but X * 3 = 10
                // holds for no integer.
                if (z % o != 0) {
                    m.keyState = KEY_NONE;
                    return;
                }
                x = z / o;
                break;
            case BUILTIN_SUCC: x = z - 1; break;
            default: x = z + 1; break;  // BUILTIN_PREC
        }
    }
    // An integer that is not interned is the argument of no atom.
    int index = fitsInteger(x) ? INTEGER_TABLE.find(static_cast<int32_t>(x)) : -1;
    // With no negative integer interned, a negative outcome ends up here too: 3 - 5 = -2 finds no
    // table entry, and so no atom is read.
    if (index < 0) {
        m.keyState = KEY_NONE;
        return;
    }
    m.key = TERM(TERM_INTEGER, index);
    m.keyState = KEY_FOUND;
}

namespace {
// The membership bit that an atom must still carry to count as belonging to the part. The delta
// bits are asked for at run time because they depend on which workset is the current delta. Facts
// get 0, which turns the test in skipDead off.
uint8_t partFlag(INSTANTIATOR& in, int part) {
    switch (part) {
        case PART_I_TRUE: return IN_I_TRUE;
        case PART_I_UNDEFINED: return IN_I_UNDEFINED;
        case PART_DELTA_TRUE: return in.delta().trueFlag;
        case PART_DELTA_UNDEFINED: return in.delta().undefinedFlag;
        default: return 0;
    }
}

// The part after `part` in the order of the read mode, 0 when none.
int nextPart(int readMode, int part) {
    switch (readMode) {
        case READ_I: return part == PART_I_TRUE ? PART_I_UNDEFINED : 0;
        case READ_DELTA: return part == PART_DELTA_TRUE ? PART_DELTA_UNDEFINED : 0;
        default: return part < PART_DELTA_UNDEFINED ? part + 1 : 0;
    }
}
int firstPart(int readMode) { return readMode == READ_DELTA ? PART_DELTA_TRUE : PART_I_TRUE; }
}  // namespace

// Opens a literal afresh each time the join enters it. The lookup key is taken from the
// substitution at this moment, so the earlier literals must already have their bindings in place.
// Built-ins and fully bound literals need no candidates and stop after the reset. The plan is kept
// by pointer and has to outlive the matcher's use.
void INSTANTIATOR::createMatcher(MATCHER& m, const MATCH_PLAN& plan) {
    m.plan = &plan;
    m.answered = false;
    m.intCounter = 0;
    m.table = nullptr;
    m.entry = INDEX_TABLE::NONE;
    m.cursor = m.end = nullptr;
    m.matched = MATCHER::NO_ATOM;
    if (plan.predicateKind == PRED_BUILTIN || plan.allBound) return;
    if (plan.kind == LITERAL_KEYED) {
        m.skipped = m.tailSkipped = false;
        deriveKey(m);
    }
    openFirst(m);
}

// A matcher walks either a chain of index entries or a range of a sorted list, depending on the
// index position in its plan; this function and currentCandidate hide the difference.
bool INSTANTIATOR::exhausted(const MATCHER& m) const {
    return m.plan->indexPosition >= 0 ? m.entry == INDEX_TABLE::NONE : m.cursor == m.end;
}

uint32_t INSTANTIATOR::currentCandidate(const MATCHER& m) const {
    return m.plan->indexPosition >= 0 ? m.table->entryAtom[m.entry] : *m.cursor;
}

namespace {
// An index entry can outlast the membership it was filed under, for instance when an undefined
// atom becomes true. Entries whose atom no longer carries the bit of the part are stepped over, so
// that an atom is not offered from a part it has left.
inline void skipDead(MATCHER& m) {
    if (!m.memberFlag) return;
    while (m.entry != INDEX_TABLE::NONE && !(memberFlags(m.table->entryAtom[m.entry]) & m.memberFlag))
        m.entry = m.table->entryNext[m.entry];
}
}  // namespace

// Positions the matcher on the first candidate of m.part and tells whether there is one. With an
// index, the chain of the bound argument's key is followed; without, the sorted list is read,
// narrowed to a stretch for a keyed scan.
bool INSTANTIATOR::openPart(MATCHER& m) {
    const MATCH_PLAN& plan = *m.plan;
    const ATOM& a = plan.atom();
    int p = a.predicate;
    if (plan.indexPosition >= 0) {
        PREDICATE_INDEX* ix = indices[static_cast<size_t>(p)];
        m.table = ix ? ix->table(m.part, plan.indexPosition) : nullptr;
        m.entry = INDEX_TABLE::NONE;
        if (m.table) {
            m.memberFlag = partFlag(*this, m.part);
            m.entry = m.table->first(termKey(valueOf(a.arguments[static_cast<size_t>(plan.indexPosition)])));
            skipDead(m);
        }
    } else {
        const std::vector<uint32_t>* list;
        switch (m.part) {
            case PART_EDB: list = &edbAtoms(p); break;
            case PART_I_TRUE: list = &I.sortedTrue(p); break;
            case PART_I_UNDEFINED: list = &I.sortedUndefined(p); break;
            case PART_DELTA_TRUE: list = &delta().sortedTrue(p); break;
            default: list = &delta().sortedUndefined(p); break;
        }
        const uint32_t* first = list->data();
        const uint32_t* last = first + list->size();
        if (plan.kind == LITERAL_KEYED && m.keyState != KEY_WHOLE) {
            // Both ends start at the end of the list, so KEY_NONE yields an empty stretch. For
            // KEY_FOUND, first arguments 1, 2, 2, 5 and key 2 give the half-open range from index
            // 1 to index 3.
            const uint32_t* lo = last;
            const uint32_t* hi = last;
            if (m.keyState == KEY_FOUND) {
                const TERM key = m.key;
                auto firstArgument = [](uint32_t h) { return ATOM_POOL_INSTANCE.args(h)[0]; };
                lo = std::lower_bound(first, last, key, [&](uint32_t h, const TERM& k) {
                    return TERM::compare(firstArgument(h), k) < 0;
                });
                hi = std::upper_bound(lo, last, key, [&](const TERM& k, uint32_t h) {
                    return TERM::compare(k, firstArgument(h)) < 0;
                });
            }
            // skipped stands for atoms passed over before the next candidate, tailSkipped for
            // those behind the stretch, which count only once it has been read. In the example
            // with 1, 2, 2, 5 and key 2, both become true. With key 3 the stretch is empty, so the
            // trailing 5 is charged to skipped straight away. skipped is not reset here, since an
            // earlier part may have set it.
            if (lo != first) m.skipped = true;
            m.tailSkipped = hi != last;
            if (lo == hi) {
                m.skipped = m.skipped || m.tailSkipped;
                m.tailSkipped = false;
            }
            first = lo;
            last = hi;
        }
        m.cursor = first;
        m.end = last;
    }
    return !exhausted(m);
}

// Facts have a single part. Other predicates start at the first part with a candidate; if none has
// one, the matcher stays exhausted on the last part of its read mode, which callers see through
// exhausted.
void INSTANTIATOR::openFirst(MATCHER& m) {
    if (m.plan->predicateKind == PRED_EDB) {
        m.part = PART_EDB;
        openPart(m);
        return;
    }
    int readMode = m.plan->readMode;
    m.part = firstPart(readMode);
    while (!openPart(m)) {
        int n = nextPart(readMode, m.part);
        if (!n) return;
        m.part = n;
    }
}

// Steps to the next candidate and crosses into later parts when the current one runs out.
// Afterwards the matcher is either on a valid candidate or exhausted for good.
void INSTANTIATOR::advance(MATCHER& m) {
    if (m.plan->indexPosition >= 0) {
        m.entry = m.table->entryNext[m.entry];
        skipDead(m);
    } else {
        ++m.cursor;
    }
    if (!exhausted(m)) return;
    // The stretch is finished, so the atoms behind it now count as passed. This has to precede
    // openPart, which overwrites tailSkipped for the next part.
    if (m.tailSkipped) {
        m.skipped = true;
        m.tailSkipped = false;
    }
    if (m.plan->predicateKind != PRED_IDB) return;
    int readMode = m.plan->readMode;
    for (int n = nextPart(readMode, m.part); n; n = nextPart(readMode, m.part)) {
        m.part = n;
        if (openPart(m)) return;
    }
}

// Tests membership of a fully bound literal in the parts its read mode covers. Undefined atoms
// count as well as true ones, since the literal can still hold and is then kept in the ground
// body. The handle is written as soon as the atom exists in the pool, even if the answer turns out
// to be false.
bool INSTANTIATOR::isGroundLiteralTrue(const LITERAL& l, int readMode, uint32_t* handle) {
    int64_t h = findInstance(l.atom);
    if (h < 0) return false;
    uint32_t u = static_cast<uint32_t>(h);
    *handle = u;
    if (predKind(l.atom.predicate) == PRED_EDB) return EDB.contains(u);
    uint8_t f = memberFlags(u);
    uint8_t iFlags = IN_I_TRUE | IN_I_UNDEFINED;
    uint8_t dFlags = delta().trueFlag | delta().undefinedFlag;
    switch (readMode) {
        case READ_I: return f & iFlags;
        case READ_DELTA: return f & dFlags;
        default: return f & (iFlags | dFlags);
    }
}

// A pattern argument that is no functional term: a variable binds to the
// ground argument or must already be bound to it; anything else must equal
// it.
inline bool INSTANTIATOR::matchFlatArgument(const TERM& x, const TERM& y) {
    if (x.kind == TERM_VARIABLE) {
        TERM& b = substitution[x.value];
        if (b.kind == TERM_NULL) {
            b = y;
            return true;
        }
        return b.kind == y.kind && b.value == y.value;
    }
    return x.kind == y.kind && x.value == y.value;
}

// The same walk as the recursion: arguments left to right, depth first,
// binding variables in that order and stopping at the first mismatch.
bool INSTANTIATOR::matchDeepFunctionTerm(const TERM& pattern, const TERM& ground) {
    // An explicit stack of argument lists replaces the call stack, so very deep terms cannot
    // exhaust it. Bindings made before a mismatch are left in place; undoing them is the caller's
    // task.
    struct OPEN_PAIR {
        const TERM* pattern;
        const TERM* ground;
        size_t left;
    };
    std::vector<OPEN_PAIR> open;
    auto enter = [&](const TERM& p, const TERM& g) {
        if (g.kind != TERM_FUNCTIONAL) return false;
        const FUNCTIONAL_TERM& a = functionalTermOf(p);
        const FUNCTIONAL_TERM& t = functionalTermOf(g);
        if (a.functor != t.functor || a.arguments.size() != t.arguments.size()) return false;
        open.push_back(OPEN_PAIR{a.arguments.data(), t.arguments.data(), a.arguments.size()});
        return true;
    };
    if (!enter(pattern, ground)) return false;
    while (!open.empty()) {
        OPEN_PAIR& o = open.back();
        if (o.left == 0) {
            open.pop_back();
            continue;
        }
        // The pair is advanced and both arguments are taken before enter is called, because its
        // push_back may reallocate the stack and leave o dangling. x and y refer to the term
        // arguments and not to the stack.
        --o.left;
        const TERM& x = *o.pattern++;
        const TERM& y = *o.ground++;
        if (x.kind == TERM_FUNCTIONAL) {
            if (!enter(x, y)) return false;
        } else if (!matchFlatArgument(x, y)) {
            return false;
        }
    }
    return true;
}

// Matches a functional pattern against a ground term, binding variables on the way: f(X,a) against
// f(1,a) binds X to 1, against f(1,b) it fails with X still bound. Recursion follows the pattern,
// so the pattern's depth decides when the iterative variant takes over.
bool INSTANTIATOR::matchFunctionTerm(const TERM& pattern, const TERM& ground) {
    if (ground.kind != TERM_FUNCTIONAL) return false;
    const FUNCTIONAL_TERM& a = functionalTermOf(pattern);
    if (a.depth > RECURSIVE_TERM_DEPTH) return matchDeepFunctionTerm(pattern, ground);
    const FUNCTIONAL_TERM& t = functionalTermOf(ground);
    if (a.functor != t.functor || a.arguments.size() != t.arguments.size()) return false;
    for (size_t i = 0; i < a.arguments.size(); ++i) {
        const TERM& x = a.arguments[i];
        const TERM& y = t.arguments[i];
        if (x.kind == TERM_FUNCTIONAL) {
            if (!matchFunctionTerm(x, y)) return false;
        } else if (!matchFlatArgument(x, y)) {
            return false;
        }
    }
    return true;
}

// Delivers the next atom that fits the literal and leaves its variables bound, or returns false
// when there are no more. Before asking again, the caller must release the literal's free
// variables, as unwindTo does. In boundBits a set entry marks an argument with a variable that was
// free on entry.
bool INSTANTIATOR::matchGroundAtom(MATCHER& m, const uint8_t* boundBits) {
    const MATCH_PLAN& plan = *m.plan;
    const LITERAL& l = *plan.literal;
    if (plan.allBound) {
        // A fully bound literal is a membership test; asked again it has
        // nothing further to offer.
        if (m.answered) return false;
        m.answered = true;
        m.matched = MATCHER::NO_ATOM;
        return isGroundLiteralTrue(l, plan.readMode, &m.matched);
    }
    const unsigned nesting = OPTIONS.maxfuncnesting;
    const size_t n = l.atom.arguments.size();
    while (!exhausted(m)) {
        uint32_t c = currentCandidate(m);
        POOLED_ARGUMENTS args = ATOM_POOL_INSTANCE.args(c);
        bool ok = true;
        for (size_t i = 0; i < n && ok; ++i) {
            TERM t = args[i];
            const TERM& a = l.atom.arguments[i];
            if (nesting != 0 && t.kind == TERM_FUNCTIONAL && functionalTermOf(t).nestingDepth() >= nesting) {
                // Too deep: this candidate is out, later ones may still fit.
                ok = false;
                break;
            }
            // A variable may occur twice, so even here it can be bound by now. For p(X,X) and the
            // atom p(1,2), the first argument binds X to 1 and the second then fails the
            // comparison.
            if (boundBits[i]) {
                if (a.kind == TERM_VARIABLE) {
                    TERM& b = substitution[a.value];
                    if (b.kind == TERM_NULL)
                        b = t;
                    else
                        ok = b.kind == t.kind && b.value == t.value;
                } else {
                    ok = matchFunctionTerm(a, t);
                }
            } else {
                TERM v = valueOf(a);
                ok = v.kind == t.kind && (v.kind == TERM_NULL || v.value == t.value);
            }
        }
        // The cursor moves on before the result is reported, so that the next call resumes behind
        // this candidate; c still names it.
        advance(m);
        if (ok) {
            m.matched = plan.flatArguments ? c : MATCHER::NO_ATOM;
            return true;
        }
        // Clears what a partial match bound, or the next candidate would be compared with
        // leftovers. Variables bound by earlier literals are not in this set.
        unbind(plan.freeVariables);
    }
    return false;
}

// The keyed scan of planKeyedScan. Every atom it passes over would have
// matched the literal and failed at the built-in right after it, which
// jumps straight back here: the literal's own variables are released, the
// built-in's marked relevant, and the literal is no longer the one just
// entered. That is done once for each run of passed atoms, before the
// next match or the end, so that the backjumps go where the whole scan's
// would.
bool INSTANTIATOR::matchKeyedAtom(MATCHER& m) {
    const MATCH_PLAN& plan = *m.plan;
    const TERMS& pattern = plan.atom().arguments;
    const size_t n = pattern.size();
    BACKJUMP_STATE& bj = backjump;
    auto passOver = [&] {
        bj.relevant = (bj.relevant & ~bj.boundHere[static_cast<size_t>(plan.keyedBy - 1)]) |
                      bj.vars[static_cast<size_t>(plan.keyedBy)];
    };
    // At the end skipped stays set on purpose: instantiateBody reads it to learn that this failure
    // comes after passed-over atoms and not from an empty literal.
    if (exhausted(m)) {
        if (m.skipped) passOver();
        return false;
    }
    uint32_t c = *m.cursor;
    POOLED_ARGUMENTS args = ATOM_POOL_INSTANCE.args(c);
    // Distinct unbound variables: the atom matches.
    for (size_t i = 0; i < n; ++i) substitution[pattern[i].value] = args[i];
    // The flag is saved and cleared before advancing, because advance may set it again for atoms
    // that lie behind this one. Those belong to the next call.
    bool passed = m.skipped;
    m.skipped = false;
    advance(m);
    if (passed) passOver();
    m.matched = c;
    return true;
}

// ---------------------------------------------------------------------------
// Backjumping.

void BACKJUMP_STATE::prepare(INSTANTIATOR& in, const ORDERED_BODY& ob, int bodyKind) {
    // Recomputes the backjumping tables for the current literal order, so it must run again
    // whenever the body is reordered. First the binder of each variable and the closest earlier
    // binder of each literal are found, then the positions whose values can change the ground
    // instance.
    count = ob.size;
    size_t n = static_cast<size_t>(count);
    closest.assign(n, -1);
    previousOutput.assign(n, -1);
    outputBinder.assign(n, 0);
    vars.assign(n, 0);
    boundHere.assign(n, 0);
    resumable.assign(n, 0);
    for (int8_t& b : binder) b = -1;
    relevant = 0;
    lastOutput = -1;
    pendingOutput = -1;
    done = false;
    // The output variables are those whose values can distinguish one ground instance from
    // another. The head's are included from the start; the loop adds those of literals that may
    // remain in the ground body.
    outputVariables |= headVariables;
    VARSET bound = 0;
    for (int i = 0; i < count; ++i) {
        const LITERAL& l = ob.at(i);
        int idx = ob.bodyIndex(i);
        int p = l.atom.predicate;
        bool aggregate = PREDICATE_TABLE.kind(p) == PRED_AGGREGATE;
        VARSET v = aggregate ? ob.aggregateVariables[static_cast<size_t>(idx)] : ob.literalVars[static_cast<size_t>(idx)];
        vars[static_cast<size_t>(i)] = v;
        if (!l.negative) {
            VARSET fresh = v & ~bound;
            for (VARSET w = fresh; w; w &= w - 1) binder[__builtin_ctzll(w)] = static_cast<int8_t>(i);
            bound |= fresh;
            boundHere[static_cast<size_t>(i)] = fresh;
        }
        // The closest binder is the latest earlier position that binds one of the literal's
        // variables. In p(X), q(Y), r(X) it is 0 for r: if r fails on entry, another q cannot
        // help, and the join can go straight back to p.
        int c = -1;
        for (VARSET w = v; w; w &= w - 1) {
            int b = binder[__builtin_ctzll(w)];
            if (b != i) c = maxOf(c, b);
        }
        closest[static_cast<size_t>(i)] = c;
        // In a weak constraint all variables matter. Elsewhere, a literal whose predicate is
        // complete and has no undefined atoms is decided during the join and leaves no trace in
        // the instance, so its variables need not count.
        if (bodyKind == BODY_WEAK) {
            outputVariables |= v;
        } else {
            size_t q = static_cast<size_t>(p);
            if (!in.complete[q] || !in.noUndefinedAtoms[q]) outputVariables |= v;
        }
        resumable[static_cast<size_t>(i)] = isResumptionPoint(l);
    }
    for (VARSET w = outputVariables; w; w &= w - 1) {
        int b = binder[__builtin_ctzll(w)];
        if (b >= 0) outputBinder[static_cast<size_t>(b)] = 1;
    }
    // Chains the output binders backwards. With output binders at positions 0 and 2 of four,
    // previousOutput becomes -1, 0, 0, 2 and lastOutput becomes 2.
    int last = -1;
    for (int j = 0; j < count; ++j) {
        previousOutput[static_cast<size_t>(j)] = last;
        if (outputBinder[static_cast<size_t>(j)]) last = j;
    }
    lastOutput = last;
}

// The latest position before pos that binds a variable held responsible for a failure, or -1 if
// there is none.
int BACKJUMP_STATE::greatestRelevantBinder(int pos) const {
    int best = -1;
    for (VARSET w = relevant; w; w &= w - 1) {
        int b = binder[__builtin_ctzll(w)];
        if (b < pos && b > best) best = b;
    }
    return best;
}

// Chooses where to resume after literal i gave nothing. If it failed right on entry, only its own
// variables can be to blame, and the jump goes to their closest binder. A binder that cannot offer
// another value passes the blame on to the variables it depends on. The result -1 means that this
// version of the body is finished.
int BACKJUMP_STATE::jumpAfterFailure(int i, bool entered) {
    markRelevant(i);
    int t;
    if (entered) {
        t = closest[static_cast<size_t>(i)];
        while (t != -1 && !resumable[static_cast<size_t>(t)]) {
            markRelevant(t);
            t = greatestRelevantBinder(t);
        }
        return t;
    }
    // The literal had matches earlier, so pending output binders must be considered as well:
    // jumping over one would lose instances that its other values give. Once one is reached,
    // pendingOutput moves to the output binder before it.
    t = maxOf(pendingOutput, greatestRelevantBinder(i));
    while (t != -1) {
        if (resumable[static_cast<size_t>(t)]) {
            if (t == pendingOutput) pendingOutput = previousOutput[static_cast<size_t>(t)];
            break;
        }
        markRelevant(t);
        if (t == pendingOutput) pendingOutput = previousOutput[static_cast<size_t>(t)];
        t = maxOf(pendingOutput, greatestRelevantBinder(t));
    }
    return t;
}

// After an instance, resumes at the last output binder, since other values for later literals
// would repeat the same instance. For a :- p(X) with p complete and without undefined atoms there
// is no output binder, so one match is enough and done ends the join.
int BACKJUMP_STATE::jumpAfterMatch() {
    int t = lastOutput;
    pendingOutput = t;
    if (t == -1) {
        done = true;
        return -1;
    }
    while (t != -1) {
        if (resumable[static_cast<size_t>(t)]) {
            pendingOutput = previousOutput[static_cast<size_t>(t)];
            break;
        }
        // This output binder has no second value to offer; the search goes on among the earlier
        // output binders and the positions that its variables depend on.
        markRelevant(t);
        pendingOutput = previousOutput[static_cast<size_t>(t)];
        t = maxOf(pendingOutput, greatestRelevantBinder(t));
        if (t == -1) done = true;
    }
    return t;
}

// ---------------------------------------------------------------------------
// The join.

std::ostream& operator<<(std::ostream& os, const BODY_OWNER& x) {
    switch (x.kind) {
        case BODY_RULE: return os << *x.rule;
        case BODY_CONSTRAINT: return os << *x.constraint;
        default: return os << *x.weak;
    }
}

void INSTANTIATOR::emitInstance(const BODY_OWNER& x, int component) {
    switch (x.kind) {
        case BODY_RULE: addGroundRule(*x.rule, component); break;
        case BODY_CONSTRAINT: addGroundConstraint(*x.constraint); break;
        default: addGroundWeakConstraint(*x.weak); break;
    }
}

// Runs the join as a loop over positions: evaluate the literal at cur, go forward on success, emit
// an instance after the last literal, and jump back on failure. For a recursive rule it then
// repeats with the next delta literal until no version is left. The caller supplies a body that is
// ordered and has no empty literal.
void INSTANTIATOR::instantiateBody(ORDERED_BODY& ob, const BODY_OWNER& x, bool exit, int component,
                                   VARSET headVariables) {
    BACKJUMP_STATE& bj = backjump;
    // While this is set, positiveBodyAtom can take handles from the matchers; it is cleared on the
    // way out.
    joinBody = &ob;
    bj.headVariables = headVariables;
    bj.outputVariables = 0;
    bj.prepare(*this, ob, x.kind);
    createIndices(ob);
    if (matchers.size() < static_cast<size_t>(ob.size)) matchers.resize(static_cast<size_t>(ob.size));
    MATCHER* ms = matchers.data();
    auto enter = [&](int pos) {
        const MATCH_PLAN& plan = ob.plan[static_cast<size_t>(pos)];
        if (plan.needsMatcher)
            createMatcher(ms[pos], plan);
        else
            ms[pos].plan = nullptr;
    };
    // Releases the bindings from position c down to t. The target keeps its matcher, and with it
    // its cursor, but gives up its variables so that its next candidate can bind them; the
    // positions after it are closed. With t = -1 everything is closed.
    auto unwindTo = [&](int t, int c) {
        int low = t < 0 ? 0 : t;
        for (int b = c; b >= low; --b) {
            MATCHER& m = ms[b];
            if (m.plan) {
                unbind(m.plan->freeVariables);
                if (b > t) m.plan = nullptr;
            } else if (ob.plan[static_cast<size_t>(b)].kind == LITERAL_AGGREGATE) {
                unbind(bj.boundHere[static_cast<size_t>(b)]);  // an assignment's variable
            }
        }
    };
    int cur = 0;
    bool entered = true;
    enter(0);
    for (;;) {
        const MATCH_PLAN& plan = ob.plan[static_cast<size_t>(cur)];
        const LITERAL& l = *plan.literal;
        MATCHER& m = ms[cur];
        bool ok;
        switch (plan.kind) {
            case LITERAL_BUILTIN: {
                int dummy = 0;
                bool r = evaluateBuiltinAtom(l.atom, substitution.entries, pass, m.plan ? &m.intCounter : &dummy);
                ok = r != l.negative;
                break;
            }
            case LITERAL_AGGREGATE: ok = evaluateAggregateLiteral(*this, l); break;
            case LITERAL_NEGATIVE: {
                // A negated literal fails only if its atom is certainly true. An undefined atom
                // lets it pass, and simplifyGroundBody then keeps the literal in the ground body.
                int64_t h = findInstance(l.atom);
                if (h < 0) {
                    ok = true;
                } else if (plan.predicateKind == PRED_EDB) {
                    ok = !EDB.contains(static_cast<uint32_t>(h));
                } else {
                    uint8_t f = memberFlags(static_cast<uint32_t>(h));
                    ok = !(f & (IN_I_TRUE | delta().trueFlag));
                }
                break;
            }
            case LITERAL_KEYED:
                ok = matchKeyedAtom(m);
                // Passed-over atoms count as earlier matches that failed at the built-in, so the
                // failure is handled as one after resuming and not as one on entry.
                if (!ok && m.skipped) entered = false;  // atoms were passed over
                break;
            default: ok = matchGroundAtom(m, ob.boundBits(plan)); break;
        }
        // Evaluating an aggregate can set this status, and the join is then abandoned without
        // using ok.
        if (status == STATUS_ASSIGNMENT) break;
        if (ok) {
            bj.releaseBoundBy(cur);
            if (cur + 1 < ob.size) {
                ++cur;
                enter(cur);
                entered = true;
                continue;
            }
            emitInstance(x, component);
            if (status == STATUS_VIOLATED) break;
            // The bindings are released after the instance has been emitted, because building it
            // reads both the substitution and the matched handles.
            int t = bj.jumpAfterMatch();
            unwindTo(t, cur);
            if (bj.done) break;
            cur = t;
            entered = false;
            continue;
        }
        int t = -1;
        if (cur != 0) {
            t = bj.jumpAfterFailure(cur, entered);
            unwindTo(t, cur);
        }
        if (t >= 0) {
            cur = t;
            entered = false;
            continue;
        }
        // This version of the body is exhausted.
        if (x.kind != BODY_RULE || exit || !ob.hasFurtherDelta()) break;
        bool more = true;
        // Looks for the next version of the body in which no literal is known to be empty, with
        // another literal reading the delta. A failed ordering ends the rule.
        for (;;) {
            ob.nextDeltaLiteral();
            if (orderFailed(ob)) {
                more = false;
                break;
            }
            if (!ob.emptyLiteral) break;
            if (!ob.hasFurtherDelta()) {
                more = false;
                break;
            }
        }
        if (!more) break;
        // The old plans are about to be rebuilt for a new order, so no matcher may keep pointing
        // at them. The backjump tables come before the indices here too.
        for (int b = 0; b < ob.size; ++b) ms[b].plan = nullptr;
        bj.prepare(*this, ob, x.kind);
        createIndices(ob);
        cur = 0;
        entered = true;
        enter(0);
    }
    // The loop can be left with literals still bound, for example after a violated constraint.
    // Clearing them leaves the substitution empty of this body's variables for the next one.
    for (int b = 0; b < ob.size; ++b) {
        if (ms[b].plan) unbind(ms[b].plan->freeVariables);
        ms[b].plan = nullptr;
        if (ob.plan[static_cast<size_t>(b)].kind == LITERAL_AGGREGATE) unbind(bj.boundHere[static_cast<size_t>(b)]);
    }
    joinBody = nullptr;
}

// ---------------------------------------------------------------------------
// Rules, constraints and weak constraints.

bool INSTANTIATOR::orderFailed(const ORDERED_BODY& ob) {
    // Turns a failed literal ordering into the status of the run. The aggregate case is tested
    // first and so prevails if both apply.
    if (ob.aggregateStatus == 2)
        status = STATUS_ASSIGNMENT;
    else if (ob.builtinStatus == 2)
        status = STATUS_CYCLIC_BUILTINS;
    else
        return false;
    return true;
}

// Common path for rules, constraints and weak constraints: deals with bodiless facts, orders the
// body, discards versions that cannot match, and hands the rest to instantiateBody.
void INSTANTIATOR::instantiateOwner(const BODY_OWNER& x, bool exit, int iteration, int component) {
    const CONJUNCTION* body = x.body();
    if (!body) {
        // A fact of an IDB predicate.
        substitution.clear();
        addGroundRule(*x.rule, component);
        return;
    }
    // A positive literal of a predicate without facts or rules: no instance.
    for (size_t i = 0; i < body->firstNegative; ++i)
        if (predKind((*body)[i].atom.predicate) == PRED_UNDEFINED) return;
    bool isRule = x.kind == BODY_RULE;
    ORDERED_BODY& ob = orderedBody;
    ob.build(*this, *body, exit, iteration, isRule);
    if (orderFailed(ob)) return;
    // With exit there is a single version, so an empty literal settles the matter. Otherwise
    // another delta literal may give a version without an empty one, and versions are tried until
    // one is found or none is left.
    if (exit) {
        if (ob.emptyLiteral) return;
    } else {
        while (ob.emptyLiteral) {
            if (!ob.hasFurtherDelta()) return;
            ob.nextDeltaLiteral();
            if (orderFailed(ob)) return;
        }
    }
    // Head variables are passed on so that backjumping does not skip bindings that would derive
    // different head atoms. Constraints have no head and pass an empty set.
    VARSET head = 0;
    if (isRule)
        for (const ATOM& a : x.rule->head) head |= atomVariables(a);
    instantiateBody(ob, x, exit, isRule ? component : -1, head);
}

void INSTANTIATOR::instantiateRule(const RULE& r, bool exit, int iteration, int component) {
    instantiateOwner(r, exit, iteration, component);
}

// Constraints, like weak constraints, run as exit bodies: one version, with no component and no
// delta literals to rotate.
void INSTANTIATOR::instantiateConstraint(const CONSTRAINT& k, int iteration) {
    instantiateOwner(k, true, iteration, -1);
}

void INSTANTIATOR::instantiateWeakConstraint(const WEAK_CONSTRAINT& w, int iteration) {
    instantiateOwner(w, true, iteration, -1);
}

void INSTANTIATOR::simplifyGroundBody(GROUND_BODY& out, const CONJUNCTION& body, bool withDelta) {
    uint8_t trueFlags = IN_I_TRUE | (withDelta ? delta().trueFlag : 0);
    uint8_t undefinedFlags = IN_I_UNDEFINED | (withDelta ? delta().undefinedFlag : 0);
    UNIQUE_BODY_BUILDER& unique = uniqueBody;
    unique.start(out, body.size());
    for (size_t i = 0; i < body.size(); ++i) {
        const LITERAL& l = body[i];
        int p = l.atom.predicate;
        int kind = predKind(p);
        if (kind == PRED_AGGREGATE) {
            addGroundAggregateLiteral(*this, out, l);
            continue;
        }
        if (kind != PRED_IDB) continue;  // EDB, built-ins and undefined ones are decided
        if (!l.negative) {
            // The join accepted this atom as true or undefined; if it is not true, its truth is
            // left open and the literal stays.
            uint32_t h = positiveBodyAtom(body, i);
            if (memberFlags(h) & trueFlags) continue;
            unique.add(out, groundLiteral(GROUND_ATOM_TABLE.getIdOfHandle(h), false));
        } else if (!complete[static_cast<size_t>(p)]) {
            // More atoms of this predicate may still be derived, so the negated literal is kept
            // even if its atom is in no part yet. It is interned because the ground body needs an
            // id for it.
            uint32_t h = internInstance(l.atom);
            unique.add(out, groundLiteral(GROUND_ATOM_TABLE.getIdOfHandle(h), true));
        } else if (!noUndefinedAtoms[static_cast<size_t>(p)]) {
            // The predicate is complete and the join has ruled out a true atom. If the atom is
            // undefined the literal stays; if it is unknown or in neither part, the negation holds
            // and is dropped.
            int64_t h = findInstance(l.atom);
            if (h >= 0 && (memberFlags(static_cast<uint32_t>(h)) & undefinedFlags))
                unique.add(out, groundLiteral(GROUND_ATOM_TABLE.getIdOfHandle(static_cast<uint32_t>(h)), true));
        }
    }
}

// Adds the current instance of a rule to the new delta as a fact, or to the rule buffer with its
// head atoms undefined. An instance whose head already contains a true atom is satisfied and adds
// nothing.
void INSTANTIATOR::addGroundRule(const RULE& r, int component) {
    (void)component;
    WORKSET& nd = newDelta();
    uint8_t trueFlags = IN_I_TRUE | delta().trueFlag | nd.trueFlag;
    // Each head atom is looked up once; a new one is then stored where its
    // lookup ended.
    std::vector<ATOM_POOL::PROBE>& probes = headProbes;
    probes.clear();
    for (const ATOM& a : r.head) {
        ATOM_POOL::PROBE p = probeInstance(a);
        if (p.found >= 0 && (memberFlags(static_cast<uint32_t>(p.found)) & trueFlags)) return;
        probes.push_back(p);
    }
    GROUND_BODY b;
    if (r.body) simplifyGroundBody(b, *r.body, true);
    std::vector<int32_t>& ndc = newDeltaCount();
    if (b.empty()) {
        // With an empty body the head is a fact if its atoms coincide: a(X) | a(Y) with X = Y = 1
        // is simply a(1). Different atoms leave a disjunction, which goes on to the buffer below.
        uint32_t first = internProbed(r.head[0], probes[0]);
        bool single = true;
        for (size_t i = 1; i < r.head.size() && single; ++i) single = internProbed(r.head[i], probes[i]) == first;
        if (single) {
            ++producedInPass;
            // An atom already undefined in this delta is promoted without counting it again, since
            // it was counted when it was added.
            if (nd.containsUndefined(first)) {
                nd.makeTrue(first);
            } else {
                newAtom = true;
                nd.addTrue(first);
                ++ndc[static_cast<size_t>(ATOM_POOL_INSTANCE.predicate(first))];
            }
            return;
        }
    }
    std::vector<int>& head = ruleHead;
    head.clear();
    std::vector<uint32_t>& handles = headHandles;
    handles.clear();
    for (size_t i = 0; i < r.head.size(); ++i) {
        uint32_t h = internProbed(r.head[i], probes[i]);
        int n = GROUND_ATOM_TABLE.getIdOfHandle(h);
        // Repeated head atoms are dropped, keeping the first occurrence. The linear search
        // compares ids.
        if (std::find(head.begin(), head.end(), n) != head.end()) continue;
        head.push_back(n);
        handles.push_back(h);
    }
    // A body that simplified away leaves a plain (disjunctive) fact.
    ++producedInPass;
    GROUND_RULE_BUFFER.add(head.data(), head.size(), b);
    // Head atoms not yet known enter the new delta as undefined. Clearing noUndefinedAtoms matters
    // to later steps: simplifyGroundBody then looks for undefined atoms under negation, and the
    // backjumping treats the variables of such literals as output.
    uint8_t undefinedFlags = IN_I_UNDEFINED | delta().undefinedFlag | nd.undefinedFlag;
    for (uint32_t h : handles) {
        if (memberFlags(h) & undefinedFlags) continue;
        newAtom = true;
        nd.addUndefined(h);
        int p = ATOM_POOL_INSTANCE.predicate(h);
        noUndefinedAtoms[static_cast<size_t>(p)] = 0;
        ++ndc[static_cast<size_t>(p)];
    }
}

void INSTANTIATOR::addGroundConstraint(const CONSTRAINT& k) {
    GROUND_BODY b;
    simplifyGroundBody(b, k, false);
    // Nothing in the body is left open, so the constraint is violated whatever the search would
    // choose. The status makes instantiateBody stop at once.
    if (b.empty()) {
        status = STATUS_VIOLATED;
        if (printViolatedConstraint) {
            std::cout << "% The following constraint will always be violated" << '\n'
                      << "% " << k << '\n'
                      << "% so this program does not have any answer set." << '\n'
                      << ":- not a_Constant_Never_Occurring_In_Regular_Programs." << '\n';
            // The line printed above already describes a program without answer sets, so the rules
            // and constraints gathered so far are removed from the listing.
            GROUND_RULES.clear();
            GROUND_RULE_BUFFER.clear();
            GROUND_CONSTRAINTS.clear();
            GROUND_CONSTRAINT_BUFFER.clear();
        }
        return;
    }
    GROUND_CONSTRAINT_BUFFER.add(b);
}

void INSTANTIATOR::addGroundWeakConstraint(const WEAK_CONSTRAINT& w) {
    GROUND_BODY b;
    simplifyGroundBody(b, w, false);
    TERM weight = w.weight;
    // A variable weight is checked after the join has bound it. The upper bound is tested before
    // the multiplication by 1000, so a weight of 3 becomes 3000 thousandths and the product stays
    // within the permitted range.
    if (weight.kind == TERM_VARIABLE) {
        const TERM& v = substitution[weight.value];
        if (v.kind != TERM_INTEGER || v.intValue() < 0 || v.intValue() > MAX_WEIGHT_UNITS) {
            // Flushing the standard output first keeps what was already printed ahead of the error
            // message.
            std::cout.flush();
            std::cerr << "Weight must be a non-negative integer in " << w << '\n';
            exitProgram(1);
        }
        weight = TERM::integer(v.intValue() * 1000);
    }
    TERM level = w.level;
    if (level.kind == TERM_VARIABLE) {
        const TERM& v = substitution[level.value];
        if (v.kind != TERM_INTEGER || v.intValue() < 1) {
            std::cout.flush();
            std::cerr << "Level must be a positive integer in " << w << '\n';
            exitProgram(1);
        }
        level = v;
    }
    // A level that is not an integer counts as 0 here and so cannot raise the highest level.
    int lv = level.kind == TERM_INTEGER ? level.intValue() : 0;
    // An instance of weight 0 costs nothing and is not stored, although its level still counts
    // below. An empty body means that the cost is incurred in any case, so the instance goes to
    // the violated ones.
    if (weight.kind == TERM_INTEGER && weight.intValue() != 0) {
        GROUND_WEAK_CONSTRAINT g;
        g.body = std::move(b);
        g.weight = weight;
        g.level = level;
        if (g.body.empty())
            VIOLATED_WEAK_CONSTRAINTS.push_back(std::move(g));
        else
            GROUND_WEAK_CONSTRAINTS.push_back(std::move(g));
    }
    if (lv > HIGHEST_WEAK_LEVEL) HIGHEST_WEAK_LEVEL = lv;
}

}  // namespace grounding
