// The front-end chosen on the command line. Only the driver reads the
// choice; each front-end keeps its own settings, which selectFrontend sets
// to match.
#pragma once

enum FRONTEND_KIND {
    FRONTEND_PLAIN = 0,
    FRONTEND_BRAVE = 1,
    FRONTEND_CAUTIOUS = 2,
    FRONTEND_ABDUCTIVE = 3,
    FRONTEND_REITER = 4,
    FRONTEND_SQL = 5,
    FRONTEND_PLANNING_C = 6,
    FRONTEND_PLANNING_K = 7,
};

extern FRONTEND_KIND SELECTED_FRONTEND;

void selectFrontend(FRONTEND_KIND kind);
// Brave or cautious reasoning about the query.
inline bool queryReasoning() {
    return SELECTED_FRONTEND == FRONTEND_BRAVE || SELECTED_FRONTEND == FRONTEND_CAUTIOUS;
}
