#pragma once
// The version both programs report; the build gives it, a build without it says 1.0.
#ifndef QV_VERSION
#define QV_VERSION "1.0"
#endif

constexpr const char* VERSION_TEXT = QV_VERSION;
