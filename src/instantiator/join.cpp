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
constexpr int32_t MAX_WEIGHT_UNITS = INT32_MAX / 1000;
}  // namespace

// ---------------------------------------------------------------------------
// Instances.

TERM INSTANTIATOR::valueOf(const TERM& t) {
    if (t.kind == TERM_VARIABLE) {
        const TERM& b = substitution[t.value];
        return b.kind == TERM_NULL ? t : b;
    }
    if (t.kind == TERM_FUNCTIONAL) {
        if (functionalTermOf(t).ground) return t;
        return groundTerm(t, substitution.data(), pass);
    }
    return t;
}

const TERM* INSTANTIATOR::instanceArgs(const ATOM& a) {
    size_t n = a.arguments.size();
    if (scratch.size() < n) scratch.resize(n);
    for (size_t i = 0; i < n; ++i) scratch[i] = valueOf(a.arguments[i]);
    return scratch.data();
}

int64_t INSTANTIATOR::findInstance(const ATOM& a) {
    const TERM* args = instanceArgs(a);
    return ATOM_POOL_INSTANCE.find(a.predicate, args, static_cast<uint32_t>(a.arguments.size()));
}

uint32_t INSTANTIATOR::internInstance(const ATOM& a) {
    const TERM* args = instanceArgs(a);
    return ATOM_POOL_INSTANCE.intern(a.predicate, args, static_cast<uint32_t>(a.arguments.size()));
}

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
    for (uint32_t h : atoms) {
        if (ATOM_POOL_INSTANCE.arity(h) == 0) continue;
        t->insert(termKey(ATOM_POOL_INSTANCE.args(h)[position]), h);
    }
}

void INSTANTIATOR::getIndex(const ATOM& a, int k, bool notComplete) {
    int p = a.predicate;
    int kind = predKind(p);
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

void INSTANTIATOR::createIndices(const ORDERED_BODY& ob) {
    TIMERS[TIMER_INDEXING].start();
    for (int pos = 0; pos < ob.size; ++pos) {
        const LITERAL& l = ob.at(pos);
        int p = l.atom.predicate;
        int kind = predKind(p);
        if (kind == PRED_AGGREGATE || l.negative || l.atom.arguments.empty() || kind == PRED_BUILTIN) continue;
        bool notComplete = kind == PRED_EDB ? false : !complete[static_cast<size_t>(p)];
        int k = chooseIndexPosition(l.atom, pos, ob.binderPositions, notComplete);
        if (k != -1) getIndex(l.atom, k, notComplete);
    }
    TIMERS[TIMER_INDEXING].stop();
}

// ---------------------------------------------------------------------------
// Matchers.

namespace {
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

void INSTANTIATOR::createMatcher(MATCHER& m, const ORDERED_BODY& ob, int pos) {
    const LITERAL& l = ob.at(pos);
    int p = l.atom.predicate;
    m.exists = true;
    m.answered = false;
    m.kind = predKind(p);
    m.readMode = ob.readMode[static_cast<size_t>(ob.bodyIndex(pos))];
    m.intCounter = 0;
    m.freeVariables = 0;
    m.allBound = true;
    m.indexPosition = -1;
    m.table = nullptr;
    m.entry = INDEX_TABLE::NONE;
    m.cursor = m.end = nullptr;
    m.boundBits.assign(l.atom.arguments.size(), 0);
    for (size_t i = 0; i < l.atom.arguments.size(); ++i) {
        const TERM& t = l.atom.arguments[i];
        if (t.kind == TERM_VARIABLE) {
            if (substitution[t.value].kind == TERM_NULL) {
                m.boundBits[i] = 1;
                m.freeVariables |= VARSET(1) << t.value;
                m.allBound = false;
            }
        } else if (t.kind == TERM_FUNCTIONAL && !functionalTermOf(t).ground) {
            VARSET v = termVariables(t), unbound = 0;
            for (VARSET w = v; w; w &= w - 1) {
                int x = __builtin_ctzll(w);
                if (substitution[x].kind == TERM_NULL) unbound |= VARSET(1) << x;
            }
            if (unbound) {
                m.boundBits[i] = 1;
                m.freeVariables |= unbound;
                m.allBound = false;
            }
        }
    }
    if (m.kind == PRED_BUILTIN || m.allBound) return;
    bool notComplete = m.kind == PRED_EDB ? false : !complete[static_cast<size_t>(p)];
    m.indexPosition = chooseIndexPosition(l.atom, pos, ob.binderPositions, notComplete);
    openFirst(m, l);
}

bool INSTANTIATOR::exhausted(const MATCHER& m) const {
    return m.indexPosition >= 0 ? m.entry == INDEX_TABLE::NONE : m.cursor == m.end;
}

uint32_t INSTANTIATOR::currentCandidate(const MATCHER& m) const {
    return m.indexPosition >= 0 ? m.table->entryAtom[m.entry] : *m.cursor;
}

namespace {
inline void skipDead(MATCHER& m) {
    if (!m.memberFlag) return;
    while (m.entry != INDEX_TABLE::NONE && !(memberFlags(m.table->entryAtom[m.entry]) & m.memberFlag))
        m.entry = m.table->entryNext[m.entry];
}
}  // namespace

bool INSTANTIATOR::openPart(MATCHER& m, const LITERAL& l) {
    int p = l.atom.predicate;
    if (m.indexPosition >= 0) {
        PREDICATE_INDEX* ix = indices[static_cast<size_t>(p)];
        m.table = ix ? ix->table(m.part, m.indexPosition) : nullptr;
        m.entry = INDEX_TABLE::NONE;
        if (m.table) {
            m.memberFlag = partFlag(*this, m.part);
            m.entry = m.table->first(termKey(valueOf(l.atom.arguments[static_cast<size_t>(m.indexPosition)])));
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
        m.cursor = list->data();
        m.end = list->data() + list->size();
    }
    return !exhausted(m);
}

void INSTANTIATOR::openFirst(MATCHER& m, const LITERAL& l) {
    if (m.kind == PRED_EDB) {
        m.part = PART_EDB;
        openPart(m, l);
        return;
    }
    m.part = firstPart(m.readMode);
    while (!openPart(m, l)) {
        int n = nextPart(m.readMode, m.part);
        if (!n) return;
        m.part = n;
    }
}

void INSTANTIATOR::advance(MATCHER& m, const LITERAL& l) {
    if (m.indexPosition >= 0) {
        m.entry = m.table->entryNext[m.entry];
        skipDead(m);
    } else {
        ++m.cursor;
    }
    if (!exhausted(m) || m.kind != PRED_IDB) return;
    for (int n = nextPart(m.readMode, m.part); n; n = nextPart(m.readMode, m.part)) {
        m.part = n;
        if (openPart(m, l)) return;
    }
}

bool INSTANTIATOR::isGroundLiteralTrue(const LITERAL& l, int readMode) {
    int64_t h = findInstance(l.atom);
    if (h < 0) return false;
    uint32_t u = static_cast<uint32_t>(h);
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

bool INSTANTIATOR::matchFunctionTerm(const TERM& pattern, const TERM& ground) {
    if (ground.kind != TERM_FUNCTIONAL) return false;
    const FUNCTIONAL_TERM& a = functionalTermOf(pattern);
    const FUNCTIONAL_TERM& t = functionalTermOf(ground);
    if (a.functor != t.functor || a.arguments.size() != t.arguments.size()) return false;
    for (size_t i = 0; i < a.arguments.size(); ++i) {
        const TERM& x = a.arguments[i];
        const TERM& y = t.arguments[i];
        if (x.kind == TERM_VARIABLE) {
            TERM& b = substitution[x.value];
            if (b.kind == TERM_NULL) {
                b = y;
            } else if (!(b.kind == y.kind && b.value == y.value)) {
                return false;
            }
        } else if (x.kind == TERM_FUNCTIONAL) {
            if (!matchFunctionTerm(x, y)) return false;
        } else if (!(x.kind == y.kind && x.value == y.value)) {
            return false;
        }
    }
    return true;
}

bool INSTANTIATOR::matchGroundAtom(MATCHER& m, const LITERAL& l) {
    if (m.allBound) {
        // A fully bound literal is a membership test; asked again it has
        // nothing further to offer.
        if (m.answered) return false;
        m.answered = true;
        return isGroundLiteralTrue(l, m.readMode);
    }
    const unsigned nesting = OPTIONS.maxfuncnesting;
    const size_t n = l.atom.arguments.size();
    while (!exhausted(m)) {
        uint32_t c = currentCandidate(m);
        const TERM* args = ATOM_POOL_INSTANCE.args(c);
        bool ok = true;
        for (size_t i = 0; i < n && ok; ++i) {
            const TERM& t = args[i];
            const TERM& a = l.atom.arguments[i];
            if (nesting != 0 && t.kind == TERM_FUNCTIONAL && functionalTermOf(t).nestingDepth() >= nesting) {
                // Too deep: this candidate is out, later ones may still fit.
                ok = false;
                break;
            }
            if (m.boundBits[i]) {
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
        advance(m, l);
        if (ok) return true;
        unbind(m.freeVariables);
    }
    return false;
}

// ---------------------------------------------------------------------------
// Backjumping.

void BACKJUMP_STATE::prepare(INSTANTIATOR& in, const ORDERED_BODY& ob, int bodyKind) {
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
        int c = -1;
        for (VARSET w = v; w; w &= w - 1) {
            int b = binder[__builtin_ctzll(w)];
            if (b != i) c = maxOf(c, b);
        }
        closest[static_cast<size_t>(i)] = c;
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
    int last = -1;
    for (int j = 0; j < count; ++j) {
        previousOutput[static_cast<size_t>(j)] = last;
        if (outputBinder[static_cast<size_t>(j)]) last = j;
    }
    lastOutput = last;
}

int BACKJUMP_STATE::greatestRelevantBinder(int pos) const {
    int best = -1;
    for (VARSET w = relevant; w; w &= w - 1) {
        int b = binder[__builtin_ctzll(w)];
        if (b < pos && b > best) best = b;
    }
    return best;
}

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
        markRelevant(t);
        pendingOutput = previousOutput[static_cast<size_t>(t)];
        t = maxOf(pendingOutput, greatestRelevantBinder(t));
        if (t == -1) done = true;
    }
    return t;
}

// ---------------------------------------------------------------------------
// The join.

namespace {
bool needsMatcher(const LITERAL& l) {
    int k = PREDICATE_TABLE.kind(l.atom.predicate);
    if (k == PRED_AGGREGATE) return false;
    if (!l.negative) return true;
    return k == PRED_BUILTIN && !isFunctionalBuiltin(l);
}
}  // namespace

void INSTANTIATOR::instantiateBody(ORDERED_BODY& ob, int bodyKind, bool exit, const void* what, int component,
                                   VARSET headVariables) {
    BACKJUMP_STATE bj;
    bj.headVariables = headVariables;
    bj.prepare(*this, ob, bodyKind);
    createIndices(ob);
    std::vector<MATCHER> matchers(static_cast<size_t>(ob.size));
    auto enter = [&](int pos) {
        if (needsMatcher(ob.at(pos))) createMatcher(matchers[static_cast<size_t>(pos)], ob, pos);
    };
    auto unwindTo = [&](int t, int c) {
        int low = t < 0 ? 0 : t;
        for (int b = c; b >= low; --b) {
            MATCHER& m = matchers[static_cast<size_t>(b)];
            if (m.exists) {
                unbind(m.freeVariables);
                if (b > t) m.exists = false;
            } else if (predKind(ob.at(b).atom.predicate) == PRED_AGGREGATE) {
                unbind(bj.boundHere[static_cast<size_t>(b)]);  // an assignment's variable
            }
        }
    };
    int cur = 0;
    bool entered = true;
    enter(0);
    for (;;) {
        const LITERAL& l = ob.at(cur);
        int kind = predKind(l.atom.predicate);
        MATCHER& m = matchers[static_cast<size_t>(cur)];
        bool ok;
        if (kind == PRED_BUILTIN) {
            int dummy = 0;
            bool r = evaluateBuiltinAtom(l.atom, substitution.entries, pass, m.exists ? &m.intCounter : &dummy);
            ok = r != l.negative;
        } else if (kind == PRED_AGGREGATE) {
            ok = evaluateAggregateLiteral(*this, l);
            if (status == STATUS_ASSIGNMENT) break;
        } else if (l.negative) {
            int64_t h = findInstance(l.atom);
            if (h < 0) {
                ok = true;
            } else if (kind == PRED_EDB) {
                ok = !EDB.contains(static_cast<uint32_t>(h));
            } else {
                uint8_t f = memberFlags(static_cast<uint32_t>(h));
                ok = !(f & (IN_I_TRUE | delta().trueFlag));
            }
        } else {
            ok = matchGroundAtom(m, l);
        }
        if (ok) {
            bj.releaseBoundBy(cur);
            if (cur + 1 < ob.size) {
                ++cur;
                enter(cur);
                entered = true;
                continue;
            }
            switch (bodyKind) {
                case BODY_RULE: addGroundRule(*static_cast<const RULE*>(what), component); break;
                case BODY_CONSTRAINT: addGroundConstraint(*static_cast<const CONSTRAINT*>(what)); break;
                default: addGroundWeakConstraint(*static_cast<const WEAK_CONSTRAINT*>(what)); break;
            }
            if (status == STATUS_VIOLATED) break;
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
        if (bodyKind != BODY_RULE || exit || !ob.hasFurtherDelta()) break;
        bool more = true;
        for (;;) {
            ob.nextDeltaLiteral();
            if (!ob.emptyLiteral) break;
            if (!ob.hasFurtherDelta()) {
                more = false;
                break;
            }
        }
        if (!more) break;
        createIndices(ob);
        for (MATCHER& x : matchers) x.exists = false;
        bj.prepare(*this, ob, bodyKind);
        cur = 0;
        entered = true;
        enter(0);
    }
    for (MATCHER& x : matchers)
        if (x.exists) unbind(x.freeVariables);
    for (int b = 0; b < ob.size; ++b)
        if (predKind(ob.at(b).atom.predicate) == PRED_AGGREGATE) unbind(bj.boundHere[static_cast<size_t>(b)]);
}

// ---------------------------------------------------------------------------
// Rules, constraints and weak constraints.

void INSTANTIATOR::instantiateRule(const RULE& r, bool exit, int iteration, int component) {
    if (!r.body) {
        substitution.clear();
        addGroundRule(r, component);
        return;
    }
    const CONJUNCTION& body = *r.body;
    for (size_t i = 0; i < body.firstNegative; ++i)
        if (predKind(body[i].atom.predicate) == PRED_UNDEFINED) return;
    ORDERED_BODY ob;
    ob.build(*this, body, exit, iteration, true);
    if (ob.aggregateStatus == 2) {
        status = STATUS_ASSIGNMENT;
        return;
    }
    if (ob.builtinStatus == 2) {
        status = STATUS_CYCLIC_BUILTINS;
        return;
    }
    if (exit) {
        if (ob.emptyLiteral) return;
    } else {
        while (ob.emptyLiteral) {
            if (!ob.hasFurtherDelta()) return;
            ob.nextDeltaLiteral();
        }
    }
    VARSET head = 0;
    for (const ATOM& a : r.head) head |= atomVariables(a);
    instantiateBody(ob, BODY_RULE, exit, &r, component, head);
}

void INSTANTIATOR::instantiateConstraint(const CONSTRAINT& k, int iteration) {
    ORDERED_BODY ob;
    ob.build(*this, k, true, iteration, false);
    if (ob.aggregateStatus == 2) {
        status = STATUS_ASSIGNMENT;
        return;
    }
    if (ob.builtinStatus == 2) {
        status = STATUS_CYCLIC_BUILTINS;
        return;
    }
    if (ob.emptyLiteral) return;
    instantiateBody(ob, BODY_CONSTRAINT, true, &k, -1, 0);
}

void INSTANTIATOR::instantiateWeakConstraint(const WEAK_CONSTRAINT& w, int iteration) {
    ORDERED_BODY ob;
    ob.build(*this, w, true, iteration, false);
    if (ob.aggregateStatus == 2) {
        status = STATUS_ASSIGNMENT;
        return;
    }
    if (ob.builtinStatus == 2) {
        status = STATUS_CYCLIC_BUILTINS;
        return;
    }
    if (ob.emptyLiteral) return;
    instantiateBody(ob, BODY_WEAK, true, &w, -1, 0);
}

void INSTANTIATOR::simplifyGroundBody(GROUND_BODY& out, const CONJUNCTION& body, bool withDelta) {
    uint8_t trueFlags = IN_I_TRUE | (withDelta ? delta().trueFlag : 0);
    uint8_t undefinedFlags = IN_I_UNDEFINED | (withDelta ? delta().undefinedFlag : 0);
    for (const LITERAL& l : body) {
        int p = l.atom.predicate;
        int kind = predKind(p);
        if (kind == PRED_AGGREGATE) {
            addGroundAggregateLiteral(*this, out, l);
            continue;
        }
        if (kind != PRED_IDB) continue;  // EDB, built-ins and undefined ones are decided
        if (!l.negative) {
            uint32_t h = internInstance(l.atom);
            if (memberFlags(h) & trueFlags) continue;
            out.addUnique({GROUND_ATOM_TABLE.getIdOfHandle(h), false});
        } else if (!complete[static_cast<size_t>(p)]) {
            uint32_t h = internInstance(l.atom);
            out.addUnique({GROUND_ATOM_TABLE.getIdOfHandle(h), true});
        } else if (!noUndefinedAtoms[static_cast<size_t>(p)]) {
            int64_t h = findInstance(l.atom);
            if (h >= 0 && (memberFlags(static_cast<uint32_t>(h)) & undefinedFlags))
                out.addUnique({GROUND_ATOM_TABLE.getIdOfHandle(static_cast<uint32_t>(h)), true});
        }
    }
}

void INSTANTIATOR::addGroundRule(const RULE& r, int component) {
    (void)component;
    WORKSET& nd = newDelta();
    uint8_t trueFlags = IN_I_TRUE | delta().trueFlag | nd.trueFlag;
    for (const ATOM& a : r.head) {
        int64_t h = findInstance(a);
        if (h >= 0 && (memberFlags(static_cast<uint32_t>(h)) & trueFlags)) return;
    }
    GROUND_BODY b;
    if (r.body) simplifyGroundBody(b, *r.body, true);
    std::vector<int32_t>& ndc = newDeltaCount();
    if (b.empty()) {
        uint32_t first = internInstance(r.head[0]);
        bool single = true;
        for (size_t i = 1; i < r.head.size() && single; ++i) single = internInstance(r.head[i]) == first;
        if (single) {
            ++producedInPass;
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
    GROUND_RULE g;
    std::vector<uint32_t> handles;
    for (const ATOM& a : r.head) {
        uint32_t h = internInstance(a);
        int n = GROUND_ATOM_TABLE.getIdOfHandle(h);
        if (std::find(g.head.begin(), g.head.end(), n) != g.head.end()) continue;
        g.head.push_back(n);
        handles.push_back(h);
    }
    // A body that simplified away leaves a plain (disjunctive) fact.
    g.hasBody = !b.empty();
    g.body = std::move(b);
    ++producedInPass;
    GROUND_RULES.push_back(std::move(g));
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
    if (b.empty()) {
        status = STATUS_VIOLATED;
        if (printViolatedConstraint) {
            std::cout << "% The following constraint will always be violated" << '\n'
                      << "% " << k << '\n'
                      << "% so this program does not have any answer set." << '\n'
                      << ":- not a_Constant_Never_Occurring_In_Regular_Programs." << '\n';
            GROUND_RULES.clear();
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
    if (weight.kind == TERM_VARIABLE) {
        const TERM& v = substitution[weight.value];
        if (v.kind != TERM_INTEGER || v.intValue() < 0 || v.intValue() > MAX_WEIGHT_UNITS) {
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
    int lv = level.kind == TERM_INTEGER ? level.intValue() : 0;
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
