// Printing of diagnoses: the hypotheses whose _sol atom is true, written
// as the hypothesis atoms themselves.
#include <iostream>

#include "frontends/diagnosis/encoding.h"
#include "generator/model_generator.h"
#include "program/errors.h"
#include "program/options.h"
#include "program/print.h"

namespace {

bool isSolutionPredicate(int p) { return PREDICATE_TABLE.name(p) == SOLUTION_PREDICATE; }

// The hypothesis that the argument of a _sol atom names.
const ATOM& hypothesisOf(POOLED_ARGUMENTS arguments, uint32_t arity) {
    // hypothesisNumber writes the number as a symbol and not as an integer term, so any other
    // argument cannot have come from the rewriting.
    if (arity < 1 || !arguments[0].isSymbol()) internalError("printDiagnosis");
    const std::string& text = arguments[0].name();
    size_t k = 0;
    for (char c : text) {
        // Testing k before the multiplication keeps it from overflowing on a long digit string.
        // With 12 hypotheses, "999" gives 9, then 99, and the third digit is refused; "13" passes
        // the loop and is caught by the range test after it.
        if (c < '0' || c > '9' || k > HYPOTHESIS_LIST.size()) internalError("printDiagnosis");
        k = 10 * k + static_cast<size_t>(c - '0');
    }
    if (text.empty() || k < 1 || k > HYPOTHESIS_LIST.size()) internalError("printDiagnosis");
    return HYPOTHESIS_LIST[k - 1].atom;
}

void printHypothesisOfHandle(std::ostream& os, uint32_t handle) {
    const ATOM_POOL& pool = ATOM_POOL_INSTANCE;
    os << ' ' << hypothesisOf(pool.args(handle), pool.arity(handle));
}

}  // namespace

bool printDiagnosis(MODEL_GENERATOR* mg, const ATOMSET* facts, const INTERPRETATION* model) {
    std::ostream& os = std::cout;
    os << "Diagnosis:";
    // Solution atoms may sit among the facts or in the model, so both are searched; either pointer
    // may be null.
    if (facts) {
        for (int p = 0; p < facts->predicateLimit(); ++p) {
            if (!isSolutionPredicate(p)) continue;
            for (uint32_t h : facts->sortedAtomsOf(p)) printHypothesisOfHandle(os, h);
        }
    }
    if (model) {
        int limit = GROUND_ATOM_COUNT;
        // Clamping keeps the index inside values when the model holds fewer entries than there are
        // ground atoms.
        if (static_cast<size_t>(limit) > model->values.size()) limit = static_cast<int>(model->values.size());
        for (int i = 0; i < limit; ++i) {
            if (!isTrueValue(model->values[static_cast<size_t>(i)])) continue;
            if (!isSolutionPredicate(GROUND_ATOM_TABLE.predicate(i))) continue;
            printHypothesisOfHandle(os, GROUND_ATOM_TABLE.handle(i));
        }
    }
    os << std::endl;
    if (!OPTIONS.silent) os << std::endl;
    if (mg) mg->countPrinted();
    return true;
}
