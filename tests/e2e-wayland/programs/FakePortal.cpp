// A stand-in for the desktop's screenshot portal on a private session bus.
// It owns the portal's name and answers Screenshot the way a portal does:
// the request object's path at once, the outcome later as a signal sent to
// the caller alone. It can be told to refuse, answer late or not at all.
//
//   FakePortal --png FILE --dir DIR [--answer MODE] [--delay MS]
//
// MODE: success (default; a fresh copy of FILE in DIR), cancel (code 1),
// other (code 2), late (success after MS), none (never), bad-png (a fresh
// file that is no PNG), original (FILE itself, which must not be deleted),
// moved (the request object at a path other than the predicted one; the
// answer follows after MS), vanish (gives the request's path, then leaves the
// bus without an answer). The immediate answers are sent before the reply
// to the call. A request closed before its answer gets none, and no file.
//
// Standard output: "ready" once the name is ours; per request a line with
// what the caller asked for, then "answered PATH" or "closed PATH".
#include <gio/gio.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <string>

namespace {

constexpr const char* kPortalXml = R"(<node>
  <interface name="org.freedesktop.portal.Screenshot">
    <method name="Screenshot">
      <arg type="s" name="parent_window" direction="in"/>
      <arg type="a{sv}" name="options" direction="in"/>
      <arg type="o" name="handle" direction="out"/>
    </method>
    <property name="version" type="u" access="read"/>
  </interface>
  <interface name="org.freedesktop.portal.Request">
    <method name="Close"/>
  </interface>
</node>)";

struct Settings {
    std::string png;
    std::string dir;
    std::string answer = "success";
    guint delayMs = 0;
};

struct Portal;

struct Request {
    Portal* portal = nullptr;
    int number = 0;
    std::string caller;
    std::string path;
    guint registration = 0;
    guint timer = 0;
};

struct Portal {
    Settings settings;
    GDBusConnection* connection = nullptr;
    GDBusNodeInfo* node = nullptr;
    int requests = 0;
    std::map<std::string, std::unique_ptr<Request>> open;
};

std::string PathElement(const char* uniqueName) {
    std::string element = uniqueName[0] == ':' ? uniqueName + 1 : uniqueName;
    for (char& c : element) {
        if (c == '.') c = '_';
    }
    return element;
}

std::string Uri(const std::string& path) {
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    std::string text = uri;
    g_free(uri);
    return text;
}

// A new file for each answer, as a portal makes one.
std::string FreshFile(const Portal& portal, int number, bool asPng) {
    const std::string path = portal.settings.dir + "/Screenshot-" + std::to_string(number) + ".png";
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (asPng) {
        std::ifstream in(portal.settings.png, std::ios::binary);
        out << in.rdbuf();
    } else {
        out << "this is not a picture\n";
    }
    return path;
}

// Ends the request, sending the answer its mode calls for.
void Answer(Request& request) {
    Portal& portal = *request.portal;
    const std::string& mode = portal.settings.answer;
    guint32 code = 0;
    std::string uri;
    if (mode == "cancel") code = 1;
    if (mode == "other") code = 2;
    if (mode == "success" || mode == "late" || mode == "moved") {
        uri = Uri(FreshFile(portal, request.number, true));
    }
    if (mode == "bad-png") uri = Uri(FreshFile(portal, request.number, false));
    if (mode == "original") uri = Uri(portal.settings.png);

    GVariantBuilder results;
    g_variant_builder_init(&results, G_VARIANT_TYPE("a{sv}"));
    if (!uri.empty())
        g_variant_builder_add(&results, "{sv}", "uri", g_variant_new_string(uri.c_str()));
    GError* error = nullptr;
    if (!g_dbus_connection_emit_signal(portal.connection, request.caller.c_str(),
                                       request.path.c_str(), "org.freedesktop.portal.Request",
                                       "Response", g_variant_new("(ua{sv})", code, &results),
                                       &error)) {
        std::cerr << "FakePortal: cannot answer: " << error->message << "\n";
        g_error_free(error);
    }
    std::cout << "answered " << request.path << std::endl;
    g_dbus_connection_unregister_object(portal.connection, request.registration);
    portal.open.erase(request.path);
}

gboolean AnswerLater(gpointer data) {
    auto& request = *static_cast<Request*>(data);
    request.timer = 0;
    Answer(request);
    return G_SOURCE_REMOVE;
}

void OnClose(Portal& portal, const gchar* path, GDBusMethodInvocation* invocation) {
    const auto found = portal.open.find(path);
    if (found != portal.open.end()) {
        if (found->second->timer != 0) g_source_remove(found->second->timer);
        g_dbus_connection_unregister_object(portal.connection, found->second->registration);
        portal.open.erase(found);
        std::cout << "closed " << path << std::endl;
    }
    g_dbus_method_invocation_return_value(invocation, nullptr);
}

void OnMethodCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                  GVariant*, GDBusMethodInvocation*, gpointer);

Request& OpenRequest(Portal& portal, const gchar* sender, GVariant* options) {
    const gchar* token = nullptr;
    gboolean interactive = TRUE;  // the portal's default when not given
    const bool hasToken = g_variant_lookup(options, "handle_token", "&s", &token);
    const bool hasInteractive = g_variant_lookup(options, "interactive", "b", &interactive);
    auto request = std::make_unique<Request>();
    request->portal = &portal;
    request->number = ++portal.requests;
    request->caller = sender;
    std::cout << "request " << request->number << " token=" << (hasToken ? token : "(none)")
              << " interactive="
              << (!hasInteractive ? "(none)"
                  : interactive   ? "true"
                                  : "false")
              << std::endl;

    const std::string root =
        std::string("/org/freedesktop/portal/desktop/request/") + PathElement(sender) + "/";
    request->path = root + (hasToken ? token : "fake" + std::to_string(request->number));
    if (portal.settings.answer == "moved") {
        request->path = root + "moved" + std::to_string(request->number);
    }
    static const GDBusInterfaceVTable vtable{OnMethodCall, nullptr, nullptr, {}};
    request->registration = g_dbus_connection_register_object(
        portal.connection, request->path.c_str(), portal.node->interfaces[1], &vtable, &portal,
        nullptr, nullptr);
    Request& opened = *request;
    portal.open[request->path] = std::move(request);
    return opened;
}

void OnScreenshot(Portal& portal, const gchar* sender, GVariant* parameters,
                  GDBusMethodInvocation* invocation) {
    GVariant* options = g_variant_get_child_value(parameters, 1);
    Request& request = OpenRequest(portal, sender, options);
    g_variant_unref(options);
    const std::string path = request.path;
    const std::string& mode = portal.settings.answer;
    if (mode == "late" || mode == "moved") {
        request.timer = g_timeout_add(portal.settings.delayMs, AnswerLater, &request);
    } else if (mode != "none" && mode != "vanish") {
        Answer(request);  // before the reply: the caller must already listen there
    }
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", path.c_str()));
    if (mode == "vanish") {
        g_dbus_connection_flush_sync(portal.connection, nullptr, nullptr);
        std::exit(0);
    }
}

void OnMethodCall(GDBusConnection*, const gchar* sender, const gchar* path, const gchar*,
                  const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                  gpointer portal) {
    if (g_strcmp0(method, "Screenshot") == 0) {
        OnScreenshot(*static_cast<Portal*>(portal), sender, parameters, invocation);
    } else {
        OnClose(*static_cast<Portal*>(portal), path, invocation);
    }
}

GVariant* OnGetProperty(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                        GError**, gpointer) {
    return g_variant_new_uint32(2);
}

void OnBusAcquired(GDBusConnection* connection, const gchar*, gpointer data) {
    auto& portal = *static_cast<Portal*>(data);
    portal.connection = connection;
    static const GDBusInterfaceVTable vtable{OnMethodCall, OnGetProperty, nullptr, {}};
    g_dbus_connection_register_object(connection, "/org/freedesktop/portal/desktop",
                                      portal.node->interfaces[0], &vtable, &portal, nullptr,
                                      nullptr);
}

void OnNameAcquired(GDBusConnection*, const gchar*, gpointer) {
    std::cout << "ready" << std::endl;
}

void OnNameLost(GDBusConnection*, const gchar* name, gpointer) {
    std::cerr << "FakePortal: cannot own " << name << " (or the bus went away)\n";
    std::exit(1);
}

bool ReadArguments(int argc, char** argv, Settings& settings) {
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        const std::string value = argv[i + 1];
        if (name == "--png") {
            settings.png = value;
        } else if (name == "--dir") {
            settings.dir = value;
        } else if (name == "--answer") {
            settings.answer = value;
        } else if (name == "--delay") {
            settings.delayMs = static_cast<guint>(std::stoul(value));
        } else {
            return false;
        }
    }
    const std::string known = " success cancel other late none bad-png original moved vanish ";
    return argc % 2 == 1 && !settings.png.empty() && !settings.dir.empty() &&
           known.find(" " + settings.answer + " ") != std::string::npos;
}

}  // namespace

int main(int argc, char** argv) {
    Portal portal;
    if (!ReadArguments(argc, argv, portal.settings)) {
        std::cerr << "usage: FakePortal --png FILE --dir DIR [--answer MODE] [--delay MS]\n";
        return 2;
    }
    portal.node = g_dbus_node_info_new_for_xml(kPortalXml, nullptr);
    g_bus_own_name(G_BUS_TYPE_SESSION, "org.freedesktop.portal.Desktop",
                   G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE, OnBusAcquired, OnNameAcquired, OnNameLost,
                   &portal, nullptr);
    g_main_loop_run(g_main_loop_new(nullptr, FALSE));
    return 1;
}
