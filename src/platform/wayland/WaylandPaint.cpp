// Painting: a window's picture (or background), then its controls over it,
// in the order the window holds them, into the buffers the compositor shows.
#include <algorithm>
#include <cstring>

#include "common/Numbers.h"
#include "platform/wayland/WaylandPlatform.h"

namespace vantrel::wayland {
namespace {

PixelRect ControlRect(const posix::ControlModel& control) {
    return {RoundToInt32(control.left), RoundToInt32(control.top),
            std::max(RoundToInt32(control.width), 0), std::max(RoundToInt32(control.height), 0)};
}

// A shape's one-pixel outline lies on its box's own pixels; a box of no
// width or height still shows one pixel.
std::vector<PixelRect> OutlineEdges(const PixelRect& box) {
    const int width = std::max(box.width, 1);
    const int height = std::max(box.height, 1);
    return {{box.x, box.y, width, 1},
            {box.x, box.y + height - 1, width, 1},
            {box.x, box.y, 1, height},
            {box.x + width - 1, box.y, 1, height}};
}

PixelRect Shifted(const PixelRect& area, int dx, int dy) {
    return {area.x - dx, area.y - dy, area.width, area.height};
}

}  // namespace

// -- Sizes and hits --------------------------------------------------------------------------

void WaylandPlatform::MeasureLabel(const WindowState& state, posix::ControlModel& label) {
    const posix::TextSize size =
        Letters().text.Measure(label.design.TextFont, 96.0 * state.scale, label.caption);
    label.width = static_cast<float>(size.width);
    label.height = static_cast<float>(size.height);
    label.sizePending = false;
}

void WaylandPlatform::SizeLabel(WindowId window, posix::ControlModel& label) {
    MeasureLabel(windows_.Loaded(window), label);
}

void WaylandPlatform::EnsureMeasured(const WindowState& state, ControlState& control) {
    if (control.sizePending) MeasureLabel(state, control);
}

// -- What must be painted again ----------------------------------------------------------------

void WaylandPlatform::Invalidate(WindowState& state, const PixelRect& area) {
    if (!state.visible || !state.loaded) return;
    if (!state.overlay) {
        state.dirty = true;
        return;
    }
    for (const auto& surface : state.surfaces) surface->Invalidate(area);
}

// Only the pixels the control covers: a moving band costs its edges, not
// its inside.
void WaylandPlatform::RepaintControl(WindowId window, const posix::ControlModel& control) {
    InvalidateControl(windows_.Loaded(window), control);
}

void WaylandPlatform::InvalidateControl(WindowState& state, const posix::ControlModel& control) {
    if (control.design.Kind == ControlKind::Timer || control.sizePending) return;
    if (!control.visible) return;
    const PixelRect box = ControlRect(control);
    if (control.design.Kind == ControlKind::Shape) {
        for (const PixelRect& edge : OutlineEdges(box)) Invalidate(state, edge);
        return;
    }
    Invalidate(state, box);
}

// -- Painting --------------------------------------------------------------------------------

void WaylandPlatform::PaintOverlay(const WindowState& state, posix::RasterTarget& target,
                                   const PixelRect& area, int originX, int originY) {
    const PixelRect inside = posix::Intersect(area, {0, 0, state.imageWidth, state.imageHeight});
    for (int y = inside.y; y < inside.y + inside.height; ++y) {
        const std::uint32_t* from =
            state.image.data() + static_cast<std::ptrdiff_t>(y) * state.imageWidth + inside.x;
        std::uint32_t* to = posix::RowOf(target, y - originY) + (inside.x - originX);
        std::memcpy(to, from, static_cast<std::size_t>(inside.width) * sizeof(std::uint32_t));
    }
    PaintControls(state, target, area, originX, originY);
}

void WaylandPlatform::PaintFramed(WindowState& state, posix::RasterTarget& target) {
    posix::Fill(target, posix::Bounds(target), posix::DesignRgb(state.design.BackColor));
    for (ControlState& control : state.controls) {
        if (control.visible) EnsureMeasured(state, control);
    }
    PaintControls(state, target, {0, 0, target.width, target.height}, 0, 0);
}

void WaylandPlatform::PaintControls(const WindowState& state, posix::RasterTarget& target,
                                    const PixelRect& area, int originX, int originY) {
    const PixelRect clip = posix::Intersect(Shifted(area, originX, originY), posix::Bounds(target));
    if (posix::IsEmpty(clip)) return;
    for (const ControlState& control : state.controls) {
        if (!control.visible || control.sizePending) continue;
        const PixelRect box = Shifted(ControlRect(control), originX, originY);
        switch (control.design.Kind) {
            case ControlKind::Shape:
                for (const PixelRect& edge : OutlineEdges(box)) {
                    posix::Fill(target, posix::Intersect(edge, clip),
                                posix::DesignRgb(control.design.ForeColor));
                }
                break;
            case ControlKind::Label: {
                const PixelRect visible = posix::Intersect(box, clip);
                if (posix::IsEmpty(visible)) break;
                if (!control.design.TransparentBack) {
                    posix::Fill(target, visible, posix::DesignRgb(control.design.BackColor));
                }
                const double dpi = 96.0 * state.scale;
                posix::TextRaster& text = Letters().text;
                int left = box.x;
                if (control.design.CenterText) {
                    left += (box.width -
                             text.Measure(control.design.TextFont, dpi, control.caption).width) /
                            2;
                }
                text.Draw(target, control.design.TextFont, dpi, control.caption, left, box.y,
                          posix::DesignRgb(control.design.ForeColor), visible);
                break;
            }
            case ControlKind::PictureBox: {
                const PixelRect visible = posix::Intersect(box, clip);
                if (posix::IsEmpty(visible) || control.image.empty()) break;
                for (int y = visible.y; y < visible.y + visible.height; ++y) {
                    const int sourceY = y - box.y;
                    if (sourceY >= control.imageHeight) break;
                    const int count =
                        std::min(visible.width, control.imageWidth - (visible.x - box.x));
                    if (count <= 0) break;
                    std::memcpy(posix::RowOf(target, y) + visible.x,
                                control.image.data() +
                                    static_cast<std::ptrdiff_t>(sourceY) * control.imageWidth +
                                    (visible.x - box.x),
                                static_cast<std::size_t>(count) * sizeof(std::uint32_t));
                }
                break;
            }
            case ControlKind::Timer:
                break;
        }
    }
}

// Everything that changed reaches the compositor, once per batch of events.
void WaylandPlatform::PresentAll() {
    for (auto& entry : windows_) {
        WindowState& state = *entry.second;
        if (!state.loaded || !state.visible) continue;
        if (state.overlay) {
            const Painter paint = [this, &state](posix::RasterTarget& target, const PixelRect& area,
                                                 int originX, int originY) {
                PaintOverlay(state, target, area, originX, originY);
            };
            for (const auto& surface : state.surfaces) surface->Present(paint);
            // The frozen picture goes out first; the hint text follows once
            // its fonts are loaded, so loading them never delays the freeze.
            bool measured = false;
            for (ControlState& control : state.controls) {
                if (control.visible && control.sizePending) {
                    connection_->Flush();
                    EnsureMeasured(state, control);
                    InvalidateControl(state, control);
                    measured = true;
                }
            }
            if (measured) {
                for (const auto& surface : state.surfaces) surface->Present(paint);
            }
        } else if (state.toplevel && (state.dirty || state.toplevel->NeedsRepaint())) {
            state.dirty = false;
            state.toplevel->Present(
                [this, &state](posix::RasterTarget& target) { PaintFramed(state, target); });
        }
    }
}

}  // namespace vantrel::wayland
