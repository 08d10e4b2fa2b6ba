// Redraws of the Composition view that painting asks for, and its notices
// in the Info panel.
#pragma once

#include "sdk/ae_effect.h"

namespace brenvallis {

struct CompPaintSession;

// Invalidates the whole custom UI of the event's context through "PF AE App
// Suite" 1, for click, drag and cursor events only (other events are left
// alone), and asks for the redraw at once with `updateNow`. Throws 515 when
// the suite is missing and the invalidation's own error when it fails.
void invalidateCompView(const PF_InData* in, PF_EventExtra* event, bool updateNow);

// invalidateCompView without update-now, at most once every 16 ms.
void scheduleCursorRefresh(const PF_InData* in, PF_EventExtra* event, CompPaintSession& session);

// A title and a hint line in the host's Info panel; nothing when the host
// gave no info text callback.
void showInfoNotice(const PF_EventExtra* event, const char* title, const char* hint);

}  // namespace brenvallis
