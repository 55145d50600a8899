/*
 * Registers predicates by interned name and builds their print names on first use. insert gives a
 * new name one entry in each of the arity, kind, hidden and display vectors, so its index fits
 * them all; for a known name it reports a clash through ok.
 */
#include "program/predicate.h"

PREDICATE_TABLE_T PREDICATE_TABLE;

bool PREDICATE_TABLE_T::isHiddenName(std::string_view n) {
    auto starts = [&](std::string_view p) { return n.substr(0, p.size()) == p; };
    return starts("\"_") || starts("aux#") || starts("#") || starts("__") || starts("magic#");
}

PREDICATE_TABLE_T::Result PREDICATE_TABLE_T::insert(std::string_view name, int arity, int kind) {
    auto [index, inserted] = names_.intern(name);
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
    // An undefined kind gives way to the first definite one; after that, PRED_EDB followed by
    // PRED_IDB is refused.
    if (kind_[i] == kind || kind_[i] == PRED_UNDEFINED) {
        kind_[i] = static_cast<int8_t>(kind);
        return {index, true};
    }
    return {index, false};
}

std::string_view PREDICATE_TABLE_T::addPrintName(int p) const {
    const std::string& n = displayName(p);
    size_t i = static_cast<size_t>(p);
    // Names too long for the length field are printed from where they are.
    if (n.size() + 1 >= (size_t{1} << 24)) return n;
    if (i >= printRef_.size()) printRef_.resize(static_cast<size_t>(size()), 0);
    // With "edge" as first name the entry is 5 (offset 0, length 4 plus one); a following "p" gets
    // offset 4 and length field 2. The plus one keeps even an empty name at offset 0 distinct from
    // an unset entry.
    printRef_[i] = (static_cast<uint64_t>(printChars_.size()) << 24) | (n.size() + 1);
    printChars_ += n;
    return {printChars_.data() + (printRef_[i] >> 24), n.size()};
}
