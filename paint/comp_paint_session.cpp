/*
 * Keeps one viewer's painting state alive between events and appends samples to its active stroke.
 * The host context owns the session through a raw pointer in slot 0, which is believed only while
 * slot 1 holds the tag. The input path and the stroke's points grow in step, one entry each per
 * sample.
 */
#include "paint/comp_paint_session.h"

#include <stdexcept>

namespace brenvallis {
namespace {

template <class T>
void growForAppend(std::vector<T>& v) {
    if (v.size() < v.capacity()) {
        return;
    }
    if (v.size() == v.max_size()) {
        throw std::length_error("Stroke sample limit reached");
    }
    // Doubles the capacity from a minimum of 16, so 0 gives 16 and 16 gives 32, and stops at
    // max_size instead of overflowing.
    const std::size_t grown = v.capacity() > v.max_size() / 2
                                  ? v.max_size()
                                  : std::max<std::size_t>(2 * v.capacity(), 16);
    v.reserve(grown);
}

}  // namespace

CompPaintSession::CompPaintSession() : overlayRaster(makeRasterCache()) {}

CompPaintSession::~CompPaintSession() {
    ae::PreviewSession::end(preview.session);
    overlayRaster.reset();
    reader.close();
}

void CompPaintSession::appendStrokeSample(const Point& p) {
    // The working list must not be empty here, since the active stroke is its last entry.
    Stroke& stroke = activeStroke();
    if (inputPath.size() != stroke.points.size()) {
        throw std::runtime_error("Active stroke geometry is inconsistent");
    }
    if (!stroke.points.empty() && p.x == inputPath.back().x && p.y == inputPath.back().y &&
        p.pressure == stroke.points.back().pressure) {
        return;
    }
    if (inputPath.empty() && straight.active) {
        straight.anchor = p;
    }
    // Both lists make room before either is appended to, so a failed allocation leaves their
    // lengths equal.
    growForAppend(inputPath);
    stroke.points.growForAppend();
    inputPath.push_back(p);
    stroke.points.pushBack(p);
    dirty = true;
}

void CompPaintSession::endStroke() {
    painting = false;
    working.clear();
    inputPath.clear();
    committed = ae::CommittedMaskBytes{};
    ae::PreviewSession::end(preview.session);
}

CompPaintSession* getCompPaintSession(PF_EventExtra* event, bool create) {
    PF_Context* context = *event->contextH;
    if (context->plugin_state[1] == kCompSessionTag && context->plugin_state[0] != 0) {
        return reinterpret_cast<CompPaintSession*>(context->plugin_state[0]);
    }
    if (!create) {
        return nullptr;
    }
    auto session = std::make_unique<CompPaintSession>();
    context->plugin_state[0] = reinterpret_cast<A_intptr_t>(session.get());
    context->plugin_state[1] = kCompSessionTag;
    // Ownership passes to the context's slots here; destroyCompPaintSession deletes the session.
    return session.release();
}

void destroyCompPaintSession(PF_EventExtra* event) noexcept {
    PF_Context* context = *event->contextH;
    if (context->plugin_state[1] == kCompSessionTag && context->plugin_state[0] != 0) {
        delete reinterpret_cast<CompPaintSession*>(context->plugin_state[0]);
    }
    context->plugin_state[0] = 0;
    context->plugin_state[1] = 0;
}

}  // namespace brenvallis
