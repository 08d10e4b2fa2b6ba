#pragma once

// Ends the test process at once with `code`, running no exit handlers and no
// library unload code (a stuck unload must not stop the process from ending).
[[noreturn]] void hardExit(int code);
