#pragma once
// The splitter of PATH-like lists, which the menu shell shares with the worker.
#include "common/path_list.h"
