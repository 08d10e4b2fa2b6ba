// Every record, member, constant and suite name of the host's interface
// that our declarations in sdk/ give, checked against the host's published
// layout for 64-bit Windows (host_abi_facts.h). Runs natively and, in the
// Windows build, under Wine, where the layout is the real module's.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "gpu/cuda_driver.h"
#include "host/effect_version.h"
#include "sdk/ae_arbitrary.h"
#include "sdk/ae_effect.h"
#include "sdk/ae_gpu.h"
#include "sdk/ae_smart_render.h"
#include "sdk/ae_suites.h"
#include "sdk/aegp_utility.h"
#include "sdk/drawbot.h"
#include "sdk/sp_basic.h"
#include "sdk/wintab.h"
#include "tests/sdk/host_abi_facts.h"

namespace {

using namespace brenvallis;

struct RecordRow {
    const char* name;
    std::size_t size, align, hostSize, hostAlign;
};
struct MemberRow {
    const char* name;
    std::size_t offset, size, hostOffset, hostSize;
};
struct ConstantRow {
    const char* name;
    std::uint64_t value, hostValue;
};

#define BV_RECORD_ROW(T, size, align) RecordRow{#T, sizeof(T), alignof(T), size, align},
#define BV_MEMBER_ROW(T, path, offset, size)                                                   \
    MemberRow{#T "." #path, offsetof(T, path), sizeof(static_cast<T*>(nullptr)->path), offset, \
              size},
// Constants compare at the host's width: a 32-bit one by its low 32 bits,
// whatever type our declaration gives it.
#define BV_CONSTANT_ROW(name, value, bits)                                                   \
    ConstantRow{#name,                                                                       \
                (bits) == 64 ? static_cast<std::uint64_t>(name)                              \
                             : static_cast<std::uint64_t>(static_cast<std::uint32_t>(name)), \
                (bits) == 64 ? static_cast<std::uint64_t>(value)                             \
                             : static_cast<std::uint64_t>(static_cast<std::uint32_t>(value))},

const RecordRow kRecords[] = {BV_HOST_RECORDS(BV_RECORD_ROW)};
const MemberRow kMembers[] = {BV_HOST_MEMBERS(BV_MEMBER_ROW)};
const ConstantRow kConstants[] = {BV_HOST_CONSTANTS(BV_CONSTANT_ROW)};

TEST(HostAbiLayoutTest, EveryRecordHasTheHostsSizeAndAlignment) {
    for (const RecordRow& r : kRecords) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(r.size, r.hostSize);
        EXPECT_EQ(r.align, r.hostAlign);
    }
}

TEST(HostAbiLayoutTest, EveryMemberLiesWhereTheHostHasIt) {
    for (const MemberRow& m : kMembers) {
        SCOPED_TRACE(m.name);
        EXPECT_EQ(m.offset, m.hostOffset);
        EXPECT_EQ(m.size, m.hostSize);
    }
}

TEST(HostAbiLayoutTest, EveryConstantHasTheHostsValue) {
    for (const ConstantRow& c : kConstants) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.value, c.hostValue);
    }
}

TEST(HostAbiLayoutTest, SuiteAndEntryNamesAreTheHosts) {
#define BV_STRING_CHECK(name, text) EXPECT_STREQ(name, text) << #name;
    BV_HOST_STRINGS(BV_STRING_CHECK)
#undef BV_STRING_CHECK
}

TEST(HostAbiLayoutTest, TheEffectVersionPacksAsTheHostsVersionMacro) {
#define BV_VERSION_CHECK(v, sub, bug, stage, build, packed) \
    EXPECT_EQ(ae::packEffectVersion(v, sub, bug, stage, build), packed) << v << "." << sub;
    BV_HOST_VERSIONS(BV_VERSION_CHECK)
#undef BV_VERSION_CHECK
}

}  // namespace
