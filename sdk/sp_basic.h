// The host's basic suite: suites are acquired and released by published
// name and version.
#pragma once

#include "sdk/ae_types.h"

extern "C" {

typedef A_long SPErr;
typedef A_long SPBoolean;  // 32 bits on Windows

enum : SPErr {
    kSPNoError = 0,
    kSPSuiteNotFoundError = 0x53214664,  // 'S!Fd'
};

typedef struct SPBasicSuite {
    SPErr(SPAPI* AcquireSuite)(const char* name, A_long version, const void** suite);
    SPErr(SPAPI* ReleaseSuite)(const char* name, A_long version);
    SPBoolean(SPAPI* IsEqual)(const char* token1, const char* token2);
    SPErr(SPAPI* AllocateBlock)(size_t size, void** block);
    SPErr(SPAPI* FreeBlock)(void* block);
    SPErr(SPAPI* ReallocateBlock)(void* block, size_t newSize, void** newblock);
    SPErr(SPAPI* Undefined)(void);
} SPBasicSuite;

}  // extern "C"
