/*
 * Checks from tables how exceptions become status codes. Each row holds a function that throws,
 * and the tests catch what it throws and compare the translation with the row. The first table
 * runs each thrower under three status mappings and two host error mappings; the second hands the
 * exception to recordEscapedFailure and checks the returned code and what was recorded on the
 * device record and in the render statistics. A new row is a new test, named by its first field.
 */
#include "gpu/failure_status.h"

#include <gtest/gtest.h>

#include <new>
#include <ostream>
#include <stdexcept>
#include <string>

#include "core/render_abort.h"
#include "gpu/gpu_render_handlers.h"
#include "host/host_error.h"
#include "host/render_stats.h"

namespace brenvallis::gpu {
namespace {

using ae::HostError;
using S = RenderStatus;

// One kind of exception and what each mapping answers for it.
struct FailureCase {
    // Becomes part of the test's name, so it must be unique within the table and made of
    // characters GoogleTest accepts there, without spaces or dashes.
    const char* name;
    // A plain function pointer, so the lambdas in the table cannot capture anything.
    void (*thrower)();
    // The three statuses can all differ for one exception: std::bad_alloc is OutOfMemory at
    // creation, Failed at set-down and OutOfMemoryRetry in a render.
    RenderStatus creation;
    RenderStatus setdown;
    RenderStatus render;
    // Expected under all three status mappings alike; 0 unless the thrower passes a result to
    // fail(), as with 2 and 700.
    std::int32_t driverResult;
    PF_Err entry;    // EffectMain's rules
    // Differs from entry for some standard exceptions: RenderAborted gives 517 there and 512 here.
    PF_Err handler;  // the GPU setup's and smart render's rules
};

// Written from the rules, not from the code: a GPU failure answers its kind
// (a render retries for no memory) and keeps its driver result; the host's
// kinds answer by each operation's rules.
const FailureCase kCases[] = {
    {"GpuUnavailable", [] { fail(FailureKind::Unavailable); }, S::Unavailable, S::Unavailable,
     S::Unavailable, 0, 512, 512},
    {"GpuOutOfMemory", [] { fail(FailureKind::OutOfMemory, 2); }, S::OutOfMemory, S::OutOfMemory,
     S::OutOfMemoryRetry, 2, 512, 512},
    {"GpuAborted", [] { fail(FailureKind::Aborted); }, S::Aborted, S::Aborted, S::Aborted, 0, 512,
     512},
    {"GpuInvalid", [] { fail(FailureKind::Invalid); }, S::Invalid, S::Invalid, S::Invalid, 0, 512,
     512},
    {"GpuDriverError", [] { fail(FailureKind::DriverError, 700); }, S::Failed, S::Failed, S::Failed,
     700, 512, 512},
    {"HostError515", [] { throw HostError(515); }, S::Failed, S::Failed, S::Failed, 0, 515, 515},
    {"HostError4", [] { throw HostError(4); }, S::Failed, S::Failed, S::Failed, 0, 4, 4},
    {"HostErrorZero", [] { throw HostError(0); }, S::Failed, S::Failed, S::Failed, 0, 0, 0},
    {"Int517", [] { throw 517; }, S::Failed, S::Failed, S::Failed, 0, 517, 517},
    {"BadAlloc", [] { throw std::bad_alloc(); }, S::OutOfMemory, S::Failed, S::OutOfMemoryRetry, 0,
     4, 4},
    {"RenderAborted", [] { throw RenderAborted(); }, S::Failed, S::Failed, S::Aborted, 0, 517, 512},
    {"InvalidArgument", [] { throw std::invalid_argument("x"); }, S::Failed, S::Failed, S::Invalid,
     0, 516, 512},
    {"LengthError", [] { throw std::length_error("x"); }, S::Failed, S::Failed, S::Invalid, 0, 516,
     512},
    {"OutOfRange", [] { throw std::out_of_range("x"); }, S::Failed, S::Failed, S::Failed, 0, 516,
     512},
    {"RuntimeError", [] { throw std::runtime_error("x"); }, S::Failed, S::Failed, S::Failed, 0, 516,
     512},
    {"Double", [] { throw 1.5; }, S::Failed, S::Failed, S::Failed, 0, 512, 512},
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name instead of the
// struct's raw bytes.
void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.name;
}

// The mapping reads the exception being handled, so it has to be called inside the catch block.
CaughtStatus statusFor(void (*thrower)(), const StatusMapping& rules) {
    try {
        thrower();
    } catch (...) {
        return currentExceptionToStatus(rules);
    }
    // Reached only if the thrower returned. No row expects a driver result of -1, so the test then
    // fails even where the status matches.
    return {S::Ok, -1};
}

PF_Err hostErrorFor(void (*thrower)(), const ae::ExceptionMapping& rules) {
    try {
        thrower();
    } catch (...) {
        return ae::currentExceptionToHostError(rules);
    }
    // 0 would not do as the mark for "nothing thrown", because the HostErrorZero row expects 0.
    return -1;
}

class FailureMappingTest : public ::testing::TestWithParam<FailureCase> {};

// The thrower runs five times, once for each rule set, since each translation needs an exception
// in flight.
TEST_P(FailureMappingTest, EachOperationAnswersByItsRules) {
    const FailureCase& c = GetParam();
    const CaughtStatus creation = statusFor(c.thrower, kCreationRules);
    const CaughtStatus setdown = statusFor(c.thrower, kSetdownRules);
    const CaughtStatus render = statusFor(c.thrower, kRenderRules);
    EXPECT_EQ(creation.status, c.creation);
    EXPECT_EQ(setdown.status, c.setdown);
    EXPECT_EQ(render.status, c.render);
    for (const CaughtStatus& s : {creation, setdown, render}) {
        EXPECT_EQ(s.driverResult, c.driverResult);
    }
    // The default-constructed mapping stands for the entry rules.
    EXPECT_EQ(hostErrorFor(c.thrower, {}), c.entry);
    EXPECT_EQ(hostErrorFor(c.thrower, kGpuHandlerRules), c.handler);
}

INSTANTIATE_TEST_SUITE_P(Throws, FailureMappingTest, ::testing::ValuesIn(kCases),
                         [](const auto& p) { return std::string(p.param.name); });

// What escapes a GPU render: no memory backs the device off, a thrown host
// error disables it unless it is a cancel (a 4 included), anything else
// disables it with 512.
struct EscapeCase {
    const char* name;
    void (*thrower)();
    PF_Err returned;
    bool disabled;
    // Separate from counted: bad_alloc adds one to both and leaves the device enabled, while
    // HostError(4) returns the same 4 but disables it and adds only to counted.
    std::uint64_t transient;  // back-off failures recorded
    std::uint64_t counted;    // gpuFailures added
};

// A GPU out-of-memory failure that escapes is not treated like std::bad_alloc: it disables the
// device and returns 512.
const EscapeCase kEscapes[] = {
    {"BadAlloc", [] { throw std::bad_alloc(); }, 4, false, 1, 1},
    {"HostError4", [] { throw HostError(4); }, 4, true, 0, 1},
    {"HostError515", [] { throw HostError(515); }, 515, true, 0, 1},
    {"Int517", [] { throw 517; }, 517, false, 0, 0},
    {"RenderAborted", [] { throw RenderAborted(); }, 512, true, 0, 1},
    {"RuntimeError", [] { throw std::runtime_error("x"); }, 512, true, 0, 1},
    {"GpuOutOfMemory", [] { fail(FailureKind::OutOfMemory, 2); }, 512, true, 0, 1},
};

void PrintTo(const EscapeCase& c, std::ostream* os) {
    *os << c.name;
}

class EscapedFailureTest : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(EscapedFailureTest, RecordsOnTheDeviceRecord) {
    const EscapeCase& c = GetParam();
    // A fresh record for each row, so disabled and the back-off count show this exception alone.
    GpuDeviceData record(nullptr, 0, nullptr);
    // The statistics outlive a single row, so only the difference is compared.
    const std::uint64_t before = ae::snapshotRenderStats().gpuFailures;
    PF_Err returned = -1;
    try {
        c.thrower();
    } catch (...) {
        returned = recordEscapedFailure(&record, ae::currentException());
    }
    EXPECT_EQ(returned, c.returned);
    EXPECT_EQ(record.disabled.load(), c.disabled);
    EXPECT_EQ(record.backoff.failureCount(), c.transient);
    EXPECT_EQ(ae::snapshotRenderStats().gpuFailures - before, c.counted);
}

INSTANTIATE_TEST_SUITE_P(Throws, EscapedFailureTest, ::testing::ValuesIn(kEscapes),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace brenvallis::gpu
