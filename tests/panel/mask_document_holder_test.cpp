// The Stroke Stack's hold on a mask too large for the render document cache:
// draws, cursor events and drag events decode its bytes once, a changed
// mask (same size or not) is decoded again, equal bytes in a new handle are
// not, the panel's own writes are held as written and decoded never, masks
// the cache keeps are not held twice, running out of memory while decoding
// fails that event alone, holding nothing stale, and a write that fails
// leaves the hold on what the handle still holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "host/process_caches.h"
#include "host/render_document_cache.h"
#include "panel/mask_document_holder.h"
#include "tests/host/failing_allocator.h"
#include "tests/panel/panel_host.h"

namespace brenvallis {
namespace {

using testing::FailingAllocations;
using testing::PanelHost;

constexpr std::size_t kBigStrokes = 12;
constexpr std::size_t kBigPoints = 125'000;

// Twelve long strokes, ids 1 to 12: 18 MB of mask bytes, which with their
// decoded Document exceed the render document cache's budget.
const std::vector<Stroke>& bigStack() {
    static const std::vector<Stroke> strokes = [] {
        std::vector<Stroke> s(kBigStrokes);
        for (std::size_t i = 0; i < kBigStrokes; ++i) {
            s[i].id = i + 1;
            s[i].points.reserve(kBigPoints);
            for (std::size_t j = 0; j < kBigPoints; ++j) {
                s[i].points.pushBack(
                    Point{static_cast<float>(j % 1920), static_cast<float>(i * 80 + j % 64), 0.5f});
            }
        }
        return s;
    }();
    return strokes;
}

int g_loads = 0;
std::shared_ptr<const Document> countedLoad(const PF_InData* in, PF_Handle handle,
                                            ae::DocumentLoadInfo* info) {
    ++g_loads;
    return ae::loadMaskDocument(in, handle, info);
}
// The decode itself running out of memory.
std::shared_ptr<const Document> loadWithoutMemory(const PF_InData* in, PF_Handle handle,
                                                  ae::DocumentLoadInfo* info) {
    ++g_loads;
    const FailingAllocations noMemory;
    return ae::loadMaskDocument(in, handle, info);
}
// Memory running out just after the decode, while the holder keeps the bytes.
std::optional<FailingAllocations> g_noMemoryAfterLoad;
std::shared_ptr<const Document> loadThenRunOut(const PF_InData* in, PF_Handle handle,
                                               ae::DocumentLoadInfo* info) {
    ++g_loads;
    auto document = ae::loadMaskDocument(in, handle, info);
    g_noMemoryAfterLoad.emplace();
    return document;
}

class MaskDocumentHolderTest : public ::testing::Test {
  protected:
    MaskDocumentHolderTest() {
        p.params.setKeepUndoValues(false);
        g_loads = 0;
        // The context's state as its first event makes it, with the holder
        // counting the loads.
        state().maskDocument.setLoader(&countedLoad);
    }

    StrokeStackPanelState& state() {
        return StrokeStackPanelState::getOrCreate(&p.events.context(p.panel));
    }
    // The Stroke cell texts of the page, top row first.
    std::vector<std::string> drawnStrokeNumbers() {
        std::vector<std::string> numbers;
        for (const auto& op : p.host.drawbot.lastSurface().ops) {
            if (op.kind == simhost::DrawbotOpKind::DrawString && op.origin.x == 67.0f) {
                numbers.push_back(op.text);
            }
        }
        return numbers;
    }
    bool renderCacheHoldsADocument() {
        const auto entry = ae::processCaches().documents.find(p.host.in.get()->effect_ref);
        if (!entry) {
            return false;
        }
        const std::lock_guard lock(entry->mutex);
        return entry->document != nullptr;
    }
    // The hold answers for the handle as it is now without decoding, with a
    // Document that encodes to exactly the handle's bytes.
    ::testing::AssertionResult holdsTheHandlesDocument() {
        const int loads = g_loads;
        ae::DocumentLoadInfo info;
        const auto document = state().maskDocument.load(
            p.host.in.get(), p.params[ae::kParamMaskStrokes].u.arb_d.value, &info);
        if (g_loads != loads || !info.reused) {
            return ::testing::AssertionFailure() << "the hold decoded the handle again";
        }
        if (writeMaskBinary(document->strokes) != p.maskBytes()) {
            return ::testing::AssertionFailure() << "the held Document is not the handle's";
        }
        return ::testing::AssertionSuccess();
    }
    void expectNothingHeldByTheHost() {
        EXPECT_EQ(p.host.heap.outstandingLocks(), 0);
        EXPECT_EQ(p.host.basic.outstanding(), 0);
        EXPECT_EQ(p.host.drawbot.liveObjects(), 0);
        EXPECT_EQ(p.host.heap.misuses(), 0);
    }

    PanelHost p;
};

TEST_F(MaskDocumentHolderTest, DrawsAndHoversOverAMaskBeyondTheCacheDecodeItOnce) {
    p.setMask(bigStack());
    ASSERT_EQ(p.events.draw(p.panel).err, PF_Err_NONE);
    ASSERT_FALSE(renderCacheHoldsADocument());
    const std::uint64_t serial = state().viewSerial;
    for (int i = 0; i < 5; ++i) {
        const simhost::EventOutcome hover = p.events.hover(p.panel, PanelHost::rowPoint(i, 180));
        ASSERT_EQ(hover.err, PF_Err_NONE);
        EXPECT_EQ(hover.cursor, 52);
        ASSERT_EQ(p.events.draw(p.panel).err, PF_Err_NONE);
    }
    EXPECT_EQ(g_loads, 1);
    EXPECT_TRUE(state().maskDocument.holds());
    // The view kept its copy: the document's generation did not change.
    EXPECT_EQ(state().viewSerial, serial);
    EXPECT_EQ(drawnStrokeNumbers(),
              (std::vector<std::string>{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11"}));
    expectNothingHeldByTheHost();
}

TEST_F(MaskDocumentHolderTest, OnlyChangedBytesAreDecodedAgain) {
    struct Case {
        const char* name;
        std::uint64_t firstId;        // the id of the bottom stroke after the change
        bool dropLastPoint;           // the bytes shrink by one point
        int loads;                    // loads of the draw after the change
        std::uint64_t serialChanges;  // the view copied a new document
    };
    const Case cases[] = {
        {"equal bytes in a new handle", 1, false, 0, 0},
        {"one id changed, same size", 7001, false, 1, 1},
        {"one point fewer", 1, true, 1, 1},
    };
    p.setMask(bigStack());
    ASSERT_EQ(p.events.draw(p.panel).err, PF_Err_NONE);
    for (const Case& c : cases) {
        std::vector<Stroke> changed = bigStack();
        changed[0].id = c.firstId;
        if (c.dropLastPoint) {
            changed[kBigStrokes - 1].points.resize(kBigPoints - 1);
        }
        p.setMask(changed);
        // Settle what the case changed, so the next case starts held.
        const std::uint64_t serial = state().viewSerial;
        g_loads = 0;
        ASSERT_EQ(p.events.draw(p.panel).err, PF_Err_NONE) << c.name;
        EXPECT_EQ(g_loads, c.loads) << c.name;
        EXPECT_EQ(state().viewSerial != serial ? 1u : 0u, c.serialChanges) << c.name;
        EXPECT_EQ(drawnStrokeNumbers().at(0), std::to_string(c.firstId)) << c.name;
        EXPECT_TRUE(state().maskDocument.holds()) << c.name;
        // Held again: a hover decodes nothing.
        g_loads = 0;
        ASSERT_EQ(p.events.hover(p.panel, PanelHost::rowPoint(0, 80)).err, PF_Err_NONE);
        EXPECT_EQ(g_loads, 0) << c.name;
        p.setMask(bigStack());
        ASSERT_EQ(p.events.draw(p.panel).err, PF_Err_NONE) << c.name;
    }
    expectNothingHeldByTheHost();
}

TEST_F(MaskDocumentHolderTest, ClicksReadTheHeldDocumentAndTheirEditsAreNeverHidden) {
    p.setMask(bigStack());
    ASSERT_EQ(p.events.draw(p.panel).err, PF_Err_NONE);
    g_loads = 0;
    const std::uint64_t generation = state().viewSerial;
    // Selecting decodes nothing and writes nothing: the click's row view is
    // of the held Document.
    const simhost::EventOutcome select = p.tapRow(2, testing::kSelectOnlyX);
    ASSERT_EQ(select.err, PF_Err_NONE);
    EXPECT_TRUE(select.changed.empty() ||
                select.changed == std::vector<PF_ParamIndex>{ae::kParamSelectedStroke});
    EXPECT_EQ(p.selectedStroke(), 3);
    EXPECT_EQ(g_loads, 0);
    EXPECT_EQ(state().rowViewKey, generation);
    // An edit writes new bytes, which the hold takes as written: the next
    // draw decodes nothing and shows the edit.
    ASSERT_EQ(p.tapRow(2, testing::kModeX).err, PF_Err_NONE);
    EXPECT_EQ(p.mask()[2].mode, PaintMode::Restore);
    g_loads = 0;
    ASSERT_EQ(p.events.draw(p.panel).err, PF_Err_NONE);
    EXPECT_EQ(g_loads, 0);
    EXPECT_NE(state().viewSerial, generation);
    std::vector<std::string> modes;
    for (const auto& op : p.host.drawbot.lastSurface().ops) {
        if (op.kind == simhost::DrawbotOpKind::DrawString && op.origin.x == 109.0f) {
            modes.push_back(op.text);
        }
    }
    ASSERT_EQ(modes.size(), 11u);
    EXPECT_EQ(modes[1], "Erase");
    EXPECT_EQ(modes[2], "Restore");
    expectNothingHeldByTheHost();
}

TEST_F(MaskDocumentHolderTest, AMaskTheRenderCacheKeepsIsNotHeldTwice) {
    std::vector<Stroke> small(bigStack().begin(), bigStack().begin() + 3);
    for (Stroke& s : small) {
        s.points.resize(1000);
    }
    p.setMask(small);
    ASSERT_EQ(p.events.draw(p.panel).err, PF_Err_NONE);
    ASSERT_TRUE(renderCacheHoldsADocument());
    EXPECT_FALSE(state().maskDocument.holds());
    // A big mask is held; a small one after it lets the big one go.
    p.setMask(bigStack());
    ASSERT_EQ(p.events.draw(p.panel).err, PF_Err_NONE);
    EXPECT_TRUE(state().maskDocument.holds());
    p.setMask(small);
    ASSERT_EQ(p.events.draw(p.panel).err, PF_Err_NONE);
    EXPECT_FALSE(state().maskDocument.holds());
    EXPECT_EQ(drawnStrokeNumbers(), (std::vector<std::string>{"1", "2", "3"}));
}

TEST_F(MaskDocumentHolderTest, RunningOutOfMemoryWhileDecodingFailsThatEventAlone) {
    p.setMask(bigStack());
    ASSERT_EQ(p.events.draw(p.panel).err, PF_Err_NONE);
    ASSERT_TRUE(state().maskDocument.holds());

    // A changed mask whose decode finds no memory: the draw and the hover
    // fail as out of memory, and the stale Document is not kept.
    std::vector<Stroke> changed = bigStack();
    changed[0].id = 99;
    p.setMask(changed);
    state().maskDocument.setLoader(&loadWithoutMemory);
    EXPECT_EQ(p.events.draw(p.panel).err, PF_Err_OUT_OF_MEMORY);
    EXPECT_FALSE(state().maskDocument.holds());
    EXPECT_EQ(p.events.hover(p.panel, PanelHost::rowPoint(0, 80)).err, PF_Err_OUT_OF_MEMORY);
    expectNothingHeldByTheHost();

    // With memory back, the next draw shows the changed mask.
    state().maskDocument.setLoader(&countedLoad);
    g_loads = 0;
    ASSERT_EQ(p.events.draw(p.panel).err, PF_Err_NONE);
    EXPECT_EQ(g_loads, 1);
    EXPECT_EQ(drawnStrokeNumbers().at(0), "99");
    EXPECT_TRUE(state().maskDocument.holds());
    expectNothingHeldByTheHost();
}

TEST_F(MaskDocumentHolderTest, DragEventsDecodeNothingOverTheMaskOrTheirOwnWrites) {
    p.setMask(bigStack());
    ASSERT_EQ(p.events.draw(p.panel).err, PF_Err_NONE);
    ASSERT_FALSE(renderCacheHoldsADocument());
    const std::uint64_t mask = p.maskBytes().size();
    const PF_Point on = PanelHost::rowPoint(0, testing::kOnX);
    const PF_Point hardness = PanelHost::rowPoint(1, 290);
    const PF_Point name = PanelHost::rowPoint(0, testing::kStrokeX);
    const auto moved = [](PF_Point q, std::int32_t dx, std::int32_t dy = 0) {
        return PF_Point{q.h + dx, q.v + dy};
    };
    // Every event decodes nothing through the panel's hold: the press and
    // the release that write leave it holding what they wrote, so the events
    // after them read it as they read the unchanged mask.
    struct Step {
        const char* name;
        std::function<simhost::EventOutcome()> event;
        bool writes;
    };
    const Step steps[] = {
        {"a press in On switches the stroke", [&] { return p.events.press(p.panel, on); }, true},
        {"the first drag after the press's write",
         [&] { return p.events.drag(p.panel, moved(on, 1)); }, false},
        {"a drag over the same row", [&] { return p.events.drag(p.panel, moved(on, 2)); }, false},
        {"the sweep's release", [&] { return p.events.release(p.panel, moved(on, 2)); }, false},
        {"a press on Hardness", [&] { return p.events.press(p.panel, hardness); }, false},
        {"the first scrub step writes at once",
         [&] { return p.events.drag(p.panel, moved(hardness, -10)); }, true},
        {"a scrub step within 16 ms",
         [&] {
             p.clock.advance(1'000);
             return p.events.drag(p.panel, moved(hardness, -20));
         },
         false},
        {"a scrub step 16 ms after the write",
         [&] {
             p.clock.advance(16'000);
             return p.events.drag(p.panel, moved(hardness, -30));
         },
         true},
        {"Escape puts the hardness back",
         [&] { return p.events.keyDown(p.panel, PF_ControlCode_Escape); }, true},
        {"a press on the Stroke column", [&] { return p.events.press(p.panel, name); }, false},
        {"a reorder drag", [&] { return p.events.drag(p.panel, moved(name, 0, 60)); }, false},
        {"the reorder's release", [&] { return p.events.release(p.panel, moved(name, 0, 60)); },
         true},
    };
    for (const Step& step : steps) {
        g_loads = 0;
        const testing::CountedAllocations allocations;
        const simhost::EventOutcome o = step.event();
        const std::uint64_t bytes = allocations.bytes();
        ASSERT_EQ(o.err, PF_Err_NONE) << step.name;
        EXPECT_EQ(g_loads, 0) << step.name;
        const bool wrote =
            std::find(o.changed.begin(), o.changed.end(), ae::kParamMaskStrokes) != o.changed.end();
        EXPECT_EQ(wrote, step.writes) << step.name;
        // A write allocates the mask's encoding, which the hold then keeps:
        // no decode and no further copy of the mask.
        const std::uint64_t expected = step.writes ? mask : 0;
        EXPECT_LT(bytes, expected + mask / 64) << step.name;
        EXPECT_GE(bytes, expected) << step.name;
        EXPECT_TRUE(holdsTheHandlesDocument()) << step.name;
    }
    EXPECT_EQ(p.maskIds(), (std::vector<std::uint64_t>{2, 3, 1, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
    EXPECT_FALSE(p.mask()[2].enabled);
    EXPECT_FLOAT_EQ(p.mask()[0].hardness, 1.0f);
    expectNothingHeldByTheHost();
}

// An Invert click grows the mask by one stroke: the writer encodes the new
// mask, keeps a copy of the old bytes for a restore, resizes the handle and
// locks it to copy the bytes in. Whichever of those fails, the handle keeps
// its bytes and the hold answers for them without decoding; the same click
// then succeeds and the hold answers for its bytes, again without decoding.
TEST_F(MaskDocumentHolderTest, AFailedWriteLeavesTheHoldOnWhatTheHandleHolds) {
    const MaskBlob before = writeMaskBinary(bigStack());
    const std::size_t maskSized = before.size() / 2;
    struct Case {
        const char* name;
        std::function<void()> fault;  // armed just before the click
        bool allocation;              // the fault is the allocator's
        std::uint64_t nth;            // which mask-sized allocation fails
        int resizes;                  // resizes the failed click asked for
    };
    const Case cases[] = {
        {"the host's resize fails", [&] { p.host.heap.failNthResize(1); }, false, 0, 1},
        // The click's locks: the hold's comparison, the copy for a restore,
        // then the lock after the resize; the restore resizes back.
        {"the lock after the resize fails", [&] { p.host.heap.failNthLock(3); }, false, 0, 2},
        {"no memory for the new mask's encoding", nullptr, true, 1, 0},
        {"no memory for the copy of the old bytes", nullptr, true, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        p.setMask(bigStack());
        ASSERT_EQ(p.events.draw(p.panel).err, PF_Err_NONE);
        ASSERT_TRUE(state().maskDocument.holds());
        const int resizes = p.host.heap.resizeCalls();
        simhost::EventOutcome o;
        if (c.allocation) {
            const testing::FailingAllocationsFrom noMemory(c.nth, maskSized);
            o = p.tapButton(StackButtonId::Invert);
            EXPECT_EQ(noMemory.refused(), 1u);
        } else {
            c.fault();
            o = p.tapButton(StackButtonId::Invert);
            p.host.heap.failNthResize(0);
            p.host.heap.failNthLock(0);
        }
        EXPECT_EQ(p.host.heap.resizeCalls(), resizes + c.resizes);
        EXPECT_EQ(o.err, PF_Err_OUT_OF_MEMORY);
        EXPECT_TRUE(p.maskBytes() == before);
        EXPECT_TRUE(holdsTheHandlesDocument());
        expectNothingHeldByTheHost();

        o = p.tapButton(StackButtonId::Invert);
        ASSERT_EQ(o.err, PF_Err_NONE);
        ASSERT_EQ(p.mask().size(), kBigStrokes + 1);
        EXPECT_TRUE(holdsTheHandlesDocument());
    }
}

TEST_F(MaskDocumentHolderTest, NoMemoryToKeepTheBytesStillReturnsTheDocument) {
    p.setMask(bigStack());
    MaskDocumentHolder holder(&loadThenRunOut);
    PF_Handle mask = p.params[ae::kParamMaskStrokes].u.arb_d.value;
    std::shared_ptr<const Document> document = holder.load(p.host.in.get(), mask, nullptr);
    g_noMemoryAfterLoad.reset();
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->strokes.size(), kBigStrokes);
    EXPECT_FALSE(holder.holds());
    EXPECT_EQ(p.host.heap.outstandingLocks(), 0);
    // Not kept, so loaded again next time.
    g_loads = 0;
    holder.setLoader(&countedLoad);
    ae::DocumentLoadInfo info;
    const std::shared_ptr<const Document> loaded = holder.load(p.host.in.get(), mask, &info);
    EXPECT_EQ(loaded->strokes.size(), kBigStrokes);
    EXPECT_EQ(g_loads, 1);
    EXPECT_FALSE(info.reused);
    EXPECT_TRUE(holder.holds());
    // Held: the next load returns it as the render cache reports a reuse.
    const std::uint64_t generation = info.generation;
    EXPECT_EQ(holder.load(p.host.in.get(), mask, &info), loaded);
    EXPECT_TRUE(info.reused);
    EXPECT_EQ(info.generation, generation);
    EXPECT_EQ(info.pointCount, 0u);
    EXPECT_EQ(g_loads, 1);
}

}  // namespace
}  // namespace brenvallis
