// Off Windows the plug-in has no operating system to ask for the mouse
// buttons, the message time, the pointer's path or a tablet driver. A
// program that loads the plug-in there and plays the machine's part (the
// simulated host replaying recorded input) exports this function; the
// plug-in's platform layer looks it up in the loading program and, while it
// answers a table, reads the machine through it.
#pragma once

#include "sdk/ae_types.h"

extern "C" {

#define BV_SIMULATED_MACHINE_FUNCTION "BrenvallisSimulatedMachine"
#define BV_SIMULATED_MACHINE_VERSION 1

// One point of the pointer's recorded path, as the system keeps it.
typedef struct {
    A_long x, y;  // display points, the low 16 bits significant
    A_u_long time;
    A_u_longlong extraInfo;
} BV_MachineMovePoint;

typedef void (*BV_MachineFunction)(void);

typedef struct {
    A_long version;  // BV_SIMULATED_MACHINE_VERSION
    // Negative while the virtual key is down.
    A_short (*keyState)(A_long virtualKey);
    A_u_long (*messageTime)(void);
    // The path up to `query`, newest first: the count copied, or -1.
    A_long (*mouseMovePoints)(const BV_MachineMovePoint* query, BV_MachineMovePoint* points,
                              A_long capacity);
    A_Boolean (*cursorPosition)(A_long* x, A_long* y);
    A_u_long (*tickCount)(void);
    // A function of a library in the system folder (a tablet driver), or null.
    BV_MachineFunction (*systemLibraryFunction)(const char* library, const char* name);
} BV_SimulatedMachine;

// The table while the program plays the machine, null otherwise.
typedef const BV_SimulatedMachine* (*BV_SimulatedMachineFunc)(void);

}  // extern "C"
