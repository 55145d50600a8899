/*
 * Writes terms, atoms, rules, constraints and answer sets as text. Non-ground statements go
 * through the stream operators, which build on each other from TERM up to RULE; ground ones are
 * looked up by atom number in GROUND_ATOM_TABLE and end in printPooledAtom. An aggregate joins the
 * two paths, since its operator prints the atoms of its ground set through printGroundAtom. The
 * filtered printers at the end choose atoms by predicate and pass along whether a separator is
 * due.
 */
#include "program/print.h"

#include <algorithm>
#include <charconv>
#include <string>
#include <string_view>

#include "program/aggregate.h"
#include "program/options.h"

namespace {
// Handles the kinds that need no argument list; a kind without a case here writes nothing.
// Functional terms and top-level tuples are dealt with by the operator below.
std::ostream& printFlatTerm(std::ostream& os, const TERM& t) {
    switch (t.kind) {
        case TERM_VARIABLE:
            return os << '_' << t.value;
        case TERM_SYMBOLIC:
            return os << t.name();
        case TERM_INTEGER:
            return os << t.intValue();
        case TERM_NULL:
            return os << "NullConst";
        default:
            return os;
    }
}
// The values of an element's tuple key, separated by commas.
void printTupleValues(std::ostream& os, const TERM& key) {
    TUPLE_VALUES v = tupleValues(key);
    for (uint32_t i = 0; i < v.size; ++i) {
        if (i) os << ',';
        os << v.data[i];
    }
}
}  // namespace

// Grounding can nest a term deeper than the call stack would allow, so the
// argument lists still being printed are kept in a stack of their own.
std::ostream& operator<<(std::ostream& os, const TERM& t) {
    if (t.kind == TERM_TUPLE) {
        os << "#tuple(";
        printTupleValues(os, t);
        return os << ')';
    }
    if (t.kind != TERM_FUNCTIONAL) return printFlatTerm(os, t);
    struct OPEN_LIST {
        const TERM* begin;
        const TERM* next;
        const TERM* end;
    };
    // The stack is static, so its capacity is reused from one term to the next. The loop stops at
    // the height found on entry, not at zero, and so pops just the lists that this call pushed.
    static std::vector<OPEN_LIST> open;
    const size_t base = open.size();
    auto enter = [&](const TERM& f) {
        const FUNCTIONAL_TERM& g = functionalTermOf(f);
        os << g.functorName() << '(';
        const TERM* b = g.arguments.data();
        open.push_back(OPEN_LIST{b, b, b + g.arguments.size()});
    };
    enter(t);
    while (open.size() > base) {
        OPEN_LIST& l = open.back();
        if (l.next == l.end) {
            os << ')';
            open.pop_back();
            continue;
        }
        if (l.next != l.begin) os << ',';
        // The position must move on before enter runs, because its push_back may reallocate the
        // stack and leave l dangling. The reference a stays good, as it points into the term's own
        // arguments. For f(a,g(1)) the loop writes "a", then ",", opens "g(", writes "1" and
        // closes both lists.
        const TERM& a = *l.next++;
        if (a.kind == TERM_FUNCTIONAL)
            enter(a);
        else
            printFlatTerm(os, a);
    }
    return os;
}

std::ostream& printTerms(std::ostream& os, const TERMS& terms, const char* separator) {
    for (size_t i = 0; i < terms.size(); ++i) {
        if (i) os << separator;
        os << terms[i];
    }
    return os;
}

namespace {
// A guard of another kind leaves its side blank, while the comparison sign is still written by
// printAggregate.
void printGuard(std::ostream& os, const TERM& g) {
    if (g.kind == TERM_VARIABLE || g.kind == TERM_INTEGER) os << g;
}

void printAggregate(std::ostream& os, const ATOM& a) {
    const AGGREGATE_ATOM& g = *a.aggregate;
    printGuard(os, g.lowerGuard);
    os << (g.lowerInclusive ? " <= " : " < ");
    const AGGREGATEFUNCTION* f = g.functionObject();
    os << (f ? aggregateKindName(f->kind) : PREDICATE_TABLE.name(a.predicate).c_str()) << '{';
    if (f) {
        // A filled ground set is listed element by element, as in <1,2:p(1)>. With no set, or an
        // empty one, the symbolic form appears instead: the variables, a colon and the first atom
        // of the conjunction.
        const GROUND_SET* s = f->set();
        if (s && !s->empty()) {
            bool first = true;
            for (const auto& [t, atom] : *s) {
                if (!first) os << ',';
                first = false;
                os << '<';
                // Tuple values are written bare here; the TERM operator would wrap them in
                // "#tuple(...)".
                if (isElementTuple(t))
                    printTupleValues(os, t);
                else
                    os << t;
                os << ':';
                printGroundAtom(os, atom);
                os << '>';
            }
        } else {
            printTerms(os, f->variables, ",");
            os << " : ";
            if (!f->conjunction.empty()) os << f->conjunction[0].atom;
        }
    }
    os << '}' << (g.upperInclusive ? " <= " : " < ");
    printGuard(os, g.upperGuard);
}

void printAtomArguments(std::ostream& os, const TERM* args, uint32_t n) {
    if (n == 0) return;
    os << '(';
    for (uint32_t i = 0; i < n; ++i) {
        if (i) os << ',';
        os << args[i];
    }
    os << ')';
}
}  // namespace

std::ostream& operator<<(std::ostream& os, const ATOM& a) {
    if (a.aggregate) {
        printAggregate(os, a);
        return os;
    }
    os << PREDICATE_TABLE.displayName(a.predicate);
    printAtomArguments(os, a.arguments.data(), static_cast<uint32_t>(a.arguments.size()));
    return os;
}

std::ostream& operator<<(std::ostream& os, const LITERAL& l) {
    if (l.negative) os << "not ";
    return os << l.atom;
}

std::ostream& operator<<(std::ostream& os, const CONJUNCTION& c) {
    for (size_t i = 0; i < c.literals.size(); ++i) {
        if (i) os << ", ";
        os << c.literals[i];
    }
    return os;
}

std::ostream& operator<<(std::ostream& os, const RULE& r) {
    for (size_t i = 0; i < r.head.size(); ++i) {
        if (i) os << " v ";
        os << r.head[i];
    }
    if (r.body) os << " :- " << *r.body;
    return os << '.';
}

std::ostream& operator<<(std::ostream& os, const CONSTRAINT& c) {
    // The cast selects the CONJUNCTION operator for the body; without it this operator would call
    // itself without end.
    return os << ":- " << static_cast<const CONJUNCTION&>(c) << '.';
}

// Integer weights are shown divided by 1000 with the remainder dropped, so 3000 prints as 3 and
// 2500 as 2. A weight that is neither integer nor variable prints nothing.
void printListingWeight(std::ostream& os, const TERM& weight) {
    if (weight.kind == TERM_INTEGER)
        os << static_cast<uint32_t>(weight.intValue()) / 1000u;
    else if (weight.kind == TERM_VARIABLE)
        os << weight;
}

namespace {
void printLevel(std::ostream& os, const TERM& level) {
    if (level.kind == TERM_INTEGER || level.kind == TERM_VARIABLE) os << level;
}
}  // namespace

std::ostream& operator<<(std::ostream& os, const WEAK_CONSTRAINT& w) {
    os << ":~ " << static_cast<const CONJUNCTION&>(w) << ". [";
    printListingWeight(os, w.weight);
    os << ':';
    printLevel(os, w.level);
    return os << ']';
}

std::ostream& printWeakConstraints(std::ostream& os, const std::vector<WEAK_CONSTRAINT>& ws, const char* separator) {
    for (size_t i = 0; i < ws.size(); ++i) {
        if (i) os << separator;
        os << ws[i];
    }
    return os;
}

namespace {
// An atom's text, its constants and integers formatted in place, gathered
// on the stack and written in one piece (in several only past the buffer
// or around another kind of term): answer sets and ground listings print
// millions of atoms. (A static string here made every byte appended
// reload the string's own fields, which stalled wherever the heap put its
// buffer 4 KiB apart from them.)
class ATOM_TEXT {
public:
    explicit ATOM_TEXT(std::ostream& out) : os(out) {}
    ~ATOM_TEXT() { flush(); }
    ATOM_TEXT(const ATOM_TEXT&) = delete;
    ATOM_TEXT& operator=(const ATOM_TEXT&) = delete;
    void put(char c) {
        if (length == sizeof buffer) flush();
        buffer[length++] = c;
    }
    void put(std::string_view text) {
        // length never exceeds the buffer size, so the subtraction cannot wrap. With 250 bytes
        // held, a text of 10 does not fit into the remaining 6: the buffer is flushed and the text
        // starts at 0. A text over 256 bytes goes straight to the stream, after the flush so that
        // the order is kept.
        if (text.size() > sizeof buffer - length) {
            flush();
            if (text.size() > sizeof buffer) {
                os.write(text.data(), static_cast<std::streamsize>(text.size()));
                return;
            }
        }
        std::copy(text.begin(), text.end(), buffer + length);
        length += text.size();
    }
    void flush() {
        if (length) os.write(buffer, static_cast<std::streamsize>(length));
        length = 0;
    }

private:
    std::ostream& os;
    size_t length = 0;
    char buffer[256];
};
}  // namespace

std::ostream& printPooledAtom(std::ostream& os, uint32_t handle) {
    const ATOM_POOL& pool = ATOM_POOL_INSTANCE;
    // Aggregates leave before the buffer exists, since their operator writes to the stream itself
    // and may come back here for the atoms of its set.
    if (pool.isAggregate(handle)) return os << pool.aggregateAtom(handle);
    ATOM_TEXT text(os);
    // The view from printName lasts only until the next such call, which is enough because put
    // copies or writes it at once.
    text.put(PREDICATE_TABLE.printName(pool.predicate(handle)));
    POOLED_ARGUMENTS args = pool.args(handle);
    uint32_t n = pool.arity(handle);
    if (n > 0) {
        text.put('(');
        for (uint32_t i = 0; i < n; ++i) {
            if (i) text.put(',');
            TERM t = args[i];
            if (t.kind == TERM_SYMBOLIC) {
                text.put(t.name());
            } else if (t.kind == TERM_INTEGER) {
                char digits[16];
                auto r = std::to_chars(digits, digits + sizeof digits, t.intValue());
                text.put(std::string_view(digits, static_cast<size_t>(r.ptr - digits)));
            } else {
                // The term operator writes directly to the stream, so the text gathered so far has
                // to go out first or it would appear after the term.
                text.flush();
                os << t;
            }
        }
        text.put(')');
    }
    // The destructor of text flushes what is left before control returns, so whatever the caller
    // writes next follows the complete atom.
    return os;
}

std::ostream& printGroundAtom(std::ostream& os, int number) {
    return printPooledAtom(os, GROUND_ATOM_TABLE.handle(number));
}

namespace {
void printGroundLiteralAtom(std::ostream& os, int atom) {
    // In satlike mode plain atoms appear as their numbers, but aggregates are still written out in
    // full.
    if (OPTIONS.satlike && !ATOM_POOL_INSTANCE.isAggregate(GROUND_ATOM_TABLE.handle(atom)))
        os << atom;
    else
        printGroundAtom(os, atom);
}

void printGroundBody(std::ostream& os, const GROUND_BODY& b) {
    for (size_t i = 0; i < b.literals.size(); ++i) {
        if (i) os << ", ";
        if (b.literals[i].negative) os << "not ";
        printGroundLiteralAtom(os, b.literals[i].atom);
    }
}
}  // namespace

std::ostream& printGroundRule(std::ostream& os, const GROUND_RULE& r) {
    for (size_t i = 0; i < r.head.size(); ++i) {
        if (i) os << " v ";
        printGroundLiteralAtom(os, r.head[i]);
    }
    // The flag decides about " :- ", not the number of literals: a rule with hasBody set and no
    // literals still gets the sign.
    if (r.hasBody) {
        os << " :- ";
        printGroundBody(os, r.body);
    }
    return os << '.';
}

std::ostream& printGroundConstraint(std::ostream& os, const GROUND_CONSTRAINT& c) {
    os << ":- ";
    printGroundBody(os, c.body);
    return os << '.';
}

std::ostream& printGroundWeakConstraint(std::ostream& os, const GROUND_WEAK_CONSTRAINT& w) {
    os << ":~ ";
    printGroundBody(os, w.body);
    os << ". [";
    printListingWeight(os, w.weight);
    os << ':';
    printLevel(os, w.level);
    return os << ']';
}

std::ostream& printGroundRules(std::ostream& os, const std::vector<GROUND_RULE>& rules, const char* separator) {
    for (size_t i = 0; i < rules.size(); ++i) {
        if (i) os << separator;
        printGroundRule(os, rules[i]);
    }
    return os;
}

std::ostream& printGroundConstraints(std::ostream& os, const std::vector<GROUND_CONSTRAINT>& cs,
                                     const char* separator) {
    for (size_t i = 0; i < cs.size(); ++i) {
        if (i) os << separator;
        printGroundConstraint(os, cs[i]);
    }
    return os;
}

std::ostream& printGroundWeakConstraints(std::ostream& os, const std::vector<GROUND_WEAK_CONSTRAINT>& ws,
                                         const char* separator) {
    for (size_t i = 0; i < ws.size(); ++i) {
        if (i) os << separator;
        printGroundWeakConstraint(os, ws[i]);
    }
    return os;
}

// Goes through the predicates in index order and sorts within each one; a space follows every
// atom, the last included.
void printAtoms(std::ostream& os, const ATOMSET& set) {
    for (int p = 0; p < set.predicateLimit(); ++p)
        for (uint32_t h : set.sortedAtomsOf(p)) {
            printPooledAtom(os, h);
            os << ' ';
        }
}

void printFacts(std::ostream& os, const ATOMSET& set) {
    for (int p = 0; p < set.predicateLimit(); ++p)
        for (uint32_t h : set.sortedAtomsOf(p)) {
            printPooledAtom(os, h);
            os << ".\n";
        }
}

// Hidden predicates fail even when a filter names them, and with both filters empty all others
// pass. A name in filterNames admits both signs, so "p" lets through p and -p, whereas
// pfilterNames never admits a name that starts with '-'. The test uses the original name, not the
// display name.
bool passesOutputFilter(int predicate) {
    if (PREDICATE_TABLE.hidden(predicate)) return false;
    if (OPTIONS.filterNames.empty() && OPTIONS.pfilterNames.empty()) return true;
    const std::string& n = PREDICATE_TABLE.name(predicate);
    bool negated = !n.empty() && n[0] == '-';
    if (OPTIONS.filterNames.count(negated ? n.substr(1) : n)) return true;
    if (negated) return false;
    return OPTIONS.pfilterNames.count(n) > 0;
}

void printInObjectMode(std::ostream& os, const ATOM& a) {
    os << PREDICATE_TABLE.displayName(a.predicate);
    if (a.arguments.empty()) return;
    // For such an atom the first argument is left out, and if it is the only one the parentheses
    // go too: arguments (x,a,b) print as "(a,b)", and (x) prints as nothing.
    if (hasComplementaryPredicate(a)) {
        if (a.arguments.size() > 1) {
            os << '(';
            for (size_t i = 1; i < a.arguments.size(); ++i) {
                if (i > 1) os << ',';
                os << a.arguments[i];
            }
            os << ')';
        }
        return;
    }
    os << '(';
    printTerms(os, a.arguments, ",");
    os << ')';
}

// The handles are taken by value because they are sorted in place. The result is true once
// anything has been printed, by this call or before it, so it can be handed to the next call to
// continue one comma-separated list.
bool printFilteredHandles(std::ostream& os, std::vector<uint32_t> handles, bool printedBefore) {
    sortHandlesInAtomOrder(handles);
    for (uint32_t h : handles) {
        if (!passesOutputFilter(ATOM_POOL_INSTANCE.predicate(h))) continue;
        if (printedBefore) os << ", ";
        if (OBJECTS_PRESENT)
            printInObjectMode(os, ATOM_POOL_INSTANCE.atom(h));
        else
            printPooledAtom(os, h);
        printedBefore = true;
    }
    return printedBefore;
}

bool printFiltered(std::ostream& os, const ATOMSET& set, bool printedBefore) {
    std::vector<uint32_t> all;
    for (int p = 0; p < set.predicateLimit(); ++p) {
        // Testing whole predicates here keeps their atoms out of the copy and the sort. The
        // unsorted atomsOf is enough, as printFilteredHandles orders the combined list.
        if (!passesOutputFilter(p)) continue;
        const auto& v = set.atomsOf(p);
        all.insert(all.end(), v.begin(), v.end());
    }
    return printFilteredHandles(os, std::move(all), printedBefore);
}
