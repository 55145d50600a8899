// What the lookahead reads of its generator's program: per atom the rules
// with it in the head, in the positive and in the negative body, the
// constraints with it positive and negated, and the rules' and
// constraints' atoms and counters. Taken once; what it names outlives the
// lookahead.
#pragma once

class OCC_LIST;
class RULE_COUNTERS;
class CONSTRAINT_COUNTERS;

struct LOOKAHEAD_PROGRAM {
    const OCC_LIST& headOcc;
    const OCC_LIST& posOcc;
    const OCC_LIST& negOcc;
    const OCC_LIST& conPosOcc;
    const OCC_LIST& conNegOcc;
    const RULE_COUNTERS& ruleCounters;
    const CONSTRAINT_COUNTERS& constraintCounters;
};
