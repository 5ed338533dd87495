// Painting a window: its persistent image (or background), then the
// windowless controls over it, in the order the window holds them.
#include <algorithm>
#include <cstdlib>

#include "common/Numbers.h"
#include "platform/x11/X11Platform.h"

namespace vantrel::x11 {
namespace {

int LowestBit(std::uint32_t mask) {
    int shift = 0;
    while (mask != 0 && (mask & 1) == 0) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

// Scales an 8-bit channel into a visual's mask, and back.
std::uint32_t IntoMask(std::uint32_t channel, std::uint32_t mask) {
    const int shift = LowestBit(mask);
    const std::uint32_t top = mask >> shift;
    return ((channel * top + 127) / 255) << shift;
}

std::uint32_t FromMask(std::uint32_t pixel, std::uint32_t mask) {
    const int shift = LowestBit(mask);
    const std::uint32_t top = mask >> shift;
    return top == 0 ? 0 : (((pixel & mask) >> shift) * 255 + top / 2) / top;
}

bool Intersect(const PixelRect& a, const PixelRect& b, PixelRect& out) {
    const int left = std::max(a.x, b.x);
    const int top = std::max(a.y, b.y);
    const int right = std::min(a.x + a.width, b.x + b.width);
    const int bottom = std::min(a.y + a.height, b.y + b.height);
    if (right <= left || bottom <= top) return false;
    out = {left, top, right - left, bottom - top};
    return true;
}

PixelRect ControlRect(const posix::ControlModel& control) {
    return {RoundToInt32(control.left), RoundToInt32(control.top),
            std::max(RoundToInt32(control.width), 0), std::max(RoundToInt32(control.height), 0)};
}

xcb_rectangle_t ToX(const PixelRect& area) {
    return {static_cast<std::int16_t>(area.x), static_cast<std::int16_t>(area.y),
            static_cast<std::uint16_t>(area.width), static_cast<std::uint16_t>(area.height)};
}

bool Masked(const xcb_visualtype_t& visual) {
    return visual._class == XCB_VISUAL_CLASS_TRUE_COLOR ||
           visual._class == XCB_VISUAL_CLASS_DIRECT_COLOR;
}

}  // namespace

std::uint32_t X11Platform::PixelOf(const Color& color) const {
    const std::uint32_t rgb = posix::DesignRgb(color);
    if (visual_ == nullptr) return rgb;
    if (!Masked(*visual_)) return IndexedPixel(rgb);
    return IntoMask((rgb >> 16) & 0xFF, visual_->red_mask) |
           IntoMask((rgb >> 8) & 0xFF, visual_->green_mask) |
           IntoMask(rgb & 0xFF, visual_->blue_mask);
}

std::uint32_t X11Platform::RgbOf(std::uint32_t pixel) const {
    if (!Masked(*visual_)) {
        for (const auto& [rgb, allocated] : indexedPixels_) {
            if (allocated == pixel) return rgb;
        }
        return pixel == screen_->white_pixel ? 0xFFFFFF : 0;
    }
    return FromMask(pixel, visual_->red_mask) << 16 | FromMask(pixel, visual_->green_mask) << 8 |
           FromMask(pixel, visual_->blue_mask);
}

// On a display of indexed colours (or greys) a colour is an entry of the
// colour map: the server gives the nearest it has, once per colour.
std::uint32_t X11Platform::IndexedPixel(std::uint32_t rgb) const {
    const auto found = indexedPixels_.find(rgb);
    if (found != indexedPixels_.end()) return found->second;
    const auto channel = [rgb](int shift) {
        return static_cast<std::uint16_t>(((rgb >> shift) & 0xFF) * 0x101);
    };
    xcb_alloc_color_reply_t* reply =
        xcb_alloc_color_reply(connection_,
                              xcb_alloc_color(connection_, screen_->default_colormap, channel(16),
                                              channel(8), channel(0)),
                              nullptr);
    // A full colour map leaves black or white, whichever is nearer.
    const unsigned grey = ((rgb >> 16) & 0xFF) * 3 + ((rgb >> 8) & 0xFF) * 6 + (rgb & 0xFF);
    std::uint32_t pixel = grey >= 128 * 10 ? screen_->white_pixel : screen_->black_pixel;
    if (reply != nullptr) pixel = reply->pixel;
    std::free(reply);
    return indexedPixels_[rgb] = pixel;
}

Font X11Platform::LabelFont(const ControlDesign& design) const {
    return design.TextFont;  // an empty name is the default face
}

// -- Sizes and hits ------------------------------------------------------------------

void X11Platform::SizeLabel(WindowId /*window*/, posix::ControlModel& label) {
    const TextSize size = text_.Measure(LabelFont(label.design), label.caption);
    label.width = static_cast<float>(size.width);
    label.height = static_cast<float>(size.height);
    label.sizePending = false;
}

// -- Invalidation: what changed is painted again once per batch of events ------
//
// Nothing goes through the server's exposures: a changed area is noted, and
// before the program waits for the next event every noted area is painted
// again from the picture, once. The rubber band is no area at all: only the
// one-pixel edges of the outline that is on the screen and of the one that
// should be are painted, so a move costs the band's perimeter, not its
// interior.

void X11Platform::Invalidate(WindowState& state, const PixelRect& area) {
    if (!state.visible || state.window == 0) return;
    PixelRect inside;
    if (!Intersect(area, {0, 0, state.width, state.height}, inside)) return;
    state.dirty.push_back(inside);
}

void X11Platform::RepaintControl(WindowId window, const posix::ControlModel& control) {
    InvalidateControl(windows_.Loaded(window), control);
}

void X11Platform::InvalidateControl(WindowState& state, const posix::ControlModel& control) {
    if (control.design.Kind == ControlKind::Timer || control.sizePending) return;
    if (control.design.Kind == ControlKind::Shape) return;  // its edges, when painting
    PixelRect area = ControlRect(control);
    Invalidate(state, area);
}

namespace {

// Where the outline of a shape lies: one pixel wide, on the box's own pixels;
// an outline of zero size still covers a pixel.
PixelRect OutlineBox(const ControlState& shape) {
    const PixelRect box = ControlRect(shape);
    return {box.x, box.y, std::max(box.width, 1), std::max(box.height, 1)};
}

void AddEdges(const PixelRect& box, std::vector<PixelRect>& areas) {
    areas.push_back({box.x, box.y, box.width, 1});
    areas.push_back({box.x, box.y + box.height - 1, box.width, 1});
    areas.push_back({box.x, box.y, 1, box.height});
    areas.push_back({box.x + box.width - 1, box.y, 1, box.height});
}

}  // namespace

void X11Platform::PaintPending() {
    for (auto& entry : windows_) PaintPending(*entry.second);
}

void X11Platform::PaintPending(WindowState& state) {
    if (state.window == 0 || !state.visible) {
        state.dirty.clear();
        return;
    }
    for (ControlState& control : state.controls) {
        if (control.design.Kind != ControlKind::Shape) continue;
        const std::optional<PixelRect> wanted =
            control.visible ? std::optional<PixelRect>(OutlineBox(control)) : std::nullopt;
        if (wanted == control.paintedOutline) continue;
        std::vector<PixelRect> edges;
        if (control.paintedOutline) AddEdges(*control.paintedOutline, edges);
        if (wanted) AddEdges(*wanted, edges);
        for (const PixelRect& edge : edges) Invalidate(state, edge);
        control.paintedOutline = wanted;
    }
    std::vector<PixelRect> areas;
    areas.swap(state.dirty);
    for (auto area = areas.begin(); area != areas.end(); ++area) {
        if (std::find(areas.begin(), area, *area) == area) Paint(state, *area);
    }
}

// A window that comes onto the screen is painted whole by its first
// exposures, outlines included.
void X11Platform::NoteOutlinesOnScreen(WindowState& state) {
    state.dirty.clear();
    for (ControlState& control : state.controls) {
        if (control.design.Kind != ControlKind::Shape) continue;
        control.paintedOutline =
            control.visible ? std::optional<PixelRect>(OutlineBox(control)) : std::nullopt;
    }
}

// -- Painting ---------------------------------------------------------------------------

void X11Platform::Paint(WindowState& state, const PixelRect& area) {
    if (state.window == 0) return;
    const xcb_rectangle_t whole = ToX(area);
    if (state.design.PersistentDrawing && state.image != 0) {
        xcb_copy_area(connection_, state.image, state.window, paintGc_,
                      static_cast<std::int16_t>(area.x), static_cast<std::int16_t>(area.y),
                      static_cast<std::int16_t>(area.x), static_cast<std::int16_t>(area.y),
                      whole.width, whole.height);
    } else {
        const std::uint32_t fill[] = {PixelOf(state.design.BackColor)};
        xcb_change_gc(connection_, paintGc_, XCB_GC_FOREGROUND, fill);
        xcb_poly_fill_rectangle(connection_, state.window, paintGc_, 1, &whole);
    }
    for (ControlState& control : state.controls) {
        if (!control.visible) continue;
        if (control.sizePending) SizeLabel(state.id, control);
        PaintControl(state, control, area);
    }
}

void X11Platform::PaintControl(const WindowState& state, const ControlState& control,
                               const PixelRect& area) {
    const PixelRect box = ControlRect(control);
    switch (control.design.Kind) {
        case ControlKind::Shape: {
            // A one-pixel outline on the box's own pixels, hollow inside.
            xcb_rectangle_t clip = ToX(area);
            xcb_set_clip_rectangles(connection_, XCB_CLIP_ORDERING_UNSORTED, paintGc_, 0, 0, 1,
                                    &clip);
            const std::uint32_t pen[] = {PixelOf(control.design.ForeColor)};
            xcb_change_gc(connection_, paintGc_, XCB_GC_FOREGROUND, pen);
            const xcb_rectangle_t outline{static_cast<std::int16_t>(box.x),
                                          static_cast<std::int16_t>(box.y),
                                          static_cast<std::uint16_t>(std::max(box.width - 1, 0)),
                                          static_cast<std::uint16_t>(std::max(box.height - 1, 0))};
            xcb_poly_rectangle(connection_, state.window, paintGc_, 1, &outline);
            const std::uint32_t noClip[] = {XCB_NONE};
            xcb_change_gc(connection_, paintGc_, XCB_GC_CLIP_MASK, noClip);
            break;
        }
        case ControlKind::Label: {
            PixelRect visible;
            if (!Intersect(area, box, visible)) break;
            if (!control.design.TransparentBack) {
                const std::uint32_t back[] = {PixelOf(control.design.BackColor)};
                xcb_change_gc(connection_, paintGc_, XCB_GC_FOREGROUND, back);
                const xcb_rectangle_t fill = ToX(visible);
                xcb_poly_fill_rectangle(connection_, state.window, paintGc_, 1, &fill);
            }
            const Font font = LabelFont(control.design);
            int left = box.x;
            if (control.design.CenterText) {
                left += (box.width - text_.Measure(font, control.caption).width) / 2;
            }
            const std::uint32_t pixel = PixelOf(control.design.ForeColor);
            const std::uint32_t rgb =
                control.design.ForeColor.IsSystem ? RgbOf(pixel) : control.design.ForeColor.Value;
            text_.Draw(state.window, font, control.caption, left, box.y, {rgb, pixel}, visible);
            break;
        }
        case ControlKind::PictureBox: {
            PixelRect visible;
            if (control.image == 0 || !Intersect(area, box, visible)) break;
            xcb_copy_area(
                connection_, control.image, state.window, paintGc_,
                static_cast<std::int16_t>(visible.x - box.x),
                static_cast<std::int16_t>(visible.y - box.y), static_cast<std::int16_t>(visible.x),
                static_cast<std::int16_t>(visible.y), static_cast<std::uint16_t>(visible.width),
                static_cast<std::uint16_t>(visible.height));
            break;
        }
        case ControlKind::Timer:
            break;
    }
}

}  // namespace vantrel::x11
