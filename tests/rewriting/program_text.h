// A small reader of rules for the rewriting tests, so that the programs in
// the tests read as programs. Grammar (one statement per call):
//   head [":-" body] "."  |  ":-" body "."
// head: atom {" v " atom}; body: literal {"," literal}; literal: ["not "]atom
// atom: name ["(" term {"," term} ")"]; a term starting with an upper-case
// letter is a variable (numbered per statement), a digit an integer, else
// a symbol. Names listed in builtinNames are built-ins. Head predicates are
// registered as IDB, body predicates as undefined unless already known.
#pragma once

#include <cctype>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "program/atom.h"
#include "program/predicate.h"
#include "program/rule.h"

namespace testprogram {

inline bool isBuiltinName(const std::string& n) {
    return n == "<" || n == ">" || n == "<=" || n == ">=" || n == "=" || n == "!=" || n == "#int" ||
           n == "#succ" || n == "+" || n == "*";
}

struct READER {
    std::string s;
    size_t i = 0;
    std::map<std::string, int> vars;

    void ws() {
        while (i < s.size() && s[i] == ' ') ++i;
    }
    bool take(const std::string& t) {
        ws();
        if (s.compare(i, t.size(), t) == 0) {
            i += t.size();
            return true;
        }
        return false;
    }
    std::string name() {
        ws();
        size_t b = i;
        while (i < s.size() && (std::isalnum(static_cast<unsigned char>(s[i])) || s[i] == '_' || s[i] == '#' ||
                                s[i] == '<' || s[i] == '>' || s[i] == '=' || s[i] == '!' || s[i] == '-' ||
                                s[i] == '+' || s[i] == '*'))
            ++i;
        return s.substr(b, i - b);
    }
    TERM term() {
        std::string n = name();
        if (std::isupper(static_cast<unsigned char>(n[0]))) {
            auto [it, fresh] = vars.try_emplace(n, static_cast<int>(vars.size()));
            return TERM::variable(it->second);
        }
        if (std::isdigit(static_cast<unsigned char>(n[0]))) return TERM::integer(std::stoi(n));
        return TERM::symbol(n);
    }
    ATOM atom(int kind) {
        std::string n = name();
        TERMS args;
        if (take("(")) {
            do args.push_back(term());
            while (take(","));
            take(")");
        }
        int k = isBuiltinName(n) ? PRED_BUILTIN : kind;
        int p = PREDICATE_TABLE.insert(n, static_cast<int>(args.size()), k).index;
        return ATOM(p, std::move(args));
    }
    CONJUNCTION body() {
        CONJUNCTION c;
        do {
            bool neg = take("not ");
            c.add(LITERAL(atom(PRED_UNDEFINED), neg));
        } while (take(","));
        return c;
    }
};

// Appends one rule or constraint to RULES or CONSTRAINTS.
inline void add(const std::string& text, bool generated = false) {
    READER r;
    r.s = text;
    if (r.take(":-")) {
        CONSTRAINTS.emplace_back(r.body(), generated);
        return;
    }
    DISJUNCTION head;
    do head.push_back(r.atom(PRED_IDB));
    while (r.take("v "));
    std::optional<CONJUNCTION> body;
    if (r.take(":-")) body = r.body();
    RULES.emplace_back(std::move(head), std::move(body));
}

inline void program(const std::vector<std::string>& statements) {
    RULES.clear();
    CONSTRAINTS.clear();
    WEAK_CONSTRAINTS.clear();
    for (const std::string& s : statements) add(s);
}

// A predicate defined by facts only.
inline void edb(const std::string& name, int arity) { PREDICATE_TABLE.insert(name, arity, PRED_EDB); }

template <class T>
std::string show(const T& x) {
    std::ostringstream os;
    os << x;
    return os.str();
}

}  // namespace testprogram
