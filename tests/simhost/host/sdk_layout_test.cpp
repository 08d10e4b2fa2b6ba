// Where the host finds the fields of its records in a 64-bit plug-in: the
// output record's out flags 2 lies after the sound world, which a double
// aligns to 8 bytes, so a record laid out with a 4-byte sound world would
// hand the host its out flags 2 four bytes early. The custom-UI record
// starts with a reserved word: event flags in its place reach no window.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>

#include "sdk/ae_sdk.h"

namespace {

TEST(SdkLayoutTest, RecordFieldsSitWhereTheHostReadsThem) {
    if (sizeof(void*) != 8) {
        GTEST_SKIP() << "the offsets are those of 64-bit plug-ins";
    }
    struct Field {
        const char* name;
        std::size_t offset;
        std::size_t expected;
    };
    const Field fields[] = {
        {"PF_SoundWorld size", sizeof(PF_SoundWorld), 32},
        {"PF_SoundWorld alignment", alignof(PF_SoundWorld), 8},
        {"PF_InData.src_snd", offsetof(PF_InData, src_snd), 352},
        {"PF_InData.pica_basicP", offsetof(PF_InData, pica_basicP), 384},
        {"PF_InData.pre_effect_source_origin_x", offsetof(PF_InData, pre_effect_source_origin_x),
         392},
        {"PF_OutData.return_msg", offsetof(PF_OutData, return_msg), 100},
        {"PF_OutData.dest_snd", offsetof(PF_OutData, dest_snd), 368},
        {"PF_OutData.out_flags2", offsetof(PF_OutData, out_flags2), 400},
        {"PF_OutData size", sizeof(PF_OutData), 408},
        {"PF_CustomUIInfo.events", offsetof(PF_CustomUIInfo, events), 4},
        {"PF_CustomUIInfo size", sizeof(PF_CustomUIInfo), 44},
    };
    for (const Field& f : fields) {
        EXPECT_EQ(f.offset, f.expected) << f.name;
    }
}

}  // namespace
