// Letting the screen settle after a window of ours is taken down, so that the
// desktop copied next shows what lies beneath it rather than its last pixels.
#include <poll.h>
#include <xcb/damage.h>

#include <algorithm>
#include <cstdlib>

#include "platform/x11/X11Platform.h"
#include "platform/x11/X11Util.h"

namespace vantrel::x11 {
namespace {

// Most programs repaint an uncovered area within a frame or two; one that
// hangs must not hold the freeze back for long.
constexpr int kRepaintPatienceMs = 250;

}  // namespace

// Windows without a background (most toolkits' windows) keep the pixels of
// whatever covered them until their program draws again. The server reports
// every drawing on the screen through a damage object on the root, so the
// wait ends once drawing has covered the whole area, or after the patience.
std::optional<ScreenWatch> X11Platform::WatchArea(xcb_window_t window) {
    if (!DamageAvailable()) return std::nullopt;
    xcb_get_geometry_reply_t* geometry =
        xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr);
    xcb_translate_coordinates_reply_t* place = xcb_translate_coordinates_reply(
        connection_, xcb_translate_coordinates(connection_, window, screen_->root, 0, 0), nullptr);
    std::optional<ScreenWatch> watch;
    if (geometry != nullptr && place != nullptr) {
        // The border belongs to the window and is uncovered with it.
        const int border = geometry->border_width;
        const PixelRect wanted{place->dst_x - border, place->dst_y - border,
                               geometry->width + 2 * border, geometry->height + 2 * border};
        const int left = std::max(wanted.x, 0);
        const int top = std::max(wanted.y, 0);
        const PixelRect root = RootArea();
        const int right = std::min(wanted.x + wanted.width, root.width);
        const int bottom = std::min(wanted.y + wanted.height, root.height);
        if (right > left && bottom > top) {
            watch.emplace();
            watch->area = {left, top, right - left, bottom - top};
            watch->uncovered.assign(static_cast<std::size_t>(watch->area.width) *
                                        static_cast<std::size_t>(watch->area.height),
                                    true);
            watch->left = watch->uncovered.size();
            watch->damage = xcb_generate_id(connection_);
            xcb_damage_create(connection_, watch->damage, screen_->root,
                              XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
        }
    }
    std::free(geometry);
    std::free(place);
    return watch;
}

bool X11Platform::DamageAvailable() {
    if (!damageChecked_) {
        damageChecked_ = true;
        const xcb_query_extension_reply_t* extension =
            xcb_get_extension_data(connection_, &xcb_damage_id);
        if (extension != nullptr && extension->present != 0) {
            xcb_damage_query_version_reply_t* version = xcb_damage_query_version_reply(
                connection_, xcb_damage_query_version(connection_, 1, 1), nullptr);
            if (version != nullptr) damageEvent_ = extension->first_event + XCB_DAMAGE_NOTIFY;
            damagePresent_ = version != nullptr;
            std::free(version);
        }
    }
    return damagePresent_;
}

void X11Platform::WaitUntilRepainted(ScreenWatch& watch) {
    const std::int64_t deadline = NowMs() + kRepaintPatienceMs;
    xcb_flush(connection_);
    while (watch.left > 0) {
        xcb_generic_event_t* raw = xcb_poll_for_event(connection_);
        if (raw == nullptr) {
            CheckConnection();
            const std::int64_t wait = deadline - NowMs();
            if (wait <= 0) break;
            pollfd server{xcb_get_file_descriptor(connection_), POLLIN, 0};
            poll(&server, 1, static_cast<int>(wait));
            continue;
        }
        EventPtr event(raw, std::free);
        if ((event->response_type & 0x7F) == damageEvent_) {
            const auto& drawn = reinterpret_cast<const xcb_damage_notify_event_t&>(*event);
            // The server reports the whole root as drawn when the watch
            // begins; only drawing after the window went counts.
            const auto since = static_cast<std::uint16_t>(drawn.sequence - watch.since);
            if (drawn.damage == watch.damage && since < 0x8000) {
                Cover(watch, {drawn.area.x, drawn.area.y, drawn.area.width, drawn.area.height});
                continue;
            }
        }
        deferred_.push_back(std::move(event));
    }
    xcb_damage_destroy(connection_, watch.damage);
}

void X11Platform::Cover(ScreenWatch& watch, const PixelRect& drawn) {
    const int left = std::max(drawn.x, watch.area.x);
    const int top = std::max(drawn.y, watch.area.y);
    const int right = std::min(drawn.x + drawn.width, watch.area.x + watch.area.width);
    const int bottom = std::min(drawn.y + drawn.height, watch.area.y + watch.area.height);
    for (int y = top; y < bottom; ++y) {
        const auto row =
            static_cast<std::size_t>(y - watch.area.y) * static_cast<std::size_t>(watch.area.width);
        for (int x = left; x < right; ++x) {
            std::vector<bool>::reference pixel =
                watch.uncovered[row + static_cast<std::size_t>(x - watch.area.x)];
            if (pixel) {
                pixel = false;
                --watch.left;
            }
        }
    }
}

}  // namespace vantrel::x11
