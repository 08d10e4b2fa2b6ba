// The painting state of one Composition viewer: what a stroke being painted
// needs from one event to the next, kept in the host context's plug-in state
// slot 0 with 'BVCX' in slot 1 from the context's first event to its
// close-context event.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/raster.h"
#include "core/stroke.h"
#include "host/mask_writers.h"
#include "host/preview_session.h"
#include "paint/pressure_evaluation.h"
#include "paint/pressure_notice.h"
#include "paint/straight_line_state.h"
#include "paint/tablet_pressure_reader.h"
#include "paint/tablet_sample.h"
#include "sdk/ae_effect.h"
#include "sdk/bv_helpers.h"

namespace brenvallis {

// Plug-in state slot 1 of a context whose slot 0 holds a CompPaintSession.
inline constexpr A_intptr_t kCompSessionTag = BV_FourCC('B', 'V', 'C', 'X');
// The first continuation reference of a paint stroke drag and of a
// brush-size drag.
inline constexpr A_intptr_t kPaintDragTag = BV_FourCC('B', 'V', 'D', 'R');
inline constexpr A_intptr_t kSizeDragTag = BV_FourCC('B', 'V', 'S', 'Z');

// The stroke's live preview and when painting last published to it.
struct PaintPreviewLink {
    std::shared_ptr<ae::PreviewSession> session;
    std::int64_t lastPublishUs = 0;
};

struct CompPaintSession {
    CompPaintSession();
    ~CompPaintSession();
    CompPaintSession(const CompPaintSession&) = delete;
    CompPaintSession& operator=(const CompPaintSession&) = delete;

    bool cursorVisible = false;
    bool painting = false;
    bool sizeDrag = false;
    bool sizeDragPenDown = false;
    bool sizeDragPenUp = false;
    std::uint32_t sizeDragStartTime = 0;
    double sizeDragStartSize = 100.0;
    Point sizeDragStart;
    Point sizeDragPoint;
    Point cursorPoint;             // where the brush cursor is drawn (layer pixels)
    std::vector<Point> inputPath;  // the stroke's samples before snapping
    StraightLineState straight;
    std::vector<Stroke> working;  // the effect's strokes with the active one last
    ae::CommittedMaskBytes committed;
    PaintPreviewLink preview;
    bool dirty = false;                     // changed since it was last written
    std::uint64_t committedPointCount = 0;  // points already in the written stroke
    bool pendingCommitted = false;          // this stroke is in "Mask Strokes"
    std::uint32_t restoreBase = 0;          // 1: the popup said Restore at pen-down
    bool pressureEnabled = false;
    bool pressureSeen = false;
    bool tabletSeen = false;
    float currentPressure = 1.0f;
    std::uint32_t strokeStartTime = 0;
    std::uint32_t lastMouseTime = 0;
    std::uint32_t lastTabletTime = 0;
    std::uint32_t lastTabletCursor = 0;
    bool tabletTimeValid = false;
    bool tabletDrivesStroke = false;
    bool tabletStopped = false;
    TabletSampleBuffer pollBuffer;   // what the latest tablet poll read
    TabletSampleBuffer pendingTail;  // pen samples kept for the next event
    TabletPressureReader reader;
    PressureResult lastPressure;
    std::int64_t lastRefreshNs = 0;  // the last invalidation of the view by painting
    PressureNotice pressureNotice;   // the last pressure notice shown
    std::unique_ptr<RasterCache> overlayRaster;

    // The stroke being painted: the last of the working list.
    Stroke& activeStroke() { return working.back(); }

    // One sample of the active stroke, also kept in the input path; an exact
    // repeat of the last sample adds nothing. Throws std::runtime_error
    // "Active stroke geometry is inconsistent" when the two lists disagree,
    // std::length_error "Stroke sample limit reached" when they are full.
    void appendStrokeSample(const Point& p);

    // Ends the stroke: not painting, no working list or input path, no
    // committed bytes, and the preview ended.
    void endStroke();

    // During a size drag: takes the pen samples up to `messageTime` out of
    // the pending tail and the tablet's queue (at most four polls), noting
    // the pen's contact and release; the release and what follows it stay
    // in the pending tail for the next stroke (paint/brush_size_drag.cpp).
    void drainPendingSamples(std::uint32_t messageTime);
};

// The session of the event's context: slot 0 when slot 1 holds 'BVCX';
// otherwise a new one when `create` is set, else none.
CompPaintSession* getCompPaintSession(PF_EventExtra* event, bool create);

// Destroys the context's session, if it has one, and clears both slots.
void destroyCompPaintSession(PF_EventExtra* event) noexcept;

}  // namespace brenvallis
