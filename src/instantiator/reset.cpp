/*
 * Empties two shared stores, so working sets must be finished with beforehand.
 */
#include "instantiator/reset.h"

#include "instantiator/aggregate_grounding.h"
#include "instantiator/workset.h"

void resetInstantiator() {
    grounding::clearAggregateEvaluations();
    grounding::MEMBERSHIP.clear();
}
