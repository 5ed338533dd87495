// The overlay's role on compositors with the wlr layer shell.
#include "platform/wayland/LayerShellProtocol.h"
#include "platform/wayland/Surfaces.h"

namespace vantrel::wayland {
namespace {

// Puts a surface on the overlay layer of one output. The compositor's configure and closed events
// only set flags, which the owner polls through Configured and Closed. The listener holds this
// object's address, so the object must stay where it was built, which the deleted copy ensures.
class LayerRole final : public OverlayRole {
  public:
    // Every request before the commit is pending state that the compositor applies with that
    // commit. Anchored top and left with an explicit size, the surface sits at the output's
    // top-left corner at width × height; exclusive keyboard interactivity sends keys to it while
    // shown.
    LayerRole(Connection& connection, wl_surface* surface, Output& output, int width, int height) {
        layer_ =
            zwlr_layer_shell_v1_get_layer_surface(connection.layerShell, surface, output.output,
                                                  ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY, "vantrel");
        // Static, since the protocol library keeps this address for as long as the layer surface
        // lives.
        static const zwlr_layer_surface_v1_listener listener = {OnConfigure, OnClosed};
        zwlr_layer_surface_v1_add_listener(layer_, &listener, this);
        zwlr_layer_surface_v1_set_anchor(
            layer_, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT);
        zwlr_layer_surface_v1_set_size(layer_, static_cast<std::uint32_t>(width),
                                       static_cast<std::uint32_t>(height));
        // Over panels too, not beside them.
        zwlr_layer_surface_v1_set_exclusive_zone(layer_, -1);
        zwlr_layer_surface_v1_set_keyboard_interactivity(
            layer_, ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_EXCLUSIVE);
        wl_surface_commit(surface);  // no buffer: asks for the first configure
    }
    ~LayerRole() override { zwlr_layer_surface_v1_destroy(layer_); }
    LayerRole(const LayerRole&) = delete;
    LayerRole& operator=(const LayerRole&) = delete;

    bool Configured() const override { return configured_; }
    bool Closed() const override { return closed_; }
    // Like the other layer-surface settings, this takes effect at the surface's next commit, which
    // is not made here.
    void LetKeyboardGo() override {
        zwlr_layer_surface_v1_set_keyboard_interactivity(
            layer_, ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_NONE);
    }

  private:
    static void OnConfigure(void* data, zwlr_layer_surface_v1* layer, std::uint32_t serial,
                            std::uint32_t /*width*/, std::uint32_t /*height*/) {
        // The size stays ours: the surface covers exactly what it was given.
        zwlr_layer_surface_v1_ack_configure(layer, serial);
        // Set after the acknowledgement, so an owner that sees Configured and then commits a
        // buffer does so in the order the protocol requires.
        static_cast<LayerRole*>(data)->configured_ = true;
    }
    static void OnClosed(void* data, zwlr_layer_surface_v1* /*layer*/) {
        static_cast<LayerRole*>(data)->closed_ = true;
    }

    zwlr_layer_surface_v1* layer_ = nullptr;
    bool configured_ = false;
    bool closed_ = false;
};

}  // namespace

std::unique_ptr<OverlayRole> MakeLayerRole(Connection& connection, wl_surface* surface,
                                           Output& output, int logicalWidth, int logicalHeight) {
    return std::make_unique<LayerRole>(connection, surface, output, logicalWidth, logicalHeight);
}

}  // namespace vantrel::wayland
