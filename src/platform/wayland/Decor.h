#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

struct wl_display;
struct wl_surface;
struct xdg_toplevel;

namespace vantrel::wayland {

struct DecorLibrary;  // libdecor's functions, loaded at run time
struct DecorContext;  // one libdecor context and what its callbacks report

// Window decorations by libdecor. libdecor makes the xdg_surface and
// xdg_toplevel of a surface it decorates itself, asks the compositor for
// decorations where it offers them (xdg-decoration), and otherwise has a
// plugin draw them. Without a plugin installed it draws nothing itself, and
// the program's own title bar is the better choice there.
class Decor {
  public:
    // What a decorated window hears. `configured` comes after the frame has
    // taken the compositor's configuration: attach and commit the content then.
    // `commit` asks for a commit of the surface (the decoration changed);
    // `close` is the user's request to close the window.
    struct Events {
        std::function<void()> configured;
        std::function<void()> commit;
        std::function<void()> close;
    };

    // A window of fixed content size (logical pixels), not resizable, with a
    // title and no buttons.
    class Window {
      public:
        ~Window();
        Window(const Window&) = delete;
        Window& operator=(const Window&) = delete;

        // The toplevel libdecor made, e.g. for xdg-activation; null until
        // the first `configured` (libdecor makes it once it has started).
        xdg_toplevel* Toplevel() const;

        struct Frame;

      private:
        friend class Decor;
        explicit Window(std::unique_ptr<Frame> frame);
        std::unique_ptr<Frame> frame_;
    };

    // Whether libdecor and at least one plugin of it are installed.
    static bool Installed();

    // A libdecor context on the program's connection; fails when libdecor is
    // not installed. Its objects live on the connection's default queue, so
    // the program's own dispatching serves them.
    explicit Decor(wl_display* display);
    ~Decor();
    Decor(const Decor&) = delete;
    Decor& operator=(const Decor&) = delete;

    // Decorates the surface and maps it; the first `configured` follows.
    std::unique_ptr<Window> Decorate(wl_surface* surface, const std::string& title,
                                     int contentWidth, int contentHeight, Events events);

    // Dispatches what libdecor itself waits for (its plugins may have sources
    // of their own) without waiting: the program's own wait found Fd()
    // readable. Then throws a failure that libdecor reported meanwhile, such
    // as a compositor it cannot work with. After that failure it does nothing
    // any more.
    void Dispatch();

    // Throws, once, the failure libdecor reported while the program's own
    // dispatching ran its callbacks.
    void ThrowIfFailed();

    // libdecor has reported a failure: it decorates no further window.
    bool Failed() const;

    // What to wait on before Dispatch(). Dispatch sends what is pending first:
    // a loop that polls this itself flushes the connection before it waits.
    int Fd() const;

  private:
    std::unique_ptr<DecorLibrary> library_;
    std::unique_ptr<DecorContext> context_;
};

// The folder libdecor takes its plugins from, for the library at `library`,
// and whether a plugin lies there.
std::filesystem::path DecorPluginFolder(const std::filesystem::path& library);
bool HasDecorPlugin(const std::filesystem::path& folder);

}  // namespace vantrel::wayland
