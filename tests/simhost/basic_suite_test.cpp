/*
 * Drives a BasicSuite through the function table it hands to plug-ins and compares its counters
 * after each step. A table is first provided under a name and version, then acquired and released
 * by the same pair. Each test builds its own BasicSuite, so the expected counts start from zero.
 */
#include <gtest/gtest.h>

#include "simhost/basic_suite.h"

namespace {

using brenvallis::simhost::BasicSuite;

TEST(BasicSuiteTest, AcquireAndReleaseByNameAndVersionWithCounts) {
    BasicSuite basic;
    static const int table = 42;
    basic.provide("PF World Suite", 2, &table);
    SPBasicSuite* sp = basic.table();
    const void* suite = nullptr;
    EXPECT_EQ(sp->AcquireSuite("PF World Suite", 2, &suite), kSPNoError);
    EXPECT_EQ(suite, &table);
    EXPECT_NE(sp->AcquireSuite("PF World Suite", 1, &suite), kSPNoError);  // another version
    // The output still held the table from the acquire before, so null here shows that a failed
    // acquire clears it.
    EXPECT_EQ(suite, nullptr);
    EXPECT_EQ(basic.acquireCount("PF World Suite", 2), 1);
    EXPECT_EQ(basic.outstanding(), 1);
    EXPECT_EQ(sp->ReleaseSuite("PF World Suite", 2), kSPNoError);
    EXPECT_EQ(basic.releaseCount("PF World Suite", 2), 1);
    EXPECT_EQ(basic.outstanding(), 0);
    EXPECT_NE(sp->ReleaseSuite("PF World Suite", 2), kSPNoError);  // once too often
    EXPECT_EQ(basic.unbalancedReleases(), 1);
}

TEST(BasicSuiteTest, AWithheldSuiteIsMissing) {
    BasicSuite basic;
    static const int table = 1;
    basic.provide("PF Handle Suite", 2, &table);
    basic.withhold("PF Handle Suite", 2);
    // Starts non-null, so the null expected below can only come from the refused acquire.
    const void* suite = &table;
    EXPECT_EQ(basic.table()->AcquireSuite("PF Handle Suite", 2, &suite), kSPSuiteNotFoundError);
    EXPECT_EQ(suite, nullptr);
    // Withholding hides the table without forgetting it: lifting it needs no second provide().
    basic.withhold("PF Handle Suite", 2, false);
    EXPECT_EQ(basic.table()->AcquireSuite("PF Handle Suite", 2, &suite), kSPNoError);
    basic.table()->ReleaseSuite("PF Handle Suite", 2);
    EXPECT_EQ(basic.table()->AcquireSuite("Never Offered", 1, &suite), kSPSuiteNotFoundError);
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
