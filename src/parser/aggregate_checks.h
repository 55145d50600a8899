// The checks of the aggregate literals of a body and their rewriting into
// aggregates over one atom of an auxiliary "aux#" predicate defined by a
// generated rule. checkAggregates itself is declared with the rule checks
// (parser/rules.h); the guards and the atoms are built there too.
#pragma once

#include <string>
#include <unordered_map>

#include "parser/rules.h"
#include "program/aggregate.h"

// Text of one term in an auxiliary predicate name; variables are numbered
// through `keys` in order of first appearance.
void termKeyText(const TERM& t, std::string& out, std::unordered_map<int, int>& keys);
