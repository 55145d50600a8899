// Placeholder until the built-in predicates land; the parser helper replaces this file.
#include "program/atom.h"

int builtinNumberOfInputs(int) { return 0; }
