#include "help/help.h"

// The help window comes with the help file; until then F1 opens nothing.
void help_viewer() {}
