// The "Mask Strokes" arbitrary-data callbacks, driven through EffectMain by
// the simulated host as project save, load, duplicate and print/scan do.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "core/mask_format.h"
#include "entry/effect_main.h"
#include "mask_store_test_support.h"
#include "sdk/ae_sdk.h"
#include "simhost/host/arbitrary_host.h"
#include "simhost/host/sim_host.h"

namespace brenvallis::ae {
namespace {

using simhost::ArbitraryHost;
using simhost::SimHost;
using store_testing::Bytes;
using store_testing::kEmptyDocument;
using store_testing::makeStrokes;

// "BVM5:" and the empty document's 16 bytes in lower-case hex.
const std::string kEmptyText = "BVM5:414c5048414d534b0500000000000000";

// Each test gets a fresh simulated host. Handles a test receives go through own or adopt, so that
// TearDown can dispose of them and then treat whatever is still live as a leak.
class StoreCallbackTest : public ::testing::Test {
  protected:
    // Disposes of the listed handles first and checks the heap afterwards. The isLive test lets a
    // test dispose of an owned handle itself, and a handle that was never listed shows up as a
    // nonzero live count.
    void TearDown() override {
        for (PF_Handle h : owned_) {
            if (host.heap.isLive(h)) {
                host.heap.dispose(h);
            }
        }
        EXPECT_EQ(host.heap.liveHandles(), 0);
        EXPECT_EQ(host.heap.outstandingLocks(), 0);
        EXPECT_EQ(host.heap.misuses(), 0);
    }

    PF_Handle adopt(const Bytes& b) { return own(host.heap.adopt(b)); }
    // Returns its argument, so that a handle can be listed and used in one expression, as in
    // host.heap.bytes(own(h)).
    PF_Handle own(PF_Handle h) {
        owned_.push_back(h);
        return h;
    }

    // Builds a request with the id the effect answers to and everything else zeroed. Pointers a
    // test does not set are therefore null, which the missing-pointer test relies on.
    PF_ArbParamsExtra request(PF_FunctionSelector selector) {
        PF_ArbParamsExtra x;
        std::memset(&x, 0, sizeof x);
        x.which_function = selector;
        x.id = 12;
        return x;
    }
    // Sends the request as it stands, without going through arb, so that a test can pass wrong
    // ids, short buffers and false sizes.
    PF_Err call(PF_ArbParamsExtra& x) {
        return host.command(PF_Cmd_ARBITRARY_CALLBACK, nullptr, nullptr, &x);
    }

    // Declared before arb, which is constructed from it; members are initialized in order of
    // declaration.
    SimHost host{&EffectMain, &PluginDataEntryFunction2};
    ArbitraryHost arb{host, 12};

  private:
    std::vector<PF_Handle> owned_;
};

// A null handle has to measure the same 16 bytes as the new value, because null stands for the
// empty document in these callbacks.
TEST_F(StoreCallbackTest, NewMakesTheSixteenByteEmptyDocument) {
    PF_Handle h = nullptr;
    ASSERT_EQ(arb.newValue(h), PF_Err_NONE);
    own(h);
    EXPECT_EQ(host.heap.bytes(h), kEmptyDocument);
    A_u_long size = 0;
    ASSERT_EQ(arb.flatSize(h, size), PF_Err_NONE);
    EXPECT_EQ(size, 16u);
    ASSERT_EQ(arb.flatSize(nullptr, size), PF_Err_NONE);
    EXPECT_EQ(size, 16u);
}

// Checks the two conditions separately: first a wrong id with selectors 0 to 10, then the right id
// with selectors outside that range. A null extra pointer is refused with the same error.
TEST_F(StoreCallbackTest, OnlyIdTwelveAndSelectorsZeroToTenAreServed) {
    PF_Handle out = nullptr;
    for (PF_FunctionSelector sel = 0; sel <= 10; ++sel) {
        PF_ArbParamsExtra x = request(sel);
        x.id = 11;
        x.u.new_func_params.arbPH = &out;  // a plausible field for NEW
        EXPECT_EQ(call(x), PF_Err_BAD_CALLBACK_PARAM) << sel;
    }
    for (PF_FunctionSelector sel : {11, -1, 1000}) {
        PF_ArbParamsExtra x = request(sel);
        EXPECT_EQ(call(x), PF_Err_BAD_CALLBACK_PARAM) << sel;
    }
    EXPECT_EQ(host.command(PF_Cmd_ARBITRARY_CALLBACK, nullptr, nullptr, nullptr),
              PF_Err_BAD_CALLBACK_PARAM);
    // A refused request must neither write its output nor ask the host for a handle, even in the
    // NEW case, where arbPH was filled in.
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(host.heap.newCalls(), 0);
}

// Selectors 1 and 10, dispose and scan, are left out of the loop because they answer null fields
// differently: scan reports unparseable text and dispose succeeds.
TEST_F(StoreCallbackTest, MissingRequiredPointersAreBadParameters) {
    for (PF_FunctionSelector sel : {0, 2, 3, 4, 5, 6, 7, 8, 9}) {
        PF_ArbParamsExtra x = request(sel);
        EXPECT_EQ(call(x), PF_Err_BAD_CALLBACK_PARAM) << sel;
    }
    PF_ArbParamsExtra scan = request(PF_Arbitrary_SCAN_FUNC);
    EXPECT_EQ(call(scan), PF_Err_CANNOT_PARSE_KEYFRAME_TEXT);
    PF_ArbParamsExtra dispose = request(PF_Arbitrary_DISPOSE_FUNC);
    EXPECT_EQ(call(dispose), PF_Err_NONE);  // a null handle: nothing to do
}

TEST_F(StoreCallbackTest, FlattenPassesTheBytesThroughAndRefusesASmallBuffer) {
    // Uses the version-4 form on purpose: if flattening re-encoded the value as version 5, the
    // bytes would no longer match.
    const Bytes v4 = store_testing::toVersion4(writeMaskBinary(makeStrokes(2, 3)));
    PF_Handle h = adopt(v4);
    std::vector<std::uint8_t> flat;
    ASSERT_EQ(arb.flatten(h, flat), PF_Err_NONE);
    EXPECT_EQ(flat, v4);  // no re-encoding: an older version stays as it is

    // One byte too short, and filled with 0xAB so that a partial write before the refusal would
    // show.
    Bytes small(v4.size() - 1, 0xAB);
    PF_ArbParamsExtra x = request(PF_Arbitrary_FLATTEN_FUNC);
    x.u.flatten_func_params.arbH = h;
    x.u.flatten_func_params.buf_sizeLu = static_cast<A_u_long>(small.size());
    x.u.flatten_func_params.flat_dataPV = small.data();
    EXPECT_EQ(call(x), PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_EQ(small, Bytes(v4.size() - 1, 0xAB));

    ASSERT_EQ(arb.flatten(nullptr, flat), PF_Err_NONE);
    EXPECT_EQ(flat, kEmptyDocument);
}

// A handle of size zero is not the same as a null handle: null flattens as the empty document,
// while this one is refused. The 7 in size must survive, which shows that the output is left alone
// on failure.
TEST_F(StoreCallbackTest, AHandleOfSizeZeroHasNoFlatSize) {
    PF_Handle h = adopt({});
    A_u_long size = 7;
    EXPECT_EQ(arb.flatSize(h, size), PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_EQ(size, 7u);
    std::vector<std::uint8_t> flat;
    EXPECT_EQ(arb.flatten(h, flat), PF_Err_BAD_CALLBACK_PARAM);
}

// One byte above 64 MiB is no mask value: every selector that reads the
// handle refuses it as a bad parameter before locking it or making a handle.
TEST_F(StoreCallbackTest, AHandleAboveSixtyFourMebibytesIsRefusedUnread) {
    // Starts with a valid empty document, so that the size, 67,108,865 bytes, and not a bad header
    // is the reason for the refusal.
    Bytes oversized(64u * 1024 * 1024 + 1, 0);
    std::memcpy(oversized.data(), kEmptyDocument.data(), kEmptyDocument.size());
    PF_Handle big = adopt(oversized);
    PF_Handle small = adopt(kEmptyDocument);
    // Taken after both adopt calls, so that the comparison at the end of the test covers only the
    // callbacks.
    const int locks = host.heap.lockCalls();
    const int news = host.heap.newCalls();
    A_u_long size = 7;
    EXPECT_EQ(arb.flatSize(big, size), PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_EQ(size, 7u);
    std::vector<std::uint8_t> buffer(16, 0xAB);
    PF_ArbParamsExtra x = request(PF_Arbitrary_FLATTEN_FUNC);
    x.u.flatten_func_params.arbH = big;
    // The largest 32-bit size, so that the refusal cannot be put down to a buffer too small for
    // the value.
    x.u.flatten_func_params.buf_sizeLu = 0xFFFFFFFFu;
    x.u.flatten_func_params.flat_dataPV = buffer.data();
    EXPECT_EQ(call(x), PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_EQ(buffer, Bytes(16, 0xAB));
    PF_Handle out = nullptr;
    EXPECT_EQ(arb.copy(big, out), PF_Err_BAD_CALLBACK_PARAM);
    // At t = 1.0 the right key is the one chosen, so the oversized handle is the one that would be
    // copied.
    EXPECT_EQ(arb.interp(small, big, 1.0, out), PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_EQ(out, nullptr);
    // A starting value of -1 shows whether a refused compare wrote a result. The oversized handle
    // is tried on both sides, once against null.
    PF_ArbCompareResult r = -1;
    EXPECT_EQ(arb.compare(big, small, r), PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_EQ(arb.compare(nullptr, big, r), PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_EQ(r, -1);
    A_u_long printed = 7;
    EXPECT_EQ(arb.printSize(big, printed), PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_EQ(printed, 7u);
    EXPECT_EQ(host.heap.lockCalls(), locks);
    EXPECT_EQ(host.heap.newCalls(), news);
}

// The counterpart of flatten, which keeps an older version as it is: loading a version-1 blob
// converts it.
TEST_F(StoreCallbackTest, UnflattenAlwaysStoresVersionFive) {
    PF_Handle h = nullptr;
    ASSERT_EQ(arb.unflatten(store_testing::kVersion1Blob, h), PF_Err_NONE);
    own(h);
    EXPECT_EQ(host.heap.bytes(h), store_testing::kVersion1AsVersion5);
}

TEST_F(StoreCallbackTest, UnflattenRefusesDamagedOrOversizedDataAndStoresNothing) {
    Bytes damaged = writeMaskBinary(makeStrokes(2, 2));
    // One byte after the end of an otherwise valid document is enough to make it damaged.
    damaged.push_back(0);
    PF_Handle h = nullptr;
    EXPECT_EQ(arb.unflatten(damaged, h), PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_EQ(h, nullptr);

    // A claimed size above 64 MiB is refused before anything is read.
    Bytes tiny = kEmptyDocument;
    PF_ArbParamsExtra x = request(PF_Arbitrary_UNFLATTEN_FUNC);
    // The buffer really holds 16 bytes, so reading up to the claimed size would run past its end.
    x.u.unflatten_func_params.buf_sizeLu = 64u * 1024 * 1024 + 1;
    x.u.unflatten_func_params.flat_dataPV = tiny.data();
    x.u.unflatten_func_params.arbPH = &h;
    EXPECT_EQ(call(x), PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_EQ(h, nullptr);
    EXPECT_EQ(host.heap.liveHandles(), 0);
}

// A version-1 blob of `strokes` Restore strokes of `points` points each
// (size 5, hardness 0.5, opacity 1, flow 0.25, aspect 1).
Bytes version1Blob(std::uint32_t strokes, std::uint32_t points) {
    // Six 4-byte fields, 24 bytes; the point count added below makes the 28 bytes per stroke that
    // the reserve call counts on.
    const Bytes record = store_testing::hexBytes(
        "01 00 00 00  00 00 a0 40  00 00 00 3f  00 00 80 3f  00 00 80 3e  00 00 80 3f");
    // Borrows the 16-byte header of the known version-1 blob and overwrites the stroke count at
    // offset 12.
    Bytes b(store_testing::kVersion1Blob.begin(), store_testing::kVersion1Blob.begin() + 16);
    store_testing::putU32(b, 12, strokes);
    // For 2 strokes of 3,500,000 points this is 16 + 2 * (28 + 28,000,000) = 56,000,072 bytes. The
    // multiplication is done in std::size_t, and reserving avoids repeated regrowth of a buffer
    // this large.
    b.reserve(16 + static_cast<std::size_t>(strokes) * (28 + 8 * std::size_t{points}));
    for (std::uint32_t i = 0; i < strokes; ++i) {
        b.insert(b.end(), record.begin(), record.end());
        for (int k = 0; k < 4; ++k) {
            // Writes the count lowest byte first, whatever the byte order of the machine.
            b.push_back(static_cast<std::uint8_t>(points >> (8 * k)));
        }
        for (std::uint32_t j = 0; j < points; ++j) {
            // The remainders keep the coordinates between 0 and 999, which a float holds exactly.
            // Both floats are then copied in the machine's own byte order, 8 bytes per point.
            const float xy[2] = {static_cast<float>(j % 1000), static_cast<float>(i % 1000)};
            const auto* raw = reinterpret_cast<const std::uint8_t*>(xy);
            b.insert(b.end(), raw, raw + sizeof xy);
        }
    }
    return b;
}

// An older project within 64 MiB whose version-5 form would not be: its
// own bytes, fully checked by the decode, are kept, so that saving the
// project again keeps every stroke.
TEST_F(StoreCallbackTest, AnOlderProjectTooLargeAsVersionFiveKeepsItsOwnBytes) {
    // The cases pass different limits. The first grows from 8 to 12 bytes per point and so exceeds
    // 67,108,864 bytes as version 5; the second is small in bytes but has too many strokes.
    const struct {
        const char* name;
        std::uint32_t strokes;
        std::uint32_t points;
    } cases[] = {
        {"points", 2, 3'500'000},   // 56 MB, 84 MB as version 5
        {"strokes", 1'000'000, 1},  // 36 MB, more strokes than version 5 holds
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes old = version1Blob(c.strokes, c.points);
        ASSERT_LE(old.size(), 64u * 1024 * 1024);
        PF_Handle h = nullptr;
        ASSERT_EQ(arb.unflatten(old, h), PF_Err_NONE);
        own(h);
        std::vector<std::uint8_t> flat;
        ASSERT_EQ(arb.flatten(h, flat), PF_Err_NONE);
        EXPECT_TRUE(flat == old);
        // Frees this case's large handle before the next one is built. It stays listed in owned_,
        // where TearDown passes over it if it is no longer live.
        host.heap.dispose(h);
    }
}

TEST_F(StoreCallbackTest, InterpolationHoldsTheLeftValueUntilTheRightKey) {
    PF_Handle left = adopt(writeMaskBinary(makeStrokes(1, 1, 1)));
    PF_Handle right = adopt(writeMaskBinary(makeStrokes(2, 1, 2)));
    // The step comes at exactly 1.0: 0.999 still gives the left value. NaN, for which ordered
    // comparisons are false, is expected to give the right one.
    const struct {
        double t;
        PF_Handle expected;
    } cases[] = {{0.0, left},
                 {0.5, left},
                 {0.999, left},
                 {1.0, right},
                 {std::numeric_limits<double>::quiet_NaN(), right}};
    for (const auto& c : cases) {
        PF_Handle out = nullptr;
        ASSERT_EQ(arb.interp(left, right, c.t, out), PF_Err_NONE) << c.t;
        // Every result is a new handle that the test owns; the keys themselves are disposed of
        // through their own entries.
        own(out);
        EXPECT_NE(out, c.expected);  // a copy, never the key's own handle
        EXPECT_EQ(host.heap.bytes(out), host.heap.bytes(c.expected)) << c.t;
    }
}

TEST_F(StoreCallbackTest, CompareReportsOnlyEqualOrNotEqual) {
    const Bytes b = writeMaskBinary(makeStrokes(2, 4));
    Bytes oneByteOff = b;
    // Flips the lowest bit of the last byte, so the two values have equal lengths and differ only
    // at the very end. A compare of sizes or of a leading part would miss it.
    oneByteOff.back() ^= 1;
    PF_Handle a = adopt(b);
    PF_Handle same = adopt(b);
    PF_Handle off = adopt(oneByteOff);
    PF_Handle empty = adopt(kEmptyDocument);
    PF_Handle other = adopt(writeMaskBinary(makeStrokes(1, 4)));
    // Covers one handle passed on both sides, separate handles with equal bytes, and null against
    // the empty document in both orders, which must count as equal.
    const struct {
        PF_Handle x, y;
        PF_ArbCompareResult expected;
    } cases[] = {
        {a, a, PF_ArbCompare_EQUAL},
        {a, same, PF_ArbCompare_EQUAL},
        {a, off, PF_ArbCompare_NOT_EQUAL},
        {a, other, PF_ArbCompare_NOT_EQUAL},
        {nullptr, empty, PF_ArbCompare_EQUAL},
        {empty, nullptr, PF_ArbCompare_EQUAL},
        {nullptr, nullptr, PF_ArbCompare_EQUAL},
        {nullptr, a, PF_ArbCompare_NOT_EQUAL},
    };
    for (const auto& c : cases) {
        PF_ArbCompareResult r = -1;
        ASSERT_EQ(arb.compare(c.x, c.y, r), PF_Err_NONE);
        EXPECT_EQ(r, c.expected);
    }
}

TEST_F(StoreCallbackTest, PrintWritesTheTextFormAndNeedsRoomForItsNul) {
    A_u_long size = 0;
    ASSERT_EQ(arb.printSize(nullptr, size), PF_Err_NONE);
    // 5 characters of header, 32 hex digits for 16 bytes, and the terminating NUL.
    EXPECT_EQ(size, 38u);
    std::string text;
    ASSERT_EQ(arb.print(nullptr, text), PF_Err_NONE);
    EXPECT_EQ(text, kEmptyText);

    // Room for all 37 characters but not for the NUL. The buffer must come back untouched, not
    // filled with cut-off text.
    std::vector<char> buffer(37, 'x');
    PF_ArbParamsExtra x = request(PF_Arbitrary_PRINT_FUNC);
    x.u.print_func_params.print_sizeLu = 37;
    x.u.print_func_params.print_bufferPC = buffer.data();
    EXPECT_EQ(call(x), PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_EQ(std::string(buffer.begin(), buffer.end()), std::string(37, 'x'));

    // An older handle prints as version 5.
    PF_Handle v1 = adopt(store_testing::kVersion1Blob);
    ASSERT_EQ(arb.print(v1, text), PF_Err_NONE);
    EXPECT_EQ(text.substr(0, 13), "BVM5:414c5048");
    // Two digits per byte after the 5-character header; the size of a std::string does not count
    // the NUL.
    EXPECT_EQ(text.size(), 5 + 2 * store_testing::kVersion1AsVersion5.size());
}

TEST_F(StoreCallbackTest, ScanReadsOneTrailingNulAndFailsEverythingElseAsUnparseable) {
    // One request serves all the scans below, and its arbPH points at h. That is why h is reset to
    // null before a call that must store nothing: a handle left from an earlier success would hide
    // the result.
    PF_ArbParamsExtra x = request(PF_Arbitrary_SCAN_FUNC);
    PF_Handle h = nullptr;
    x.u.scan_func_params.arbPH = &h;
    // Takes the count apart from the string, so that a test can claim more bytes than the string
    // has.
    const auto scanBytes = [&](const std::string& s, A_u_long count) {
        x.u.scan_func_params.bufPC = s.data();
        x.u.scan_func_params.bytes_to_scanLu = count;
        return call(x);
    };
    const std::string withNul = kEmptyText + '\0';
    ASSERT_EQ(scanBytes(withNul, static_cast<A_u_long>(withNul.size())), PF_Err_NONE);
    EXPECT_EQ(host.heap.bytes(own(h)), kEmptyDocument);
    h = nullptr;
    ASSERT_EQ(scanBytes(kEmptyText, static_cast<A_u_long>(kEmptyText.size())), PF_Err_NONE);
    EXPECT_EQ(host.heap.bytes(own(h)), kEmptyDocument);

    // Each of these has a single defect: a second NUL, a lower-case header, or a last digit that
    // is not hexadecimal.
    const std::string twoNuls = kEmptyText + '\0' + '\0';
    const std::string badHeader = "bvm5:414c5048414d534b0500000000000000";
    const std::string badDigit = "BVM5:414c5048414d534b050000000000000g";
    // Upper-case digits and a header numbered 3 are both accepted, and the bytes stored are still
    // those of the empty document.
    const std::string upperDigitsOtherHeader = "BVM3:414C5048414D534B0500000000000000";
    for (const std::string* bad : {&twoNuls, &badHeader, &badDigit}) {
        h = nullptr;
        EXPECT_EQ(scanBytes(*bad, static_cast<A_u_long>(bad->size())),
                  PF_Err_CANNOT_PARSE_KEYFRAME_TEXT);
        EXPECT_EQ(h, nullptr);
    }
    // The string has only 37 characters, so a scan that trusted this count would read far past its
    // end.
    EXPECT_EQ(scanBytes(kEmptyText, 134'217'857u), PF_Err_CANNOT_PARSE_KEYFRAME_TEXT);
    EXPECT_EQ(h, nullptr);
    ASSERT_EQ(
        scanBytes(upperDigitsOtherHeader, static_cast<A_u_long>(upperDigitsOtherHeader.size())),
        PF_Err_NONE);
    EXPECT_EQ(host.heap.bytes(own(h)), kEmptyDocument);

    // Any other host failure is unparseable text too; running out of memory is not.
    h = nullptr;
    // Takes the host's function for new handles away for one call. It has to be put back before
    // the next step, which needs that function present so that the heap itself can fail the
    // request.
    auto newHandle = host.in.utils().host_new_handle;
    host.in.utils().host_new_handle = nullptr;
    EXPECT_EQ(scanBytes(kEmptyText, static_cast<A_u_long>(kEmptyText.size())),
              PF_Err_CANNOT_PARSE_KEYFRAME_TEXT);
    host.in.utils().host_new_handle = newHandle;
    host.heap.failNthNew(1);
    EXPECT_EQ(scanBytes(kEmptyText, static_cast<A_u_long>(kEmptyText.size())),
              PF_Err_OUT_OF_MEMORY);
    EXPECT_EQ(h, nullptr);
}

// Each route has to return the same bytes: flatten then unflatten, copy, and print then scan. The
// document is already version 5, so no conversion can account for a difference.
TEST_F(StoreCallbackTest, ProjectRoundTripsKeepTheStrokes) {
    const Bytes b = writeMaskBinary(makeStrokes(5, 7));
    PF_Handle h = adopt(b);
    // Save and load.
    std::vector<std::uint8_t> flat;
    ASSERT_EQ(arb.flatten(h, flat), PF_Err_NONE);
    PF_Handle loaded = nullptr;
    ASSERT_EQ(arb.unflatten(flat, loaded), PF_Err_NONE);
    EXPECT_EQ(host.heap.bytes(own(loaded)), b);
    // Duplicate.
    PF_Handle dup = nullptr;
    ASSERT_EQ(arb.copy(h, dup), PF_Err_NONE);
    EXPECT_EQ(host.heap.bytes(own(dup)), b);
    // Copy and paste as text.
    std::string text;
    ASSERT_EQ(arb.print(h, text), PF_Err_NONE);
    PF_Handle pasted = nullptr;
    ASSERT_EQ(arb.scan(text, pasted), PF_Err_NONE);
    EXPECT_EQ(host.heap.bytes(own(pasted)), b);
    // Dispose through the callback.
    PF_Handle gone = nullptr;
    // Left out of owned_ on purpose: if the dispose callback did not free it, TearDown would count
    // it as a live handle.
    ASSERT_EQ(arb.copy(nullptr, gone), PF_Err_NONE);
    EXPECT_EQ(host.heap.bytes(gone), kEmptyDocument);
    EXPECT_EQ(arb.dispose(gone), PF_Err_NONE);
    EXPECT_FALSE(host.heap.isLive(gone));
}

// Every selector with every host call failing in turn: the result is the
// host error, nothing is stored, nothing leaks or stays locked, and the
// value passed in keeps its bytes.
TEST_F(StoreCallbackTest, FaultSweepOverEverySelector) {
    const Bytes b = writeMaskBinary(makeStrokes(3, 5));
    // Encodes b by hand instead of calling print, so that the scan case does not depend on another
    // selector. A byte 0x4c becomes "4c", high half first.
    const std::string text = "BVM5:" + [&] {
        static const char* digits = "0123456789abcdef";
        std::string hex;
        for (std::uint8_t byte : b) {
            hex += digits[byte >> 4];
            hex += digits[byte & 15];
        }
        return hex;
    }();
    PF_Handle source = adopt(b);
    PF_Handle other = adopt(kEmptyDocument);
    // Same bytes as source in a different handle, so that compare is given two distinct values to
    // read.
    PF_Handle twin = adopt(b);

    struct Case {
        const char* name;
        PF_Err failure;  // the result when a host call fails
        // Cases that make no handle ignore out, which then stays null; the loop uses this to tell
        // whether there is something to own.
        std::function<PF_Err(PF_Handle& out)> run;
    };
    const std::vector<Case> cases = {
        {"new", 4, [&](PF_Handle& out) { return arb.newValue(out); }},
        {"copy", 4, [&](PF_Handle& out) { return arb.copy(source, out); }},
        {"copy null", 4, [&](PF_Handle& out) { return arb.copy(nullptr, out); }},
        {"unflatten", 4, [&](PF_Handle& out) { return arb.unflatten(b, out); }},
        {"interp", 4, [&](PF_Handle& out) { return arb.interp(source, other, 0.25, out); }},
        {"scan", 4, [&](PF_Handle& out) { return arb.scan(text, out); }},
        {"flatten", 4,
         [&](PF_Handle&) {
             std::vector<std::uint8_t> f;
             return arb.flatten(source, f);
         }},
        {"compare", 4,
         [&](PF_Handle&) {
             PF_ArbCompareResult r;
             return arb.compare(source, twin, r);
         }},
        {"print size", 4,
         [&](PF_Handle&) {
             A_u_long n;
             return arb.printSize(source, n);
         }},
        {"print", 4,
         [&](PF_Handle&) {
             std::string t;
             return arb.print(source, t);
         }},
    };
    for (const Case& c : cases) {
        int failed = 0;
        for (int kind = 0; kind < 2; ++kind) {
            // Goes past the number of host calls a selector may make. When the Nth call never
            // comes, the run simply succeeds, which is why both results are accepted below.
            for (int nth = 1; nth <= 4; ++nth) {
                SCOPED_TRACE(std::string(c.name) + (kind == 0 ? " new #" : " lock #") +
                             std::to_string(nth));
                // Read afresh for every run, because handles from earlier successful runs stay
                // live until TearDown.
                const int before = host.heap.liveHandles();
                kind == 0 ? host.heap.failNthNew(nth) : host.heap.failNthLock(nth);
                PF_Handle out = nullptr;
                const PF_Err err = c.run(out);
                // Both faults are disarmed before any checks, since one that was not reached would
                // otherwise strike a later, unrelated call.
                host.heap.failNthNew(0);
                host.heap.failNthLock(0);
                EXPECT_TRUE(err == PF_Err_NONE || err == c.failure) << err;
                EXPECT_EQ(host.heap.outstandingLocks(), 0);
                if (err != PF_Err_NONE) {
                    ++failed;
                    EXPECT_EQ(out, nullptr);
                    // A failed run must have disposed of any handle it had already made.
                    EXPECT_EQ(host.heap.liveHandles(), before);
                } else if (out != nullptr) {
                    own(out);
                    EXPECT_EQ(host.heap.liveHandles(), before + 1);
                }
                EXPECT_EQ(host.heap.bytes(source), b);
            }
        }
        // Without this, a case whose calls were never made to fail would pass the sweep without
        // testing anything.
        EXPECT_GT(failed, 0) << c.name;
    }
}

}  // namespace
}  // namespace brenvallis::ae
