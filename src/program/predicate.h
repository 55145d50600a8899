// PREDICATE_TABLE: interned predicate names with arity, kind and the hidden
// bit of generated names.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "program/term.h"

enum PREDICATE_KIND {
    PRED_UNDEFINED = 0,
    PRED_EDB = 1,
    PRED_IDB = 2,
    PRED_BUILTIN = 3,
    PRED_AGGREGATE = 4,
    PRED_QUERY_LOOKUP = 5,  // only as a constructor argument, never stored
};

class PREDICATE_TABLE_T {
public:
    struct Result {
        int index;
        bool ok;
    };
    Result insert(std::string_view name, int arity, int kind);
    int lookup(std::string_view name) const { return names_.find(name); }

    const std::string& name(int p) const { return names_.key(p); }
    // The name shown in listings and answers (projection predicates are
    // renamed "pred<n>"; otherwise the name itself).
    const std::string& displayName(int p) const {
        return display_[static_cast<size_t>(p)].empty() ? names_.key(p) : display_[static_cast<size_t>(p)];
    }
    void setDisplayName(int p, std::string n) {
        display_[static_cast<size_t>(p)] = std::move(n);
        if (static_cast<size_t>(p) < printRef_.size()) printRef_[static_cast<size_t>(p)] = 0;
    }
    // displayName(p) out of one flat buffer: listings print millions of
    // atoms over many predicates, and the names stay close together there.
    // The view lasts until the next call.
    std::string_view printName(int p) const {
        size_t i = static_cast<size_t>(p);
        if (i < printRef_.size() && printRef_[i] != 0)
            return {printChars_.data() + (printRef_[i] >> 24), (printRef_[i] & 0xffffff) - 1};
        return addPrintName(p);
    }
    // Enters a further name for an existing predicate: lookup(name) then
    // finds p; name(p) stays the original one.
    void addAlias(std::string_view name, int p) { names_.alias(name, p); }
    int arity(int p) const { return arity_[static_cast<size_t>(p)]; }
    int kind(int p) const { return kind_[static_cast<size_t>(p)]; }
    void setKind(int p, int k) { kind_[static_cast<size_t>(p)] = static_cast<int8_t>(k); }
    // For rewritings that add an argument to every atom of a predicate.
    void setArity(int p, int a) { arity_[static_cast<size_t>(p)] = a; }
    bool hidden(int p) const { return hidden_[static_cast<size_t>(p)] != 0; }
    int size() const { return names_.size(); }

    static bool isHiddenName(std::string_view name);

private:
    INTERN_TABLE<std::string, NameHash> names_;
    std::vector<int> arity_;
    std::vector<int8_t> kind_;
    std::vector<uint8_t> hidden_;
    std::vector<std::string> display_;
    std::string_view addPrintName(int p) const;
    // Offset into printChars_ (upper 40 bits) and length plus one (lower
    // 24 bits); 0 until the name is first printed.
    mutable std::vector<uint64_t> printRef_;
    mutable std::string printChars_;
};

extern PREDICATE_TABLE_T PREDICATE_TABLE;
