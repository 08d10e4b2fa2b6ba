#pragma once

#include <cstdint>

namespace brenvallis {

// Rasters are drawn in square tiles of this many pixels a side.
inline constexpr int kTileSize = 64;
inline constexpr int kTilePixels = kTileSize * kTileSize;

// A raster cache keeps at most this many tiles (about 32 MiB of tile planes).
inline constexpr std::uint64_t kMaxCachedTiles = 682;

// What one tile keeps between renders so that a later render redraws only the
// top stroke: the planes as they were under the top stroke, and the top
// stroke's dabs walked so far. Planes have row stride kTileSize; tiles cut by
// the raster's right or bottom edge use only their first rows and columns.
// The saved planes are written when the tile is created, before any read, so
// a new tile leaves them unset (made with `new RasterTile`, not zero-filled).
struct RasterTile {
    float baseA[kTilePixels];
    float baseB[kTilePixels];
    float topStrokeBuffer[kTilePixels] = {};
    std::uint64_t stampedPoints = 0;  // top-stroke points walked; 0 = none
    std::uint64_t lruStamp = 0;
    bool busy = false;  // taken by a tile job; never evicted while set
};

}  // namespace brenvallis
