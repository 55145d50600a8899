#include "program/predicate.h"

PREDICATE_TABLE_T PREDICATE_TABLE;

bool PREDICATE_TABLE_T::isHiddenName(std::string_view n) {
    auto starts = [&](std::string_view p) { return n.substr(0, p.size()) == p; };
    return starts("\"_") || starts("aux#") || starts("#") || starts("__") || starts("magic#");
}

PREDICATE_TABLE_T::Result PREDICATE_TABLE_T::insert(std::string_view name, int arity, int kind) {
    auto [index, inserted] = names_.intern(std::string(name));
    size_t i = static_cast<size_t>(index);
    if (inserted) {
        arity_.push_back(arity);
        int stored = kind == PRED_QUERY_LOOKUP ? PRED_UNDEFINED : kind;
        kind_.push_back(static_cast<int8_t>(stored));
        hidden_.push_back(kind != PRED_BUILTIN && isHiddenName(name));
        display_.emplace_back();
        return {index, true};
    }
    if (arity_[i] != arity) return {index, false};
    if (kind == PRED_UNDEFINED || kind == PRED_QUERY_LOOKUP) return {index, true};
    if (kind_[i] == kind || kind_[i] == PRED_UNDEFINED) {
        kind_[i] = static_cast<int8_t>(kind);
        return {index, true};
    }
    return {index, false};
}
