// The sizes of the records the host hands to an effect, as the host's
// published interface lays them out for 64-bit Windows, written down here
// from that interface rather than taken from our own declarations, and the
// guarded blocks the simulated host hands them out in.
//
// A record is allocated at the host's size with a guard after it; under
// AddressSanitizer the guard is poisoned, so code that writes or reads past
// the host's end of a record (a declaration larger than the host's) stops
// the test where it happens.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace brenvallis::simhost {

// Sizes in bytes of the host's records on 64-bit Windows.
namespace host_size {
inline constexpr std::size_t kContext = 72;
inline constexpr std::size_t kEventExtra = 208;
inline constexpr std::size_t kInData = 408;
inline constexpr std::size_t kOutData = 408;
inline constexpr std::size_t kArbParamsExtra = 48;
inline constexpr std::size_t kCheckoutResult = 76;
inline constexpr std::size_t kUtilCallbacks = 552;
inline constexpr std::size_t kPreRenderCallbacks = 16;
inline constexpr std::size_t kSmartRenderCallbacks = 24;
}  // namespace host_size

// Where the host reads and writes the members it fills itself, by byte
// offset in its record, so our declaration of a record cannot move them.
namespace host_offset {
inline constexpr std::size_t kEventInFlags = 200;   // PF_EventExtra.evt_in_flags
inline constexpr std::size_t kEventOutFlags = 204;  // PF_EventExtra.evt_out_flags
inline constexpr std::size_t kPrintSizeArb = 16;    // PF_ArbParamsExtra print-size arbH
inline constexpr std::size_t kPrintSizeOut = 24;    // its print_sizePLu
inline constexpr std::size_t kCheckoutRefWidth = 44;
inline constexpr std::size_t kCheckoutRefHeight = 48;
}  // namespace host_offset

// Pixel formats as the host reports them: four characters with the first
// in the lowest byte.
namespace host_value {
inline constexpr std::int32_t kPixelFormatARGB32 = 0x62677261;       // 'argb'
inline constexpr std::int32_t kPixelFormatARGB64 = 0x36316561;       // 'ae16'
inline constexpr std::int32_t kPixelFormatARGB128 = 0x32336561;      // 'ae32'
inline constexpr std::int32_t kPixelFormatGPU_BGRA128 = 0x41444340;  // '@CDA'
inline constexpr std::int32_t kPixelFormatINVALID = 0x66646162;      // 'badf'
}  // namespace host_value

// A member of a host record written or read at the host's offset.
template <class V>
void putAt(void* record, std::size_t offset, V value) {
    std::memcpy(static_cast<unsigned char*>(record) + offset, &value, sizeof value);
}
template <class V>
V getAt(const void* record, std::size_t offset) {
    V value;
    std::memcpy(&value, static_cast<const unsigned char*>(record) + offset, sizeof value);
    return value;
}

// The size of the function table the host hands out for a suite's published
// name and version; 0 for a suite the host does not serve.
std::size_t hostSuiteSize(std::string_view name, std::int32_t version);

// `size` bytes of zeroes, 16-byte aligned, followed by a poisoned guard.
class GuardedBlock {
  public:
    explicit GuardedBlock(std::size_t size);
    ~GuardedBlock();
    GuardedBlock(const GuardedBlock&) = delete;
    GuardedBlock& operator=(const GuardedBlock&) = delete;

    void* data() const { return data_; }
    std::size_t size() const { return size_; }

  private:
    void* data_ = nullptr;
    std::size_t size_ = 0;
};

// A record of type T in a block of the host's size for it. T is our own
// declaration; filling or reading it past the host's size reaches the
// guard.
template <class T>
class HostRecord {
  public:
    explicit HostRecord(std::size_t hostSize) : block_(hostSize) {}

    T* get() const { return static_cast<T*>(block_.data()); }
    T& operator*() const { return *get(); }
    T* operator->() const { return get(); }

    // Copies a whole record of our declaration in or out, as the host would
    // copy its own.
    void assign(const T& value) { std::memcpy(block_.data(), &value, sizeof(T)); }
    T value() const {
        T copy;
        std::memcpy(&copy, block_.data(), sizeof(T));
        return copy;
    }

  private:
    GuardedBlock block_;
};

}  // namespace brenvallis::simhost
