/*
 * Maps between picture coordinates and each output's sheet, and reads the frozen desktop out of
 * those sheets. Rectangles go from a layout place to a sheet by integer scaling that floors starts
 * and ceils ends. ReadRow builds rows from all sheets in layout order, and ViewOf returns a direct
 * pointer only when one unscaled sheet holds an area alone. PictureOf builds a picture whose
 * sheets match their places pixel for pixel.
 */
#include "platform/wayland/DesktopPicture.h"

#include <algorithm>
#include <cstring>

namespace vantrel::wayland {
namespace {

// `distance` pixels of `from` spread over `to`, rounded down (also below
// zero) or up.
int Down(int distance, int to, int from) {
    // The product goes through 64 bits so a large distance times a sheet size cannot overflow int.
    // Negative values round toward minus infinity: Down(-1, 2, 3) gives -((2 + 3 - 1) / 3) = -1,
    // the floor of -2/3.
    const std::int64_t scaled = static_cast<std::int64_t>(distance) * to;
    return static_cast<int>(scaled >= 0 ? scaled / from : -((-scaled + from - 1) / from));
}

// Ceiling by negating the floor: Up(1, 2, 3) = -Down(-1, 2, 3) = 1.
int Up(int distance, int to, int from) {
    return -Down(-distance, to, from);
}

bool Contains(const PixelRect& outer, const PixelRect& inner) {
    return inner.x >= outer.x && inner.y >= outer.y &&
           inner.x + inner.width <= outer.x + outer.width &&
           inner.y + inner.height <= outer.y + outer.height;
}

}  // namespace

PixelRect SheetPlace::ToSheet(const PixelRect& pictureArea) const {
    const PixelRect on = posix::Intersect(pictureArea, place);
    // An area that misses this output yields an empty rectangle.
    if (posix::IsEmpty(on)) return {};
    // Starts are floored and ends ceiled so partly covered sheet pixels count: on a place 100 wide
    // with a sheet 200 wide, place columns 10 to 15 become sheet columns 20 to 30.
    const int left = Down(on.x - place.x, width, place.width);
    const int top = Down(on.y - place.y, height, place.height);
    const int right = Up(on.x + on.width - place.x, width, place.width);
    const int bottom = Up(on.y + on.height - place.y, height, place.height);
    return {left - originX, top - originY, right - left, bottom - top};
}

int SheetPlace::ColumnOf(int pictureX) const {
    return Down(pictureX - place.x, width, place.width) - originX;
}

int SheetPlace::RowOf(int pictureY) const {
    return Down(pictureY - place.y, height, place.height) - originY;
}

SheetPlace DesktopPicture::PlaceOf(std::size_t output) const {
    const Sheet& sheet = *sheets.at(output);
    return {layout.Place(output), sheet.Width(), sheet.Height()};
}

void DesktopPicture::ReadRow(int y, int x, int count, std::uint32_t* out) const {
    // Starts black; each output then writes its span in layout order, so where outputs overlap the
    // later one overwrites the earlier.
    std::fill(out, out + count, 0);
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        const SheetPlace at = PlaceOf(i);
        const PixelRect& place = at.place;
        if (y < place.y || y >= place.y + place.height) continue;
        const int from = std::max(x, place.x);
        const int to = std::min(x + count, place.x + place.width);
        if (from >= to) continue;
        const std::uint32_t* row =
            sheets[i]->Row(NearestSource(y - place.y, at.height, place.height));
        // A sheet exactly as wide as its place needs no column mapping, so the span is copied in
        // one piece.
        if (at.width == place.width) {
            std::memcpy(out + (from - x), row + (from - place.x),
                        static_cast<std::size_t>(to - from) * sizeof(std::uint32_t));
            continue;
        }
        for (int column = from; column < to; ++column) {
            out[column - x] = row[NearestSource(column - place.x, at.width, place.width)];
        }
    }
    // Clears the top byte so callers get 0x00RRGGBB whatever the sheets hold there.
    for (int i = 0; i < count; ++i) out[i] &= 0xFFFFFFu;
}

std::optional<PictureView> DesktopPicture::ViewOf(const PixelRect& area) const {
    // Walks from the last output back, so the first one that meets the area is the topmost there;
    // if that one is scaled or does not hold the whole area, the result is nullopt, even when an
    // earlier output could serve.
    for (std::size_t i = sheets.size(); i-- > 0;) {
        const SheetPlace at = PlaceOf(i);
        if (posix::IsEmpty(posix::Intersect(area, at.place))) continue;
        // The latest output over the area: it alone must hold all of it.
        if (!Contains(at.place, area) || at.width != at.place.width ||
            at.height != at.place.height) {
            return std::nullopt;
        }
        const Sheet& sheet = *sheets[i];
        return PictureView{sheets[i], sheet.Row(area.y - at.place.y) + (area.x - at.place.x),
                           sheet.Stride()};
    }
    return std::nullopt;
}

DesktopPicture PictureOf(const Layout& layout, const PixelBlock& pixels, const PixelRect& area) {
    DesktopPicture picture{layout, {}};
    for (std::size_t i = 0; i < layout.Count(); ++i) {
        const PixelRect& place = layout.Place(i);
        // Each sheet is as large as its place, so it maps pixel for pixel and ViewOf can use it;
        // the rectangle given to PlaceInto is the area moved into this output's own coordinates.
        auto sheet = std::make_shared<Sheet>(place.width, place.height);
        posix::RasterTarget target = sheet->Target();
        PlaceInto(pixels, target, {area.x - place.x, area.y - place.y, area.width, area.height});
        picture.sheets.push_back(std::move(sheet));
    }
    return picture;
}

}  // namespace vantrel::wayland
