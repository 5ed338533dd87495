// The desktop read through wlr-screencopy: each output's next frame, copied
// into shared memory of ours that stays the output's sheet of the picture.
#include <algorithm>
#include <optional>
#include <string>

#include "common/Failure.h"
#include "platform/linux/PixelFormat.h"
#include "platform/wayland/CaptureSource.h"
#include "platform/wayland/Connection.h"
#include "platform/wayland/ShmBuffer.h"
#include "wlr-screencopy-unstable-v1-client-protocol.h"

namespace vantrel::wayland {
namespace {

constexpr int kCapturePatienceMs = 5000;

// How the wl_shm formats the program reads lay out a pixel: 32 bits, least
// significant byte first, 8 or 10 bits a channel (alpha, if any, unused).
std::optional<posix::PixelLayout> LayoutOf(std::uint32_t format) {
    switch (format) {
        case WL_SHM_FORMAT_XRGB8888:
        case WL_SHM_FORMAT_ARGB8888:
            return posix::PixelLayout{32, true, 0xFF0000, 0xFF00, 0xFF};
        case WL_SHM_FORMAT_XBGR8888:
        case WL_SHM_FORMAT_ABGR8888:
            return posix::PixelLayout{32, true, 0xFF, 0xFF00, 0xFF0000};
        case WL_SHM_FORMAT_XRGB2101010:
        case WL_SHM_FORMAT_ARGB2101010:
            return posix::PixelLayout{32, true, 0x3FF00000, 0xFFC00, 0x3FF};
        case WL_SHM_FORMAT_XBGR2101010:
        case WL_SHM_FORMAT_ABGR2101010:
            return posix::PixelLayout{32, true, 0x3FF, 0xFFC00, 0x3FF00000};
        default:
            return std::nullopt;
    }
}

bool Readable(std::uint32_t format) {
    return LayoutOf(format).has_value();
}

// One output's frame on its way.
struct Frame {
    Connection* connection = nullptr;
    zwlr_screencopy_frame_v1* frame = nullptr;
    std::uint32_t format = 0;
    int width = 0, height = 0, stride = 0;
    bool offered = false;  // a shared-memory buffer we can read was offered
    bool yInverted = false;
    bool ready = false;
    bool failed = false;
    std::unique_ptr<ShmBuffer> buffer;

    void Copy() {
        if (buffer || failed) return;
        if (!offered) {
            failed = true;
            return;
        }
        buffer = std::make_unique<ShmBuffer>(connection->shm, width, height, format, stride);
        zwlr_screencopy_frame_v1_copy(frame, buffer->Buffer());
    }
};

void OnBuffer(void* data, zwlr_screencopy_frame_v1*, std::uint32_t format, std::uint32_t width,
              std::uint32_t height, std::uint32_t stride) {
    auto& frame = *static_cast<Frame*>(data);
    if (frame.offered || !Readable(format)) return;
    frame.offered = true;
    frame.format = format;
    frame.width = static_cast<int>(width);
    frame.height = static_cast<int>(height);
    frame.stride = static_cast<int>(stride);
    // Before version 3 there is only this event: the copy is asked for at once.
    if (frame.connection->screencopyVersion < 3) frame.Copy();
}

void OnFlags(void* data, zwlr_screencopy_frame_v1*, std::uint32_t flags) {
    static_cast<Frame*>(data)->yInverted = (flags & ZWLR_SCREENCOPY_FRAME_V1_FLAGS_Y_INVERT) != 0;
}

void OnReady(void* data, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t, std::uint32_t) {
    static_cast<Frame*>(data)->ready = true;
}

void OnFailed(void* data, zwlr_screencopy_frame_v1*) {
    static_cast<Frame*>(data)->failed = true;
}

void OnDamage(void*, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t, std::uint32_t,
              std::uint32_t) {}

void OnDmabuf(void*, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t, std::uint32_t) {}

void OnBufferDone(void* data, zwlr_screencopy_frame_v1*) {
    static_cast<Frame*>(data)->Copy();
}

const zwlr_screencopy_frame_v1_listener kFrameListener = {OnBuffer, OnFlags,  OnReady,     OnFailed,
                                                          OnDamage, OnDmabuf, OnBufferDone};

void FlipRows(const posix::RasterTarget& pixels) {
    const auto row = [&](int y) {
        return pixels.pixels + static_cast<std::ptrdiff_t>(y) * pixels.stride;
    };
    for (int top = 0, bottom = pixels.height - 1; top < bottom; ++top, --bottom) {
        std::swap_ranges(row(top), row(top) + pixels.width, row(bottom));
    }
}

// The frame's pixels as the user sees them: where they need no turning,
// right in the memory the compositor copied them into.
std::shared_ptr<Sheet> SheetOf(Frame& frame, int transform) {
    const std::shared_ptr<SharedMemory> memory = frame.buffer->Memory();
    frame.buffer.reset();  // only the compositor's handle of it
    auto own = std::make_shared<Sheet>(memory, 0, frame.width, frame.height, frame.stride / 4);
    const posix::RasterTarget pixels = own->Target();
    posix::ToRgbInPlace(pixels.pixels, pixels.width, pixels.height, pixels.stride,
                        *LayoutOf(frame.format));
    if (frame.yInverted) FlipRows(pixels);
    if ((transform & 7) == 0) return own;
    const bool swapped = SwapsSides(transform);
    auto shown = std::make_shared<Sheet>(swapped ? pixels.height : pixels.width,
                                         swapped ? pixels.width : pixels.height);
    posix::RasterTarget target = shown->Target();
    TurnInto({pixels.pixels, pixels.width, pixels.height, pixels.stride}, transform, target);
    return shown;  // the frame's own memory goes back with `own`
}

class Screencopy final : public CaptureSource {
  public:
    explicit Screencopy(Connection& connection) : connection_(connection) {}

    DesktopPicture Capture(const std::function<void()>& meanwhile) override {
        // Those of now: the connection's list changes as outputs come and go.
        const std::vector<Output*> outputs = connection_.Outputs();
        if (outputs.empty()) {
            throw Failure(FailureNumber::InternalError, "The compositor names no output to copy");
        }
        std::vector<std::unique_ptr<Frame>> frames;
        for (auto& output : outputs) {
            auto frame = std::make_unique<Frame>();
            frame->connection = &connection_;
            frame->frame = zwlr_screencopy_manager_v1_capture_output(connection_.screencopy, 0,
                                                                     output->output);
            zwlr_screencopy_frame_v1_add_listener(frame->frame, &kFrameListener, frame.get());
            frames.push_back(std::move(frame));
        }
        // Our part first: the copies are asked for, then the program's own
        // work is done while the compositor copies.
        const auto asked = [&] {
            return std::all_of(frames.begin(), frames.end(), [](const auto& frame) {
                return frame->buffer || frame->ready || frame->failed;
            });
        };
        connection_.WaitUntil(asked, kCapturePatienceMs);
        connection_.Flush();
        meanwhile();
        const auto finished = [&] {
            return std::all_of(frames.begin(), frames.end(),
                               [](const auto& frame) { return frame->ready || frame->failed; });
        };
        connection_.WaitUntil(finished, kCapturePatienceMs);
        for (auto& frame : frames) zwlr_screencopy_frame_v1_destroy(frame->frame);
        for (std::size_t i = 0; i < frames.size(); ++i) {
            if (frames[i]->ready) continue;
            const std::string name =
                outputs[i]->connector.empty() ? "an output" : "the output " + outputs[i]->connector;
            throw Failure(FailureNumber::InternalError, "The compositor could not copy " + name +
                                                            (frames[i]->failed ? "" : " in time"));
        }
        std::vector<std::shared_ptr<Sheet>> sheets;
        std::vector<std::pair<int, int>> sizes;
        for (std::size_t i = 0; i < frames.size(); ++i) {
            sheets.push_back(SheetOf(*frames[i], outputs[i]->transform));
            sizes.emplace_back(sheets.back()->Width(), sheets.back()->Height());
        }
        return {Connection::MakeLayout(outputs, sizes), std::move(sheets)};
    }

  private:
    Connection& connection_;
};

}  // namespace

std::unique_ptr<CaptureSource> MakeScreencopySource(Connection& connection) {
    return std::make_unique<Screencopy>(connection);
}

}  // namespace vantrel::wayland
