#pragma once
// The help viewer: a pop-up window with a topic menu and a pager.

// Opens the help window over the screen; gives the screen and the cursor back when it ends,
// the cursor as an underline.
void help_viewer();
