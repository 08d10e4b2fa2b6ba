// The entry tests' operator new is the host tests' one: while a refusal scope
// lives, allocations on its thread fail as it was told.
#include "tests/host/failing_allocator.cpp"  // NOLINT(bugprone-suspicious-include)
