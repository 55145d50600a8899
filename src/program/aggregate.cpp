#include "program/aggregate.h"

std::vector<GROUND_SET> GROUND_SET_TABLE;
std::vector<std::unique_ptr<AGGREGATEFUNCTION>> AGGREGATE_FUNCTION_TABLE;

const char* aggregateKindName(int kind) {
    static const char* const names[] = {"#any", "#avg", "#count", "#max", "#min", "#sum", "#times"};
    return kind >= 0 && kind <= 6 ? names[kind] : "";
}

const GROUND_SET* AGGREGATEFUNCTION::set() const {
    if (groundSet) return groundSet.get();
    if (groundSetIndex > 0 && static_cast<size_t>(groundSetIndex) < GROUND_SET_TABLE.size())
        return &GROUND_SET_TABLE[static_cast<size_t>(groundSetIndex)];
    return nullptr;
}

AGGREGATE_ATOM::AGGREGATE_ATOM(const AGGREGATE_ATOM& o)
    : function(o.function ? o.function->clone() : nullptr),
      functionIndex(o.functionIndex),
      lowerGuard(o.lowerGuard),
      upperGuard(o.upperGuard),
      lowerInclusive(o.lowerInclusive),
      upperInclusive(o.upperInclusive),
      assignment(o.assignment) {}

AGGREGATE_ATOM& AGGREGATE_ATOM::operator=(const AGGREGATE_ATOM& o) {
    if (this == &o) return *this;
    function = o.function ? o.function->clone() : nullptr;
    functionIndex = o.functionIndex;
    lowerGuard = o.lowerGuard;
    upperGuard = o.upperGuard;
    lowerInclusive = o.lowerInclusive;
    upperInclusive = o.upperInclusive;
    assignment = o.assignment;
    return *this;
}

const AGGREGATEFUNCTION* AGGREGATE_ATOM::functionObject() const {
    if (function) return function.get();
    if (functionIndex >= 0 && static_cast<size_t>(functionIndex) < AGGREGATE_FUNCTION_TABLE.size())
        return AGGREGATE_FUNCTION_TABLE[static_cast<size_t>(functionIndex)].get();
    return nullptr;
}

std::unique_ptr<AGGREGATE_ATOM> instantiateAggregateAtom(const AGGREGATE_ATOM& a, const TERM* s, int pass) {
    auto r = std::make_unique<AGGREGATE_ATOM>(a);
    r->lowerGuard = groundTerm(a.lowerGuard, s, pass);
    r->upperGuard = groundTerm(a.upperGuard, s, pass);
    if (r->function) {
        for (LITERAL& l : r->function->conjunction.literals) l.atom = ATOM(l.atom, s, pass);
    }
    return r;
}

int compareAggregateAtoms(const AGGREGATE_ATOM& a, const AGGREGATE_ATOM& b) {
    if (a.lowerInclusive != b.lowerInclusive) return int(a.lowerInclusive) - int(b.lowerInclusive);
    if (int c = TERM::compare(a.lowerGuard, b.lowerGuard)) return c;
    if (a.upperInclusive != b.upperInclusive) return int(a.upperInclusive) - int(b.upperInclusive);
    if (int c = TERM::compare(a.upperGuard, b.upperGuard)) return c;
    if (a.assignment != b.assignment) return int(a.assignment) - int(b.assignment);
    const AGGREGATEFUNCTION* f = a.functionObject();
    const AGGREGATEFUNCTION* g = b.functionObject();
    if (!f || !g) return f == g ? 0 : 1;
    if (f->kind != g->kind) return 1;
    if (f->conjunction.empty() != g->conjunction.empty()) return 1;
    if (!f->conjunction.empty()) {
        if (f->variables.size() != g->variables.size()) return 1;
        for (size_t i = 0; i < f->variables.size(); ++i)
            if (!(f->variables[i] == g->variables[i])) return 1;
        if (int c = ATOM::compare(f->conjunction[0].atom, g->conjunction[0].atom)) return c;
    }
    const GROUND_SET* s = f->set();
    const GROUND_SET* t = g->set();
    if ((s != nullptr) != (t != nullptr)) return s ? 1 : -1;
    if (s) {
        if (s->size() != t->size()) return static_cast<int>(s->size()) - static_cast<int>(t->size());
        for (auto i = s->begin(), j = t->begin(); i != s->end(); ++i, ++j) {
            if (int c = TERM::compare(i->first, j->first)) return c;
            if (i->second != j->second) return j->second - i->second;
        }
    }
    return f->lower == g->lower ? 0 : 1;
}
