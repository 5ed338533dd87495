#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/wayland/Layout.h"
#include "platform/wayland/Sheet.h"

namespace vantrel::wayland {

// How an output's sheet lies in the picture: it fills `place`, its own
// width × height spread over it (an output of a lower scale than the
// picture's is enlarged). Sheet pixels are counted from (originX, originY)
// of the sheet: a part of it drawn apart starts at its own (0, 0).
struct SheetPlace {
    PixelRect place;
    int width = 0, height = 0;
    int originX = 0, originY = 0;

    // The sheet's pixels that show any of a picture area.
    PixelRect ToSheet(const PixelRect& pictureArea) const;
    // The sheet's column and row where a picture column and row fall, also
    // beyond the sheet's edges.
    int ColumnOf(int pictureX) const;
    int RowOf(int pictureY) const;
    // Sheet pixels per picture pixel.
    double Ratio() const { return place.width > 0 ? double(width) / place.width : 1.0; }
};

// Pixels of the picture that lie as they are in one sheet, rows `stride`
// apart, 0xXXRRGGBB; `sheet` keeps them.
struct PictureView {
    std::shared_ptr<const Sheet> sheet;
    const std::uint32_t* pixels = nullptr;
    int stride = 0;
};

// The whole desktop, frozen: each output's true pixels as the user sees
// them in a sheet of their own, which the overlay shows as it is; together
// they make one picture laid out as `layout` says, at its scale.
struct DesktopPicture {
    Layout layout;
    std::vector<std::shared_ptr<Sheet>> sheets;  // the layout's outputs', in its order

    SheetPlace PlaceOf(std::size_t output) const;
    // `count` pixels of the picture's row `y` from column `x` on, as
    // 0x00RRGGBB; black where no output lies. Where outputs overlap, the
    // later one is seen.
    void ReadRow(int y, int x, int count, std::uint32_t* out) const;
    // An area that lies whole in one output's sheet, pixel for pixel and
    // under no later output, seen right there.
    std::optional<PictureView> ViewOf(const PixelRect& area) const;
};

// A picture of `layout` made from `pixels` stretched over `area` of it, each
// output's sheet as large as its place; black where `area` does not reach.
DesktopPicture PictureOf(const Layout& layout, const PixelBlock& pixels, const PixelRect& area);

}  // namespace vantrel::wayland
