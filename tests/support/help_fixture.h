#pragma once
// The help window's state for tests of the pager, the loader and the file name prompt.
#include "help/pager.h"
#include "screen/video.h"
#include "screen/window.h"
#include "shell/menu.h"
#include "support/screen_fixture.h"

// The viewport of the help window: rows 2-21, the line cursor in column 8, text from
// column 9 to 77, the bands in the highlight.
inline HelpView help_window_view() {
    return HelpView { 2, 8, 21, 77, 19, 0, 0, 0, 0, ATTR_HIGHLIGHT, STATUS_STALE };
}

// A blank screen in the normal attribute with no window open, and that viewport.
inline void fresh_help_view() {
    fresh_screen();
    while (window_depth > 0) close_window();
    normal_attr = ATTR_NORMAL;
    help_view = help_window_view();
}
