// The instantiator's state between grounding runs back to its start.
#pragma once

// Forgets the aggregate evaluations and the working-set flags of the atoms.
void resetInstantiator();
