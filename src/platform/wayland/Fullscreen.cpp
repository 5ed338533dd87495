// The overlay's role on compositors without the layer shell: an ordinary
// window per output, fullscreen there. Such a window is as large as its
// output, so it covers the whole output.
#include <cstdlib>
#include <string>

#include "platform/wayland/Surfaces.h"
#include "platform/wayland/XdgWindow.h"
#include "xdg-activation-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

namespace vantrel::wayland {
namespace {

constexpr const char* kTokenVariable = "XDG_ACTIVATION_TOKEN";
// What GNOME Shell hands a program it starts from its overview or its
// application grid: the id of the start it announced, which mutter takes as
// an activation token too.
constexpr const char* kStartupIdVariable = "DESKTOP_STARTUP_ID";

// The token our starter gave us, or "". Either is good for one activation:
// the editor we start must not reuse it.
std::string TakeStartersToken() {
    std::string token;
    for (const char* variable : {kTokenVariable, kStartupIdVariable}) {
        const char* given = std::getenv(variable);
        if (token.empty() && given != nullptr) token = given;
        unsetenv(variable);
    }
    return token;
}

class FullscreenRole final : public OverlayRole {
  public:
    FullscreenRole(Connection& connection, wl_surface* surface, Output& output)
        : connection_(connection),
          surface_(surface),
          window_(connection, surface, "Vantrel", [this] { ActivateWhenReady(); }) {
        xdg_toplevel_set_fullscreen(window_.Toplevel(), output.output);
        AskForActivation();
        wl_surface_commit(surface);  // no buffer: asks for the first configure
    }
    ~FullscreenRole() override {
        if (token_ != nullptr) xdg_activation_token_v1_destroy(token_);
    }
    FullscreenRole(const FullscreenRole&) = delete;
    FullscreenRole& operator=(const FullscreenRole&) = delete;

    bool Configured() const override { return window_.Configured(); }
    bool Closed() const override { return window_.CloseAsked(); }
    // A window keeps the keyboard while it is there; it goes with the window.
    void LetKeyboardGo() override {}

  private:
    // The token of whoever started us goes to the first window; without one
    // the window asks for a token of its own. Compositors that only give the
    // keyboard to windows they activate then give it to the overlay.
    void AskForActivation() {
        if (connection_.activation == nullptr) return;
        pendingToken_ = TakeStartersToken();
        if (!pendingToken_.empty()) return;
        token_ = xdg_activation_v1_get_activation_token(connection_.activation);
        static const xdg_activation_token_v1_listener tokenListener = {OnTokenDone};
        xdg_activation_token_v1_add_listener(token_, &tokenListener, this);
        xdg_activation_token_v1_set_app_id(token_, "vantrel");
        xdg_activation_token_v1_set_surface(token_, surface_);
        xdg_activation_token_v1_commit(token_);
    }

    void ActivateWhenReady() {
        if (!window_.Configured() || pendingToken_.empty()) return;
        xdg_activation_v1_activate(connection_.activation, pendingToken_.c_str(), surface_);
        pendingToken_.clear();
    }

    static void OnTokenDone(void* data, xdg_activation_token_v1* token, const char* value) {
        auto& self = *static_cast<FullscreenRole*>(data);
        self.pendingToken_ = value;
        xdg_activation_token_v1_destroy(token);
        self.token_ = nullptr;
        self.ActivateWhenReady();
    }

    Connection& connection_;
    wl_surface* surface_;
    XdgWindow window_;
    xdg_activation_token_v1* token_ = nullptr;
    std::string pendingToken_;
};

}  // namespace

std::unique_ptr<OverlayRole> MakeFullscreenRole(Connection& connection, wl_surface* surface,
                                                Output& output, int /*logicalWidth*/,
                                                int /*logicalHeight*/) {
    return std::make_unique<FullscreenRole>(connection, surface, output);
}

}  // namespace vantrel::wayland
