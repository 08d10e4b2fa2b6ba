#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>
#include <new>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace brenvallis {

// A stroke's point list. The storage is shared by reference count between
// every copy of the stroke, the documents that hold it and the render caches,
// so copying a stroke list copies no points. Writers detach a shared storage
// first. A writer that keeps a reference, iterator or pointer into the points
// marks the storage, and from then on copies of the buffer are deep copies,
// because the points may still change through the access that was kept.
//
// A storage, its reference count and the room for its first points are one
// block (several storages share one block when they come from an Arena), so
// a stroke that never grows costs one allocation, or none of its own.
template <typename PointT>
class SharedPointBuffer {
    static_assert(std::is_trivially_copyable_v<PointT>, "points move as raw blocks");

  public:
    class Vector;
    using value_type = PointT;
    using size_type = std::size_t;
    using iterator = PointT*;
    using const_iterator = const PointT*;

    // The points of one storage: one contiguous block, with the parts of the
    // std::vector interface its writers use and the same growth. Its first
    // block may be room set aside beside the storage record (in the record's
    // own block or in a chunk of a decoded document); that room goes with
    // the record and is never freed on its own, and points never move out of
    // it into another vector: a move from it copies. Every other block is the
    // vector's own, from the heap.
    class Vector {
      public:
        using value_type = PointT;
        using size_type = std::size_t;
        using difference_type = std::ptrdiff_t;
        using reference = PointT&;
        using const_reference = const PointT&;
        using pointer = PointT*;
        using const_pointer = const PointT*;
        using iterator = PointT*;
        using const_iterator = const PointT*;

        Vector() noexcept = default;
        Vector(const Vector& other) { assign(other.begin(), other.end()); }
        Vector(Vector&& other) { take(other); }
        Vector& operator=(const Vector& other) {
            if (this != &other) {
                assign(other.begin(), other.end());
            }
            return *this;
        }
        Vector& operator=(Vector&& other) {
            if (this != &other) {
                take(other);
            }
            return *this;
        }
        ~Vector() { freeBlock(); }

        size_type size() const noexcept { return size_; }
        size_type capacity() const noexcept { return capacity_; }
        bool empty() const noexcept { return size_ == 0; }
        static constexpr size_type max_size() noexcept {
            return static_cast<size_type>(std::numeric_limits<difference_type>::max()) /
                   sizeof(PointT);
        }

        PointT* data() noexcept { return data_; }
        const PointT* data() const noexcept { return data_; }
        iterator begin() noexcept { return data_; }
        iterator end() noexcept { return data_ + size_; }
        const_iterator begin() const noexcept { return data_; }
        const_iterator end() const noexcept { return data_ + size_; }
        const_iterator cbegin() const noexcept { return data_; }
        const_iterator cend() const noexcept { return data_ + size_; }
        PointT& operator[](size_type i) noexcept { return data_[i]; }
        const PointT& operator[](size_type i) const noexcept { return data_[i]; }
        PointT& front() noexcept { return data_[0]; }
        const PointT& front() const noexcept { return data_[0]; }
        PointT& back() noexcept { return data_[size_ - 1]; }
        const PointT& back() const noexcept { return data_[size_ - 1]; }

        void clear() noexcept { size_ = 0; }
        void pop_back() noexcept { --size_; }

        void push_back(const PointT& point) {
            if (size_ == capacity_) {
                const PointT copy = point;  // the point may lie in the block that moves
                moveTo(grownCapacity(1));
                data_[size_++] = copy;
                return;
            }
            data_[size_++] = point;
        }

        // New points are value-initialised, as a vector's are.
        void resize(size_type n) {
            if (n > size_) {
                if (n > capacity_) {
                    moveTo(grownCapacity(n - size_));
                }
                for (PointT* p = data_ + size_; p != data_ + n; ++p) {
                    ::new (static_cast<void*>(p)) PointT();
                }
            }
            size_ = n;
        }

        void reserve(size_type n) {
            if (n > max_size()) {
                throw std::length_error("Point vector reserve beyond its limit");
            }
            if (n > capacity_) {
                moveTo(n);
            }
        }

        void shrink_to_fit() {
            if (ownsBlock_ && capacity_ > size_) {
                moveTo(size_);
            }
        }

        template <std::forward_iterator It>
        void assign(It first, It last) {
            const auto n = static_cast<size_type>(std::distance(first, last));
            if (n > capacity_) {
                if (n > max_size()) {
                    throw std::length_error("Point vector assign beyond its limit");
                }
                PointT* fresh = allocate(n);
                std::copy(first, last, fresh);
                adopt(fresh, n);
            } else {
                std::copy(first, last, data_);
            }
            size_ = n;
        }

        // Inserts [first, last), which lies outside this vector, before pos.
        template <std::forward_iterator It>
        iterator insert(const_iterator pos, It first, It last) {
            const auto offset = static_cast<size_type>(pos - data_);
            const auto n = static_cast<size_type>(std::distance(first, last));
            if (n == 0) {
                return data_ + offset;
            }
            if (capacity_ - size_ >= n) {
                std::memmove(static_cast<void*>(data_ + offset + n), data_ + offset,
                             (size_ - offset) * sizeof(PointT));
                std::copy(first, last, data_ + offset);
            } else {
                const size_type cap = grownCapacity(n);
                PointT* fresh = allocate(cap);
                copyPoints(fresh, data_, offset);
                std::copy(first, last, fresh + offset);
                copyPoints(fresh + offset + n, data_ + offset, size_ - offset);
                adopt(fresh, cap);
            }
            size_ += n;
            return data_ + offset;
        }

        // Appends n points left for the caller to fill at once with their
        // bytes (PointT is trivially copyable, so a copy of bytes makes
        // them): where they begin.
        PointT* appendRaw(size_type n) {
            if (capacity_ - size_ < n) {
                moveTo(grownCapacity(n));
            }
            PointT* at = data_ + size_;
            size_ += n;
            return at;
        }

      private:
        friend class SharedPointBuffer;

        Vector(PointT* room, size_type roomSize) noexcept : data_(room), capacity_(roomSize) {}

        static PointT* allocate(size_type n) {
            return n == 0 ? nullptr : static_cast<PointT*>(::operator new(n * sizeof(PointT)));
        }
        static void copyPoints(PointT* to, const void* from, size_type n) noexcept {
            if (n != 0) {
                std::memcpy(static_cast<void*>(to), from, n * sizeof(PointT));
            }
        }
        void freeBlock() noexcept {
            if (ownsBlock_) {
                ::operator delete(static_cast<void*>(data_));
            }
        }
        // Lets the current block go and holds `fresh` of `cap` points.
        void adopt(PointT* fresh, size_type cap) noexcept {
            freeBlock();
            data_ = fresh;
            capacity_ = cap;
            ownsBlock_ = fresh != nullptr;
        }
        void moveTo(size_type cap) {
            PointT* fresh = allocate(cap);
            copyPoints(fresh, data_, size_);
            adopt(fresh, cap);
        }
        // The capacity for n more points: at least double, as a vector grows.
        size_type grownCapacity(size_type n) const {
            if (max_size() - size_ < n) {
                throw std::length_error("Point vector beyond its limit");
            }
            const size_type grown = size_ + std::max(size_, n);
            return grown < size_ || grown > max_size() ? max_size() : grown;
        }
        // Takes another vector's block when it is the vector's own, else
        // copies its points; the other is left empty.
        void take(Vector& other) {
            if (other.ownsBlock_) {
                adopt(std::exchange(other.data_, nullptr), std::exchange(other.capacity_, 0));
                size_ = std::exchange(other.size_, 0);
                other.ownsBlock_ = false;
            } else {
                assign(other.begin(), other.end());
                other.size_ = 0;
            }
        }

        PointT* data_ = nullptr;
        size_type size_ = 0;
        size_type capacity_ = 0;
        bool ownsBlock_ = false;  // data_ is a heap block of this vector's
    };

    // The mark lies in the vector's tail padding where the ABI allows it,
    // so that a record takes 48 bytes on a 64-bit build: a decoded document
    // holds one a stroke, and a pass over them (a release, a plan) reads
    // fewer lines.
    struct Storage {
        [[no_unique_address]] Vector points;
        bool mutableMark = false;
    };

    class Arena;

    SharedPointBuffer() noexcept = default;

    SharedPointBuffer(const SharedPointBuffer& other) : record_(shareOrCopy(other.record_)) {}

    SharedPointBuffer(SharedPointBuffer&& other) noexcept
        : record_(std::exchange(other.record_, nullptr)) {}

    SharedPointBuffer& operator=(const SharedPointBuffer& other) {
        if (this != &other && record_ != other.record_) {
            Record* previous = std::exchange(record_, shareOrCopy(other.record_));
            release(previous);
        }
        return *this;
    }

    SharedPointBuffer& operator=(SharedPointBuffer&& other) noexcept {
        if (this != &other) {
            release(std::exchange(record_, std::exchange(other.record_, nullptr)));
        }
        return *this;
    }

    ~SharedPointBuffer() { release(record_); }

    // --- read access: never copies, never marks --------------------------

    const Vector& points() const noexcept {
        return record_ ? record_->storage.points : emptyPoints();
    }
    // Without a storage these are those of an empty vector, without asking
    // for the shared empty one.
    size_type size() const noexcept { return record_ ? record_->storage.points.size() : 0; }
    bool empty() const noexcept { return size() == 0; }
    size_type capacity() const noexcept { return record_ ? record_->storage.points.capacity() : 0; }
    const PointT* data() const noexcept {
        return record_ ? record_->storage.points.data() : nullptr;
    }
    const PointT& back() const { return points().back(); }
    const PointT& operator[](size_type i) const { return points()[i]; }
    const_iterator begin() const noexcept { return points().begin(); }
    const_iterator end() const noexcept { return points().end(); }

    // The largest number of points the point vector can hold.
    static size_type maxSize() noexcept { return Vector::max_size(); }

    // The storage this buffer refers to (null when it has none): the
    // identity by which shared, already checked points are recognised.
    const Storage* storage() const noexcept { return record_ ? &record_->storage : nullptr; }
    bool sharesStorageWith(const SharedPointBuffer& other) const noexcept {
        return record_ != nullptr && record_ == other.record_;
    }
    bool mutableMarked() const noexcept { return record_ && record_->storage.mutableMark; }
    long useCount() const noexcept {
        return record_ ? record_->refs.load(std::memory_order_relaxed) : 0;
    }

    // --- write access ---------------------------------------------------

    // Writable points: detaches a shared storage, makes one when there is
    // none, and marks it when the caller keeps access beyond this call.
    Vector& mutablePoints(bool setMark) { return writable(setMark, 0); }

    PointT& mutableAt(size_type i) { return mutablePoints(true)[i]; }
    PointT& mutableBack() { return mutablePoints(true).back(); }
    iterator mutableBegin() { return mutablePoints(true).begin(); }
    iterator mutableEnd() { return mutablePoints(true).end(); }
    PointT* mutableData() { return mutablePoints(true).data(); }

    // Inserts [first, last) before pos, an iterator into this buffer's points
    // as they were before the call (read or writable).
    template <typename InputIt>
    iterator insert(const_iterator pos, InputIt first, InputIt last) {
        const auto offset = pos - points().begin();
        auto& pts = mutablePoints(true);
        return pts.insert(pts.begin() + offset, first, last);
    }

    void pushBack(const PointT& point) { mutablePoints(false).push_back(point); }

    void reserve(size_type n) {
        if (capacity() >= n) {
            return;
        }
        writable(false, n).reserve(n);
    }

    void resize(size_type n) {
        if (n == size()) {
            return;
        }
        writable(false, n).resize(n);
    }

    // Makes room for one more point, growing 16, 32, 64, ... so a stroke
    // being painted appends in amortised constant time.
    void growForAppend() {
        const size_type count = size();
        const size_type cap = capacity();
        if (count < cap) {
            return;
        }
        const size_type limit = maxSize();
        if (count == limit) {
            throw std::length_error("Stroke sample limit reached");
        }
        const size_type grown = cap > limit / 2 ? limit : std::max<size_type>(2 * cap, 16);
        const size_type target = std::max(count + 1, grown);
        if (cap < target) {
            writable(false, target).reserve(target);
        }
    }

    // Clears the mark when this buffer is the storage's only owner, so that
    // buffers leaving a decode or a writer share freely again.
    void releaseMutableMark() noexcept {
        if (record_ && soleOwner()) {
            record_->storage.mutableMark = false;
        }
    }

  private:
    struct Chunk;

    // The storage with its reference count. A record of its own block is
    // followed there by the room for its first points; one in an arena's
    // chunk has its room elsewhere in the chunk.
    struct Record {
        Record(Chunk* owner, size_type room) noexcept
            : chunk(owner), storage{Vector(roomStart(), room)} {}
        Record(Chunk* owner, PointT* room, size_type roomSize) noexcept
            : chunk(owner), storage{Vector(room, roomSize)} {}
        PointT* roomStart() noexcept { return reinterpret_cast<PointT*>(this + 1); }

        std::atomic<long> refs{1};
        Chunk* chunk;  // the arena chunk this record lives in, or null: a block of its own
        Storage storage;
    };
    static_assert(sizeof(Record) % alignof(PointT) == 0, "the room follows the record aligned");
    static_assert(alignof(Record) % alignof(PointT) == 0, "a chunk's rooms start aligned");

    // A block of an Arena, freed with the last of its records. The records
    // fill it from the top down and their points from the bottom up, so the
    // records lie together: a pass over a document's records (releasing its
    // strokes, reading their counts) does not read the points between them.
    // While the arena fills it, the count also holds the arena's own share,
    // kFilling less the records made so far, so that it counts the records
    // with one subtraction when the arena lets go, and no release on the
    // way can bring it to zero.
    struct alignas(Record) Chunk {
        static constexpr std::size_t kFilling = std::numeric_limits<std::size_t>::max() / 2;
        std::atomic<std::size_t> live{kFilling};
        std::byte* start() noexcept { return reinterpret_cast<std::byte*>(this + 1); }
    };

    // Bytes of a record's own block with room for n points, rounded to the
    // record's alignment.
    static constexpr size_type kLargestRoom =
        (std::numeric_limits<size_type>::max() / 2 - sizeof(Record)) / sizeof(PointT);
    static size_type recordBytes(size_type room) noexcept {
        const size_type bytes = sizeof(Record) + room * sizeof(PointT);
        return (bytes + alignof(Record) - 1) / alignof(Record) * alignof(Record);
    }

    // A record in a block of its own. Room beyond any real allocation is
    // left to the vector, which reports it as the vector always has.
    static Record* newRecord(size_type room) {
        if (room > kLargestRoom) {
            room = 0;
        }
        void* block = ::operator new(recordBytes(room));
        return ::new (block) Record(nullptr, room);
    }

    // The last holder needs no atomic decrement: with the count at one,
    // nobody else holds the record and so nobody can take it.
    static void release(Record* r) noexcept {
        if (r == nullptr) {
            return;
        }
        if (r->refs.load(std::memory_order_acquire) != 1 &&
            r->refs.fetch_sub(1, std::memory_order_acq_rel) != 1) {
            return;
        }
        Chunk* chunk = r->chunk;
        r->~Record();
        if (chunk == nullptr) {
            ::operator delete(static_cast<void*>(r));
        } else {
            releaseChunk(chunk, 1);
        }
    }

    static void releaseChunk(Chunk* c, std::size_t n) noexcept {
        if (c->live.fetch_sub(n, std::memory_order_acq_rel) == n) {
            c->~Chunk();
            ::operator delete(static_cast<void*>(c));
        }
    }

    // A private, writable storage with room for at least `capacity` points
    // when it has to be made: a shared one is copied, a missing one made.
    Vector& writable(bool setMark, size_type capacity) {
        if (record_ && !soleOwner()) {
            const Vector& source = record_->storage.points;
            Record* copy = newRecord(std::max(capacity, source.size()));
            copy->storage.points.assign(source.begin(), source.end());
            release(std::exchange(record_, copy));
        }
        if (!record_) {
            record_ = newRecord(capacity);
        }
        if (setMark) {
            record_->storage.mutableMark = true;
        }
        return record_->storage.points;
    }

    // Acquire: once we are alone, our writes come after the last reads of
    // the holder whose release brought the count down to one.
    bool soleOwner() const noexcept { return record_->refs.load(std::memory_order_acquire) == 1; }

    static const Vector& emptyPoints() noexcept {
        static const Vector empty;
        return empty;
    }

    static Record* shareOrCopy(Record* source) {
        if (source == nullptr) {
            return nullptr;
        }
        if (source->storage.mutableMark) {
            const Vector& points = source->storage.points;
            Record* copy = newRecord(points.size());
            copy->storage.points.assign(points.begin(), points.end());
            return copy;
        }
        source->refs.fetch_add(1, std::memory_order_relaxed);
        return source;
    }

    Record* record_ = nullptr;
};

// Point storages for many buffers carved from a few large blocks, as a
// decoded document needs: one allocation per chunk instead of one per
// stroke. A chunk is freed with the last storage that lives in it, so a
// stroke kept after its document keeps only its own chunk alive. The arena
// is told up front at most how many buffers and points it will be asked
// for, and never makes a chunk larger than those bounds can use.
template <typename PointT>
class SharedPointBuffer<PointT>::Arena {
  public:
    Arena(size_type maxBuffers, size_type maxPoints) noexcept
        : buffersLeft_(maxBuffers), pointsLeft_(maxPoints) {}
    ~Arena() { letGo(); }
    Arena(const Arena&) = delete;
    Arena& operator=(const Arena&) = delete;

    // Gives `buffer`, which holds no storage, a storage with room for n
    // points, and returns its vector: empty, capacity n.
    [[gnu::always_inline]] Vector& attach(SharedPointBuffer& buffer, size_type n) {
        release(std::exchange(buffer.record_, nullptr));
        buffersLeft_ -= std::min(buffersLeft_, size_type{1});
        pointsLeft_ -= std::min(pointsLeft_, n);
        const size_type bytes =
            n <= kLargestRoom ? sizeof(Record) + n * sizeof(PointT) : kChunkBytes;
        if (bytes > kChunkBytes / 8) {
            buffer.record_ = newRecord(n);  // a large stroke is its own block
        } else {
            if (static_cast<size_type>(records_ - points_) < bytes) {
                startChunk(bytes);
            }
            records_ -= sizeof(Record);
            auto* room = reinterpret_cast<PointT*>(points_);
            points_ += n * sizeof(PointT);
            buffer.record_ = ::new (records_) Record(chunk_, room, n);
            ++made_;
        }
        Vector& points = buffer.record_->storage.points;
        points.reserve(n);  // only when n is beyond any room
        return points;
    }

  private:
    static constexpr size_type kChunkBytes = size_type{1} << 16;

    // A chunk for this record and what may still follow it, within bounds.
    // Its size is a whole number of records, so the top one is aligned.
    void startChunk(size_type bytes) {
        const size_type points = std::min(pointsLeft_, kChunkBytes);
        const size_type records = std::min(buffersLeft_, points);
        const size_type rest = records * sizeof(Record) + points * sizeof(PointT);
        const size_type room = std::min(kChunkBytes, bytes + rest);
        const size_type size =
            sizeof(Chunk) + (room + alignof(Record) - 1) / alignof(Record) * alignof(Record);
        Chunk* fresh = ::new (::operator new(size)) Chunk();
        letGo();
        chunk_ = fresh;
        points_ = fresh->start();
        records_ = reinterpret_cast<std::byte*>(fresh) + size;
    }

    // Hands the chunk to its records.
    void letGo() noexcept {
        if (chunk_ != nullptr) {
            releaseChunk(std::exchange(chunk_, nullptr), Chunk::kFilling - std::exchange(made_, 0));
        }
    }

    size_type buffersLeft_;
    size_type pointsLeft_;
    size_type made_ = 0;  // records made in the chunk
    Chunk* chunk_ = nullptr;
    std::byte* points_ = nullptr;   // the next storage's room
    std::byte* records_ = nullptr;  // the lowest record so far; the next goes below it
};

}  // namespace brenvallis
