#include "shell/menu.h"

int main() { return menu_main(); }
