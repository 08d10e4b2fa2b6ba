/*
 * Ends the process through _exit, which skips atexit handlers and static destructors.
 */
#include "hard_exit.h"

#include <unistd.h>

void hardExit(int code) {
    _exit(code);
}
