#include <gtest/gtest.h>

#include "sdk/ae_errors.h"
#include "sdk/ae_suites.h"
#include "simhost/host/basic_suite.h"

namespace {

using brenvallis::simhost::BasicSuite;

TEST(BasicSuiteTest, AcquireAndReleaseByNameAndVersionWithCounts) {
    BasicSuite basic;
    static const int table = 42;
    basic.provide("Test Suite", 2, &table);
    SPBasicSuite* sp = basic.table();
    const void* suite = nullptr;
    EXPECT_EQ(sp->AcquireSuite("Test Suite", 2, &suite), kSPNoError);
    EXPECT_EQ(suite, &table);
    EXPECT_NE(sp->AcquireSuite("Test Suite", 1, &suite), kSPNoError);  // another version
    EXPECT_EQ(suite, nullptr);
    EXPECT_EQ(basic.acquireCount("Test Suite", 2), 1);
    EXPECT_EQ(basic.outstanding(), 1);
    EXPECT_EQ(sp->ReleaseSuite("Test Suite", 2), kSPNoError);
    EXPECT_EQ(basic.releaseCount("Test Suite", 2), 1);
    EXPECT_EQ(basic.outstanding(), 0);
    EXPECT_NE(sp->ReleaseSuite("Test Suite", 2), kSPNoError);  // once too often
    EXPECT_EQ(basic.unbalancedReleases(), 1);
}

TEST(BasicSuiteTest, AWithheldSuiteIsMissing) {
    BasicSuite basic;
    static const int table = 1;
    basic.provide("Other Test Suite", 2, &table);
    basic.withhold("Other Test Suite", 2);
    const void* suite = &table;
    EXPECT_EQ(basic.table()->AcquireSuite("Other Test Suite", 2, &suite), kSPSuiteNotFoundError);
    EXPECT_EQ(suite, nullptr);
    basic.withhold("Other Test Suite", 2, false);
    EXPECT_EQ(basic.table()->AcquireSuite("Other Test Suite", 2, &suite), kSPNoError);
    basic.table()->ReleaseSuite("Other Test Suite", 2);
    EXPECT_EQ(basic.table()->AcquireSuite("Never Offered", 1, &suite), kSPSuiteNotFoundError);
}

// A suite the host serves is handed out as the host's table: a copy in a
// block of the host's size for that name and version, with the entries the
// table holds when it is acquired.
TEST(BasicSuiteTest, AServedSuiteIsTheHostsTableWithItsEntriesAtAcquire) {
    BasicSuite basic;
    PF_WorldSuite2 world{};
    basic.provide(kPFWorldSuite, kPFWorldSuiteVersion2, &world);
    world.PF_GetPixelFormat = [](const PF_EffectWorld*, PF_PixelFormat* f) -> PF_Err {
        *f = PF_PixelFormat_ARGB64;
        return PF_Err_NONE;
    };
    const void* suite = nullptr;
    ASSERT_EQ(basic.table()->AcquireSuite(kPFWorldSuite, kPFWorldSuiteVersion2, &suite),
              kSPNoError);
    ASSERT_NE(suite, nullptr);
    EXPECT_NE(suite, &world);
    PF_PixelFormat format = 0;
    EXPECT_EQ(static_cast<const PF_WorldSuite2*>(suite)->PF_GetPixelFormat(nullptr, &format),
              PF_Err_NONE);
    EXPECT_EQ(format, 0x36316561);  // 'ae16', the first character in the lowest byte
    basic.table()->ReleaseSuite(kPFWorldSuite, kPFWorldSuiteVersion2);
}

// A table declared at another size than the host's stops the run when the
// plug-in acquires it.
TEST(BasicSuiteDeathTest, ATableOfAnotherSizeThanTheHostsStops) {
    struct ShortAppSuite {
        void* entries[13];  // 104 bytes; the host's "PF AE App Suite" 1 has 120
    };
    EXPECT_DEATH(
        {
            BasicSuite basic;
            static const ShortAppSuite shortSuite{};
            basic.provide(kPFAppSuite, 1, &shortSuite);
            const void* suite = nullptr;
            basic.table()->AcquireSuite(kPFAppSuite, 1, &suite);
        },
        "PF AE App Suite\" version 1 is 120 bytes in the host, 104 as declared");
}

TEST(BasicSuiteTest, BlocksAreCounted) {
    BasicSuite basic;
    void* block = nullptr;
    ASSERT_EQ(basic.table()->AllocateBlock(16, &block), kSPNoError);
    EXPECT_EQ(basic.liveBlocks(), 1);
    basic.table()->FreeBlock(block);
    EXPECT_EQ(basic.liveBlocks(), 0);
}

}  // namespace
