#pragma once
// The wildcard matcher under its former name, for the benchmark and the fuzz target that
// still include it; new code includes worker/wildcards.h.
#include "worker/wildcards.h"
