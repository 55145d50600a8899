/*
 * Builds four dependency graphs over the global rule and constraint containers, which must be
 * filled beforehand, and only then prints them one after another, so that a run ending during
 * construction leaves no partial listing in the stream.
 */
#include "rewriting/depgraph_output.h"

#include "program/ground.h"
#include "program/rule.h"
#include "rewriting/depgraph.h"

void printDepgraphs(std::ostream& os) {
    DEPGRAPH withNegations(RULES, CONSTRAINTS, DG_BY_PREDICATE | DG_WITH_NEGATIONS_AND_DISJUNCTIONS);
    DEPGRAPH withoutNegations(RULES, CONSTRAINTS, DG_BY_PREDICATE | DG_REORDER_COMPONENTS);
    DEPGRAPH groundWithNegations(GROUND_RULES, GROUND_CONSTRAINTS, DG_WITH_NEGATIONS_AND_DISJUNCTIONS);
    DEPGRAPH groundWithoutNegations(GROUND_RULES, GROUND_CONSTRAINTS, 0);

    os << "The nonground DG without negation and disjunction uses Ondrak's ordering.\n";
    // Holds pointers because a DEPGRAPH cannot be copied and its print is not const; the row order
    // is the order of the listing.
    struct LISTING {
        const char* prefix;
        const char* which;
        DEPGRAPH* graph;
    } listings[] = {
        {"DG ", "with", &withNegations},
        {"DG ", "without", &withoutNegations},
        {"GDG ", "with", &groundWithNegations},
        {"GDG ", "without", &groundWithoutNegations},
    };
    for (const LISTING& l : listings) {
        os << l.prefix << l.which << " negations and disjunctions:\n\n";
        l.graph->print(os);
        os << "\n\n";
    }
    os.flush();
}
