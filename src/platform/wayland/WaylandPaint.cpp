// Painting: a window's picture (or background), then its controls over it,
// in the order the window holds them, into the buffers the compositor shows.
#include <algorithm>
#include <cmath>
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
    return {area.x + dx, area.y + dy, area.width, area.height};
}

// A picture box's pixels, none where nothing was drawn on it yet.
PixelBlock PixelsOf(const ControlState& picture) {
    if (picture.view) {
        return {picture.view->pixels, picture.imageWidth, picture.imageHeight,
                picture.view->stride};
    }
    if (picture.image.empty()) return {};
    return {picture.image.data(), picture.imageWidth, picture.imageHeight, picture.imageWidth};
}

// The part `area` of a target, as a target of its own.
posix::RasterTarget Within(posix::RasterTarget& target, const PixelRect& area) {
    return {posix::RowOf(target, area.y) + area.x, area.width, area.height, target.stride};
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

// Measuring loads the fonts, which the labels' first frame needs anyway.
void WaylandPlatform::MeasureWaitingLabels() {
    for (auto& entry : windows_) {
        WindowState& state = *entry.second;
        if (!state.loaded) continue;
        for (ControlState& control : state.controls) {
            if (control.visible && control.sizePending) {
                EnsureMeasured(state, control);
                InvalidateControl(state, control);
            }
        }
    }
}

// -- What must be painted again ----------------------------------------------------------------

void WaylandPlatform::Invalidate(WindowState& state, const PixelRect& area) {
    if (!state.visible || !state.loaded) return;
    if (!state.overlay) {
        state.dirty = true;
        return;
    }
    const PixelRect inPicture = Shifted(area, state.frozenX, state.frozenY);
    for (const auto& surface : state.surfaces) surface->Invalidate(inPicture);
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

// What lies over the frozen picture: each visible control's pixels (a
// shape's edges apart), in the picture's pixels.
std::vector<PixelRect> WaylandPlatform::DrawnAreas(const WindowState& state) const {
    std::vector<PixelRect> areas;
    for (const ControlState& control : state.controls) {
        if (!control.visible || control.sizePending) continue;
        const PixelRect box = ControlRect(control);
        switch (control.design.Kind) {
            case ControlKind::Shape:
                for (const PixelRect& edge : OutlineEdges(box)) {
                    areas.push_back(Shifted(edge, state.frozenX, state.frozenY));
                }
                break;
            case ControlKind::Label:
                areas.push_back(Shifted(box, state.frozenX, state.frozenY));
                break;
            case ControlKind::PictureBox:
                areas.push_back(Shifted({box.x, box.y, std::min(box.width, control.imageWidth),
                                         std::min(box.height, control.imageHeight)},
                                        state.frozenX, state.frozenY));
                break;
            case ControlKind::Timer:
                break;
        }
    }
    return areas;
}

void WaylandPlatform::PaintFramed(WindowState& state, posix::RasterTarget& target) {
    posix::Fill(target, posix::Bounds(target), posix::DesignRgb(state.design.BackColor));
    for (ControlState& control : state.controls) {
        if (control.visible) EnsureMeasured(state, control);
    }
    const PixelRect whole = posix::Bounds(target);
    PaintControls(state, target, {whole, whole.width, whole.height}, whole);
}

// Each control is drawn where `onTarget` puts the window's pixels, in the
// target's own density, and only inside `clip`.
void WaylandPlatform::PaintControls(const WindowState& state, posix::RasterTarget& target,
                                    const SheetPlace& onTarget, const PixelRect& clip) {
    const double ratio = onTarget.Ratio();
    for (const ControlState& control : state.controls) {
        if (!control.visible || control.sizePending) continue;
        const PixelRect box = ControlRect(control);
        switch (control.design.Kind) {
            case ControlKind::Shape:
                for (const PixelRect& edge : OutlineEdges(box)) {
                    const PixelRect on = posix::Intersect(onTarget.ToSheet(edge), clip);
                    if (posix::IsEmpty(on)) continue;
                    posix::Fill(target, on, posix::DesignRgb(control.design.ForeColor));
                }
                break;
            case ControlKind::Label: {
                const PixelRect at = onTarget.ToSheet(box);
                const PixelRect visible = posix::Intersect(at, clip);
                if (posix::IsEmpty(visible)) break;
                if (!control.design.TransparentBack) {
                    posix::Fill(target, visible, posix::DesignRgb(control.design.BackColor));
                }
                const double dpi = 96.0 * state.scale * ratio;
                posix::TextRaster& text = Letters().text;
                // Where the whole box begins, also when only part of it lies here.
                int left = onTarget.ColumnOf(box.x);
                if (control.design.CenterText) {
                    left += (static_cast<int>(std::lround(box.width * ratio)) -
                             text.Measure(control.design.TextFont, dpi, control.caption).width) /
                            2;
                }
                text.Draw(target, control.design.TextFont, dpi, control.caption, left,
                          onTarget.RowOf(box.y), posix::DesignRgb(control.design.ForeColor),
                          visible);
                break;
            }
            case ControlKind::PictureBox: {
                // Drawn from its top-left corner, cut to the box; where
                // nothing was drawn on it yet, its back colour.
                const int width = std::min(box.width, control.imageWidth);
                const int height = std::min(box.height, control.imageHeight);
                const PixelRect visible =
                    posix::Intersect(onTarget.ToSheet({box.x, box.y, width, height}), clip);
                if (posix::IsEmpty(visible)) break;
                const PixelBlock pixels = PixelsOf(control);
                if (pixels.pixels == nullptr) {
                    posix::Fill(target, visible, posix::DesignRgb(control.design.BackColor));
                    break;
                }
                posix::RasterTarget part = Within(target, visible);
                PlaceInto({pixels.pixels, width, height, pixels.stride}, part,
                          {onTarget.ColumnOf(box.x) - visible.x, onTarget.RowOf(box.y) - visible.y,
                           static_cast<int>(std::lround(width * ratio)),
                           static_cast<int>(std::lround(height * ratio))});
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
            // The fonts come with the capture; a window shown without one
            // has them loaded here, so its first frame has its text too.
            for (ControlState& control : state.controls) {
                if (control.visible && control.sizePending) {
                    EnsureMeasured(state, control);
                    InvalidateControl(state, control);
                }
            }
            Drawing drawing;
            drawing.areas = DrawnAreas(state);
            drawing.paint = [this, &state](posix::RasterTarget& target, const SheetPlace& onTarget,
                                           const PixelRect& clip) {
                SheetPlace fromWindow = onTarget;
                fromWindow.place = Shifted(onTarget.place, -state.frozenX, -state.frozenY);
                PaintControls(state, target, fromWindow, clip);
            };
            for (const auto& surface : state.surfaces) surface->Present(drawing);
        } else if (state.toplevel && (state.dirty || state.toplevel->NeedsRepaint())) {
            state.dirty = false;
            state.toplevel->Present(
                [this, &state](posix::RasterTarget& target) { PaintFramed(state, target); });
        }
    }
}

}  // namespace vantrel::wayland
