/*
 * Implements the world suite's three callbacks over one registry for the whole process, since the
 * callbacks receive no host object. Worlds made by the suite appear in both maps, one for the
 * format and one for the pixel storage; worlds the host registers have only a format. Both maps
 * are keyed by the world's address. Every access to the registry holds its mutex, and forced
 * answers, errors and counts stay until changed, across hosts too.
 */
#include "simhost/host/world_suite.h"

#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "sdk/ae_errors.h"
#include "sdk/ae_flags.h"
#include "simhost/host/basic_suite.h"
#include "simhost/host/host_layout.h"

namespace brenvallis::simhost {
namespace {

struct Registry {
    std::mutex mutex;
    std::map<const PF_EffectWorld*, PF_PixelFormat> formats;
    // Owns the pixels that a suite world's data points at. Moving the pointer into the map does
    // not move the vector's buffer, so data stays valid.
    std::map<const PF_EffectWorld*, std::unique_ptr<std::vector<unsigned char>>> suiteWorlds;
    PF_PixelFormat forcedFormat = 0;
    PF_Err formatError = PF_Err_NONE;
    int formatQueries = 0;
};

Registry& registry() {
    static Registry r;
    return r;
}

// Returns 0 for an unknown format, which newWorld() takes as a bad parameter.
int pixelBytes(PF_PixelFormat format) {
    switch (format) {
        case host_value::kPixelFormatARGB32:
            return 4;
        case host_value::kPixelFormatARGB64:
            return 8;
        case host_value::kPixelFormatARGB128:
            return 16;
        default:
            return 0;
    }
}

PF_Err SPAPI newWorld(PF_ProgPtr, A_long width, A_long height, PF_Boolean, PF_PixelFormat format,
                      PF_EffectWorld* world) {
    const int bytes = pixelBytes(format);
    if (world == nullptr || width < 0 || height < 0 || bytes == 0) {
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    // Rows are packed without padding: an ARGB64 world 100 pixels wide has 800 bytes a row, and 10
    // rows allocate 8016 bytes with the extra 16. The extra also keeps the buffer non-empty when
    // width or height is 0. Storage starts zeroed whatever the unnamed boolean says.
    const std::size_t rowBytes = static_cast<std::size_t>(width) * bytes;
    auto storage = std::make_unique<std::vector<unsigned char>>(
        rowBytes * static_cast<std::size_t>(height) + 16, 0);
    std::memset(world, 0, sizeof *world);
    world->world_flags =
        PF_WorldFlag_WRITEABLE | (format == host_value::kPixelFormatARGB64 ? PF_WorldFlag_DEEP : 0);
    world->data = reinterpret_cast<PF_PixelPtr>(storage->data());
    world->rowbytes = static_cast<A_long>(rowBytes);
    world->width = width;
    world->height = height;
    world->extent_hint = PF_LRect{0, 0, width, height};
    world->pix_aspect_ratio = PF_RationalScale{1, 1};
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.formats[world] = format;
    r.suiteWorlds[world] = std::move(storage);
    return PF_Err_NONE;
}

PF_Err SPAPI disposeWorld(PF_ProgPtr, PF_EffectWorld* world) {
    Registry& r = registry();
    // Declared outside the lock's scope so the pixels are freed after the mutex is released, once
    // data has been cleared.
    std::unique_ptr<std::vector<unsigned char>> storage;
    {
        std::lock_guard<std::mutex> lock(r.mutex);
        auto found = r.suiteWorlds.find(world);
        // Refuses null, worlds only registered by the host and a second dispose, as none of them
        // has storage here. This check also guards the write to world->data below.
        if (found == r.suiteWorlds.end()) {
            return PF_Err_BAD_CALLBACK_PARAM;
        }
        storage = std::move(found->second);
        r.suiteWorlds.erase(found);
        r.formats.erase(world);
    }
    world->data = nullptr;
    return PF_Err_NONE;
}

PF_Err SPAPI getPixelFormat(const PF_EffectWorld* world, PF_PixelFormat* format) {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    // Counted first, so queries that fail are included.
    ++r.formatQueries;
    if (world == nullptr || format == nullptr) {
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    if (r.formatError != PF_Err_NONE) {
        return r.formatError;
    }
    // Comes before the lookup, so a forced format is answered even for a world the registry does
    // not know. An injected error wins over it.
    if (r.forcedFormat != 0) {
        *format = r.forcedFormat;
        return PF_Err_NONE;
    }
    const auto found = r.formats.find(world);
    if (found == r.formats.end()) {
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    *format = found->second;
    return PF_Err_NONE;
}

const PF_WorldSuite2 kSuite = {&newWorld, &disposeWorld, &getPixelFormat};

}  // namespace

const PF_WorldSuite2* WorldSuiteHost::suite() {
    return &kSuite;
}

void WorldSuiteHost::provide(BasicSuite& basic) {
    basic.provide(kPFWorldSuite, kPFWorldSuiteVersion2, &kSuite);
}

void WorldSuiteHost::registerWorld(const PF_EffectWorld* world, PF_PixelFormat format) {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.formats[world] = format;
}

void WorldSuiteHost::unregisterWorld(const PF_EffectWorld* world) {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    // Because the key is an address, an entry left behind would give its old format to an
    // unregistered world later placed there. Erasing an unknown world does nothing.
    r.formats.erase(world);
}

void WorldSuiteHost::reportFormat(PF_PixelFormat format) {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.forcedFormat = format;
}

void WorldSuiteHost::failFormatQueries(PF_Err err) {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.formatError = err;
}

int WorldSuiteHost::formatQueries() {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    // The count is never reset, so a caller interested in one stretch of work needs the difference
    // between two readings.
    return r.formatQueries;
}

int WorldSuiteHost::liveSuiteWorlds() {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    return static_cast<int>(r.suiteWorlds.size());
}

}  // namespace brenvallis::simhost
