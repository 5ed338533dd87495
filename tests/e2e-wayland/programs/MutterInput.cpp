// Drives the pointer and keyboard of a headless mutter through its remote
// desktop interface on the session bus. Mutter ties the session to the
// connection that made it, so every event goes through this one program.
//
// Reads one command per line from standard input and answers each with "ok"
// (or "error: ...") once mutter has taken it:
//   move DX DY        relative motion in logical pixels
//   goto X Y          to the top-left corner, then relative to it
//   press B / release B / click B    B: left, right
//   key K             press and release; K: escape, return, or an evdev code
//   sleep MS
// Prints "ready" when the session has started and its keyboard exists.
#include <gio/gio.h>

#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <thread>

namespace {

constexpr const char* kMutter = "org.gnome.Mutter.RemoteDesktop";
constexpr const char* kSessionInterface = "org.gnome.Mutter.RemoteDesktop.Session";

// Linux input event codes.
const std::map<std::string, gint32> kButtons{{"left", 272}, {"right", 273}};
const std::map<std::string, guint32> kKeys{{"escape", 1}, {"return", 28}, {"shift", 42}};
constexpr guint32 kThrowawayKey = 42;  // left shift

// Far enough to reach the corner of any layout; mutter keeps the pointer on it.
constexpr double kToCorner = -100000;

class Session {
  public:
    explicit Session(GDBusConnection* bus) : bus_(bus) {}

    bool Start(std::string& why) {
        GVariant* made = Call(kMutter, "/org/gnome/Mutter/RemoteDesktop", kMutter, "CreateSession",
                              nullptr, why);
        if (made == nullptr) return false;
        const gchar* path = nullptr;
        g_variant_get(made, "(&o)", &path);
        path_ = path;
        g_variant_unref(made);
        return Send("Start", nullptr, why) &&
               // The first key only makes the keyboard: mutter drops it.
               Send("NotifyKeyboardKeycode", g_variant_new("(ub)", kThrowawayKey, TRUE), why) &&
               Send("NotifyKeyboardKeycode", g_variant_new("(ub)", kThrowawayKey, FALSE), why);
    }

    void Stop() {
        std::string ignored;
        Send("Stop", nullptr, ignored);
    }

    bool Move(double dx, double dy, std::string& why) {
        return Send("NotifyPointerMotionRelative", g_variant_new("(dd)", dx, dy), why);
    }
    bool Button(gint32 button, bool pressed, std::string& why) {
        return Send("NotifyPointerButton", g_variant_new("(ib)", button, pressed), why);
    }
    bool Key(guint32 key, bool pressed, std::string& why) {
        return Send("NotifyKeyboardKeycode", g_variant_new("(ub)", key, pressed), why);
    }

  private:
    GVariant* Call(const char* name, const char* path, const char* interface, const char* method,
                   GVariant* parameters, std::string& why) {
        GError* error = nullptr;
        GVariant* reply =
            g_dbus_connection_call_sync(bus_, name, path, interface, method, parameters, nullptr,
                                        G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, &error);
        if (reply == nullptr) {
            why = error->message;
            g_error_free(error);
        }
        return reply;
    }
    bool Send(const char* method, GVariant* parameters, std::string& why) {
        GVariant* reply = Call(kMutter, path_.c_str(), kSessionInterface, method, parameters, why);
        if (reply == nullptr) return false;
        g_variant_unref(reply);
        return true;
    }

    GDBusConnection* bus_;
    std::string path_;
};

bool Pressable(const std::string& name, gint32& button, std::string& why) {
    const auto found = kButtons.find(name);
    if (found == kButtons.end()) {
        why = "no button " + name;
        return false;
    }
    button = found->second;
    return true;
}

bool KeyCode(const std::string& name, guint32& key, std::string& why) {
    const auto found = kKeys.find(name);
    if (found != kKeys.end()) {
        key = found->second;
        return true;
    }
    try {
        key = static_cast<guint32>(std::stoul(name));
        return true;
    } catch (const std::exception&) {
        why = "no key " + name;
        return false;
    }
}

bool Run(Session& session, const std::string& line, std::string& why) {
    std::istringstream words(line);
    std::string command;
    words >> command;
    if (command == "move" || command == "goto") {
        double x = 0, y = 0;
        if (!(words >> x >> y)) {
            why = "move and goto take two numbers";
            return false;
        }
        if (command == "goto" && !session.Move(kToCorner, kToCorner, why)) return false;
        return session.Move(x, y, why);
    }
    if (command == "press" || command == "release" || command == "click") {
        std::string name;
        words >> name;
        gint32 button = 0;
        if (!Pressable(name, button, why)) return false;
        if (command != "release" && !session.Button(button, true, why)) return false;
        return command == "press" || session.Button(button, false, why);
    }
    if (command == "key") {
        std::string name;
        words >> name;
        guint32 key = 0;
        return KeyCode(name, key, why) && session.Key(key, true, why) &&
               session.Key(key, false, why);
    }
    if (command == "sleep") {
        int ms = 0;
        words >> ms;
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        return true;
    }
    why = "unknown command: " + line;
    return false;
}

}  // namespace

int main() {
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (bus == nullptr) {
        std::cerr << "MutterInput: no session bus: " << error->message << "\n";
        return 1;
    }
    Session session(bus);
    std::string why;
    if (!session.Start(why)) {
        std::cerr << "MutterInput: no remote desktop session: " << why << "\n";
        return 1;
    }
    std::cout << "ready" << std::endl;
    for (std::string line; std::getline(std::cin, line);) {
        if (line.empty()) continue;
        why.clear();
        if (Run(session, line, why)) {
            std::cout << "ok" << std::endl;
        } else {
            std::cout << "error: " << why << std::endl;
        }
    }
    session.Stop();
    return 0;
}
