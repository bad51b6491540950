#include "help/pager.h"

HelpView help_view = { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, STATUS_STALE };
char help_lines[HELP_LINE_SLOTS][HELP_SLOT_SIZE];
