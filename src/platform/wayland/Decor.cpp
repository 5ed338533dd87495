// Decorations by libdecor, loaded with dlopen when a window of our own is
// first shown, so that neither it nor its plugins delay the start.
#include "platform/wayland/Decor.h"

#include <dlfcn.h>
#include <libdecor.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "common/Failure.h"
#include "platform/linux/LoadedLibrary.h"

namespace vantrel::wayland {

namespace {

constexpr const char* kDecorLibrary = "libdecor-0.so.0";

[[noreturn]] void ThrowMissing(const std::string& what) {
    throw Failure(FailureNumber::FileNotFound, "The window decoration library cannot be loaded (" +
                                                   what + "); install the package libdecor-0-0");
}

}  // namespace

// The functions of libdecor that the program calls.
struct DecorLibrary {
    decltype(&::libdecor_new) New = nullptr;
    decltype(&::libdecor_unref) Unref = nullptr;
    decltype(&::libdecor_get_fd) GetFd = nullptr;
    decltype(&::libdecor_dispatch) Dispatch = nullptr;
    decltype(&::libdecor_decorate) Decorate = nullptr;
    decltype(&::libdecor_frame_unref) FrameUnref = nullptr;
    decltype(&::libdecor_frame_set_title) FrameSetTitle = nullptr;
    decltype(&::libdecor_frame_set_app_id) FrameSetAppId = nullptr;
    decltype(&::libdecor_frame_unset_capabilities) FrameUnsetCapabilities = nullptr;
    decltype(&::libdecor_frame_set_min_content_size) FrameSetMinContentSize = nullptr;
    decltype(&::libdecor_frame_set_max_content_size) FrameSetMaxContentSize = nullptr;
    decltype(&::libdecor_frame_commit) FrameCommit = nullptr;
    decltype(&::libdecor_frame_map) FrameMap = nullptr;
    decltype(&::libdecor_frame_get_xdg_toplevel) FrameGetXdgToplevel = nullptr;
    decltype(&::libdecor_state_new) StateNew = nullptr;
    decltype(&::libdecor_state_free) StateFree = nullptr;

    ~DecorLibrary() {
        // Stays loaded: its plugins may have left handlers in other libraries.
    }
};

namespace {

std::unique_ptr<DecorLibrary> LoadDecorLibrary() {
    auto api = std::make_unique<DecorLibrary>();
    posix::LoadedLibrary library(kDecorLibrary);
    const bool complete =
        library.Bind("libdecor_new", api->New) && library.Bind("libdecor_unref", api->Unref) &&
        library.Bind("libdecor_get_fd", api->GetFd) &&
        library.Bind("libdecor_dispatch", api->Dispatch) &&
        library.Bind("libdecor_decorate", api->Decorate) &&
        library.Bind("libdecor_frame_unref", api->FrameUnref) &&
        library.Bind("libdecor_frame_set_title", api->FrameSetTitle) &&
        library.Bind("libdecor_frame_set_app_id", api->FrameSetAppId) &&
        library.Bind("libdecor_frame_unset_capabilities", api->FrameUnsetCapabilities) &&
        library.Bind("libdecor_frame_set_min_content_size", api->FrameSetMinContentSize) &&
        library.Bind("libdecor_frame_set_max_content_size", api->FrameSetMaxContentSize) &&
        library.Bind("libdecor_frame_commit", api->FrameCommit) &&
        library.Bind("libdecor_frame_map", api->FrameMap) &&
        library.Bind("libdecor_frame_get_xdg_toplevel", api->FrameGetXdgToplevel) &&
        library.Bind("libdecor_state_new", api->StateNew) &&
        library.Bind("libdecor_state_free", api->StateFree);
    if (!complete) ThrowMissing(library.Why());
    return api;
}

}  // namespace

// libdecor looks for its plugins in the folder LIBDECOR_PLUGIN_DIR names,
// else in libdecor/plugins-1 beside the library itself.
std::filesystem::path DecorPluginFolder(const std::filesystem::path& library) {
    const char* chosen = std::getenv("LIBDECOR_PLUGIN_DIR");
    if (chosen != nullptr && *chosen != '\0') return chosen;
    return library.parent_path() / "libdecor" / "plugins-1";
}

bool HasDecorPlugin(const std::filesystem::path& folder) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        if (entry.path().extension() == ".so" && entry.is_regular_file(error)) return true;
    }
    return false;
}

// One libdecor context, and what its error callback reported.
struct DecorContext {
    DecorLibrary* api = nullptr;
    libdecor* handle = nullptr;
    libdecor_interface callbacks{};
    std::string error;      // thrown once, by the next Dispatch or ThrowIfFailed
    bool reported = false;  // and thrown already

    ~DecorContext() {
        if (handle != nullptr) api->Unref(handle);
    }
};

struct Decor::Window::Frame {
    DecorLibrary* api = nullptr;
    libdecor_frame* handle = nullptr;
    libdecor_frame_interface callbacks{};
    int width = 0, height = 0;
    Decor::Events events;

    ~Frame() {
        if (handle != nullptr) api->FrameUnref(handle);
    }
};

namespace {

using Frame = Decor::Window::Frame;

// libdecor 0.1 hands its error callback no data of ours, only its own
// context. The program has one context at a time; the callback finds it here.
DecorContext*& ReportingContext() {
    static DecorContext* current = nullptr;
    return current;
}

void OnError(libdecor*, libdecor_error, const char* message) {
    DecorContext* context = ReportingContext();
    if (context == nullptr || !context->error.empty()) return;  // the first reason counts
    context->error = message != nullptr && *message != '\0' ? message : "unknown error";
}

// A tool window: fixed size, so the frame always takes our size, whatever
// the compositor proposed. The cairo plugin raises the smallest content size
// to what its title bar needs (128×56) on every commit, past our largest
// (the countdown is 68×34); libdecor 0.1 takes that for a failure at the next
// commit and goes on with the plugin it has just destroyed. So the limits are
// put back before each commit.
void OnConfigure(libdecor_frame* handle, libdecor_configuration* configuration, void* data) {
    auto* frame = static_cast<Frame*>(data);
    frame->api->FrameSetMinContentSize(handle, frame->width, frame->height);
    frame->api->FrameSetMaxContentSize(handle, frame->width, frame->height);
    libdecor_state* state = frame->api->StateNew(frame->width, frame->height);
    frame->api->FrameCommit(handle, state, configuration);
    frame->api->StateFree(state);
    if (frame->events.configured) frame->events.configured();
}

void OnClose(libdecor_frame*, void* data) {
    auto* frame = static_cast<Frame*>(data);
    if (frame->events.close) frame->events.close();
}

void OnCommit(libdecor_frame*, void* data) {
    auto* frame = static_cast<Frame*>(data);
    if (frame->events.commit) frame->events.commit();
}

void OnDismissPopup(libdecor_frame*, const char*, void*) {
    // The program opens no popups.
}

}  // namespace

bool Decor::Installed() {
    void* handle = dlopen(kDecorLibrary, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return false;
    Dl_info where{};
    void* symbol = dlsym(handle, "libdecor_new");
    const bool found = symbol != nullptr && dladdr(symbol, &where) != 0 &&
                       where.dli_fname != nullptr &&
                       HasDecorPlugin(DecorPluginFolder(where.dli_fname));
    dlclose(handle);
    return found;
}

Decor::Window::Window(std::unique_ptr<Frame> frame) : frame_(std::move(frame)) {}

Decor::Window::~Window() = default;

xdg_toplevel* Decor::Window::Toplevel() const {
    return frame_->api->FrameGetXdgToplevel(frame_->handle);
}

Decor::Decor(wl_display* display) : library_(LoadDecorLibrary()) {
    auto context = std::make_unique<DecorContext>();
    context->api = library_.get();
    context->callbacks.error = OnError;
    ReportingContext() = context.get();
    context->handle = library_->New(display, &context->callbacks);
    if (context->handle == nullptr) {
        ReportingContext() = nullptr;
        throw Failure(FailureNumber::InternalError, "libdecor cannot start on this display");
    }
    context_ = std::move(context);
}

Decor::~Decor() {
    context_.reset();
    ReportingContext() = nullptr;
}

std::unique_ptr<Decor::Window> Decor::Decorate(wl_surface* surface, const std::string& title,
                                               int contentWidth, int contentHeight, Events events) {
    auto frame = std::make_unique<Frame>();
    frame->api = library_.get();
    frame->width = contentWidth;
    frame->height = contentHeight;
    frame->events = std::move(events);
    frame->callbacks.configure = OnConfigure;
    frame->callbacks.close = OnClose;
    frame->callbacks.commit = OnCommit;
    frame->callbacks.dismiss_popup = OnDismissPopup;
    frame->handle = library_->Decorate(context_->handle, surface, &frame->callbacks, frame.get());
    if (frame->handle == nullptr) {
        throw Failure(FailureNumber::InternalError, "libdecor cannot decorate the window");
    }
    DecorLibrary& api = *library_;
    api.FrameSetTitle(frame->handle, title.c_str());
    api.FrameSetAppId(frame->handle, "vantrel");
    // Moving is all a tool window allows: no resizing, no buttons.
    api.FrameUnsetCapabilities(
        frame->handle,
        static_cast<libdecor_capabilities>(LIBDECOR_ACTION_RESIZE | LIBDECOR_ACTION_MINIMIZE |
                                           LIBDECOR_ACTION_FULLSCREEN | LIBDECOR_ACTION_CLOSE));
    api.FrameSetMinContentSize(frame->handle, contentWidth, contentHeight);
    api.FrameSetMaxContentSize(frame->handle, contentWidth, contentHeight);
    api.FrameMap(frame->handle);
    return std::unique_ptr<Window>(new Window(std::move(frame)));
}

int Decor::Fd() const {
    return library_->GetFd(context_->handle);
}

void Decor::Dispatch() {
    if (Failed()) return;
    const int dispatched = library_->Dispatch(context_->handle, 0);
    ThrowIfFailed();
    if (dispatched < 0) {
        throw Failure(FailureNumber::InternalError, "The connection to the compositor was lost");
    }
}

void Decor::ThrowIfFailed() {
    if (context_->error.empty() || context_->reported) return;
    context_->reported = true;
    throw Failure(FailureNumber::InternalError,
                  "The window decorations failed: " + context_->error);
}

bool Decor::Failed() const {
    return !context_->error.empty();
}

}  // namespace vantrel::wayland
