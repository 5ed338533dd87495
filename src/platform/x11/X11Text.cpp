// Text on X windows: coverage from the shared rasteriser, composited by the
// server (RENDER), or stencilled through the core protocol without it.
#include "platform/x11/X11Text.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace vantrel::x11 {
namespace {

// Each countdown second has a caption of its own; a few more than a
// countdown's worth are kept, so the captions a window shows again and
// again are never made twice.
constexpr std::size_t kKeptMasks = 16;
// The depth of the RENDER coverage pixmaps; AlphaFormat also requires it, and CoverageStride looks
// up the server's row padding for it.
constexpr std::uint8_t kCoverageDepth = 8;
constexpr std::uint8_t kStencilDepth = 1;
// The threshold for the one-bit stencil: a coverage byte of 128 to 255 counts as ink and anything
// lower is left out, so faint antialiased edges disappear.
constexpr std::uint8_t kHalfCoverage = 128;
// RENDER's solid-fill pictures came with 0.10.
constexpr std::uint32_t kRenderMajor = 0, kRenderMinor = 10;
// The bytes of each put-image request that are not image data; they are taken off the server's
// request limit before rows are counted into a band.
constexpr std::size_t kPutImageHeader = 24;

// Separates name, size and weight with newlines, adds "i" after the weight for italics, then
// appends the text, so two draws share a cached mask only when all of these match.
std::string MaskKey(const Font& font, const std::string& text) {
    return font.Name + '\n' + std::to_string(font.Size) + '\n' + std::to_string(font.Weight) +
           (font.Italic ? "i" : "") + '\n' + text;
}

std::uint16_t Channel16(std::uint32_t rgb, int shift) {
    // Widens one 8-bit channel to RENDER's 16 bits by repeating the byte: for rgb 0x3366CC and
    // shift 16, 0x33 * 0x101 gives 0x3333, and 0xFF gives 0xFFFF.
    return static_cast<std::uint16_t>(((rgb >> shift) & 0xFF) * 0x101);
}

// The picture format that holds coverage alone, eight bits of it.
xcb_render_pictformat_t AlphaFormat(const xcb_render_query_pict_formats_reply_t& reply) {
    // Returns the first direct format of depth 8 whose only channel is an 8-bit alpha, or 0 when
    // the server lists none.
    for (auto formats = xcb_render_query_pict_formats_formats_iterator(&reply); formats.rem > 0;
         xcb_render_pictforminfo_next(&formats)) {
        const xcb_render_pictforminfo_t& info = *formats.data;
        if (info.type == XCB_RENDER_PICT_TYPE_DIRECT && info.depth == kCoverageDepth &&
            info.direct.alpha_mask == 0xFF && info.direct.red_mask == 0 &&
            info.direct.green_mask == 0 && info.direct.blue_mask == 0) {
            return info.id;
        }
    }
    return 0;
}

bool IsDirect(const xcb_render_query_pict_formats_reply_t& reply, xcb_render_pictformat_t format) {
    // Looks up the format by id; an id that is not listed counts as not direct.
    for (auto formats = xcb_render_query_pict_formats_formats_iterator(&reply); formats.rem > 0;
         xcb_render_pictforminfo_next(&formats)) {
        if (formats.data->id == format) return formats.data->type == XCB_RENDER_PICT_TYPE_DIRECT;
    }
    return false;
}

// Walks every screen, depth and visual the server lists and returns the format of the first entry
// for this visual, or 0 if none is found.
xcb_render_pictformat_t VisualFormat(const xcb_render_query_pict_formats_reply_t& reply,
                                     xcb_visualid_t visual) {
    for (auto screens = xcb_render_query_pict_formats_screens_iterator(&reply); screens.rem > 0;
         xcb_render_pictscreen_next(&screens)) {
        for (auto depths = xcb_render_pictscreen_depths_iterator(screens.data); depths.rem > 0;
             xcb_render_pictdepth_next(&depths)) {
            for (auto visuals = xcb_render_pictdepth_visuals_iterator(depths.data); visuals.rem > 0;
                 xcb_render_pictvisual_next(&visuals)) {
                if (visuals.data->visual == visual) return visuals.data->format;
            }
        }
    }
    return 0;
}

// Bytes in a row of a depth-8 image, as the server pads them.
int CoverageStride(xcb_connection_t* connection, int width) {
    // A padding of 32 bits is the fallback when the setup lists no depth-8 pixmap format; when
    // several are listed, the last one wins.
    int pad = 32;
    const xcb_setup_t* setup = xcb_get_setup(connection);
    for (auto formats = xcb_setup_pixmap_formats_iterator(setup); formats.rem > 0;
         xcb_format_next(&formats)) {
        if (formats.data->depth == kCoverageDepth) pad = formats.data->scanline_pad;
    }
    // The max keeps the divisor at least 1 even if a padding below 8 bits is listed.
    const int padBytes = std::max(pad / 8, 1);
    // Rounds the width up to a multiple of the padding: a width of 13 with 32-bit padding gives
    // (13 + 3) / 4 * 4 = 16 bytes.
    return (width + padBytes - 1) / padBytes * padBytes;
}

xcb_rectangle_t ToX(const PixelRect& area) {
    // Narrows by casts only, with no range check.
    return {static_cast<std::int16_t>(area.x), static_cast<std::int16_t>(area.y),
            static_cast<std::uint16_t>(area.width), static_cast<std::uint16_t>(area.height)};
}

// The ink of a coverage mask as rectangles of runs, row by row.
std::vector<xcb_rectangle_t> InkRuns(const posix::TextMask& mask) {
    std::vector<xcb_rectangle_t> runs;
    for (int y = 0; y < mask.height; ++y) {
        // Rows of coverage are packed at exactly width bytes each, with no padding.
        const std::uint8_t* row = mask.coverage.data() + static_cast<std::size_t>(y) * mask.width;
        for (int x = 0; x < mask.width;) {
            // For a row of 0, 200, 255, 90, 130, this loop yields a run at x 1 of width 2 and a
            // run at x 4 of width 1.
            if (row[x] < kHalfCoverage) {
                ++x;
                continue;
            }
            const int start = x;
            while (x < mask.width && row[x] >= kHalfCoverage) ++x;
            runs.push_back(ToX({start, y, x - start, 1}));
        }
    }
    return runs;
}

}  // namespace

Text::Text(xcb_connection_t* connection, const xcb_screen_t* screen, double dpi)
    : connection_(connection), screen_(screen), dpi_(dpi) {}

Text::~Text() {
    Release();
}

// A null connection marks the object as released, so the destructor's call after an explicit
// Release does nothing. The frees are only queued here; sending them is left to the caller.
void Text::Release() noexcept {
    if (connection_ == nullptr) return;
    for (const auto& entry : masks_) Forget(entry.second);
    masks_.clear();
    maskOrder_.clear();
    if (maskGc_ != 0) xcb_free_gc(connection_, maskGc_);
    if (fillGc_ != 0) xcb_free_gc(connection_, fillGc_);
    maskGc_ = fillGc_ = 0;
    raster_.reset();
    connection_ = nullptr;
    screen_ = nullptr;
}

posix::TextRaster& Text::Raster() {
    // The rasteriser is made on first use, so text that is never measured or drawn costs nothing.
    if (!raster_) raster_ = std::make_unique<posix::TextRaster>();
    return *raster_;
}

TextSize Text::Measure(const Font& font, const std::string& text) {
    return Raster().Measure(font, dpi_, text);
}

void Text::Draw(xcb_window_t target, const Font& font, const std::string& text, int left, int top,
                const TextColour& colour, const PixelRect& clip) {
    if (text.empty() || posix::IsEmpty(clip)) return;
    const ServerMask& mask = MaskFor(font, text);
    if (mask.pixmap == 0) return;  // no ink: spaces
    // The mask's offset from the text origin gives its place on the window. For example, left 10,
    // top 20 and a mask area of {1, 2, 30, 12} give {11, 22, 30, 12}; with a clip of {0, 0, 25,
    // 100}, that leaves {11, 22, 14, 12} to draw.
    const PixelRect at{left + mask.area.x, top + mask.area.y, mask.area.width, mask.area.height};
    const PixelRect on = posix::Intersect(at, clip);
    if (posix::IsEmpty(on)) return;
    // A mask has a picture only if RENDER formats were found when it was uploaded, so the path
    // taken follows the mask.
    if (mask.picture != 0) {
        Composite(target, mask, colour, at, on);
    } else {
        Stencil(target, mask, colour, at, on);
    }
}

// RENDER, when the server has it in a version that makes solid colours, and
// formats for coverage and for the windows' visual.
const std::optional<Text::RenderFormats>& Text::Formats() {
    if (formatsAsked_) return formats_;
    // Set before any check, so a server without RENDER or without fitting formats is asked only
    // once.
    formatsAsked_ = true;
    const xcb_query_extension_reply_t* render = xcb_get_extension_data(connection_, &xcb_render_id);
    if (render == nullptr || render->present == 0) return formats_;
    xcb_render_query_version_reply_t* version = xcb_render_query_version_reply(
        connection_, xcb_render_query_version(connection_, kRenderMajor, kRenderMinor), nullptr);
    // Accepts any major version above 0, or version 0 with minor 10 or later.
    const bool recent = version != nullptr && (version->major_version > kRenderMajor ||
                                               version->minor_version >= kRenderMinor);
    std::free(version);
    if (!recent) return formats_;
    xcb_render_query_pict_formats_reply_t* reply = xcb_render_query_pict_formats_reply(
        connection_, xcb_render_query_pict_formats(connection_), nullptr);
    if (reply == nullptr) return formats_;
    const RenderFormats found{AlphaFormat(*reply), VisualFormat(*reply, screen_->root_visual)};
    // Composited onto a window of indexed colours the coverage came out as
    // solid boxes (Xvfb at depth 8): there the text is stencilled.
    const bool direct = IsDirect(*reply, found.window);
    std::free(reply);
    // Kept only when both formats exist and the window format is direct; otherwise every mask
    // becomes a stencil.
    if (found.alpha != 0 && found.window != 0 && direct) formats_ = found;
    return formats_;
}

const Text::ServerMask& Text::MaskFor(const Font& font, const std::string& text) {
    const std::string key = MaskKey(font, text);
    const auto found = masks_.find(key);
    if (found != masks_.end()) return found->second;
    // The new mask is made before any eviction, so the key about to be evicted is never the one
    // returned.
    const ServerMask made = Upload(Raster().Mask(font, dpi_, text));
    // Eviction is first in, first out: a cache hit does not move its key, so the text cached first
    // is dropped at the seventeenth distinct text.
    if (maskOrder_.size() >= kKeptMasks) {
        const auto oldest = masks_.find(maskOrder_.front());
        Forget(oldest->second);
        masks_.erase(oldest);
        maskOrder_.pop_front();
    }
    maskOrder_.push_back(key);
    // The reference returned points into the map and stays valid until this key is evicted.
    return masks_[key] = made;
}

Text::ServerMask Text::Upload(const posix::TextMask& mask) {
    ServerMask made;
    made.area = {mask.x, mask.y, mask.width, mask.height};
    // An empty mask keeps pixmap 0, which Draw treats as a text with no ink.
    if (posix::IsEmpty(made.area)) return made;
    const bool render = Formats().has_value();
    const std::uint8_t depth = render ? kCoverageDepth : kStencilDepth;
    made.pixmap = xcb_generate_id(connection_);
    xcb_create_pixmap(connection_, depth, made.pixmap, screen_->root,
                      static_cast<std::uint16_t>(mask.width),
                      static_cast<std::uint16_t>(mask.height));
    // One context serves every mask: the formats are settled on the first call, so all masks share
    // one depth.
    if (maskGc_ == 0) {
        maskGc_ = xcb_generate_id(connection_);
        const std::uint32_t values[] = {0};
        xcb_create_gc(connection_, maskGc_, made.pixmap, XCB_GC_GRAPHICS_EXPOSURES, values);
    }
    if (!render) {
        // Cleared, then the runs of ink set: no bit or byte order to match.
        const std::uint32_t clear[] = {0};
        xcb_change_gc(connection_, maskGc_, XCB_GC_FOREGROUND, clear);
        const xcb_rectangle_t all = ToX({0, 0, mask.width, mask.height});
        xcb_poly_fill_rectangle(connection_, made.pixmap, maskGc_, 1, &all);
        const std::vector<xcb_rectangle_t> runs = InkRuns(mask);
        const std::uint32_t set[] = {1};
        xcb_change_gc(connection_, maskGc_, XCB_GC_FOREGROUND, set);
        if (!runs.empty()) {
            xcb_poly_fill_rectangle(connection_, made.pixmap, maskGc_,
                                    static_cast<std::uint32_t>(runs.size()), runs.data());
        }
        // The stencil holds 0 everywhere except the ink runs, which are 1.
        return made;
    }
    const int stride = CoverageStride(connection_, mask.width);
    // Each row starts at a multiple of the stride, and the padding bytes beyond the width stay
    // zero.
    std::vector<std::uint8_t> rows(static_cast<std::size_t>(stride) * mask.height, 0);
    for (int y = 0; y < mask.height; ++y) {
        std::copy_n(mask.coverage.begin() + static_cast<std::ptrdiff_t>(y) * mask.width, mask.width,
                    rows.begin() + static_cast<std::ptrdiff_t>(y) * stride);
    }
    Upload(made.pixmap, maskGc_, depth, mask.width, mask.height, rows, stride);
    made.picture = xcb_generate_id(connection_);
    // formats_ is known to be set here, because render came from Formats().has_value().
    xcb_render_create_picture(connection_, made.picture, made.pixmap, formats_->alpha, 0, nullptr);
    return made;
}

// In bands of rows, each within the longest request the server takes.
void Text::Upload(xcb_pixmap_t pixmap, xcb_gcontext_t gc, std::uint8_t depth, int width, int height,
                  const std::vector<std::uint8_t>& rows, int stride) {
    // The maximum request length is counted in four-byte units, so it is multiplied by 4 to get
    // bytes.
    const std::size_t longest = std::size_t{xcb_get_maximum_request_length(connection_)} * 4;
    // At a limit of 65535 units and a stride of 16, (262140 - 24) / 16 gives 16382 rows per band.
    // The max keeps at least one row per band so the loop always advances.
    const int bandRows = std::max(
        1, static_cast<int>((longest - kPutImageHeader) / static_cast<std::size_t>(stride)));
    for (int y = 0; y < height; y += bandRows) {
        const int band = std::min(bandRows, height - y);
        xcb_put_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc,
                      static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(band), 0,
                      static_cast<std::int16_t>(y), 0, depth,
                      static_cast<std::uint32_t>(band * stride),
                      rows.data() + static_cast<std::ptrdiff_t>(y) * stride);
    }
}

void Text::Forget(const ServerMask& mask) {
    // The picture is freed before the pixmap it was made on.
    if (mask.picture != 0) xcb_render_free_picture(connection_, mask.picture);
    if (mask.pixmap != 0) xcb_free_pixmap(connection_, mask.pixmap);
}

// The colour through the coverage, over what the window shows there.
void Text::Composite(xcb_window_t target, const ServerMask& mask, const TextColour& colour,
                     const PixelRect& at, const PixelRect& on) {
    const xcb_render_picture_t window = xcb_generate_id(connection_);
    // A picture for the target window is made for this draw only and freed below, so nothing per
    // window is kept.
    xcb_render_create_picture(connection_, window, target, formats_->window, 0, nullptr);
    const xcb_render_picture_t solid = xcb_generate_id(connection_);
    const xcb_render_color_t ink{Channel16(colour.rgb, 16), Channel16(colour.rgb, 8),
                                 Channel16(colour.rgb, 0), 0xFFFF};
    xcb_render_create_solid_fill(connection_, solid, ink);
    // The mask is read from on minus at, so a clip that cuts into the text lines the remaining
    // coverage up with its place; an at.x of 11 and an on.x of 15 read from mask column 4.
    xcb_render_composite(connection_, XCB_RENDER_PICT_OP_OVER, solid, mask.picture, window, 0, 0,
                         static_cast<std::int16_t>(on.x - at.x),
                         static_cast<std::int16_t>(on.y - at.y), static_cast<std::int16_t>(on.x),
                         static_cast<std::int16_t>(on.y), static_cast<std::uint16_t>(on.width),
                         static_cast<std::uint16_t>(on.height));
    xcb_render_free_picture(connection_, solid);
    xcb_render_free_picture(connection_, window);
}

// The colour filled through the stencil, which lies where the text does.
void Text::Stencil(xcb_window_t target, const ServerMask& mask, const TextColour& colour,
                   const PixelRect& at, const PixelRect& on) {
    // This context is made on the root, so it draws on windows of the root's depth, which mask
    // pixmaps do not share.
    if (fillGc_ == 0) {
        fillGc_ = xcb_generate_id(connection_);
        const std::uint32_t values[] = {0};
        xcb_create_gc(connection_, fillGc_, screen_->root, XCB_GC_GRAPHICS_EXPOSURES, values);
    }
    // The clip origin is the mask's top left, so only the set bits let the foreground pixel
    // through, while the fill covers just the clipped area.
    const std::uint32_t through[] = {colour.pixel, static_cast<std::uint32_t>(at.x),
                                     static_cast<std::uint32_t>(at.y), mask.pixmap};
    xcb_change_gc(
        connection_, fillGc_,
        XCB_GC_FOREGROUND | XCB_GC_CLIP_ORIGIN_X | XCB_GC_CLIP_ORIGIN_Y | XCB_GC_CLIP_MASK,
        through);
    const xcb_rectangle_t area = ToX(on);
    xcb_poly_fill_rectangle(connection_, target, fillGc_, 1, &area);
    const std::uint32_t none[] = {XCB_NONE};
    // Without this, the next fill would still be cut by this mask, even after Forget has freed it.
    xcb_change_gc(connection_, fillGc_, XCB_GC_CLIP_MASK, none);
}

}  // namespace vantrel::x11
