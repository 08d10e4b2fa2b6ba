// The panel tests' operator new is the host tests' one: while a
// FailingAllocations lives, allocations on its thread fail.
#include "tests/host/failing_allocator.cpp"  // NOLINT(bugprone-suspicious-include)
