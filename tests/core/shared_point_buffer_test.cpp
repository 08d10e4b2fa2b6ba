/*
 * Checks a copy-on-write point buffer, the vector inside it and the arena that hands out storage
 * from shared chunks. A plain copy shares storage and the first write detaches it; once lasting
 * write access has been handed out the storage carries a mark, and copies are deep while it is
 * set. The tests tell sharing from copying by comparing storage addresses and use counts. The
 * arena tests fill buffers, let the arena go, and then check that the points still hold.
 */
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "core/shared_point_buffer.h"
#include "core/stroke.h"

namespace brenvallis {
namespace {

using Buffer = SharedPointBuffer<Point>;

// pushBack leaves no mark, so copies of the result share its storage. Given no points, it returns
// a buffer without storage.
Buffer bufferOf(std::initializer_list<Point> pts) {
    Buffer b;
    for (const Point& p : pts) {
        b.pushBack(p);
    }
    return b;
}

TEST(StrokeModelTest, DefaultStrokeHasTheDocumentedDefaults) {
    const Stroke s;
    EXPECT_EQ(s.mode, PaintMode::Erase);
    EXPECT_EQ(s.size, 40.0f);
    EXPECT_EQ(s.hardness, 1.0f);
    EXPECT_EQ(s.opacity, 1.0f);
    EXPECT_EQ(s.flow, 1.0f);
    EXPECT_EQ(s.pixelAspect, 1.0f);
    EXPECT_TRUE(s.points.empty());
    EXPECT_EQ(s.points.storage(), nullptr);
    EXPECT_EQ(s.lifetime, StrokeLifetime::Constant);
    EXPECT_EQ(s.start, 0);
    EXPECT_EQ(s.timeScale, 1u);
    EXPECT_EQ(s.length, 1u);
    EXPECT_TRUE(s.enabled);
    EXPECT_EQ(s.id, 0u);
    EXPECT_EQ(s.colour, -1.0f);
    EXPECT_EQ(s.pressureTarget, PressureTarget::Size);
}

TEST(StrokeModelTest, EnumerationValuesAreTheStoredOnes) {
    EXPECT_EQ(static_cast<int>(PaintMode::Erase), 0);
    EXPECT_EQ(static_cast<int>(PaintMode::Restore), 1);
    EXPECT_EQ(static_cast<int>(PaintMode::Invert), 2);
    EXPECT_EQ(static_cast<int>(StrokeLifetime::Single), 1);
    EXPECT_EQ(static_cast<int>(StrokeLifetime::Range), 2);
    EXPECT_EQ(static_cast<int>(PressureTarget::Hardness), 1);
    EXPECT_EQ(static_cast<int>(PressureTarget::Opacity), 2);
    EXPECT_EQ(static_cast<int>(PressureTarget::Flow), 3);
}

TEST(SharedPointBufferTest, EmptyBuffersReadTheOneSharedEmptyVector) {
    const Buffer a;
    const Stroke s;
    // Both buffers have no storage, yet points() returns a reference to one shared empty vector,
    // so readers need no null check.
    EXPECT_EQ(&a.points(), &s.points.points());
    EXPECT_EQ(a.size(), 0u);
    EXPECT_TRUE(a.empty());
    const Buffer copy = a;
    EXPECT_EQ(copy.storage(), nullptr);
}

TEST(SharedPointBufferTest, MaxSizeIsTheVectorLimit) {
    EXPECT_EQ(Buffer::maxSize(), std::vector<Point>().max_size());
}

TEST(SharedPointBufferTest, CopySharesUnmarkedStorageAndWriteDetaches) {
    Stroke a;
    a.points = bufferOf({{1, 2, 0.5f}, {3, 4, 1}});
    Stroke b = a;
    ASSERT_EQ(&a.points.points(), &b.points.points());
    EXPECT_EQ(a.points.useCount(), 2);

    // b gives up its share before the write, so a keeps x = 1 and is the sole owner again. The
    // reference handed out here also leaves the mark on b's new storage.
    b.points.mutableAt(0).x = 9.0f;
    EXPECT_NE(a.points.storage(), b.points.storage());
    EXPECT_EQ(a.points[0].x, 1.0f);
    EXPECT_EQ(b.points[0].x, 9.0f);
    EXPECT_EQ(a.points.useCount(), 1);
    EXPECT_TRUE(b.points.mutableMarked());
}

TEST(SharedPointBufferTest, CopyOfMarkedStorageIsDeepAndUnmarked) {
    Buffer a = bufferOf({{1, 2, 1}});
    // The iterator can write at any later time. If b shared this storage, the write through it
    // below would change b as well, so the mark forces a deep copy.
    auto it = a.mutableBegin();
    ASSERT_TRUE(a.mutableMarked());
    const Buffer b = a;
    EXPECT_NE(a.storage(), b.storage());
    EXPECT_FALSE(b.mutableMarked());
    EXPECT_TRUE(a.mutableMarked());
    it->x = 7.0f;  // the kept access still writes the source only
    EXPECT_EQ(a[0].x, 7.0f);
    EXPECT_EQ(b[0].x, 1.0f);

    Buffer c;
    c = a;  // assignment follows the same rule
    EXPECT_NE(c.storage(), a.storage());
    EXPECT_FALSE(c.mutableMarked());
}

TEST(SharedPointBufferTest, MarkingOperationsAndNonMarkingOperations) {
    struct Case {
        const char* name;
        void (*op)(Buffer&);
        // Operations that hand out a reference, iterator or pointer into the points set the mark,
        // as does insert; pushBack, reserve, resize and growForAppend leave it clear.
        // mutablePoints takes the choice from its argument.
        bool marks;
    };
    const Case cases[] = {
        {"mutablePoints(true)", [](Buffer& b) { b.mutablePoints(true); }, true},
        {"mutablePoints(false)", [](Buffer& b) { b.mutablePoints(false); }, false},
        {"mutableAt", [](Buffer& b) { b.mutableAt(0); }, true},
        {"mutableBack", [](Buffer& b) { b.mutableBack(); }, true},
        {"mutableBegin", [](Buffer& b) { b.mutableBegin(); }, true},
        {"mutableEnd", [](Buffer& b) { b.mutableEnd(); }, true},
        {"mutableData", [](Buffer& b) { b.mutableData(); }, true},
        {"insert",
         [](Buffer& b) {
             const Point p{5, 5, 1};
             b.insert(b.begin(), &p, &p + 1);
         },
         true},
        {"pushBack", [](Buffer& b) { b.pushBack({}); }, false},
        {"reserve", [](Buffer& b) { b.reserve(100); }, false},
        {"resize", [](Buffer& b) { b.resize(5); }, false},
        {"growForAppend", [](Buffer& b) { b.growForAppend(); }, false},
    };
    for (const Case& c : cases) {
        Buffer b = bufferOf({{1, 1, 1}, {2, 2, 1}});
        // Cuts the capacity down to the 2 points. With room left growForAppend would do nothing, b
        // would keep sharing and the storage check below would fail.
        b.mutablePoints(false).shrink_to_fit();
        const Buffer other = b;  // shared: every write must detach
        c.op(b);
        EXPECT_EQ(b.mutableMarked(), c.marks) << c.name;
        EXPECT_NE(b.storage(), other.storage()) << c.name;
        EXPECT_FALSE(other.mutableMarked()) << c.name;
        EXPECT_EQ(other.size(), 2u) << c.name;
    }
}

TEST(SharedPointBufferTest, InsertPlacesPointsBeforeThePositionOfASharedBuffer) {
    Buffer b = bufferOf({{1, 0, 1}, {4, 0, 1}});
    const Buffer other = b;
    const Point mid[] = {{2, 0, 1}, {3, 0, 1}};
    // begin() + 1 points into storage that other still shares. The insert detaches b, so the
    // position has to carry over as offset 1 into the new block: 1, then 2 and 3, then 4.
    b.insert(b.begin() + 1, std::begin(mid), std::end(mid));
    ASSERT_EQ(b.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(b[i].x, static_cast<float>(i + 1));
    }
    EXPECT_EQ(other.size(), 2u);
}

TEST(SharedPointBufferTest, NoOpResizeAndReserveKeepSharing) {
    Buffer b = bufferOf({{1, 1, 1}, {2, 2, 1}, {3, 3, 1}});
    const Buffer other = b;
    b.resize(3);
    EXPECT_EQ(b.storage(), other.storage());
    b.reserve(b.capacity());
    b.reserve(1);
    EXPECT_EQ(b.storage(), other.storage());
}

TEST(SharedPointBufferTest, ResizeValueInitialisesPoints) {
    Buffer b;
    b.resize(3);
    ASSERT_EQ(b.size(), 3u);
    for (const Point& p : b) {
        EXPECT_EQ(p.x, 0.0f);
        EXPECT_EQ(p.y, 0.0f);
        EXPECT_EQ(p.pressure, 1.0f);
    }
    // Neither resize nor the read loop over a non-const buffer sets the mark.
    EXPECT_FALSE(b.mutableMarked());
}

TEST(SharedPointBufferTest, GrowForAppendDoublesFromSixteen) {
    Buffer b;
    std::vector<std::size_t> capacities;
    // Room is added only when the size has reached the capacity: 16 at the first point, 32 at the
    // 17th, 64 at the 33rd and 128 at the 65th, where the loop ends.
    for (int i = 0; i < 65; ++i) {
        b.growForAppend();
        b.pushBack({static_cast<float>(i), 0, 1});
        capacities.push_back(b.capacity());
    }
    EXPECT_EQ(capacities[0], 16u);
    EXPECT_EQ(capacities[15], 16u);
    EXPECT_EQ(capacities[16], 32u);
    EXPECT_EQ(capacities[32], 64u);
    EXPECT_EQ(capacities[64], 128u);
}

TEST(SharedPointBufferTest, GrowForAppendDoesNothingWithRoomLeft) {
    Buffer b;
    b.reserve(4);
    b.pushBack({});
    const Buffer other = b;
    // One point in room for four: there is nothing to grow, so the shared storage is not detached
    // either.
    b.growForAppend();
    EXPECT_EQ(b.storage(), other.storage());
    EXPECT_EQ(b.capacity(), 4u);
}

TEST(SharedPointBufferTest, ReleaseMutableMarkLetsTheSoleOwnerShareAgain) {
    Buffer a = bufferOf({{1, 1, 1}});
    a.mutableData();
    const Buffer deep = a;
    EXPECT_NE(deep.storage(), a.storage());
    // Ends the write access given out above. The pointer from mutableData must be out of use by
    // now, since later copies share this storage and a write through it would reach them.
    a.releaseMutableMark();
    EXPECT_FALSE(a.mutableMarked());
    const Buffer shared = a;
    EXPECT_EQ(shared.storage(), a.storage());

    Buffer none;
    // With no storage there is no mark to clear, and none is allocated for it.
    none.releaseMutableMark();
    EXPECT_EQ(none.storage(), nullptr);
}

// The mark shares a word with the point vector's own fields: every change of
// the vector (a new block, a block given up, its flag of owning one) must
// leave the mark as it was, set or clear, in a record of its own block and
// in one of a decoded document's chunks.
TEST(SharedPointBufferTest, TheMarkOutlivesEveryChangeOfThePointVector) {
    // Leaves three points with (9, 9) in front, whatever the buffer held: 300 are appended, the
    // vector is cut to two and one is inserted at the start.
    const auto changes = [](Buffer& b) {
        PointVector& v = b.mutablePoints(false);
        v.reserve(v.capacity() + 100);  // a new heap block
        for (int i = 0; i < 300; ++i) {
            v.push_back({static_cast<float>(i), 0, 1});
        }
        v.resize(2);
        v.shrink_to_fit();
        v = PointVector(v);  // a copy assigned over it
        PointVector moved(std::move(v));
        v = std::move(moved);
        const Point p{9, 9, 1};
        v.insert(v.begin(), &p, &p + 1);
        return v.size();
    };
    for (const bool marked : {false, true}) {
        Buffer own = bufferOf({{1, 1, 1}, {2, 2, 1}});
        Buffer decoded;
        {
            // The arena is gone before the changes run, so decoded lives on in a chunk it keeps
            // alive itself. Its room is two points, and the reserve in changes moves the points
            // out to the heap.
            Buffer::Arena arena(1, 2);
            arena.attach(decoded, 2).push_back({1, 1, 1});
        }
        for (Buffer* b : {&own, &decoded}) {
            if (marked) {
                b->mutableData();
            }
            ASSERT_EQ(b->mutableMarked(), marked);
            const std::size_t n = changes(*b);
            EXPECT_EQ(b->mutableMarked(), marked) << (b == &own ? "own block" : "chunk");
            EXPECT_EQ(b->size(), n);
            EXPECT_EQ((*b)[0].x, 9.0f);
        }
    }
}

TEST(SharedPointBufferTest, MoveLeavesTheSourceEmpty) {
    Stroke a;
    a.points = bufferOf({{1, 2, 1}});
    const auto* storage = a.points.storage();
    Stroke b = std::move(a);
    // The storage pointer itself moves, so no point is copied.
    EXPECT_EQ(b.points.storage(), storage);
    EXPECT_TRUE(a.points.empty());  // NOLINT(bugprone-use-after-move)
    EXPECT_EQ(a.points.storage(), nullptr);
}

TEST(SharedPointBufferTest, SelfAssignmentChangesNothing) {
    Stroke a;
    a.points = bufferOf({{1, 2, 1}});
    // Marked storage is copied deeply on assignment. Assigning a buffer to itself must skip that,
    // or its storage would be replaced and the mark lost.
    a.points.mutableData();
    const auto* storage = a.points.storage();
    Stroke& self = a;
    a = self;
    EXPECT_EQ(a.points.storage(), storage);
    EXPECT_TRUE(a.points.mutableMarked());
    a.points = self.points;
    EXPECT_EQ(a.points.storage(), storage);
}

}  // namespace
}  // namespace brenvallis

namespace brenvallis {
namespace {

using Buffer = SharedPointBuffer<Point>;

// Writes points that tell whose they are: x is the tag of the buffer and y the index. holds()
// tests for the same pattern, so points overwritten by another buffer show up. It appends, so the
// vector has to be empty for holds() to accept the result. Indexes stay exact as floats up to
// 2^24, far above the 100,000 used here.
void fill(PointVector& points, std::size_t n, float tag) {
    for (std::size_t i = 0; i < n; ++i) {
        points.push_back({tag, static_cast<float>(i), 0.5f});
    }
}

bool holds(const Buffer& b, std::size_t n, float tag) {
    if (b.size() != n) {
        return false;
    }
    for (std::size_t i = 0; i < n; ++i) {
        if (b[i].x != tag || b[i].y != static_cast<float>(i) || b[i].pressure != 0.5f) {
            return false;
        }
    }
    return true;
}

TEST(PointArenaTest, StoragesFromAnArenaShareDetachAndGrowLikeAnyOther) {
    std::vector<Buffer> buffers(3);
    {
        Buffer::Arena arena(3, 30);
        for (std::size_t i = 0; i < buffers.size(); ++i) {
            PointVector& points = arena.attach(buffers[i], 10);
            EXPECT_TRUE(points.empty());
            EXPECT_EQ(points.capacity(), 10u);
            fill(points, 10, static_cast<float>(i));
        }
    }
    EXPECT_NE(buffers[0].storage(), buffers[1].storage());
    EXPECT_EQ(buffers[0].useCount(), 1);

    Buffer copy = buffers[1];
    ASSERT_TRUE(copy.sharesStorageWith(buffers[1]));
    EXPECT_EQ(copy.useCount(), 2);
    copy.mutableAt(0).x = 9.0f;  // detaches into a block of its own
    EXPECT_FALSE(copy.sharesStorageWith(buffers[1]));
    EXPECT_TRUE(holds(buffers[1], 10, 1.0f));
    EXPECT_EQ(copy[0].x, 9.0f);

    // The sole owner grows past its room in place: same storage, same points.
    const auto* storage = buffers[2].storage();
    // y goes on from 10, so holds() can check all 110 points as one run. Only the block of points
    // moves when it grows; the storage record keeps its address.
    for (int i = 0; i < 100; ++i) {
        buffers[2].growForAppend();
        buffers[2].pushBack({2.0f, static_cast<float>(10 + i), 0.5f});
    }
    EXPECT_EQ(buffers[2].storage(), storage);
    EXPECT_TRUE(holds(buffers[2], 110, 2.0f));
    EXPECT_TRUE(holds(buffers[0], 10, 0.0f));
}

TEST(PointArenaTest, EveryOrderOfReleaseFreesTheChunkOnce) {
    // Sanitized builds see a use after free or a leak; here the points of the
    // buffers still held must stay intact whatever was released before.
    constexpr std::size_t kBuffers = 600;  // several chunks
    constexpr std::size_t kPoints = 40;
    // Order 0 releases every even buffer while the arena fills, 1 the first half before the arena
    // goes, 2 all but the first 200 after it has gone, and 3 all but one. A chunk has to outlive
    // the last of its users, whether that is the arena or a buffer.
    for (int order = 0; order < 4; ++order) {
        std::vector<Buffer> buffers(kBuffers);
        auto arena = std::make_unique<Buffer::Arena>(kBuffers, kBuffers * kPoints);
        for (std::size_t i = 0; i < kBuffers; ++i) {
            fill(arena->attach(buffers[i], kPoints), kPoints, static_cast<float>(i));
            if (order == 0 && i % 2 == 1) {
                buffers[i - 1] = Buffer();  // released while the arena still fills
            }
        }
        if (order == 1) {
            buffers.erase(buffers.begin(), buffers.begin() + kBuffers / 2);
        }
        arena.reset();
        if (order == 2) {
            buffers.erase(buffers.begin() + kBuffers / 3, buffers.end());
        }
        if (order == 3) {
            // The copy shares buffer 7's storage, so after the clear it is the only buffer left to
            // keep that chunk alive.
            std::vector<Buffer> kept(buffers.begin() + 7, buffers.begin() + 8);
            buffers.clear();
            buffers = std::move(kept);
        }
        for (std::size_t i = 0; i < buffers.size(); ++i) {
            if (!buffers[i].empty()) {
                EXPECT_EQ(buffers[i].size(), kPoints) << order;
                EXPECT_EQ(buffers[i][kPoints - 1].y, static_cast<float>(kPoints - 1)) << order;
            }
        }
    }
}

TEST(PointArenaTest, StoragesOfEverySizeKeepTheirPointsAcrossChunks) {
    // Records and rooms share each chunk; the sizes step so that chunks end
    // at every kind of place: a record, a room, an empty storage, a large
    // storage of its own block between small ones.
    for (std::size_t step = 1; step <= 7; step += 3) {
        std::vector<std::size_t> sizes;
        for (std::size_t i = 0; i < 900; ++i) {
            // Sizes run from 0 to 60 in an order set by step, with 1000 at every 97th place. With
            // step 4, i = 15 gives 60 and i = 16 gives 3.
            sizes.push_back(i % 97 == 96 ? 1000 : (i * step) % 61);
        }
        std::size_t total = 0;
        for (std::size_t n : sizes) {
            total += n;
        }
        std::vector<Buffer> buffers(sizes.size());
        {
            Buffer::Arena arena(sizes.size(), total);
            for (std::size_t i = 0; i < sizes.size(); ++i) {
                PointVector& points = arena.attach(buffers[i], sizes[i]);
                ASSERT_EQ(points.capacity(), sizes[i]) << step << " " << i;
                fill(points, sizes[i], static_cast<float>(i));
            }
        }
        // Read back only after all storages are filled and the arena is gone, so a room that
        // overlapped another would show the wrong tag.
        for (std::size_t i = 0; i < sizes.size(); ++i) {
            ASSERT_TRUE(holds(buffers[i], sizes[i], static_cast<float>(i))) << step << " " << i;
            ASSERT_EQ(buffers[i].useCount(), 1) << step << " " << i;
        }
    }
}

// The point vector against std::vector over random operations: the same
// points, size and capacity after every step, from an empty vector and from
// a storage's room.
TEST(PointVectorTest, GrowsAndEditsLikeAStdVector) {
    std::mt19937 rng(5);
    // n must be at least 1, since n - 1 would wrap round at 0; the calls add a constant wherever
    // the size can be 0.
    const auto below = [&](std::size_t n) {
        return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng);
    };
    for (int start = 0; start < 2; ++start) {
        Buffer owner;
        {
            Buffer::Arena arena(1, 6);
            if (start == 1) {
                arena.attach(owner, 6);
            }
        }
        PointVector& v = owner.mutablePoints(false);
        std::vector<Point> expected;
        // Starts both vectors at the same capacity, so the capacity check in the loop compares how
        // each grows from there.
        expected.reserve(v.capacity());
        for (int step = 0; step < 3000; ++step) {
            const Point p{static_cast<float>(step), static_cast<float>(below(100)), 0.25f};
            const std::vector<Point> range(below(9), p);
            const std::size_t at = below(expected.size() + 1);
            switch (below(8)) {
                case 0:
                case 1:
                    v.push_back(p);
                    expected.push_back(p);
                    break;
                case 2: {
                    const std::size_t n = below(2 * expected.size() + 8);
                    v.resize(n);
                    expected.resize(n);
                    break;
                }
                case 3:
                    v.insert(v.begin() + at, range.begin(), range.end());
                    expected.insert(expected.begin() + at, range.begin(), range.end());
                    break;
                case 4: {
                    const std::size_t n = below(3 * expected.size() + 4);
                    v.reserve(n);
                    expected.reserve(n);
                    break;
                }
                case 5:
                    v.assign(range.begin(), range.end());
                    expected.assign(range.begin(), range.end());
                    break;
                case 6:
                    if (!expected.empty()) {
                        // at may equal the size, so the remainder wraps it to 0. If the vector is
                        // full, the point has to be read before the old block is freed.
                        v.push_back(v[at % expected.size()]);  // a point of its own block
                        expected.push_back(expected[at % expected.size()]);
                    }
                    break;
                default:
                    // Clears in about one of 20 of these turns and drops one point in the others,
                    // so the vectors have time to grow between clears.
                    if (below(20) == 0) {
                        v.clear();
                        expected.clear();
                    } else if (!expected.empty()) {
                        v.pop_back();
                        expected.pop_back();
                    }
            }
            ASSERT_EQ(v.size(), expected.size()) << start << " " << step;
            ASSERT_EQ(v.capacity(), expected.capacity()) << start << " " << step;
            for (std::size_t i = 0; i < expected.size(); ++i) {
                ASSERT_TRUE(v[i].x == expected[i].x && v[i].y == expected[i].y &&
                            v[i].pressure == expected[i].pressure)
                    << start << " " << step << " " << i;
            }
        }
    }
}

TEST(PointVectorTest, MovesTakeTheirOwnBlockAndCopyOutOfARoom) {
    Buffer roomy;
    {
        Buffer::Arena arena(1, 4);
        fill(arena.attach(roomy, 4), 4, 3.0f);
    }
    PointVector& inRoom = roomy.mutablePoints(false);
    const Point* room = inRoom.data();

    // The room is part of the chunk and cannot change hands, so this move copies the points; the
    // source is emptied but still points to its room.
    PointVector moved = std::move(inRoom);  // the room stays with its storage
    EXPECT_TRUE(inRoom.empty());            // NOLINT(bugprone-use-after-move)
    EXPECT_EQ(inRoom.data(), room);
    EXPECT_NE(moved.data(), room);
    ASSERT_EQ(moved.size(), 4u);
    EXPECT_EQ(moved[3].y, 3.0f);

    const Point* block = moved.data();
    PointVector taken(std::move(moved));  // a block of its own moves as it is
    EXPECT_EQ(taken.data(), block);
    EXPECT_EQ(moved.capacity(), 0u);  // NOLINT(bugprone-use-after-move)
    // Now the vector leaves its room and takes over the heap block, so the buffer reads the same
    // points from another address.
    inRoom = std::move(taken);
    EXPECT_EQ(inRoom.data(), block);
    EXPECT_TRUE(holds(roomy, 4, 3.0f));

    PointVector copy = roomy.points();
    copy.shrink_to_fit();
    EXPECT_EQ(copy.capacity(), 4u);
    copy.clear();
    // No points are left to hold, so the block is given back and data() is null.
    copy.shrink_to_fit();
    EXPECT_EQ(copy.capacity(), 0u);
    EXPECT_EQ(copy.data(), nullptr);
}

TEST(PointArenaTest, BoundsLimitTheChunkAndLargeStoragesStandAlone) {
    // An arena told of one buffer of 5 points makes room for no more; a
    // storage far larger than a chunk still gets its points.
    Buffer small;
    Buffer large;
    {
        Buffer::Arena arena(2, 5 + 100'000);
        fill(arena.attach(small, 5), 5, 1.0f);
        PointVector& points = arena.attach(large, 100'000);
        EXPECT_EQ(points.capacity(), 100'000u);
        fill(points, 100'000, 2.0f);
    }
    EXPECT_TRUE(holds(small, 5, 1.0f));
    EXPECT_TRUE(holds(large, 100'000, 2.0f));

    // Attaching to a buffer that holds storage lets that storage go first.
    Buffer reused = small;
    {
        Buffer::Arena arena(1, 3);
        // reused and small shared one storage until here, a use count of 2. The attach takes it
        // down to 1, which the last check confirms.
        fill(arena.attach(reused, 3), 3, 4.0f);
    }
    EXPECT_TRUE(holds(reused, 3, 4.0f));
    EXPECT_EQ(small.useCount(), 1);
}

}  // namespace
}  // namespace brenvallis
