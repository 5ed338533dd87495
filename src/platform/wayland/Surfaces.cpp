// The program's surfaces: the overlay's, one per output, and framed windows.
#include "platform/wayland/Surfaces.h"

#include <algorithm>
#include <cmath>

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
constexpr std::size_t kMostPendingAreas = 512;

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

}  // namespace

// -- The overlay --------------------------------------------------------------------------

OverlaySurface::OverlaySurface(Connection& connection, Output& output, const Cover& cover,
                               double scale, const OverlayRoleMaker& makeRole)
    : connection_(connection), cover_(cover) {
    surface_ = wl_compositor_create_surface(connection.compositor);
    if (connection.viewporter != nullptr) {
        viewport_ = wp_viewporter_get_viewport(connection.viewporter, surface_);
        wp_viewport_set_destination(viewport_, cover.logicalWidth, cover.logicalHeight);
    } else {
        wl_surface_set_buffer_scale(surface_, std::max(1, static_cast<int>(std::lround(scale))));
    }
    role_ = makeRole(connection, surface_, output, cover.logicalWidth, cover.logicalHeight);
    for (Slot& slot : slots_) slot.pending.push_back(cover.picture);
}

OverlaySurface::~OverlaySurface() {
    role_.reset();
    if (viewport_ != nullptr) wp_viewport_destroy(viewport_);
    wl_surface_destroy(surface_);
}

void OverlaySurface::Invalidate(const PixelRect& area) {
    const PixelRect inside = posix::Intersect(area, cover_.picture);
    if (posix::IsEmpty(inside)) return;
    dirty_ = true;
    for (Slot& slot : slots_) {
        slot.pending.push_back(inside);
        if (slot.pending.size() > kMostPendingAreas) slot.pending = {Around(slot.pending)};
    }
}

void OverlaySurface::Present(const Painter& paint) {
    if (!dirty_ || !role_->Configured() || role_->Closed()) return;
    Slot* free = nullptr;
    for (Slot& slot : slots_) {
        if (slot.pending.empty() && slot.buffer) continue;
        if (!slot.buffer || !slot.buffer->Busy()) {
            free = &slot;
            break;
        }
    }
    if (free == nullptr) {
        // Nothing to paint, or both buffers held: the next event brings a release.
        return;
    }
    if (!free->buffer) {
        free->buffer = std::make_unique<ShmBuffer>(connection_.shm, cover_.picture.width,
                                                   cover_.picture.height, WL_SHM_FORMAT_XRGB8888);
    }
    posix::RasterTarget target = free->buffer->Target();
    for (const PixelRect& area : free->pending) {
        paint(target, area, cover_.picture.x, cover_.picture.y);
    }
    wl_surface_attach(surface_, free->buffer->Buffer(), 0, 0);
    for (const PixelRect& area : free->pending) {
        wl_surface_damage_buffer(surface_, area.x - cover_.picture.x, area.y - cover_.picture.y,
                                 area.width, area.height);
    }
    free->pending.clear();
    dirty_ = false;
    if (viewport_ != nullptr) {
        wp_viewport_set_source(viewport_, wl_fixed_from_int(0), wl_fixed_from_int(0),
                               wl_fixed_from_int(cover_.picture.width),
                               wl_fixed_from_int(cover_.picture.height));
    }
    wl_surface_commit(surface_);
    free->buffer->MarkCommitted();
}

void OverlaySurface::ShowTransparent() {
    if (!role_->Configured() || role_->Closed()) return;
    // Fresh shared memory reads as zeros: transparent, and nothing to write.
    if (!clear_) {
        clear_ = std::make_unique<ShmBuffer>(connection_.shm, cover_.picture.width,
                                             cover_.picture.height, WL_SHM_FORMAT_ARGB8888);
    }
    role_->LetKeyboardGo();
    wl_surface_attach(surface_, clear_->Buffer(), 0, 0);
    wl_surface_damage_buffer(surface_, 0, 0, cover_.picture.width, cover_.picture.height);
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
