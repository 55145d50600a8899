// The program model's state of one run back to its start: a run reads it
// as it was at start-up, and the tests begin each case from there.
#pragma once

// Empties the interning tables, the predicate table and the built-ins, the
// non-ground program with its objects and flags, the ground-atom pool and
// table, EDB and the ground program with its interpretation, the aggregate
// tables and the timers. The settings (OPTIONS, MODEL_CHECK_MODE) stay.
void resetProgram();
