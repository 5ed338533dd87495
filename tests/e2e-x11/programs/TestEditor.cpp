// A stand-in for the user's bitmap editor in the Linux end-to-end tests,
// started through its desktop entry. It notes its arguments and the session
// bus it was given in editor-log.txt beside itself, copies the bitmap to
// copy.bmp and ends once a file named "quit" appears there.
//
// With a file "hand-off" beside it, it behaves like a single-instance editor
// that passes the file on: it starts a detached process and ends at once; that
// process opens the bitmap only once a file "go" appears, then copies it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

constexpr int kPatienceMs = 120000;  // never hang a test run
constexpr int kStepMs = 20;

std::string OwnDirectory() {
    char path[PATH_MAX] = {};
    const ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
    const std::string self(path, length > 0 ? static_cast<std::size_t>(length) : 0);
    return self.substr(0, self.find_last_of('/') + 1);
}

bool Exists(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0;
}

bool WaitFor(const std::string& path) {
    for (int waited = 0; waited < kPatienceMs; waited += kStepMs) {
        if (Exists(path)) return true;
        usleep(kStepMs * 1000);
    }
    return false;
}

bool Copy(const std::string& from, const std::string& to) {
    std::ifstream in(from, std::ios::binary);
    if (!in) return false;
    std::ofstream out(to, std::ios::binary | std::ios::trunc);
    out << in.rdbuf();
    return static_cast<bool>(out);
}

// Written under another name first, so that the test never reads half a file.
void WriteWhole(const std::string& path, const std::string& text) {
    const std::string partial = path + ".part";
    {
        std::ofstream out(partial, std::ios::trunc);
        out << text;
    }
    rename(partial.c_str(), path.c_str());
}

std::string DescribeArguments(int argc, char** argv) {
    std::string text = "pid=" + std::to_string(getpid()) + "\nargc=" + std::to_string(argc) + "\n";
    for (int i = 0; i < argc; ++i) text += "arg" + std::to_string(i) + "=" + argv[i] + "\n";
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    return text + "bus=" + (bus != nullptr ? bus : "(unset)") + "\n";
}

// The other instance: it opens the file later, when the test says so.
void ReceiveLater(const std::string& directory, const std::string& bitmap) {
    setsid();
    if (!WaitFor(directory + "go")) _exit(1);
    const bool copied = Copy(bitmap, directory + "copy.bmp");
    WriteWhole(directory + "received.txt", std::string("copied=") + (copied ? "1" : "0") + "\n");
    _exit(0);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string directory = OwnDirectory();
    const std::string bitmap = argc >= 2 ? argv[1] : "";
    if (Exists(directory + "hand-off")) {
        if (fork() == 0) ReceiveLater(directory, bitmap);
        WriteWhole(directory + "editor-log.txt", DescribeArguments(argc, argv) + "handed-off=1\n");
        return 0;
    }
    const bool copied = !bitmap.empty() && Copy(bitmap, directory + "copy.bmp");
    WriteWhole(directory + "editor-log.txt",
               DescribeArguments(argc, argv) + "copied=" + (copied ? "1" : "0") + "\n");
    WaitFor(directory + "quit");
    return 0;
}
