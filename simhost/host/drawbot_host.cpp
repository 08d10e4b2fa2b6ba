/*
 * Answers DRAWBOT's suite calls by recording them as ops instead of painting, and counts the
 * mistakes a caller makes on the way. provideSuites() hands out function tables, and a call
 * through one reaches the active host, takes its mutex, is counted and may be made to fail. Refs
 * are then looked up as targets or objects, and drawing calls append an op to the surface record
 * of their target. beginDraw() has to come first, as it makes the draw, supplier and surface refs;
 * endDraw() closes them and notes how many pushed states were left. Mistakes come back as error
 * codes and raise a counter, which tidy() sums up together with leaked objects and unbalanced
 * draws.
 */
#include "simhost/host/drawbot_host.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "sdk/ae_errors.h"
#include "sdk/ae_suites.h"
#include "simhost/host/basic_suite.h"
#include "simhost/host/call_side.h"

namespace brenvallis::simhost {

namespace {
// The suite functions are plain function pointers with no room for a host argument, so they find
// their host here. It is null while no host exists.
std::atomic<DrawbotHost*> gActive{nullptr};

// Every answer is a plain PF_Err, so the lambdas below deduce one type.
constexpr PF_Err kOk = PF_Err_NONE;
constexpr PF_Err kMisuse = PF_Err_BAD_CALLBACK_PARAM;

// The braces zero all nine cells first, so only the diagonal needs setting.
DRAWBOT_MatrixF32 identity() {
    DRAWBOT_MatrixF32 m{};
    m.mat[0][0] = m.mat[1][1] = m.mat[2][2] = 1.0f;
    return m;
}

// Row vectors: (x, y, 1) times the matrix, as DRAWBOT's matrices are laid out.
DRAWBOT_MatrixF32 multiply(const DRAWBOT_MatrixF32& a, const DRAWBOT_MatrixF32& b) {
    // `a` acts on a point first and `b` second, so swapping the arguments changes the result. The
    // product is built in a local, which lets a caller assign it over one of its own inputs.
    DRAWBOT_MatrixF32 r{};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            float s = 0.0f;
            for (int k = 0; k < 3; ++k) {
                s += a.mat[i][k] * b.mat[k][j];
            }
            r.mat[i][j] = s;
        }
    }
    return r;
}

// Disjoint rectangles give a size of zero, not a negative one. With a = {0, 0, 100, 100} and b =
// {120, 10, 50, 20}, left is 120 and right is 100, so the width of -20 becomes 0 and the result is
// {120, 10, 0, 20}.
DRAWBOT_Rect32 intersect(const DRAWBOT_Rect32& a, const DRAWBOT_Rect32& b) {
    const A_long left = std::max(a.left, b.left);
    const A_long top = std::max(a.top, b.top);
    const A_long right = std::min(a.left + a.width, b.left + b.width);
    const A_long bottom = std::min(a.top + a.height, b.top + b.height);
    return DRAWBOT_Rect32{left, top, std::max<A_long>(0, right - left),
                          std::max<A_long>(0, bottom - top)};
}

// The bounds of a rectangle given in the current coordinates, on the surface.
DRAWBOT_Rect32 mapRect(const DRAWBOT_Rect32& r, const DRAWBOT_MatrixF32& m) {
    float minX = 0, minY = 0, maxX = 0, maxY = 0;
    // Bit 0 of `c` picks the right edge and bit 1 the bottom edge, so the loop visits all four
    // corners. Two opposite corners would not do, because under a rotation any corner can be the
    // outermost.
    for (int c = 0; c < 4; ++c) {
        const float x = static_cast<float>(r.left + ((c & 1) != 0 ? r.width : 0));
        const float y = static_cast<float>(r.top + ((c & 2) != 0 ? r.height : 0));
        // The translation sits in row 2. Column 2 is not read and nothing is divided by it, so the
        // result holds for affine matrices only.
        const float sx = x * m.mat[0][0] + y * m.mat[1][0] + m.mat[2][0];
        const float sy = x * m.mat[0][1] + y * m.mat[1][1] + m.mat[2][1];
        // The first corner seeds the bounds. Starting from the zeros above would wrongly pull the
        // surface origin into each result.
        minX = c == 0 ? sx : std::min(minX, sx);
        maxX = c == 0 ? sx : std::max(maxX, sx);
        minY = c == 0 ? sy : std::min(minY, sy);
        maxY = c == 0 ? sy : std::max(maxY, sy);
    }
    // Rounding goes outwards so that the integer bounds cover the whole mapped shape. Edges at
    // 0.25 and 1.75 give left 0 and right 2, hence a width of 2.
    const auto left = static_cast<A_long>(std::floor(minX));
    const auto top = static_cast<A_long>(std::floor(minY));
    return DRAWBOT_Rect32{left, top, static_cast<A_long>(std::ceil(maxX)) - left,
                          static_cast<A_long>(std::ceil(maxY)) - top};
}

// The lead byte carries the top bits and each following byte six more. U+00E9 takes the two-byte
// branch: 0xE9 >> 6 is 3, giving 0xC3, and 0xE9 & 0x3F is 0x29, giving 0xA9. Surrogates are not
// filtered here; utf16ToUtf8() has replaced them before it calls.
void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Unpaired surrogates become U+FFFD.
std::string utf16ToUtf8(const std::u16string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char16_t u = s[i];
        // A high surrogate counts as paired only when a low one follows directly; the size test
        // comes before the read of the next unit, so a high surrogate at the end of the text falls
        // through to the next branch.
        if (u >= 0xD800 && u < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 &&
            s[i + 1] < 0xE000) {
            // Each half gives ten bits above 0x10000. For 0xD83D 0xDE00 that is 0x10000 + (0x3D <<
            // 10) + 0x200 = 0x1F600.
            appendUtf8(out, 0x10000 + ((char32_t(u) - 0xD800) << 10) + (s[i + 1] - 0xDC00));
            // Steps over the low half, which would otherwise be met again and turned into a
            // replacement character.
            ++i;
        } else if (u >= 0xD800 && u < 0xE000) {
            appendUtf8(out, 0xFFFD);
        } else {
            appendUtf8(out, u);
        }
    }
    return out;
}

// Adding a / 2 rounds to nearest: c = 64 with a = 128 gives (16320 + 64) / 128 = 128. A colour
// above its alpha, which proper premultiplied data does not have, would pass 255 and is clamped
// before the cast can wrap it.
std::uint8_t unpremultiply(std::uint8_t c, std::uint8_t a) {
    // Full transparency keeps no colour to recover, and the division below needs a non-zero alpha.
    if (a == 0) {
        return 0;
    }
    return static_cast<std::uint8_t>(std::min(255, (c * 255 + a / 2) / a));
}

// Straight RGBA from one of DRAWBOT's layouts; false for an unknown layout.
bool convertPixels(int width, int height, int rowBytes, DRAWBOT_PixelLayout layout,
                   const std::uint8_t* data, DrawbotImagePixels& out) {
    int bytes = 4;
    // Byte offsets of the channels within one source pixel. An `a` of -1 means that the layout has
    // no alpha, and such pixels come out opaque.
    int r = 0, g = 1, b = 2, a = -1;
    bool premul = false;
    switch (layout) {
        case kDRAWBOT_PixelLayout_24RGB:
            bytes = 3;
            break;
        case kDRAWBOT_PixelLayout_24BGR:
            bytes = 3, r = 2, b = 0;
            break;
        // The defaults already fit: colour in bytes 0 to 2, with the fourth byte stepped over and
        // not taken for alpha.
        case kDRAWBOT_PixelLayout_32RGB:
            break;
        case kDRAWBOT_PixelLayout_32BGR:
            r = 2, b = 0;
            break;
        case kDRAWBOT_PixelLayout_32ARGB_Straight:
        case kDRAWBOT_PixelLayout_32ARGB_Premul:
            a = 0, r = 1, g = 2, b = 3;
            premul = layout == kDRAWBOT_PixelLayout_32ARGB_Premul;
            break;
        case kDRAWBOT_PixelLayout_32BGRA_Straight:
        case kDRAWBOT_PixelLayout_32BGRA_Premul:
            b = 0, g = 1, r = 2, a = 3;
            premul = layout == kDRAWBOT_PixelLayout_32BGRA_Premul;
            break;
        default:
            // Leaves before `out` is touched, so a refused layout does not leave a half-filled
            // image.
            return false;
    }
    out.width = width;
    out.height = height;
    // Widened before multiplying, since the product of two large ints could overflow.
    out.rgba.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    for (int y = 0; y < height; ++y) {
        // Rows start rowBytes apart, which may be more than the pixels need. A 24-bit row of 3
        // pixels uses 9 bytes, but with rowBytes at 12 the second row starts at 12. The output has
        // no such padding.
        const std::uint8_t* row = data + static_cast<std::ptrdiff_t>(y) * rowBytes;
        for (int x = 0; x < width; ++x) {
            const std::uint8_t* p = row + x * bytes;
            std::uint8_t* q = &out.rgba[(static_cast<std::size_t>(y) * width + x) * 4];
            const std::uint8_t alpha = a < 0 ? 255 : p[a];
            q[0] = premul ? unpremultiply(p[r], alpha) : p[r];
            q[1] = premul ? unpremultiply(p[g], alpha) : p[g];
            q[2] = premul ? unpremultiply(p[b], alpha) : p[b];
            q[3] = alpha;
        }
    }
    return true;
}

template <class T>
T* asPtr(const void* p) {
    return static_cast<T*>(const_cast<void*>(p));
}
}  // namespace

// Gives the corners of a path that is one MoveTo, then LineTo segments, then perhaps a Close.
// Other shapes, such as two subpaths, curves, arcs or a Rect segment, give an empty list rather
// than a partial one.
std::vector<DRAWBOT_PointF32> DrawbotOp::polygon() const {
    std::vector<DRAWBOT_PointF32> points;
    for (std::size_t i = 0; i < path.size(); ++i) {
        const auto& s = path[i];
        const bool first = i == 0;
        // MoveTo has to be the first segment and may not come again, so a second subpath is
        // refused here.
        if ((first && s.kind != DrawbotPathSegment::Kind::MoveTo) ||
            (!first && s.kind == DrawbotPathSegment::Kind::MoveTo)) {
            return {};
        }
        if (s.kind == DrawbotPathSegment::Kind::Close) {
            // Close is accepted only at the very end, and it adds no point: a triangle closed this
            // way yields three points, not four.
            if (i + 1 != path.size()) {
                return {};
            }
            break;
        }
        if (s.kind != DrawbotPathSegment::Kind::MoveTo &&
            s.kind != DrawbotPathSegment::Kind::LineTo) {
            return {};
        }
        points.push_back(DRAWBOT_PointF32{s.v[0], s.v[1]});
    }
    return points;
}

// The ops come back in the order they were recorded. The pointers lead into this record's own
// `ops`, so they must not outlive it.
std::vector<const DrawbotOp*> DrawbotSurfaceRecord::opsOf(DrawbotOpKind kind) const {
    std::vector<const DrawbotOp*> found;
    for (const DrawbotOp& op : ops) {
        if (op.kind == kind) {
            found.push_back(&op);
        }
    }
    return found;
}

std::vector<std::string> DrawbotSurfaceRecord::texts() const {
    std::vector<std::string> found;
    for (const DrawbotOp* op : opsOf(DrawbotOpKind::DrawString)) {
        found.push_back(op->text);
    }
    return found;
}

// Takes over as the active host and remembers the one before, so that hosts can be nested in scope
// order.
DrawbotHost::DrawbotHost() {
    previous_ = gActive.exchange(this);
}

DrawbotHost::~DrawbotHost() {
    DrawbotHost* self = this;
    // Puts the earlier host back only if this one is still active. If a newer host has taken over,
    // the exchange does not match and the newer one stays.
    gActive.compare_exchange_strong(self, previous_);
}

// Null when no host is active, which run() has to check before it can take a mutex.
DrawbotHost* DrawbotHost::active() {
    return gActive.load();
}

// Opens a new surface for `context` and returns its index in surfaces_. The context is kept by
// address and compared again in endDraw(), so it has to be the same object there.
std::size_t DrawbotHost::beginDraw(PF_Context& context, int width, int height) {
    std::lock_guard l(mutex_);
    auto target = std::make_unique<Target>();
    // Read before the push_back below, so the old size is the index the new record will get.
    target->surfaceIndex = surfaces_.size();
    target->context = &context;
    // Drawing starts with the whole surface as clip, in surface coordinates; later clips can only
    // shrink it until a popState() brings back a saved one.
    target->state.clip = DRAWBOT_Rect32{0, 0, width, height};
    target->state.matrix = identity();
    DrawbotSurfaceRecord surface;
    surface.width = width;
    surface.height = height;
    surfaces_.push_back(std::move(surface));
    // The refs given out are the addresses of tag members inside the target. They serve only as
    // keys into refs_, so a ref of the wrong kind or an unknown pointer is caught by lookup
    // without being dereferenced.
    context.reserved_drawref = reinterpret_cast<DRAWBOT_DrawRef>(&target->drawTag);
    refs_[&target->drawTag] = {target.get(), RefKind::Draw};
    refs_[&target->supplierTag] = {target.get(), RefKind::Supplier};
    refs_[&target->surfaceTag] = {target.get(), RefKind::Surface};
    // Moving the unique_ptr leaves the Target where it is, so the tag addresses just registered
    // stay valid.
    targets_.push_back(std::move(target));
    return surfaces_.size() - 1;
}

// Closes the target but leaves its refs in refs_; findTarget() then turns them down because the
// target is not open, so drawing after the end counts as misuse.
void DrawbotHost::endDraw(PF_Context& context) {
    std::lock_guard l(mutex_);
    for (auto& t : targets_) {
        if (t->open && t->context == &context) {
            t->open = false;
            DrawbotSurfaceRecord& s = surfaces_[t->surfaceIndex];
            s.ended = true;
            // The number of pushes without a matching pop. unbalancedDraws() expects 0 here.
            s.depthAtEnd = static_cast<int>(t->stack.size());
        }
    }
    // From now on drawingReference() answers null for this context.
    context.reserved_drawref = nullptr;
}

// Counts from the next call on: with nth = 3 two calls run normally, the third returns `err` and
// later ones run again. Zero or a negative number makes no call fail.
void DrawbotHost::failNthCall(int nth, PF_Err err) {
    std::lock_guard l(mutex_);
    failAt_ = nth;
    failErr_ = err;
}

int DrawbotHost::calls() const {
    std::lock_guard l(mutex_);
    return calls_;
}

// Counts objects, not references: one that was retained several times still counts once until its
// last release.
int DrawbotHost::liveObjects() const {
    std::lock_guard l(mutex_);
    int n = 0;
    for (int count : live_) {
        n += count;
    }
    return n;
}

int DrawbotHost::liveObjects(DrawbotObjectKind kind) const {
    std::lock_guard l(mutex_);
    return live_[static_cast<int>(kind)];
}

int DrawbotHost::createdObjects(DrawbotObjectKind kind) const {
    std::lock_guard l(mutex_);
    return created_[static_cast<int>(kind)];
}

// Releases that were the call made to fail. The object kept its reference, so it stays in
// liveObjects() unless it is released again.
int DrawbotHost::refusedReleases() const {
    std::lock_guard l(mutex_);
    return refusedReleases_;
}

int DrawbotHost::misuses() const {
    std::lock_guard l(mutex_);
    return misuses_;
}

int DrawbotHost::unbalancedDraws() const {
    std::lock_guard l(mutex_);
    int n = 0;
    for (const DrawbotSurfaceRecord& s : surfaces_) {
        // A draw that was begun and not yet ended counts too, so this is meaningful only once
        // endDraw() has run for each draw.
        n += !s.ended || s.depthAtEnd != 0 ? 1 : 0;
    }
    return n;
}

bool DrawbotHost::tidy() const {
    // Takes no lock of its own, because each of the three methods locks for itself. They are
    // therefore three separate snapshots, best read when no drawing is going on.
    return liveObjects() == 0 && misuses() == 0 && unbalancedDraws() == 0;
}

// Expects mutex_ to be held. A null, unknown, closed or wrong-kind ref is counted as misuse right
// here, so a caller that gets null has only to return the error.
DrawbotHost::Target* DrawbotHost::findTarget(const void* ref, RefKind kind) {
    auto it = refs_.find(ref);
    if (it == refs_.end() || it->second.second != kind || !it->second.first->open) {
        ++misuses_;
        return nullptr;
    }
    return it->second.first;
}

// Like findTarget(), but for objects made by the supplier. An object whose last reference is gone
// is still in the map, and the test on `refs` is what turns its ref down.
DrawbotHost::Object* DrawbotHost::findObject(const void* ref, DrawbotObjectKind kind) {
    auto it = objects_.find(ref);
    if (it == objects_.end() || it->second->refs <= 0 || it->second->kind != kind) {
        ++misuses_;
        return nullptr;
    }
    return it->second.get();
}

void* DrawbotHost::makeObject(Object object) {
    // created_ only grows, while live_ falls again in releaseObject() when the last reference
    // goes.
    ++created_[static_cast<int>(object.kind)];
    ++live_[static_cast<int>(object.kind)];
    auto owned = std::make_unique<Object>(std::move(object));
    // The object's own address is its ref. The entry is kept after the last release, so the
    // address cannot be given to a later object and a stale ref is not mistaken for a new one.
    void* ref = owned.get();
    objects_.emplace(ref, std::move(owned));
    return ref;
}

// Appends an op with its kind and depth set; the caller fills in the rest through the reference,
// while it still holds the mutex. Callers check their arguments first, so a refused call leaves no
// op behind.
DrawbotOp& DrawbotHost::record(Target& target, DrawbotOpKind kind) {
    DrawbotOp& op = surfaces_[target.surfaceIndex].ops.emplace_back();
    op.kind = kind;
    op.depth = static_cast<int>(target.stack.size());
    return op;
}

// Each function counts as one call, may be the one made to fail, and checks
// every ref it is given before it does anything.
struct DrawbotHost::Calls {
    // `f` runs with the mutex held, so it works on the host's members directly; the public methods
    // lock as well and must not be called from it. `release` marks a release call, so that one
    // made to fail can be counted.
    template <class F>
    static PF_Err run(F&& f, bool release = false) {
        const HostCallback hostSide;
        DrawbotHost* self = active();
        if (self == nullptr) {
            // Without a host there is no counter to raise, so such a call leaves no trace but its
            // error.
            return kMisuse;
        }
        std::lock_guard l(self->mutex_);
        ++self->calls_;
        // The test for > 0 keeps the countdown from running past zero and makes it fire once. It
        // comes before `f`, so a call made to fail changes nothing and its refs are not checked.
        if (self->failAt_ > 0 && --self->failAt_ == 0) {
            self->refusedReleases_ += release ? 1 : 0;
            return self->failErr_;
        }
        return f(*self);
    }

    // Used ahead of run(), so that the result is null even when no host is active or the call is
    // made to fail.
    template <class T>
    static void clear(T* out) {
        if (out != nullptr) {
            *out = T{};
        }
    }

    // --- Draw suite ------------------------------------------------------
    static PF_Err SPAPI getSupplier(DRAWBOT_DrawRef ref, DRAWBOT_SupplierRef* out) {
        clear(out);
        return run([&](DrawbotHost& h) {
            Target* t = h.findTarget(ref, RefKind::Draw);
            if (t == nullptr || out == nullptr) {
                return kMisuse;
            }
            *out = reinterpret_cast<DRAWBOT_SupplierRef>(&t->supplierTag);
            return kOk;
        });
    }
    static PF_Err SPAPI getSurface(DRAWBOT_DrawRef ref, DRAWBOT_SurfaceRef* out) {
        clear(out);
        return run([&](DrawbotHost& h) {
            Target* t = h.findTarget(ref, RefKind::Draw);
            if (t == nullptr || out == nullptr) {
                return kMisuse;
            }
            *out = reinterpret_cast<DRAWBOT_SurfaceRef>(&t->surfaceTag);
            return kOk;
        });
    }

    // --- Supplier suite --------------------------------------------------
    template <class Ref, class F>
    static PF_Err make(DRAWBOT_SupplierRef supplier, Ref* out, F&& fill) {
        // Shared by the functions that make an object: `fill` sets the kind and fields and returns
        // false for bad arguments. makeObject() runs only after that, so a refused call moves
        // neither the created nor the live count.
        clear(out);
        return run([&](DrawbotHost& h) {
            if (h.findTarget(supplier, RefKind::Supplier) == nullptr || out == nullptr) {
                return kMisuse;
            }
            Object o;
            if (!fill(h, o)) {
                ++h.misuses_;
                return kMisuse;
            }
            *out = reinterpret_cast<Ref>(h.makeObject(std::move(o)));
            return kOk;
        });
    }
    static PF_Err SPAPI newPen(DRAWBOT_SupplierRef s, const DRAWBOT_ColorRGBA* color, float size,
                               DRAWBOT_PenRef* out) {
        return make(s, out, [&](DrawbotHost&, Object& o) {
            o.kind = DrawbotObjectKind::Pen;
            o.size = size;
            // The comma expression copies the colour and then yields true, and it is reached only
            // when the pointer is not null.
            return color != nullptr && (o.color = *color, true);
        });
    }
    static PF_Err SPAPI newBrush(DRAWBOT_SupplierRef s, const DRAWBOT_ColorRGBA* color,
                                 DRAWBOT_BrushRef* out) {
        return make(s, out, [&](DrawbotHost&, Object& o) {
            o.kind = DrawbotObjectKind::Brush;
            return color != nullptr && (o.color = *color, true);
        });
    }
    static PF_Err SPAPI newDefaultFont(DRAWBOT_SupplierRef s, float size, DRAWBOT_FontRef* out) {
        return make(s, out, [&](DrawbotHost&, Object& o) {
            o.kind = DrawbotObjectKind::Font;
            o.size = size;
            // A size of zero or less is refused, and so is NaN, since the comparison is then
            // false.
            return size > 0.0f;
        });
    }
    static PF_Err SPAPI newImage(DRAWBOT_SupplierRef s, int width, int height, int rowBytes,
                                 DRAWBOT_PixelLayout layout, const void* data,
                                 DRAWBOT_ImageRef* out) {
        return make(s, out, [&](DrawbotHost&, Object& o) {
            o.kind = DrawbotObjectKind::Image;
            // Only positive strides are taken, so a bottom-up image with a negative rowBytes is a
            // misuse.
            if (data == nullptr || width <= 0 || height <= 0 || rowBytes <= 0) {
                return false;
            }
            // The pixels are converted into storage of their own, so the caller's buffer is not
            // needed after this call.
            auto pixels = std::make_shared<DrawbotImagePixels>();
            if (!convertPixels(width, height, rowBytes, layout,
                               static_cast<const std::uint8_t*>(data), *pixels)) {
                return false;
            }
            o.image = std::move(pixels);
            return true;
        });
    }
    static PF_Err SPAPI newPath(DRAWBOT_SupplierRef s, DRAWBOT_PathRef* out) {
        return make(s, out, [&](DrawbotHost&, Object& o) {
            o.kind = DrawbotObjectKind::Path;
            return true;
        });
    }
    // Shared by the supplier queries: `f` writes the answer and returns whether there was
    // somewhere to write it. False is counted as misuse.
    template <class F>
    static PF_Err answer(DRAWBOT_SupplierRef s, F&& f) {
        return run([&](DrawbotHost& h) {
            if (h.findTarget(s, RefKind::Supplier) == nullptr) {
                return kMisuse;
            }
            return f(h) ? kOk : (++h.misuses_, kMisuse);
        });
    }
    static PF_Err SPAPI supportsText(DRAWBOT_SupplierRef s, PF_Boolean* out) {
        // The trailing `true` reports that the answer was written. Without it a supportsText_ of
        // false would look like a missing `out` and count as misuse.
        return answer(s, [&](DrawbotHost& h) { return out && (*out = h.supportsText_, true); });
    }
    static PF_Err SPAPI defaultFontSize(DRAWBOT_SupplierRef s, float* out) {
        return answer(s, [&](DrawbotHost& h) { return out && (*out = h.defaultFontSize_, true); });
    }
    static PF_Err SPAPI yes(DRAWBOT_SupplierRef s, PF_Boolean* out) {
        return answer(s, [&](DrawbotHost&) { return out && (*out = true, true); });
    }
    static PF_Err SPAPI no(DRAWBOT_SupplierRef s, PF_Boolean* out) {
        return answer(s, [&](DrawbotHost&) { return out && (*out = false, true); });
    }
    // Works for objects of every kind, which is why it looks in objects_ itself: findObject()
    // wants one given kind. An object at zero references cannot be brought back.
    static PF_Err SPAPI retainObject(DRAWBOT_ObjectRef ref) {
        return run([&](DrawbotHost& h) {
            auto it = h.objects_.find(ref);
            if (it == h.objects_.end() || it->second->refs <= 0) {
                ++h.misuses_;
                return kMisuse;
            }
            ++it->second->refs;
            return kOk;
        });
    }
    static PF_Err SPAPI releaseObject(DRAWBOT_ObjectRef ref) {
        return run(
            [&](DrawbotHost& h) {
                auto it = h.objects_.find(ref);
                if (it == h.objects_.end() || it->second->refs <= 0) {
                    ++h.misuses_;
                    return kMisuse;
                }
                // The entry stays in objects_ with zero references, so a second release is still
                // found and counted as misuse instead of pushing live_ too low.
                if (--it->second->refs == 0) {
                    --h.live_[static_cast<int>(it->second->kind)];
                }
                return kOk;
            },
            true);
    }

    // --- Surface suite ---------------------------------------------------
    template <class F>
    static PF_Err onSurface(DRAWBOT_SurfaceRef s, F&& f) {
        return run([&](DrawbotHost& h) {
            Target* t = h.findTarget(s, RefKind::Surface);
            return t == nullptr ? kMisuse : f(h, *t);
        });
    }
    // The op is recorded before the push and popState() records after its pop, so a matching pair
    // has the same depth: at the outermost level both say 0, and ops between them say 1.
    static PF_Err SPAPI pushState(DRAWBOT_SurfaceRef s) {
        return onSurface(s, [](DrawbotHost& h, Target& t) {
            h.record(t, DrawbotOpKind::PushState);
            t.stack.push_back(t.state);
            return kOk;
        });
    }
    static PF_Err SPAPI popState(DRAWBOT_SurfaceRef s) {
        return onSurface(s, [](DrawbotHost& h, Target& t) {
            // A pop without a push is misuse, leaves the state alone and records no op.
            if (t.stack.empty()) {
                ++h.misuses_;
                return kMisuse;
            }
            // Brings back clip and matrix together, which is the only way the clip gets larger
            // again.
            t.state = t.stack.back();
            t.stack.pop_back();
            h.record(t, DrawbotOpKind::PopState);
            return kOk;
        });
    }
    static PF_Err SPAPI paintRect(DRAWBOT_SurfaceRef s, const DRAWBOT_ColorRGBA* color,
                                  const DRAWBOT_RectF32* rect) {
        return onSurface(s, [&](DrawbotHost& h, Target& t) {
            if (color == nullptr || rect == nullptr) {
                ++h.misuses_;
                return kMisuse;
            }
            // Coordinates are recorded as the caller gave them, not mapped to the surface. To
            // place an op, a reader has to follow the Transform, PushState and PopState ops before
            // it.
            DrawbotOp& op = h.record(t, DrawbotOpKind::PaintRect);
            op.color = *color;
            op.rect = *rect;
            return kOk;
        });
    }
    static PF_Err SPAPI fillPath(DRAWBOT_SurfaceRef s, DRAWBOT_BrushRef brush, DRAWBOT_PathRef path,
                                 DRAWBOT_FillType fill) {
        return onSurface(s, [&](DrawbotHost& h, Target& t) {
            Object* b = h.findObject(brush, DrawbotObjectKind::Brush);
            // The second lookup is skipped when the first has failed, so one bad call counts as
            // one misuse and not two.
            Object* p = b == nullptr ? nullptr : h.findObject(path, DrawbotObjectKind::Path);
            if (p == nullptr) {
                return kMisuse;
            }
            DrawbotOp& op = h.record(t, DrawbotOpKind::FillPath);
            op.color = b->color;
            // The op gets its own copy of the segments, so adding to the path later or releasing
            // it does not change what was recorded.
            op.path = p->path;
            op.fillType = fill;
            return kOk;
        });
    }
    static PF_Err SPAPI strokePath(DRAWBOT_SurfaceRef s, DRAWBOT_PenRef pen, DRAWBOT_PathRef path) {
        return onSurface(s, [&](DrawbotHost& h, Target& t) {
            Object* q = h.findObject(pen, DrawbotObjectKind::Pen);
            Object* p = q == nullptr ? nullptr : h.findObject(path, DrawbotObjectKind::Path);
            if (p == nullptr) {
                return kMisuse;
            }
            DrawbotOp& op = h.record(t, DrawbotOpKind::StrokePath);
            op.color = q->color;
            op.penSize = q->size;
            op.path = p->path;
            return kOk;
        });
    }
    static PF_Err SPAPI clip(DRAWBOT_SurfaceRef s, DRAWBOT_SupplierRef supplier,
                             const DRAWBOT_Rect32* rect) {
        return onSurface(s, [&](DrawbotHost& h, Target& t) {
            // The supplier has to belong to the same draw as the surface; one from another open
            // draw is refused.
            if (h.findTarget(supplier, RefKind::Supplier) != &t || rect == nullptr) {
                ++h.misuses_;
                return kMisuse;
            }
            // The rectangle is mapped with the matrix in force now, so the stored clip is in
            // surface coordinates and a later transform does not move it.
            t.state.clip = intersect(t.state.clip, mapRect(*rect, t.state.matrix));
            // The op keeps the rectangle as given; the narrowed clip is seen through clipBounds().
            h.record(t, DrawbotOpKind::Clip).clip = *rect;
            return kOk;
        });
    }
    static PF_Err SPAPI clipBounds(DRAWBOT_SurfaceRef s, DRAWBOT_Rect32* out) {
        return onSurface(s, [&](DrawbotHost& h, Target& t) {
            return out ? (*out = t.state.clip, kOk) : (++h.misuses_, kMisuse);
        });
    }
    static PF_Err SPAPI withinClip(DRAWBOT_SurfaceRef s, const DRAWBOT_Rect32* rect,
                                   PF_Boolean* out) {
        return onSurface(s, [&](DrawbotHost& h, Target& t) {
            if (rect == nullptr || out == nullptr) {
                ++h.misuses_;
                return kMisuse;
            }
            // Both rectangles are compared in surface coordinates, and touching edges count as
            // inside. With a clip of {0, 0, 100, 50}, a mapped {90, 0, 10, 50} ends at 100 and is
            // within, while a width of 11 is not.
            const DRAWBOT_Rect32 r = mapRect(*rect, t.state.matrix);
            const DRAWBOT_Rect32 c = t.state.clip;
            *out = r.left >= c.left && r.top >= c.top && r.left + r.width <= c.left + c.width &&
                   r.top + r.height <= c.top + c.height;
            return kOk;
        });
    }
    static PF_Err SPAPI transform(DRAWBOT_SurfaceRef s, const DRAWBOT_MatrixF32* m) {
        return onSurface(s, [&](DrawbotHost& h, Target& t) {
            if (m == nullptr) {
                ++h.misuses_;
                return kMisuse;
            }
            // The new matrix goes on the left, so it acts on a point before the ones already set.
            // After a shift by 10, a scale by 2 takes x = 3 to 6 and then to 16.
            t.state.matrix = multiply(*m, t.state.matrix);
            // Holds just this step, not the combined matrix.
            h.record(t, DrawbotOpKind::Transform).matrix = *m;
            return kOk;
        });
    }
    static PF_Err SPAPI drawString(DRAWBOT_SurfaceRef s, DRAWBOT_BrushRef brush,
                                   DRAWBOT_FontRef font, const DRAWBOT_UTF16Char* text,
                                   const DRAWBOT_PointF32* origin, DRAWBOT_TextAlignment align,
                                   DRAWBOT_TextTruncation truncation, float width) {
        return onSurface(s, [&](DrawbotHost& h, Target& t) {
            Object* b = h.findObject(brush, DrawbotObjectKind::Brush);
            Object* f = b == nullptr ? nullptr : h.findObject(font, DrawbotObjectKind::Font);
            if (f == nullptr) {
                return kMisuse;
            }
            if (text == nullptr || origin == nullptr) {
                ++h.misuses_;
                return kMisuse;
            }
            DrawbotOp& op = h.record(t, DrawbotOpKind::DrawString);
            // The text has no length argument, so it must end in a zero unit; an empty text is
            // recorded as an op with empty strings.
            for (const DRAWBOT_UTF16Char* c = text; *c != 0; ++c) {
                op.text16 += static_cast<char16_t>(*c);
            }
            // The UTF-16 units are kept unchanged beside this, so a lone surrogate can still be
            // seen in text16 after it has become U+FFFD here.
            op.text = utf16ToUtf8(op.text16);
            op.color = b->color;
            op.fontSize = f->size;
            op.origin = *origin;
            op.alignment = align;
            // Alignment, truncation and width are only noted; the recorded text is not shortened.
            op.truncation = truncation;
            op.truncationWidth = width;
            return kOk;
        });
    }
    static PF_Err SPAPI drawImage(DRAWBOT_SurfaceRef s, DRAWBOT_ImageRef image,
                                  const DRAWBOT_PointF32* origin, float alpha) {
        return onSurface(s, [&](DrawbotHost& h, Target& t) {
            Object* i = h.findObject(image, DrawbotObjectKind::Image);
            if (i == nullptr) {
                return kMisuse;
            }
            if (origin == nullptr) {
                ++h.misuses_;
                return kMisuse;
            }
            DrawbotOp& op = h.record(t, DrawbotOpKind::DrawImage);
            op.image = i->image;
            op.origin = *origin;
            op.imageAlpha = alpha;
            return kOk;
        });
    }
    static PF_Err SPAPI setInterpolation(DRAWBOT_SurfaceRef s, DRAWBOT_InterpolationPolicy p) {
        return onSurface(s, [&](DrawbotHost&, Target& t) {
            // Kept on the target and not in its state, so pushState() and popState() neither save
            // nor restore it, and no op is recorded. The anti-alias policy is handled the same
            // way.
            t.interpolation = p;
            return kOk;
        });
    }
    static PF_Err SPAPI getInterpolation(DRAWBOT_SurfaceRef s, DRAWBOT_InterpolationPolicy* p) {
        return onSurface(s, [&](DrawbotHost& h, Target& t) {
            return p ? (*p = t.interpolation, kOk) : (++h.misuses_, kMisuse);
        });
    }
    static PF_Err SPAPI setAntiAlias(DRAWBOT_SurfaceRef s, DRAWBOT_AntiAliasPolicy p) {
        return onSurface(s, [&](DrawbotHost&, Target& t) {
            t.antiAlias = p;
            return kOk;
        });
    }
    static PF_Err SPAPI getAntiAlias(DRAWBOT_SurfaceRef s, DRAWBOT_AntiAliasPolicy* p) {
        return onSurface(s, [&](DrawbotHost& h, Target& t) {
            return p ? (*p = t.antiAlias, kOk) : (++h.misuses_, kMisuse);
        });
    }
    static PF_Err SPAPI flush(DRAWBOT_SurfaceRef s) {
        // Ops are recorded as the calls arrive, so nothing is pending. The call is still counted
        // and its ref checked.
        return onSurface(s, [](DrawbotHost&, Target&) { return kOk; });
    }
    static PF_Err SPAPI screenScale(DRAWBOT_SurfaceRef s, float* out) {
        return onSurface(s, [&](DrawbotHost& h, Target&) {
            return out ? (*out = h.screenScale_, kOk) : (++h.misuses_, kMisuse);
        });
    }

    // --- Path suite ------------------------------------------------------
    static PF_Err addSegment(DRAWBOT_PathRef path, DrawbotPathSegment segment) {
        return run([&](DrawbotHost& h) {
            Object* p = h.findObject(path, DrawbotObjectKind::Path);
            if (p == nullptr) {
                return kMisuse;
            }
            p->path.push_back(segment);
            return kOk;
        });
    }
    using Kind = DrawbotPathSegment::Kind;
    static PF_Err SPAPI moveTo(DRAWBOT_PathRef p, float x, float y) {
        return addSegment(p, {Kind::MoveTo, {x, y}});
    }
    static PF_Err SPAPI lineTo(DRAWBOT_PathRef p, float x, float y) {
        return addSegment(p, {Kind::LineTo, {x, y}});
    }
    static PF_Err SPAPI bezierTo(DRAWBOT_PathRef p, const DRAWBOT_PointF32* a,
                                 const DRAWBOT_PointF32* b, const DRAWBOT_PointF32* c) {
        // A null ref is passed on purpose: findObject() does not find it and counts the misuse,
        // and the call still goes through run(), where it can be counted or made to fail.
        // addRect() and addArc() do the same.
        if (a == nullptr || b == nullptr || c == nullptr) {
            return addSegment(nullptr, {});
        }
        // The points lie in `v` as x, y pairs, the end point last.
        return addSegment(p, {Kind::BezierTo, {a->x, a->y, b->x, b->y, c->x, c->y}});
    }
    static PF_Err SPAPI addRect(DRAWBOT_PathRef p, const DRAWBOT_RectF32* r) {
        if (r == nullptr) {
            return addSegment(nullptr, {});
        }
        return addSegment(p, {Kind::Rect, {r->left, r->top, r->width, r->height}});
    }
    static PF_Err SPAPI addArc(DRAWBOT_PathRef p, const DRAWBOT_PointF32* centre, float radius,
                               float start, float sweep) {
        if (centre == nullptr) {
            return addSegment(nullptr, {});
        }
        // Order in `v`: centre x, centre y, radius, start and sweep, with the angles stored just
        // as given.
        return addSegment(p, {Kind::Arc, {centre->x, centre->y, radius, start, sweep}});
    }
    static PF_Err SPAPI close(DRAWBOT_PathRef p) { return addSegment(p, {Kind::Close, {}}); }

    // --- Custom UI and overlay theme suites ------------------------------
    static PF_Err SPAPI drawingReference(const PF_ContextH context, DRAWBOT_DrawRef* out) {
        clear(out);
        return run([&](DrawbotHost& h) {
            // The context is the host's handle: its record is behind the
            // master pointer.
            if (context == nullptr || *context == nullptr || out == nullptr) {
                ++h.misuses_;
                return kMisuse;
            }
            *out = (*context)->reserved_drawref;
            return kOk;
        });
    }
    // Once past run()'s own checks it answers with an error and a null manager. This is not
    // counted as misuse, since the caller did nothing wrong.
    static PF_Err SPAPI asyncManager(PF_InData*, PF_EventExtra*, PF_AsyncManagerP* out) {
        clear(out);
        return run([](DrawbotHost&) { return PF_Err{PF_Err_INVALID_CALLBACK}; });
    }
    static PF_Err SPAPI foreground(DRAWBOT_ColorRGBA* out) {
        return run([&](DrawbotHost& h) {
            return out ? (*out = {0.9f, 0.9f, 0.9f, 1.0f}, kOk) : (++h.misuses_, kMisuse);
        });
    }
    static PF_Err SPAPI shadowColor(DRAWBOT_ColorRGBA* out) {
        return run([&](DrawbotHost& h) {
            return out ? (*out = {0.0f, 0.0f, 0.0f, 0.5f}, kOk) : (++h.misuses_, kMisuse);
        });
    }
    static PF_Err SPAPI strokeWidth(float* out) {
        return run(
            [&](DrawbotHost& h) { return out ? (*out = 1.0f, kOk) : (++h.misuses_, kMisuse); });
    }
    static PF_Err SPAPI vertexSize(float* out) {
        return run(
            [&](DrawbotHost& h) { return out ? (*out = 6.0f, kOk) : (++h.misuses_, kMisuse); });
    }
    static PF_Err SPAPI shadowOffset(A_LPoint* out) {
        return run([&](DrawbotHost& h) {
            return out ? (*out = A_LPoint{-1, -1}, kOk) : (++h.misuses_, kMisuse);
        });
    }
    // Shared by the theme's stroke and fill, which take a draw ref rather than a surface ref and
    // no pen or brush.
    static PF_Err themePath(DRAWBOT_DrawRef draw, DRAWBOT_PathRef path, PF_Boolean shadow,
                            DrawbotOpKind kind) {
        return run([&](DrawbotHost& h) {
            Target* t = h.findTarget(draw, RefKind::Draw);
            Object* p = t == nullptr ? nullptr : h.findObject(path, DrawbotObjectKind::Path);
            if (p == nullptr) {
                return kMisuse;
            }
            DrawbotOp& op = h.record(*t, kind);
            // The same values that foreground() and strokeWidth() report, so they have to be
            // changed together.
            op.color = {0.9f, 0.9f, 0.9f, 1.0f};
            op.penSize = 1.0f;
            op.path = p->path;
            // Only a flag: no second op is recorded for the shadow, and the path is not moved by
            // shadowOffset().
            op.shadow = shadow != 0;
            return kOk;
        });
    }
    static PF_Err SPAPI themeStroke(const DRAWBOT_DrawRef d, const DRAWBOT_PathRef p,
                                    PF_Boolean shadow) {
        return themePath(d, p, shadow, DrawbotOpKind::ThemeStrokePath);
    }
    static PF_Err SPAPI themeFill(const DRAWBOT_DrawRef d, const DRAWBOT_PathRef p,
                                  PF_Boolean shadow) {
        return themePath(d, p, shadow, DrawbotOpKind::ThemeFillPath);
    }
    static PF_Err SPAPI themeVertex(const DRAWBOT_DrawRef draw, const A_FloatPoint* centre,
                                    PF_Boolean shadow) {
        return run([&](DrawbotHost& h) {
            Target* t = h.findTarget(draw, RefKind::Draw);
            if (t == nullptr) {
                return kMisuse;
            }
            if (centre == nullptr) {
                ++h.misuses_;
                return kMisuse;
            }
            DrawbotOp& op = h.record(*t, DrawbotOpKind::ThemeFillVertex);
            op.color = {0.9f, 0.9f, 0.9f, 1.0f};
            // The size that vertexSize() reports; the two have to stay the same.
            op.penSize = 6.0f;
            // The centre is narrowed to float, as ops hold their origin in DRAWBOT's float points.
            op.origin = {static_cast<float>(centre->x), static_cast<float>(centre->y)};
            op.shadow = shadow != 0;
            return kOk;
        });
    }
};

// The tables are static because `basic` is given their addresses. They hold no host: each function
// looks up the active one when called, so the same tables serve whichever host is active at that
// moment.
void DrawbotHost::provideSuites(BasicSuite& basic) {
    using C = Calls;
    static const DRAWBOT_DrawbotSuite1 draw{&C::getSupplier, &C::getSurface};
    // Filled by position, so the order has to follow the members of the suite struct. The three
    // `yes` entries and the `no` share one signature, and the compiler would not notice if they
    // changed places.
    static const DRAWBOT_SupplierSuite1 supplier{&C::newPen,
                                                 &C::newBrush,
                                                 &C::supportsText,
                                                 &C::defaultFontSize,
                                                 &C::newDefaultFont,
                                                 &C::newImage,
                                                 &C::newPath,
                                                 &C::yes,
                                                 &C::yes,
                                                 &C::yes,
                                                 &C::no,
                                                 &C::retainObject,
                                                 &C::releaseObject};
    static const DRAWBOT_SurfaceSuite2 surface{
        &C::pushState,        &C::popState,     &C::paintRect,    &C::fillPath,
        &C::strokePath,       &C::clip,         &C::clipBounds,   &C::withinClip,
        &C::transform,        &C::drawString,   &C::drawImage,    &C::setInterpolation,
        &C::getInterpolation, &C::setAntiAlias, &C::getAntiAlias, &C::flush,
        &C::screenScale};
    static const DRAWBOT_PathSuite1 path{&C::moveTo,  &C::lineTo, &C::bezierTo,
                                         &C::addRect, &C::addArc, &C::close};
    static const PF_EffectCustomUISuite2 customUi{&C::drawingReference, &C::asyncManager};
    static const PF_EffectCustomUIOverlayThemeSuite1 theme{
        &C::foreground,   &C::shadowColor, &C::strokeWidth, &C::vertexSize,
        &C::shadowOffset, &C::themeStroke, &C::themeFill,   &C::themeVertex};
    // Each suite is registered under its name and version, and the version has to match the struct
    // type of the table behind it.
    basic.provide(kDRAWBOT_DrawSuite, kDRAWBOT_DrawSuite_Version1, &draw);
    basic.provide(kDRAWBOT_SupplierSuite, kDRAWBOT_SupplierSuite_Version1, &supplier);
    basic.provide(kDRAWBOT_SurfaceSuite, kDRAWBOT_SurfaceSuite_Version2, &surface);
    basic.provide(kDRAWBOT_PathSuite, kDRAWBOT_PathSuite_Version1, &path);
    basic.provide(kPFEffectCustomUISuite, kPFEffectCustomUISuiteVersion2, &customUi);
    basic.provide(kPFEffectCustomUIOverlayThemeSuite, kPFEffectCustomUIOverlayThemeSuiteVersion1,
                  &theme);
}

}  // namespace brenvallis::simhost
