// The screenshot portal over the session bus, through GDBus. GIO is what the
// Linux program already loads for the editor, so this route adds no library
// of its own; like there, it is loaded only when this route is taken.
//
// The answer to a portal request is a signal on a request object, sent to
// us alone. The request's path is predictable from our bus name and a token
// we choose, so we listen there before asking: a quick portal may answer
// before its reply to the call has even reached us.
#include "platform/wayland/PortalScreenshot.h"

#include <gio/gio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <memory>
#include <optional>
#include <random>

#include "common/Failure.h"
#include "platform/linux/Gio.h"
#include "platform/linux/Termination.h"
#include "platform/wayland/PortalBackEnds.h"

namespace vantrel::wayland {

namespace {

constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kScreenshotInterface = "org.freedesktop.portal.Screenshot";
constexpr const char* kRequestInterface = "org.freedesktop.portal.Request";
constexpr const char* kPropertiesInterface = "org.freedesktop.DBus.Properties";
constexpr const char* kBusName = "org.freedesktop.DBus";
constexpr const char* kBusPath = "/org/freedesktop/DBus";
constexpr const char* kShellName = "org.gnome.Shell";
constexpr const char* kShellPath = "/org/gnome/Shell";
constexpr const char* kOverviewProperty = "OverviewActive";
constexpr const char* kShellPortalName = "org.gnome.Shell.Portal";
constexpr const char* kAccessInterface = "org.freedesktop.impl.portal.Access";
constexpr const char* kStoreName = "org.freedesktop.impl.portal.PermissionStore";
constexpr const char* kStorePath = "/org/freedesktop/impl/portal/PermissionStore";

// How long a picture waits for GNOME Shell's overview to close: it closes by
// itself within a second after it started us; one the user keeps open is
// what the picture shows.
constexpr guint kOverviewWaitMs = 5000;

// The answers a portal request ends with.
constexpr guint32 kAnswerSuccess = 0;
constexpr guint32 kAnswerCancelled = 1;
constexpr guint32 kAnswerOther = 2;

using posix::GioLibrary;

const GioLibrary& Gio() {
    std::string why;
    const GioLibrary* gio = posix::LoadGio(why);
    if (gio == nullptr) {
        throw Failure(FailureNumber::FileNotFound,
                      "File not found: " + why + " (to reach the screenshot portal)");
    }
    return *gio;
}

// A type string is a GVariantType; GLib's own macro is this cast.
const GVariantType* TypeOf(const char* typeString) {
    return reinterpret_cast<const GVariantType*>(typeString);
}

// The part of a request path that stands for our bus name ":1.42" is "1_42".
std::string SenderPathElement(const std::string& uniqueName) {
    std::string element = uniqueName.substr(uniqueName.starts_with(':') ? 1 : 0);
    std::replace(element.begin(), element.end(), '.', '_');
    return element;
}

// Unique among our own requests; letters, digits and '_' only, as a path element must be.
std::string NewToken() {
    std::random_device random;
    return "vantrel_" + std::to_string(getpid()) + "_" + std::to_string(random());
}

std::string SecondsText(std::chrono::milliseconds limit) {
    const auto tenths = (limit.count() + 50) / 100;
    return std::to_string(tenths / 10) +
           (tenths % 10 != 0 ? "." + std::to_string(tenths % 10) : "");
}

bool NotBefore(const timespec& time, const timespec& start) {
    return time.tv_sec > start.tv_sec ||
           (time.tv_sec == start.tv_sec && time.tv_nsec >= start.tv_nsec);
}

// A time stamp without nanoseconds comes from a file system that cuts times
// to whole seconds (ext3, some network ones) or to even seconds (FAT): the
// moment the request was sent is cut the same way before the comparison.
bool WrittenSince(const timespec& written, const timespec& sent) {
    if (written.tv_nsec != 0) return NotBefore(written, sent);
    const time_t step = written.tv_sec % 2 == 0 ? 2 : 1;
    return written.tv_sec >= sent.tv_sec - sent.tv_sec % step;
}

bool OnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string folders = path != nullptr ? path : "";
    for (std::size_t start = 0; start <= folders.size();) {
        const std::size_t end = std::min(folders.find(':', start), folders.size());
        const std::string folder = folders.substr(start, end - start);
        if (!folder.empty() && access((folder + "/" + program).c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

// How a stored refusal is taken back, with the tool this machine has.
std::string HowToAllowAgain() {
    if (OnPath("flatpak")) return "flatpak permission-set screenshot screenshot \"\" yes";
    return "gdbus call --session --dest org.freedesktop.impl.portal.PermissionStore \\\n"
           "  --object-path /org/freedesktop/impl/portal/PermissionStore \\\n"
           "  --method org.freedesktop.impl.portal.PermissionStore.SetPermission \\\n"
           "  screenshot true screenshot \"\" \"['yes']\"";
}

bool HasPngName(const std::string& path) {
    if (path.size() < 4) return false;
    std::string ending = path.substr(path.size() - 4);
    std::transform(ending.begin(), ending.end(), ending.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ending == ".png";
}

// The portal's answer, once it has come.
struct Answer {
    guint32 code = 0;
    std::optional<std::string> uri;
};

// One screenshot request: our own main context (so nothing else of the
// program runs while we wait), the subscriptions, and the answer.
class Request {
  public:
    explicit Request(std::chrono::milliseconds limit)
        : gio_(Gio()), limit_(limit), deadline_(std::chrono::steady_clock::now() + limit) {
        context_ = gio_.ContextNew();
        gio_.PushContext(context_);
    }
    ~Request() {
        for (guint id : subscriptions_) gio_.Unsubscribe(connection_, id);
        while (gio_.Iterate(context_, FALSE)) {
        }  // lets GIO drop what it queued for the subscriptions
        gio_.PopContext(context_);
        gio_.ContextUnref(context_);
        if (connection_ != nullptr) {
            gio_.FlushSync(connection_, nullptr, nullptr);  // a Close may still be queued
            gio_.CloseSync(connection_, nullptr, nullptr);
            gio_.ObjectUnref(connection_);
        }
    }
    Request(const Request&) = delete;
    Request& operator=(const Request&) = delete;

    // `answered`, when given, is false until the portal has answered.
    Answer Ask(bool* answered);

  private:
    void Connect();
    std::string NameOwner(const char* name);
    std::string PortalOwner() { return NameOwner(kPortalName); }
    bool UserWillBeAsked();
    void AskTheUser();
    void StoreScreenshotsAllowed();
    std::string FindPortal();
    void CheckItCanServe(const std::string& owner);
    void AwaitOverviewClosed();
    bool OverviewShown(const std::string& shell);
    std::string Call(const std::string& owner, const std::string& token);
    void Listen(const std::string& owner, const std::string& path);
    Answer AwaitAnswer(const std::string& owner, const std::string& handle);
    int MillisecondsLeft() const;
    [[noreturn]] void ThrowCallFailed(GError* error, const std::string& what);
    [[noreturn]] void ThrowNoAnswer();

    void WatchOwner(const std::string& owner);

    static void OnResponse(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                           GVariant* parameters, gpointer self);
    static void OnOwnerChanged(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                               const gchar*, GVariant* parameters, gpointer self);
    static void OnShellChanged(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                               const gchar*, GVariant* parameters, gpointer self);
    static gboolean OnDeadline(gpointer self);
    static gboolean OnOverviewWaitOver(gpointer self);

    const GioLibrary& gio_;
    std::chrono::milliseconds limit_;
    std::chrono::steady_clock::time_point deadline_;
    GMainContext* context_ = nullptr;
    GDBusConnection* connection_ = nullptr;
    std::vector<guint> subscriptions_;
    std::string owner_;
    std::optional<Answer> answer_;
    bool expired_ = false;
    bool ownerLeft_ = false;
    bool overviewShown_ = false;
    bool overviewWaitOver_ = false;
};

int Request::MillisecondsLeft() const {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline_ - std::chrono::steady_clock::now());
    return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
}

void Request::ThrowNoAnswer() {
    throw Failure(FailureNumber::InternalError, "no answer from the screenshot portal within " +
                                                    SecondsText(limit_) + " seconds");
}

void Request::ThrowCallFailed(GError* error, const std::string& what) {
    if (MillisecondsLeft() == 0) {
        gio_.ErrorFree(error);
        ThrowNoAnswer();
    }
    gio_.StripRemoteError(error);
    const std::string why = error->message;
    gio_.ErrorFree(error);
    throw Failure(FailureNumber::FileNotFound, what + " (" + why + ")");
}

// A connection of our own rather than GIO's shared one, which would end the
// whole program with SIGTERM if the bus went away.
void Request::Connect() {
    GError* error = nullptr;
    // GDBus starts its thread with the first connection: it must never take
    // the signals the program waits for itself.
    const posix::SignalsHeld held;
    gchar* address = gio_.BusAddress(G_BUS_TYPE_SESSION, nullptr, &error);
    if (address == nullptr) ThrowCallFailed(error, "no session bus for the screenshot portal");
    connection_ = gio_.ConnectSync(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    gio_.Free(address);
    if (connection_ == nullptr) ThrowCallFailed(error, "no session bus for the screenshot portal");
}

// The name's unique bus name, or "" when the name has no owner.
std::string Request::NameOwner(const char* wellKnown) {
    GError* error = nullptr;
    GVariant* owner = gio_.CallSync(connection_, kBusName, kBusPath, kBusName, "GetNameOwner",
                                    gio_.VariantNew("(s)", wellKnown), TypeOf("(s)"),
                                    G_DBUS_CALL_FLAGS_NONE, MillisecondsLeft(), nullptr, &error);
    if (owner == nullptr) {
        if (MillisecondsLeft() == 0) ThrowCallFailed(error, "");
        gio_.ErrorFree(error);
        return {};
    }
    const gchar* name = nullptr;
    gio_.VariantGet(owner, "(&s)", &name);
    std::string found = name;
    gio_.VariantUnref(owner);
    return found;
}

// Calls and subscriptions name the portal's unique bus name, so no other
// program on the bus can pass itself off as the portal. A portal that is not
// running yet is started when the bus knows how.
std::string Request::FindPortal() {
    std::string owner = PortalOwner();
    if (!owner.empty()) return owner;
    GError* error = nullptr;
    GVariant* started =
        gio_.CallSync(connection_, kBusName, kBusPath, kBusName, "StartServiceByName",
                      gio_.VariantNew("(su)", kPortalName, 0u), TypeOf("(u)"),
                      G_DBUS_CALL_FLAGS_NONE, MillisecondsLeft(), nullptr, &error);
    if (started == nullptr) ThrowCallFailed(error, "no screenshot portal on the session bus");
    gio_.VariantUnref(started);
    owner = PortalOwner();
    if (owner.empty()) {
        throw Failure(FailureNumber::FileNotFound,
                      "no screenshot portal on the session bus (it left as it started)");
    }
    return owner;
}

// The portal's Screenshot interface is there as soon as any back end of any
// desktop implements it, so its version alone tells little; the back ends'
// files tell whether one serves this desktop. A portal without the
// interface says so at once too.
void Request::CheckItCanServe(const std::string& owner) {
    GError* error = nullptr;
    GVariant* reply =
        gio_.CallSync(connection_, owner.c_str(), kPortalPath, kPropertiesInterface, "Get",
                      gio_.VariantNew("(ss)", kScreenshotInterface, "version"), TypeOf("(v)"),
                      G_DBUS_CALL_FLAGS_NO_AUTO_START, MillisecondsLeft(), nullptr, &error);
    if (reply == nullptr) ThrowCallFailed(error, "the screenshot portal offers no screenshots");
    GVariant* value = nullptr;
    gio_.VariantGet(reply, "(v)", &value);
    guint32 version = 0;
    gio_.VariantGet(value, "u", &version);
    gio_.VariantUnref(value);
    gio_.VariantUnref(reply);
    const char* desktop = std::getenv("XDG_CURRENT_DESKTOP");
    const std::string why =
        WhyNoScreenshotBackEnd(desktop != nullptr ? desktop : "", PortalFoldersOfThisSession());
    if (!why.empty()) {
        throw Failure(FailureNumber::FileNotFound,
                      "the screenshot portal offers screenshots (version " +
                          std::to_string(version) + "), but\n" + why);
    }
}

// Started from GNOME Shell's overview (its search, its application grid),
// the program runs while the overview is still closing, and a picture taken
// then shows it. The shell says whether it is shown (false once it is wholly
// hidden) and tells each change.
void Request::AwaitOverviewClosed() {
    const std::string shell = NameOwner(kShellName);
    if (shell.empty()) return;
    const guint watch = gio_.Subscribe(connection_, shell.c_str(), kPropertiesInterface,
                                       "PropertiesChanged", kShellPath, kShellName,
                                       G_DBUS_SIGNAL_FLAGS_NONE, OnShellChanged, this, nullptr);
    if (OverviewShown(shell)) {
        GSource* limit = gio_.TimeoutSourceNew(kOverviewWaitMs);
        gio_.SourceSetCallback(limit, OnOverviewWaitOver, this, nullptr);
        gio_.SourceAttach(limit, context_);
        while (overviewShown_ && !overviewWaitOver_ && !ownerLeft_) gio_.Iterate(context_, TRUE);
        gio_.SourceDestroy(limit);
        gio_.SourceUnref(limit);
    }
    gio_.Unsubscribe(connection_, watch);
}

// A shell without the property (another version, another shell) shows none.
bool Request::OverviewShown(const std::string& shell) {
    GError* error = nullptr;
    GVariant* reply =
        gio_.CallSync(connection_, shell.c_str(), kShellPath, kPropertiesInterface, "Get",
                      gio_.VariantNew("(ss)", kShellName, kOverviewProperty), TypeOf("(v)"),
                      G_DBUS_CALL_FLAGS_NO_AUTO_START, MillisecondsLeft(), nullptr, &error);
    if (reply == nullptr) {
        gio_.ErrorFree(error);
        return false;
    }
    GVariant* value = nullptr;
    gio_.VariantGet(reply, "(v)", &value);
    gboolean shown = FALSE;
    gio_.VariantGet(value, "b", &shown);
    gio_.VariantUnref(value);
    gio_.VariantUnref(reply);
    overviewShown_ = shown != FALSE;
    return overviewShown_;
}

void Request::OnShellChanged(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                             const gchar*, GVariant* parameters, gpointer self) {
    auto& request = *static_cast<Request*>(self);
    const GioLibrary& gio = request.gio_;
    const gchar* interface = nullptr;
    GVariant* changed = nullptr;
    GVariant* invalidated = nullptr;
    gio.VariantGet(parameters, "(&s@a{sv}@as)", &interface, &changed, &invalidated);
    gboolean shown = FALSE;
    if (gio.VariantLookup(changed, kOverviewProperty, "b", &shown)) request.overviewShown_ = shown;
    gio.VariantUnref(invalidated);
    gio.VariantUnref(changed);
}

gboolean Request::OnOverviewWaitOver(gpointer self) {
    static_cast<Request*>(self)->overviewWaitOver_ = true;
    return G_SOURCE_REMOVE;
}

// GNOME Shell asks the user before a program outside a sandbox first takes a
// screenshot, and the permission store keeps the answer for all of them (the
// application id ""). Nothing stored yet: the question is coming.
bool Request::UserWillBeAsked() {
    if (NameOwner(kShellName).empty()) return false;
    GError* error = nullptr;
    GVariant* reply =
        gio_.CallSync(connection_, kStoreName, kStorePath, kStoreName, "Lookup",
                      gio_.VariantNew("(ss)", "screenshot", "screenshot"), TypeOf("(a{sas}v)"),
                      G_DBUS_CALL_FLAGS_NONE, MillisecondsLeft(), nullptr, &error);
    if (reply == nullptr) {
        gio_.ErrorFree(error);  // no screenshot table yet: nothing was ever answered
        return true;
    }
    GVariant* permissions = nullptr;
    GVariant* data = nullptr;
    gio_.VariantGet(reply, "(@a{sas}@v)", &permissions, &data);
    GVariant* stored = nullptr;
    const bool answered = gio_.VariantLookup(permissions, "", "@as", &stored);
    if (answered) gio_.VariantUnref(stored);
    gio_.VariantUnref(data);
    gio_.VariantUnref(permissions);
    gio_.VariantUnref(reply);
    return !answered;
}

// The portal would ask the shell itself, but it gives up on the question
// after 25 seconds and then never answers, leaving the question on the
// screen. So the tool asks the shell, for as long as the user takes, and
// stores an Allow as the portal would; the portal then answers at once. A
// Deny is not stored: the next start asks again. Where the shell cannot be
// asked so, the portal asks as usual.
void Request::AskTheUser() {
    GVariantBuilder options;
    gio_.BuilderInit(&options, TypeOf("a{sv}"));
    gio_.BuilderAdd(&options, "{sv}", "grant_label", gio_.VariantNew("s", "許可"));
    gio_.BuilderAdd(&options, "{sv}", "deny_label", gio_.VariantNew("s", "拒否"));
    const std::string handle = std::string(kPortalPath) + "/request/" +
                               SenderPathElement(gio_.UniqueName(connection_)) + "/" + NewToken();
    GError* error = nullptr;
    GVariant* reply = gio_.CallSync(
        connection_, kShellPortalName, kPortalPath, kAccessInterface, "AccessDialog",
        gio_.VariantNew("(osssssa{sv})", handle.c_str(), "", "", "画面の取り込みを許可しますか？",
                        "Vantrel が画面全体の画像を受け取ります。",
                        "許可すると、この答えは保存され、次からは聞かれません。", &options),
        TypeOf("(ua{sv})"), G_DBUS_CALL_FLAGS_NONE, G_MAXINT, nullptr, &error);
    if (reply == nullptr) {
        gio_.ErrorFree(error);
        return;
    }
    guint32 response = 0;
    GVariant* results = nullptr;
    gio_.VariantGet(reply, "(u@a{sv})", &response, &results);
    gio_.VariantUnref(results);
    gio_.VariantUnref(reply);
    if (response != kAnswerSuccess) {
        throw Failure(FailureNumber::PermissionDenied,
                      "the screenshot was not allowed: the desktop's question was answered "
                      "Deny.\nNothing was stored: the next start asks again.");
    }
    StoreScreenshotsAllowed();
    deadline_ = std::chrono::steady_clock::now() + limit_;  // the user's time is not the portal's
}

void Request::StoreScreenshotsAllowed() {
    const gchar* const yes[] = {"yes", nullptr};
    GError* error = nullptr;
    GVariant* reply =
        gio_.CallSync(connection_, kStoreName, kStorePath, kStoreName, "SetPermission",
                      gio_.VariantNew("(sbss^as)", "screenshot", TRUE, "screenshot", "", yes),
                      nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
    if (reply == nullptr) {
        ThrowCallFailed(error, "the permission store keeps no answer");
    }
    gio_.VariantUnref(reply);
}

void Request::Listen(const std::string& owner, const std::string& path) {
    subscriptions_.push_back(
        gio_.Subscribe(connection_, owner.c_str(), kRequestInterface, "Response", path.c_str(),
                       nullptr, G_DBUS_SIGNAL_FLAGS_NO_MATCH_RULE, OnResponse, this, nullptr));
}

// Sends the request and returns the request object's path as the portal gives it.
std::string Request::Call(const std::string& owner, const std::string& token) {
    GVariantBuilder options;
    gio_.BuilderInit(&options, TypeOf("a{sv}"));
    gio_.BuilderAdd(&options, "{sv}", "handle_token", gio_.VariantNew("s", token.c_str()));
    gio_.BuilderAdd(&options, "{sv}", "interactive", gio_.VariantNew("b", FALSE));
    GError* error = nullptr;
    GVariant* reply =
        gio_.CallSync(connection_, owner.c_str(), kPortalPath, kScreenshotInterface, "Screenshot",
                      gio_.VariantNew("(sa{sv})", "", &options), TypeOf("(o)"),
                      G_DBUS_CALL_FLAGS_NO_AUTO_START, MillisecondsLeft(), nullptr, &error);
    if (reply == nullptr) ThrowCallFailed(error, "the screenshot portal cannot take screenshots");
    const gchar* handle = nullptr;
    gio_.VariantGet(reply, "(&o)", &handle);
    std::string path = handle;
    gio_.VariantUnref(reply);
    return path;
}

void Request::OnResponse(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                         GVariant* parameters, gpointer self) {
    auto& request = *static_cast<Request*>(self);
    if (request.answer_) return;  // the first answer counts
    const GioLibrary& gio = request.gio_;
    Answer answer;
    GVariant* results = nullptr;
    gio.VariantGet(parameters, "(u@a{sv})", &answer.code, &results);
    const gchar* uri = nullptr;
    if (gio.VariantLookup(results, "uri", "&s", &uri)) answer.uri = uri;
    gio.VariantUnref(results);
    request.answer_ = std::move(answer);
}

// A portal that ends before it answers will not answer: no need to wait out the limit.
void Request::WatchOwner(const std::string& owner) {
    owner_ = owner;
    subscriptions_.push_back(gio_.Subscribe(connection_, kBusName, kBusName, "NameOwnerChanged",
                                            kBusPath, kPortalName, G_DBUS_SIGNAL_FLAGS_NONE,
                                            OnOwnerChanged, this, nullptr));
}

void Request::OnOwnerChanged(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                             const gchar*, GVariant* parameters, gpointer self) {
    auto& request = *static_cast<Request*>(self);
    const gchar* name = nullptr;
    const gchar* before = nullptr;
    const gchar* now = nullptr;
    request.gio_.VariantGet(parameters, "(&s&s&s)", &name, &before, &now);
    if (request.owner_ != now) request.ownerLeft_ = true;
}

gboolean Request::OnDeadline(gpointer self) {
    static_cast<Request*>(self)->expired_ = true;
    return G_SOURCE_REMOVE;
}

Answer Request::AwaitAnswer(const std::string& owner, const std::string& handle) {
    GSource* deadline = gio_.TimeoutSourceNew(static_cast<guint>(MillisecondsLeft()));
    gio_.SourceSetCallback(deadline, OnDeadline, this, nullptr);
    gio_.SourceAttach(deadline, context_);
    while (!answer_ && !expired_ && !ownerLeft_) gio_.Iterate(context_, TRUE);
    gio_.SourceDestroy(deadline);
    gio_.SourceUnref(deadline);
    if (answer_) return *answer_;
    if (ownerLeft_) {
        throw Failure(FailureNumber::InternalError,
                      "the screenshot portal left the session bus before it answered");
    }
    // Tell the portal we no longer wait, so no dialog stays behind for nobody.
    gio_.Call(connection_, owner.c_str(), handle.c_str(), kRequestInterface, "Close", nullptr,
              nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, nullptr, nullptr, nullptr);
    ThrowNoAnswer();
}

Answer Request::Ask(bool* answered) {
    if (answered != nullptr) *answered = false;
    Connect();
    const std::string owner = FindPortal();
    WatchOwner(owner);
    CheckItCanServe(owner);
    if (UserWillBeAsked()) AskTheUser();
    AwaitOverviewClosed();
    const std::string token = NewToken();
    const std::string predicted = std::string(kPortalPath) + "/request/" +
                                  SenderPathElement(gio_.UniqueName(connection_)) + "/" + token;
    Listen(owner, predicted);
    const std::string handle = Call(owner, token);
    if (handle != predicted) Listen(owner, handle);  // a portal older than handle tokens
    Answer answer = AwaitAnswer(owner, handle);
    if (answered != nullptr) *answered = true;
    return answer;
}

std::string PathOfAnswer(const Answer& answer) {
    switch (answer.code) {
        case kAnswerSuccess:
            break;
        case kAnswerCancelled:
            // Some desktops answer every failure of theirs so, not only a
            // user's cancel.
            throw Failure(FailureNumber::PermissionDenied,
                          "the screenshot portal refused: the desktop cancelled or refused the "
                          "screenshot (code 1)");
        case kAnswerOther:
            throw Failure(FailureNumber::PermissionDenied,
                          "the screenshot portal refused: the screenshot was not allowed or "
                          "could not be taken (code 2).\nA refusal the desktop stored for good "
                          "is taken back with:\n" +
                              HowToAllowAgain());
        default:
            throw Failure(FailureNumber::InternalError,
                          "the screenshot portal gave an unknown answer (" +
                              std::to_string(answer.code) + ")");
    }
    if (!answer.uri) {
        throw Failure(FailureNumber::InternalError,
                      "the screenshot portal answered without a picture");
    }
    gchar* path = Gio().FilenameFromUri(answer.uri->c_str(), nullptr, nullptr);
    if (path == nullptr) {
        throw Failure(FailureNumber::PathFileAccessError,
                      "the screenshot portal's picture is no local file: " + *answer.uri);
    }
    std::string local = path;
    Gio().Free(path);
    return local;
}

timespec FileClockNow() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME_COARSE, &now);
    return now;
}

}  // namespace

bool MadeForRequest(const std::string& path, const timespec& sent) {
    struct stat info {};
    if (!HasPngName(path) || lstat(path.c_str(), &info) != 0) return false;
    return S_ISREG(info.st_mode) && info.st_uid == getuid() && info.st_nlink == 1 &&
           WrittenSince(info.st_mtim, sent) && WrittenSince(info.st_ctim, sent);
}

Picture TakePortalScreenshot(std::chrono::milliseconds limit, std::uint64_t mostPixels,
                             bool* answered) {
    const timespec sent = FileClockNow();
    Answer answer;
    {
        Request request(limit);
        answer = request.Ask(answered);
    }
    const std::string path = PathOfAnswer(answer);
    // Checked before reading, so that what we read cannot change what we delete.
    const bool ours = MadeForRequest(path, sent);
    try {
        Picture picture = ReadPng(path, mostPixels);
        if (ours) unlink(path.c_str());
        return picture;
    } catch (...) {
        if (ours) unlink(path.c_str());
        throw;
    }
}

}  // namespace vantrel::wayland
