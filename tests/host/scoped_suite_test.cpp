/*
 * Checks that a host suite is held exactly as long as the ScopedSuite object that asked for it. A
 * simulated suite table counts what is taken and given back, so each test can compare the count
 * inside a scope with the count after it. The failure cases show that a constructor that throws
 * leaves nothing to give back, and the last test gets its suite through the host's input record
 * instead of the table.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "host/host_error.h"
#include "host/scoped_suite.h"
#include "sdk/ae_suites.h"
#include "simhost/host/sim_host.h"

namespace {

using brenvallis::ae::ScopedSuite;
using brenvallis::simhost::BasicSuite;

TEST(ScopedSuiteTest, HoldsTheSuiteForItsScopeOnly) {
    BasicSuite basic;
    static const PF_WorldSuite2 world{};
    basic.provide(kPFWorldSuite, kPFWorldSuiteVersion2, &world);
    {
        ScopedSuite<PF_WorldSuite2> suite(basic.table(), kPFWorldSuite, kPFWorldSuiteVersion2);
        ASSERT_NE(suite.get(), nullptr);
        // Contents are compared, not addresses, so the check doesn't depend on where the suite's
        // table lives.
        EXPECT_EQ(std::memcmp(suite.get(), &world, sizeof world), 0);
        EXPECT_EQ(basic.outstanding(), 1);
    }
    EXPECT_EQ(basic.outstanding(), 0);
    EXPECT_EQ(basic.releaseCount(kPFWorldSuite, kPFWorldSuiteVersion2), 1);
}

TEST(ScopedSuiteTest, AMissingSuiteThrows515AndHoldsNothing) {
    BasicSuite basic;
    static const PF_WorldSuite2 world{};
    basic.provide(kPFWorldSuite, kPFWorldSuiteVersion2, &world);
    basic.withhold(kPFWorldSuite, kPFWorldSuiteVersion2);
    try {
        ScopedSuite<PF_WorldSuite2> suite(basic.table(), kPFWorldSuite, kPFWorldSuiteVersion2);
        FAIL() << "no throw";
    } catch (const brenvallis::ae::HostError& err) {
        EXPECT_EQ(err.error(), 515);
    }
    EXPECT_EQ(basic.outstanding(), 0);
    // A constructor that throws never gets its destructor run, so the count must already be level
    // here, with no release of a suite that was never taken.
    EXPECT_EQ(basic.unbalancedReleases(), 0);
    // The cast picks the constructor, since a bare nullptr would fit both pointer types.
    EXPECT_THROW(ScopedSuite<PF_WorldSuite2>(static_cast<const SPBasicSuite*>(nullptr),
                                             kPFWorldSuite, kPFWorldSuiteVersion2),
                 brenvallis::ae::HostError);
    EXPECT_THROW(ScopedSuite<PF_WorldSuite2>(static_cast<const PF_InData*>(nullptr), kPFWorldSuite,
                                             kPFWorldSuiteVersion2),
                 brenvallis::ae::HostError);
}

TEST(ScopedSuiteTest, ThroughTheInputRecord) {
    brenvallis::simhost::SimHost host(nullptr, nullptr);
    // Declared after host, so it is destroyed first and gives the suite back while the host still
    // exists.
    ScopedSuite<PF_HandleSuite1> handles(host.in.get(), kPFHandleSuite, kPFHandleSuiteVersion1);
    PF_Handle h = handles->host_new_handle(4);
    EXPECT_EQ(host.heap.liveHandles(), 1);
    handles->host_dispose_handle(h);
}

}  // namespace
