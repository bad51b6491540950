#include "screen/window.h"

int window_depth;
