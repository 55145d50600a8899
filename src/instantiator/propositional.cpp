// The grounder for input without variables and built-ins: every rule is
// its own only instance, and only EDB literals are decided.
#include <algorithm>
#include <iostream>

#include "instantiator/instantiator.h"
#include "program/print.h"

namespace {

// False when EDB makes the body false.
bool convertPropositionalBody(const CONJUNCTION& body, const ATOMSET& edb, GROUND_BODY& out,
                              UNIQUE_BODY_BUILDER& unique) {
    out.literals.reserve(body.size());
    unique.start(out, body.size());
    for (const LITERAL& l : body) {
        if (PREDICATE_TABLE.kind(l.atom.predicate) == PRED_EDB) {
            // A positive EDB literal absent from edb gives false == false, and a negated one that
            // is present gives true == true; both make the body false. Any other EDB literal is
            // true and is left out, so callers read an empty result as a body that always holds.
            // On a false return, out may already hold some literals and has to be dropped.
            if (edb.contains(l.atom) == l.negative) return false;
            continue;
        }
        unique.add(out, groundLiteral(GROUND_ATOM_TABLE.getId(l.atom), l.negative));
    }
    return true;
}

}  // namespace

// Appends to the output vectors and returns false only when the body of a constraint always holds;
// the weak constraints are then not looked at.
bool instantiatePropositionalProgram(const std::vector<RULE>& rules, const std::vector<CONSTRAINT>& constraints,
                                     const std::vector<WEAK_CONSTRAINT>& weakConstraints, const ATOMSET& edb,
                                     std::vector<GROUND_RULE>& groundRules,
                                     std::vector<GROUND_CONSTRAINT>& groundConstraints,
                                     std::vector<GROUND_WEAK_CONSTRAINT>& groundWeakConstraints,
                                     std::vector<GROUND_WEAK_CONSTRAINT>& violatedWeakConstraints,
                                     bool printViolatedConstraint) {
    groundRules.reserve(groundRules.size() + rules.size());
    // Repeated head atoms are dropped through a stamp per atom number (the
    // rule's position plus one), so that a long head costs its length.
    std::vector<uint32_t> inHead;
    // Zero in inHead means not seen yet, so the first rule has to work with stamp 1.
    uint32_t stamp = 0;
    UNIQUE_BODY_BUILDER unique;
    for (const RULE& r : rules) {
        GROUND_RULE g;
        g.head.reserve(r.head.size());
        ++stamp;
        for (const ATOM& a : r.head) {
            int n = GROUND_ATOM_TABLE.getId(a);
            size_t k = static_cast<size_t>(n);
            // At least doubling keeps growth cheap when numbers rise one by one: from 4 entries, k
            // = 4 gives 8 and k = 20 gives 21.
            if (k >= inHead.size()) inHead.resize(std::max(k + 1, inHead.size() * 2), 0);
            if (inHead[k] == stamp) continue;
            inHead[k] = stamp;
            g.head.push_back(n);
        }
        if (r.body) {
            if (!convertPropositionalBody(*r.body, edb, g.body, unique)) continue;
            // When EDB made every body literal true, the rule is treated like one written without
            // a body.
            g.hasBody = !g.body.empty();
        }
        groundRules.push_back(std::move(g));
    }
    for (const CONSTRAINT& k : constraints) {
        GROUND_CONSTRAINT g;
        if (!convertPropositionalBody(k, edb, g.body, unique)) continue;
        if (g.body.empty()) {
            // The flag decides more than the printing: only with it are the ground rules and
            // constraints emptied as well.
            if (printViolatedConstraint) {
                std::cout << "% A constraint will always be violated, " << std::endl
                          << "% so this program does not have any answer set." << std::endl
                          << ":- not a_Constant_Never_Occurring_In_Regular_Programs." << std::endl;
                groundRules.clear();
                groundConstraints.clear();
            }
            return false;
        }
        groundConstraints.push_back(std::move(g));
    }
    for (const WEAK_CONSTRAINT& w : weakConstraints) {
        GROUND_WEAK_CONSTRAINT g;
        if (convertPropositionalBody(w, edb, g.body, unique)) {
            g.weight = w.weight;
            g.level = w.level;
            // An empty body means the weak constraint is violated whatever the remaining atoms
            // turn out to be, so it is kept apart.
            if (g.body.empty())
                violatedWeakConstraints.push_back(std::move(g));
            else
                groundWeakConstraints.push_back(std::move(g));
        }
        // This also runs for weak constraints dropped above, so their levels count too; a level
        // that is not an integer counts as 0.
        int level = w.level.isInteger() ? w.level.intValue() : 0;
        if (static_cast<unsigned>(level) > static_cast<unsigned>(HIGHEST_WEAK_LEVEL)) HIGHEST_WEAK_LEVEL = level;
    }
    return true;
}
