#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <vector>

namespace brenvallis {

// A stroke's point list. The storage is shared by reference count between
// every copy of the stroke, the documents that hold it and the render caches,
// so copying a stroke list copies no points. Writers detach a shared storage
// first. A writer that keeps a reference, iterator or pointer into the points
// marks the storage, and from then on copies of the buffer are deep copies,
// because the points may still change through the access that was kept.
template <typename PointT>
class SharedPointBuffer {
  public:
    using value_type = PointT;
    using size_type = std::size_t;
    using iterator = typename std::vector<PointT>::iterator;
    using const_iterator = typename std::vector<PointT>::const_iterator;

    struct Storage {
        std::vector<PointT> points;
        bool mutableMark = false;
    };

    SharedPointBuffer() noexcept = default;

    SharedPointBuffer(const SharedPointBuffer& other) : storage_(shareOrCopy(other.storage_)) {}

    SharedPointBuffer(SharedPointBuffer&& other) noexcept = default;

    SharedPointBuffer& operator=(const SharedPointBuffer& other) {
        if (this != &other && storage_ != other.storage_) {
            storage_ = shareOrCopy(other.storage_);
        }
        return *this;
    }

    SharedPointBuffer& operator=(SharedPointBuffer&& other) noexcept {
        if (this != &other) {
            storage_ = std::move(other.storage_);
            other.storage_.reset();
        }
        return *this;
    }

    ~SharedPointBuffer() = default;

    // --- read access: never copies, never marks --------------------------

    const std::vector<PointT>& points() const noexcept {
        return storage_ ? storage_->points : emptyPoints();
    }
    size_type size() const noexcept { return points().size(); }
    bool empty() const noexcept { return points().empty(); }
    size_type capacity() const noexcept { return points().capacity(); }
    const PointT* data() const noexcept { return points().data(); }
    const PointT& back() const { return points().back(); }
    const PointT& operator[](size_type i) const { return points()[i]; }
    const_iterator begin() const noexcept { return points().begin(); }
    const_iterator end() const noexcept { return points().end(); }

    // The largest number of points the point vector can hold.
    static size_type maxSize() noexcept { return std::vector<PointT>().max_size(); }

    // The storage this buffer refers to (null when it has none): the
    // identity by which shared, already checked points are recognised.
    const Storage* storage() const noexcept { return storage_.get(); }
    bool sharesStorageWith(const SharedPointBuffer& other) const noexcept {
        return storage_ != nullptr && storage_ == other.storage_;
    }
    bool mutableMarked() const noexcept { return storage_ && storage_->mutableMark; }
    long useCount() const noexcept { return storage_.use_count(); }

    // --- write access ---------------------------------------------------

    // Writable points: detaches a shared storage, makes one when there is
    // none, and marks it when the caller keeps access beyond this call.
    std::vector<PointT>& mutablePoints(bool setMark) {
        if (storage_ && !soleOwner()) {
            auto copy = std::make_shared<Storage>();
            copy->points = storage_->points;
            storage_ = std::move(copy);
        }
        if (!storage_) {
            storage_ = std::make_shared<Storage>();
        }
        if (setMark) {
            storage_->mutableMark = true;
        }
        return storage_->points;
    }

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
        mutablePoints(false).reserve(n);
    }

    void resize(size_type n) {
        if (n == size()) {
            return;
        }
        mutablePoints(false).resize(n);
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
            mutablePoints(false).reserve(target);
        }
    }

    // Clears the mark when this buffer is the storage's only owner, so that
    // buffers leaving a decode or a writer share freely again.
    void releaseMutableMark() noexcept {
        if (storage_ && soleOwner()) {
            storage_->mutableMark = false;
        }
    }

  private:
    // use_count() is a relaxed read: once it says we are alone, the acquire
    // fence orders our writes after the last reads of the holder whose
    // release brought the count down to one.
    bool soleOwner() const noexcept {
        if (storage_.use_count() != 1) {
            return false;
        }
#if !defined(__SANITIZE_THREAD__)
        std::atomic_thread_fence(std::memory_order_acquire);
#endif
        return true;
    }

    static const std::vector<PointT>& emptyPoints() noexcept {
        static const std::vector<PointT> empty;
        return empty;
    }

    static std::shared_ptr<Storage> shareOrCopy(const std::shared_ptr<Storage>& source) {
        if (source && source->mutableMark) {
            auto copy = std::make_shared<Storage>();
            copy->points = source->points;
            return copy;
        }
        return source;
    }

    std::shared_ptr<Storage> storage_;
};

}  // namespace brenvallis
