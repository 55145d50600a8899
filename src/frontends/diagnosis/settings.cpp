/*
 * Defines the diagnosis frontend's global settings and their starting values.
 */
#include "frontends/diagnosis/diagnosis.h"

bool REITER_DIAGNOSIS = false;
int DIAGNOSIS_VARIANT = DIAGNOSIS_PLAIN;
