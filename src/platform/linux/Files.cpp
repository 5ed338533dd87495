// Settings and temporary folders and the file calls, on POSIX.
#include "platform/linux/Files.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <sstream>

#include "common/Failure.h"

namespace vantrel::posix {
namespace {

[[noreturn]] void ThrowFileFailure(int error) {
    if (error == ENOENT || error == ENOTDIR || error == EISDIR) {
        throw Failure(FailureNumber::FileNotFound, "File not found");
    }
    throw Failure(FailureNumber::PathFileAccessError, "Path/File access error");
}

// A file descriptor closed when it goes out of scope.
class OwnedFd {
  public:
    explicit OwnedFd(int fd) : fd_(fd) {}
    ~OwnedFd() {
        if (fd_ >= 0) close(fd_);
    }
    OwnedFd(const OwnedFd&) = delete;
    OwnedFd& operator=(const OwnedFd&) = delete;
    int get() const { return fd_; }

  private:
    int fd_;
};

// The XDG base-directory rule: only an absolute path counts.
std::string AbsoluteEnv(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || value[0] != '/') return {};
    return value;
}

std::string HomeDirectory() {
    std::string home = AbsoluteEnv("HOME");
    if (!home.empty()) return home;
    const passwd* entry = getpwuid(geteuid());
    return entry != nullptr && entry->pw_dir != nullptr ? entry->pw_dir : "/";
}

// mkdir -p, best effort: a folder that cannot be made shows up at the first write.
void MakeFolders(const std::string& path, mode_t mode) {
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        mkdir(path.substr(0, slash).c_str(), mode);
    }
    mkdir(path.c_str(), mode);
}

// Only a real folder of this user that nobody else may enter holds the files.
bool IsPrivateFolder(const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == geteuid() &&
           (info.st_mode & 0777) == 0700;
}

void WriteAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = write(fd, bytes.data() + done, bytes.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) ThrowFileFailure(errno);
        done += static_cast<std::size_t>(wrote);
    }
}

std::string ReadUpTo(int fd, std::size_t maxBytes) {
    std::string bytes(maxBytes, '\0');
    std::size_t filled = 0;
    while (filled < maxBytes) {
        const ssize_t got = read(fd, bytes.data() + filled, maxBytes - filled);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) ThrowFileFailure(errno);
        if (got == 0) break;
        filled += static_cast<std::size_t>(got);
    }
    bytes.resize(filled);
    return bytes;
}

// A regular file whose bytes are exactly these; false when it cannot be read.
bool HoldsExactly(const std::string& path, const std::string& bytes) {
    const OwnedFd file(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat info {};
    if (file.get() < 0 || fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
        static_cast<std::size_t>(info.st_size) != bytes.size()) {
        return false;
    }
    try {
        return ReadUpTo(file.get(), bytes.size() + 1) == bytes;
    } catch (const Failure&) {
        return false;
    }
}

void StoreInBuffer(const std::string& text, std::string& buffer) {
    std::string filled = text;
    filled.resize(std::max(buffer.size(), text.size() + 1), '\0');
    buffer = std::move(filled);
}

std::string UniqueName(const std::string& folder, const std::string& prefix, std::uint32_t number) {
    std::ostringstream name;
    name << folder << prefix.substr(0, 3) << std::uppercase << std::hex << number << ".tmp";
    return name.str();
}

}  // namespace

Files::~Files() {
    if (madeTemporary_) rmdir(temporary_.c_str());  // fails, as it should, when not empty
}

std::string Files::SettingsDirectory() {
    std::string base = AbsoluteEnv("XDG_CONFIG_HOME");
    if (base.empty()) base = HomeDirectory() + "/.config";
    const std::string folder = base + "/vantrel";
    MakeFolders(folder, 0700);
    return folder;
}

std::string Files::TemporaryDirectory() {
    if (!temporary_.empty()) return temporary_;
    const std::string runtime = AbsoluteEnv("XDG_RUNTIME_DIR");
    if (!runtime.empty()) {
        const std::string folder = runtime + "/vantrel";
        mkdir(folder.c_str(), 0700);
        if (!IsPrivateFolder(folder)) {
            throw Failure(FailureNumber::PathFileAccessError,
                          "Path/File access error: " + folder +
                              " is not a folder of this user's alone (mode 0700)");
        }
        temporary_ = folder;
        return temporary_;
    }
    std::string base = AbsoluteEnv("TMPDIR");
    if (base.empty()) base = "/tmp";
    std::string pattern = base + "/vantrel-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) ThrowFileFailure(errno);
    temporary_ = pattern;
    madeTemporary_ = true;
    return temporary_;
}

std::string Files::Read(const std::string& path, std::size_t maxBytes) {
    const OwnedFd file(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (file.get() < 0) ThrowFileFailure(errno);
    struct stat info {};
    if (fstat(file.get(), &info) != 0) ThrowFileFailure(errno);
    if (S_ISDIR(info.st_mode)) ThrowFileFailure(EISDIR);
    if (!S_ISREG(info.st_mode)) ThrowFileFailure(EACCES);
    return ReadUpTo(file.get(), maxBytes);
}

// Rewritten in place, so the file keeps its owner, mode and links. Opening
// it for writing comes first even when nothing is to be written, so a file
// that cannot be written still fails.
void Files::Write(const std::string& path, const std::string& bytes) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0 && errno == ENXIO) {
        // A FIFO nobody reads: opened for both ends, it never waits.
        fd = open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    }
    const OwnedFd file(fd);
    if (file.get() < 0) ThrowFileFailure(errno);
    struct stat info {};
    if (fstat(file.get(), &info) != 0) ThrowFileFailure(errno);
    const bool regular = S_ISREG(info.st_mode);
    if (regular && HoldsExactly(path, bytes)) return;
    WriteAll(file.get(), bytes);
    if (regular && ftruncate(file.get(), static_cast<off_t>(bytes.size())) != 0) {
        ThrowFileFailure(errno);
    }
}

void Files::WriteNew(const std::string& path, const std::string& bytes) {
    const OwnedFd file(
        open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (file.get() < 0) ThrowFileFailure(errno);
    try {
        WriteAll(file.get(), bytes);
    } catch (const Failure&) {
        // Made here and left half-written: nobody else would remove it.
        unlink(path.c_str());
        throw;
    }
    made_.insert(path);
}

void Files::Remove(const std::string& path) {
    if (unlink(path.c_str()) != 0) ThrowFileFailure(errno);
    made_.erase(path);
}

void Files::RemoveWhatWasMade() noexcept {
    for (const std::string& path : made_) unlink(path.c_str());
    made_.clear();
    if (madeTemporary_) rmdir(temporary_.c_str());
    madeTemporary_ = false;
}

std::uint32_t Files::MakeUniqueFile(const std::string& folder, const std::string& prefix,
                                    std::uint32_t unique, std::string& buffer) {
    if (unique != 0) {
        // A number given by the caller names a file without making it.
        StoreInBuffer(UniqueName(folder, prefix, unique & 0xFFFF), buffer);
        return unique & 0xFFFF;
    }
    if (nextNumber_ == 0) nextNumber_ = static_cast<std::uint32_t>(getpid());
    for (int tries = 0; tries < 0x10000; ++tries) {
        nextNumber_ = nextNumber_ % 0xFFFF + 1;  // 1 to FFFF, as the system's call makes them
        const std::uint32_t number = nextNumber_;
        const std::string name = UniqueName(folder, prefix, number);
        const int fd =
            open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            close(fd);
            made_.insert(name);
            StoreInBuffer(name, buffer);
            return number;
        }
        if (errno != EEXIST) return 0;
    }
    return 0;
}

}  // namespace vantrel::posix
