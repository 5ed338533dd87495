// GNOME Shell's own picture of its screen, the reference the GNOME
// end-to-end tests compare the tool's bitmap with. The shell serves its
// screenshot interface only to a few well-known bus names, so this program
// takes one of them on its connection before it asks.
//
//   ShellShot FILE                 the whole screen, without the pointer
//   ShellShot FILE X Y WIDTH HEIGHT   that part of it
//
// FILE must be an absolute path the shell's user may write. Exits 0 once
// the shell has written it, 1 with the reason on standard error otherwise.
#include <gio/gio.h>

#include <cstdlib>
#include <iostream>
#include <string>

namespace {

constexpr const char* kShell = "org.gnome.Shell.Screenshot";
constexpr const char* kShellPath = "/org/gnome/Shell/Screenshot";
// One of the names the shell lets take screenshots.
constexpr const char* kAllowedName = "org.gnome.Screenshot";
constexpr guint32 kDoNotQueue = 4;
constexpr guint32 kPrimaryOwner = 1;

bool Fail(const std::string& what, GError* error) {
    std::cerr << "ShellShot: " << what
              << (error != nullptr ? std::string(": ") + error->message : "") << "\n";
    if (error != nullptr) g_error_free(error);
    return false;
}

bool TakeAllowedName(GDBusConnection* bus) {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", kAllowedName, kDoNotQueue), G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, &error);
    if (reply == nullptr) return Fail(std::string("cannot own ") + kAllowedName, error);
    guint32 result = 0;
    g_variant_get(reply, "(u)", &result);
    g_variant_unref(reply);
    if (result != kPrimaryOwner) return Fail(std::string(kAllowedName) + " is taken", nullptr);
    return true;
}

bool Shoot(GDBusConnection* bus, const char* method, GVariant* parameters) {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(bus, kShell, kShellPath, kShell, method,
                                                  parameters, G_VARIANT_TYPE("(bs)"),
                                                  G_DBUS_CALL_FLAGS_NONE, 30000, nullptr, &error);
    if (reply == nullptr) return Fail(std::string("the shell's ") + method + " failed", error);
    gboolean done = FALSE;
    const gchar* written = nullptr;
    g_variant_get(reply, "(b&s)", &done, &written);
    const bool ok = done == TRUE;
    if (!ok) Fail(std::string("the shell wrote no picture to ") + written, nullptr);
    g_variant_unref(reply);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 && argc != 6) {
        std::cerr << "usage: ShellShot FILE [X Y WIDTH HEIGHT]\n";
        return 2;
    }
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (bus == nullptr) {
        Fail("no session bus", error);
        return 1;
    }
    if (!TakeAllowedName(bus)) return 1;
    const bool ok =
        argc == 2 ? Shoot(bus, "Screenshot", g_variant_new("(bbs)", FALSE, FALSE, argv[1]))
                  : Shoot(bus, "ScreenshotArea",
                          g_variant_new("(iiiibs)", std::atoi(argv[2]), std::atoi(argv[3]),
                                        std::atoi(argv[4]), std::atoi(argv[5]), FALSE, argv[1]));
    g_object_unref(bus);
    return ok ? 0 : 1;
}
