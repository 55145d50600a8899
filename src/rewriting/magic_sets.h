// The Magic Sets rewriter: specialises the rules of the program to its query
// by adorning the predicates the query needs with bound/free patterns,
// guarding the adorned copies of their rules with magic atoms and adding the
// rules that compute those magic atoms.
#pragma once

#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "program/rule.h"

struct MAGIC_WORK_ITEM {
    std::string name;  // adorned name, or the plain name of a propositional predicate
    int kind = 1;      // 1 every defining rule; 2 all but the origin; 3 only the origin
};

struct ADORNMENT_ORIGIN {
    int contextKind = 0;  // 0 the query, 1 a single-headed rule, 2 a disjunctive rule
    const RULE* contextRule = nullptr;
    int position = 0;  // 1-based, head atoms first, then body literals
    bool complete = false;
};

// Tests and constructions on adorned and magic names.
bool isAdornedName(const std::string& name);
std::string adornmentOfName(const std::string& name);
std::string baseNameOf(const std::string& name);
ATOM makeAdornedAtom(const ATOM& atom, const std::string& adornment);
bool hasBoundArgument(const ATOM& atom);
bool headHasBasePredicate(const std::string& adornedName, const DISJUNCTION& head);
int positionInRule(const ATOM& atom, const RULE& rule, int contextKind);
ATOM atomAtPosition(const RULE& rule, int position);
bool hasArguments(const ATOM& atom);

class MAGIC_SETS_REWRITER {
public:
    MAGIC_SETS_REWRITER(std::vector<RULE>& rules, const std::vector<CONSTRAINT>& constraints,
                        const std::vector<WEAK_CONSTRAINT>& weakConstraints, const CONJUNCTION& query,
                        bool queryIsGround);

    void rewrite(bool queryIsGround);
    bool processQuery(bool queryIsGround, RULE& queryRule, std::vector<RULE>& seeds);
    void addAdornedPredicate(const LITERAL& atom, int position, int contextKind, const RULE* contextRule);
    bool hasProcessedTwinHeadAtom(const DISJUNCTION& head, const ATOM& h, const std::string& adornedName) const;
    std::vector<RULE> collectRewrittenRules(const std::set<std::string>& adornedNames,
                                            const std::vector<RULE>& rules) const;

    bool canPassBindings(const LITERAL& literal, const TERM_SET& bound) const;
    RULE adornRule(const RULE& rule, const std::string& adornedHeadName, int contextKind, const RULE* contextRule);
    void adornBodyAtom(const LITERAL& literal, CONJUNCTION& newBody, int contextKind, const RULE* contextRule,
                       const TERM_SET& bound);
    RULE shiftHead(const ATOM& head, const RULE& rule) const;
    std::vector<RULE> generateMagicRules(const RULE& adornedRule);
    RULE generateModifiedRule(const RULE& adornedRule, const DISJUNCTION& definingHead);
    std::vector<RULE> createMagicSeeds(const RULE& queryRule);
    ATOM makeMagicAtom(const ATOM& atom);

    std::vector<RULE>& rules;
    const std::vector<CONSTRAINT>& constraints;
    const std::vector<WEAK_CONSTRAINT>& weakConstraints;
    const CONJUNCTION& query;
    bool queryIsGround = false;
    size_t factCount = 0;
    std::unordered_map<int, std::vector<size_t>> rulesByHeadPredicate;
    std::vector<MAGIC_WORK_ITEM> worklist;
    std::map<int, ADORNMENT_ORIGIN> adornmentOrigins;
    std::set<int> magicNames;
    // The ground query as a rule without head, the context of its atoms.
    RULE queryAsRule;
    // Set when the rewriting produced a rule that is not safe and so left
    // the program as the constructor ordered it.
    bool abandoned = false;

private:
    int worklistIndex(const std::string& name) const;
    void processDefiningAtom(const ATOM& h, const RULE& r, size_t ruleIndex, const std::string& name, int contextKind,
                             std::vector<RULE>& modifiedRules, std::vector<RULE>& magicRules);
};
