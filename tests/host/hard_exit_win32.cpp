#include "hard_exit.h"

#include <windows.h>

// ExitProcess would take the loader lock that a stuck unload holds.
void hardExit(int code) {
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(code));
    for (;;) {
        Sleep(1000);
    }
}
