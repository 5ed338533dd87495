// The program's surfaces: the overlay's, one per output, and framed windows.
#include "platform/wayland/Surfaces.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "common/Failure.h"
#include "platform/linux/Clock.h"
#include "viewporter-client-protocol.h"
#include "xdg-decoration-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

namespace vantrel::wayland {
namespace {

constexpr int kConfigurePatienceMs = 3000;
// libdecor loads its plugin, and the plugin its fonts, before the first configure.
constexpr int kDecorConfigurePatienceMs = 10000;
// Thin strips (a band's edges) come many at a time; only past this many are
// they merged into the one area around them.
constexpr std::size_t kMostChangedAreas = 512;
// Past this many logical pixels a scale's grain is taken as one.
constexpr int kMostLogicalGrain = 16;
// A piece no wider or taller than this is an edge.
constexpr int kThinPiece = 8;

bool Contains(const PixelRect& outer, const PixelRect& inner) {
    return inner.x >= outer.x && inner.y >= outer.y &&
           inner.x + inner.width <= outer.x + outer.width &&
           inner.y + inner.height <= outer.y + outer.height;
}

// Whole area of the union, when a list of areas grows long.
PixelRect Around(const std::vector<PixelRect>& areas) {
    int left = areas.front().x, top = areas.front().y;
    int right = left + areas.front().width, bottom = top + areas.front().height;
    for (const PixelRect& area : areas) {
        left = std::min(left, area.x);
        top = std::min(top, area.y);
        right = std::max(right, area.x + area.width);
        bottom = std::max(bottom, area.y + area.height);
    }
    return {left, top, right - left, bottom - top};
}

// The parts of `outer` that `inner` leaves: above, below, left and right of it.
std::vector<PixelRect> Outside(const PixelRect& outer, const PixelRect& inner) {
    const PixelRect in = posix::Intersect(outer, inner);
    if (posix::IsEmpty(in)) return {outer};
    const PixelRect parts[] = {
        {outer.x, outer.y, outer.width, in.y - outer.y},
        {outer.x, in.y + in.height, outer.width, outer.y + outer.height - in.y - in.height},
        {outer.x, in.y, in.x - outer.x, in.height},
        {in.x + in.width, in.y, outer.x + outer.width - in.x - in.width, in.height}};
    std::vector<PixelRect> left;
    for (const PixelRect& part : parts) {
        if (!posix::IsEmpty(part)) left.push_back(part);
    }
    return left;
}

// An area joins the list once: not when one there holds it already, and
// those it holds leave.
void AddArea(std::vector<PixelRect>& areas, const PixelRect& area) {
    for (const PixelRect& known : areas) {
        if (Contains(known, area)) return;
    }
    std::erase_if(areas, [&](const PixelRect& known) { return Contains(area, known); });
    areas.push_back(area);
    if (areas.size() > kMostChangedAreas) areas = {Around(areas)};
}

}  // namespace

// -- Pieces over the overlay --------------------------------------------------------------

Piece::Piece(Connection& connection, wl_surface* parent, const PixelRect& room)
    : connection_(connection), room_(room) {
    if (connection.subcompositor == nullptr) {
        throw Failure(FailureNumber::InternalError, "The compositor offers no wl_subcompositor");
    }
    surface_ = wl_compositor_create_surface(connection.compositor);
    subsurface_ = wl_subcompositor_get_subsurface(connection.subcompositor, surface_, parent);
    // The pointer goes through it to the overlay beneath.
    wl_region* none = wl_compositor_create_region(connection.compositor);
    wl_surface_set_input_region(surface_, none);
    wl_region_destroy(none);
    if (connection.viewporter != nullptr) {
        viewport_ = wp_viewporter_get_viewport(connection.viewporter, surface_);
    }
}

Piece::~Piece() {
    if (viewport_ != nullptr) wp_viewport_destroy(viewport_);
    wl_subsurface_destroy(subsurface_);
    wl_surface_destroy(surface_);
}

// One the compositor does not hold, and large enough; a new one otherwise,
// roomier where the viewport lets it show a part: as long as the surface
// for a thin edge, so that an edge that grows step by step needs no other
// (each new buffer costs the compositor a mapping and its first touches).
ShmBuffer& Piece::FreeBuffer(int width, int height) {
    for (const auto& buffer : buffers_) {
        if (buffer->Busy()) continue;
        const bool fits = viewport_ != nullptr
                              ? buffer->Width() >= width && buffer->Height() >= height
                              : buffer->Width() == width && buffer->Height() == height;
        if (fits) return *buffer;
    }
    std::erase_if(buffers_, [](const auto& buffer) { return !buffer->Busy(); });
    const auto roomy = [&](int need, int most, bool whole) {
        if (viewport_ == nullptr) return need;
        return std::max(need, whole ? most : std::min(2 * need, most));
    };
    const bool across = height <= kThinPiece && width > kThinPiece;
    const bool down = width <= kThinPiece && height > kThinPiece;
    buffers_.push_back(
        std::make_unique<ShmBuffer>(connection_.shm, roomy(width, room_.width, across),
                                    roomy(height, room_.height, down), WL_SHM_FORMAT_XRGB8888));
    return *buffers_.back();
}

void Piece::Show(const Sheet& sheet, const SheetPlace& place, const PixelRect& area,
                 const PixelRect& logical, const Drawing& drawing) {
    ShmBuffer& buffer = FreeBuffer(area.width, area.height);
    posix::RasterTarget target{buffer.Pixels(), area.width, area.height, buffer.Stride()};
    for (int y = 0; y < area.height; ++y) {
        std::memcpy(posix::RowOf(target, y), sheet.Row(area.y + y) + area.x,
                    static_cast<std::size_t>(area.width) * sizeof(std::uint32_t));
    }
    SheetPlace onTarget = place;
    onTarget.originX += area.x;
    onTarget.originY += area.y;
    drawing.paint(target, onTarget, posix::Bounds(target));
    wl_surface_attach(surface_, buffer.Buffer(), 0, 0);
    wl_surface_damage_buffer(surface_, 0, 0, area.width, area.height);
    if (viewport_ != nullptr) {
        wp_viewport_set_source(viewport_, wl_fixed_from_int(0), wl_fixed_from_int(0),
                               wl_fixed_from_int(area.width), wl_fixed_from_int(area.height));
        wp_viewport_set_destination(viewport_, logical.width, logical.height);
    } else {
        wl_surface_set_buffer_scale(surface_, std::max(1, area.width / std::max(1, logical.width)));
    }
    wl_subsurface_set_position(subsurface_, logical.x, logical.y);
    wl_surface_commit(surface_);
    buffer.MarkCommitted();
    area_ = area;
}

void Piece::Hide() {
    if (posix::IsEmpty(area_)) return;
    wl_surface_attach(surface_, nullptr, 0, 0);
    wl_surface_commit(surface_);
    area_ = {};
}

// -- The overlay --------------------------------------------------------------------------

OverlaySurface::OverlaySurface(Connection& connection, Output& output, const Cover& cover,
                               std::shared_ptr<Sheet> sheet, const SheetPlace& place,
                               const PixelRect& window, const OverlayRoleMaker& makeRole)
    : connection_(connection),
      cover_(cover),
      sheet_(std::move(sheet)),
      place_(place),
      shown_(posix::Intersect(place.ToSheet(cover.picture), sheet_->Bounds())) {
    // Where its sheet pixels per logical pixel are no whole number, pieces
    // lie on the first whole number of logical pixels that has whole pixels.
    const double perLogical = static_cast<double>(shown_.width) / cover.logicalWidth;
    for (int logical = 1; logical <= kMostLogicalGrain; ++logical) {
        if (std::abs(perLogical * logical - std::round(perLogical * logical)) < 1e-6) {
            granularity_ = logical;
            break;
        }
    }
    // Not written after it is shown: what it shows beyond the window is
    // made black now.
    posix::RasterTarget pixels = sheet_->Target();
    const PixelRect inside = place.ToSheet(window);
    for (const PixelRect& beyond : Outside(shown_, inside)) posix::Fill(pixels, beyond, 0);

    surface_ = wl_compositor_create_surface(connection.compositor);
    // A viewport only where the buffer is not the logical size: where it
    // is, compositors draw the surface as it is, without a transform.
    const bool asIs = shown_.width == cover.logicalWidth && shown_.height == cover.logicalHeight;
    if (connection.viewporter != nullptr && !asIs) {
        viewport_ = wp_viewporter_get_viewport(connection.viewporter, surface_);
        wp_viewport_set_destination(viewport_, cover.logicalWidth, cover.logicalHeight);
    } else {
        wl_surface_set_buffer_scale(surface_,
                                    std::max(1, static_cast<int>(std::lround(perLogical))));
    }
    role_ = makeRole(connection, surface_, output, cover.logicalWidth, cover.logicalHeight);
}

OverlaySurface::~OverlaySurface() {
    pieces_.clear();
    if (frame_ != nullptr) wl_callback_destroy(frame_);
    role_.reset();
    if (viewport_ != nullptr) wp_viewport_destroy(viewport_);
    wl_surface_destroy(surface_);
}

void OverlaySurface::Invalidate(const PixelRect& pictureArea) {
    const PixelRect area = posix::Intersect(place_.ToSheet(pictureArea), shown_);
    if (posix::IsEmpty(area)) return;
    AddArea(changed_, area);
    dirty_ = true;
}

// The area grown to whole grains of logical pixels, inside what is shown.
PixelRect OverlaySurface::OnLogicalPixels(const PixelRect& area) const {
    const double grain = granularity_ * static_cast<double>(shown_.width) / cover_.logicalWidth;
    const auto down = [grain](int at) {
        return static_cast<int>(std::lround(std::floor(at / grain + 1e-9) * grain));
    };
    const auto up = [grain](int at) {
        return static_cast<int>(std::lround(std::ceil(at / grain - 1e-9) * grain));
    };
    const int left = down(area.x - shown_.x) + shown_.x;
    const int top = down(area.y - shown_.y) + shown_.y;
    const int right = up(area.x + area.width - shown_.x) + shown_.x;
    const int bottom = up(area.y + area.height - shown_.y) + shown_.y;
    return posix::Intersect({left, top, right - left, bottom - top}, shown_);
}

PixelRect OverlaySurface::Logical(const PixelRect& area) const {
    const double perLogical = static_cast<double>(shown_.width) / cover_.logicalWidth;
    const auto logical = [perLogical](int pixels) {
        return static_cast<int>(std::lround(pixels / perLogical));
    };
    const int left = logical(area.x - shown_.x), top = logical(area.y - shown_.y);
    return {left, top, logical(area.x + area.width - shown_.x) - left,
            logical(area.y + area.height - shown_.y) - top};
}

void OverlaySurface::Present(const Drawing& drawing) {
    if (!dirty_ || frame_ != nullptr || !role_->Configured() || role_->Closed()) return;
    std::vector<PixelRect> wanted;
    for (const PixelRect& area : drawing.areas) {
        const PixelRect on = posix::Intersect(place_.ToSheet(area), shown_);
        if (!posix::IsEmpty(on)) AddArea(wanted, OnLogicalPixels(on));
    }
    while (pieces_.size() < wanted.size()) {
        pieces_.push_back(std::make_unique<Piece>(connection_, surface_, shown_));
    }
    for (std::size_t i = 0; i < pieces_.size(); ++i) {
        Piece& piece = *pieces_[i];
        if (i >= wanted.size()) {
            piece.Hide();
            continue;
        }
        const bool moved = piece.Shows() != wanted[i];
        const bool touched = std::any_of(changed_.begin(), changed_.end(), [&](const auto& area) {
            return !posix::IsEmpty(posix::Intersect(area, wanted[i]));
        });
        if (moved || touched) piece.Show(*sheet_, place_, wanted[i], Logical(wanted[i]), drawing);
    }
    if (!buffer_) {
        const std::size_t offset =
            sheet_->Offset() + (static_cast<std::size_t>(shown_.y) * sheet_->Stride() + shown_.x) *
                                   sizeof(std::uint32_t);
        buffer_ = std::make_unique<ShmBuffer>(connection_.shm, sheet_->Memory(), offset,
                                              shown_.width, shown_.height, WL_SHM_FORMAT_XRGB8888,
                                              sheet_->Stride() * 4);
        wl_surface_attach(surface_, buffer_->Buffer(), 0, 0);
        wl_surface_damage_buffer(surface_, 0, 0, shown_.width, shown_.height);
        if (viewport_ != nullptr) {
            wp_viewport_set_source(viewport_, wl_fixed_from_int(0), wl_fixed_from_int(0),
                                   wl_fixed_from_int(shown_.width),
                                   wl_fixed_from_int(shown_.height));
        }
        buffer_->MarkCommitted();
    }
    changed_.clear();
    dirty_ = false;
    frame_ = wl_surface_frame(surface_);
    static const wl_callback_listener listener = {FrameDone};
    wl_callback_add_listener(frame_, &listener, this);
    wl_surface_commit(surface_);
}

void OverlaySurface::FrameDone(void* data, wl_callback* callback, std::uint32_t /*time*/) {
    wl_callback_destroy(callback);
    static_cast<OverlaySurface*>(data)->frame_ = nullptr;
}

void OverlaySurface::ShowTransparent() {
    if (!role_->Configured() || role_->Closed()) return;
    for (const auto& piece : pieces_) piece->Hide();
    // Fresh shared memory reads as zeros: transparent, and nothing to write.
    if (!clear_) {
        clear_ = std::make_unique<ShmBuffer>(connection_.shm, shown_.width, shown_.height,
                                             WL_SHM_FORMAT_ARGB8888);
    }
    role_->LetKeyboardGo();
    wl_surface_attach(surface_, clear_->Buffer(), 0, 0);
    wl_surface_damage_buffer(surface_, 0, 0, shown_.width, shown_.height);
    wl_surface_commit(surface_);
}

// -- Framed windows ---------------------------------------------------------------------------

Toplevel::Toplevel(Connection& connection, const std::string& title, int logicalWidth,
                   int logicalHeight, int scale, Framing framing)
    : connection_(connection),
      title_(title),
      width_(logicalWidth),
      height_(logicalHeight),
      scale_(scale),
      bar_(framing.bar) {
    if (connection.wmBase == nullptr) {
        throw Failure(FailureNumber::InternalError, "The compositor offers no xdg_wm_base");
    }
    surface_ = wl_compositor_create_surface(connection.compositor);
    wl_surface_set_buffer_scale(surface_, scale_);
    if (framing.decor != nullptr) {
        // libdecor makes the roles itself and maps the window.
        Decor::Events events;
        events.configured = [this] { OnDecorConfigured(); };
        events.commit = [this] { wl_surface_commit(surface_); };
        events.close = [this] { decorCloseAsked_ = true; };
        try {
            decorated_ = framing.decor->Decorate(surface_, title, width_, height_, events);
        } catch (...) {
            wl_surface_destroy(surface_);
            throw;
        }
        return;
    }
    MakeXdgToplevel();
}

void Toplevel::MakeXdgToplevel() {
    window_ = std::make_unique<XdgWindow>(connection_, surface_, title_);
    xdg_toplevel* toplevel = window_->Toplevel();
    // Equal smallest and largest sizes: not resizable, and tiling
    // compositors let it float.
    xdg_toplevel_set_min_size(toplevel, OuterWidth(), OuterHeight());
    xdg_toplevel_set_max_size(toplevel, OuterWidth(), OuterHeight());
    if (bar_ != nullptr) {
        xdg_surface_set_window_geometry(window_->Role(), 0, 0, OuterWidth(), OuterHeight());
    } else if (connection_.decorations != nullptr) {
        decoration_ =
            zxdg_decoration_manager_v1_get_toplevel_decoration(connection_.decorations, toplevel);
        zxdg_toplevel_decoration_v1_set_mode(decoration_,
                                             ZXDG_TOPLEVEL_DECORATION_V1_MODE_SERVER_SIDE);
    }
    wl_surface_commit(surface_);
}

Toplevel::~Toplevel() {
    decorated_.reset();
    if (decoration_ != nullptr) zxdg_toplevel_decoration_v1_destroy(decoration_);
    window_.reset();
    wl_surface_destroy(surface_);
    buffers_[0].reset();
    buffers_[1].reset();
}

// libdecor has acknowledged a configuration and committed its frame; the
// surface's commit applies it. Content already shown stays as it is.
void Toplevel::OnDecorConfigured() {
    decorConfigured_ = true;
    if (presented_) wl_surface_commit(surface_);
}

bool Toplevel::Configured() const {
    return window_ ? window_->Configured() : decorConfigured_;
}

bool Toplevel::CloseAsked() const {
    return window_ ? window_->CloseAsked() : decorCloseAsked_;
}

// Only the program's own bar shows whether the window is active.
bool Toplevel::NeedsRepaint() const {
    return !presented_ || (bar_ != nullptr && ShownActive() != presentedActive_);
}

bool Toplevel::ShownActive() const {
    return window_ && window_->Activated();
}

int Toplevel::OuterWidth() const {
    return bar_ != nullptr ? TitleBar::OuterWidth(width_) : width_;
}

int Toplevel::OuterHeight() const {
    return bar_ != nullptr ? TitleBar::OuterHeight(height_) : height_;
}

PixelRect Toplevel::Content() const {
    return bar_ != nullptr ? TitleBar::ContentArea(width_, height_)
                           : PixelRect{0, 0, width_, height_};
}

bool Toplevel::TakePress(double x, double y, wl_seat* seat, std::uint32_t serial) {
    if (bar_ == nullptr || seat == nullptr || !window_) return false;
    if (TitleBar::HitTest(x, y, OuterWidth(), OuterHeight()) != TitleBar::Part::Bar) return false;
    xdg_toplevel_move(window_->Toplevel(), seat, serial);
    return true;
}

void Toplevel::WaitUntilConfigured() {
    const int patience = decorated_ ? kDecorConfigurePatienceMs : kConfigurePatienceMs;
    if (!connection_.WaitUntil([this] { return Configured(); }, patience)) {
        throw Failure(FailureNumber::InternalError,
                      "The compositor did not answer for a new window");
    }
}

void Toplevel::Present(const std::function<void(posix::RasterTarget&)>& paint) {
    if (!Configured()) return;
    std::unique_ptr<ShmBuffer>* free = nullptr;
    for (auto& buffer : buffers_) {
        if (!buffer || !buffer->Busy()) {
            free = &buffer;
            break;
        }
    }
    if (free == nullptr) free = &buffers_[0];  // both held: a new one takes its place
    if (!*free || (*free)->Busy()) {
        *free = std::make_unique<ShmBuffer>(connection_.shm, OuterWidth() * scale_,
                                            OuterHeight() * scale_, WL_SHM_FORMAT_XRGB8888);
    }
    posix::RasterTarget target = (*free)->Target();
    presentedActive_ = ShownActive();
    if (bar_ != nullptr) bar_->Draw(target, scale_, title_, presentedActive_);
    const PixelRect content = Content();
    posix::RasterTarget inside = target;
    inside.pixels = posix::RowOf(target, content.y * scale_) + content.x * scale_;
    inside.width = content.width * scale_;
    inside.height = content.height * scale_;
    paint(inside);
    wl_surface_attach(surface_, (*free)->Buffer(), 0, 0);
    wl_surface_damage_buffer(surface_, 0, 0, target.width, target.height);
    wl_surface_commit(surface_);
    (*free)->MarkCommitted();
    presented_ = true;
}

}  // namespace vantrel::wayland
