// The contract's file, process and clock calls in Linux terms.
#include "platform/linux/LinuxPlatform.h"

#include <algorithm>

#include "platform/linux/Clock.h"

namespace vantrel::posix {
namespace {

constexpr Handle kNoAssociation = 31;
constexpr Handle kFound = 33;

}  // namespace

std::string LinuxPlatform::SettingsDirectory() {
    return files_.SettingsDirectory();
}

std::string LinuxPlatform::TemporaryDirectory() {
    return files_.TemporaryDirectory();
}

std::string LinuxPlatform::ReadFileBytes(const std::string& path, std::size_t maxBytes) {
    return files_.Read(path, maxBytes);
}

void LinuxPlatform::WriteFileBytes(const std::string& path, const std::string& bytes) {
    files_.Write(path, bytes);
}

void LinuxPlatform::WriteNewFile(const std::string& path, const std::string& bytes) {
    files_.WriteNew(path, bytes);
}

void LinuxPlatform::RemoveFile(const std::string& path) {
    files_.Remove(path);
}

std::uint32_t LinuxPlatform::GetTempFileNameA(const std::string& pathName,
                                              const std::string& prefixString, std::uint32_t unique,
                                              std::string& tempFileName) {
    return files_.MakeUniqueFile(pathName, prefixString, unique, tempFileName);
}

Handle LinuxPlatform::FindExecutableA(const std::string& /*file*/, const std::string& /*directory*/,
                                      std::string& result) {
    const std::string id = editor_.DefaultFor("image/bmp");
    std::string filled = id;
    filled.resize(std::max(result.size(), id.size() + 1), '\0');
    result = std::move(filled);
    return id.empty() ? kNoAssociation : kFound;
}

double LinuxPlatform::Launch(const std::string& program, const std::string& document,
                             int /*windowStyle*/) {
    return static_cast<double>(editor_.Start(program, document));
}

Handle LinuxPlatform::OpenProcess(std::uint32_t /*desiredAccess*/, bool /*inheritHandle*/,
                                  std::uint32_t processId) {
    return editor_.Open(static_cast<pid_t>(processId));
}

std::uint32_t LinuxPlatform::WaitForSingleObject(Handle handle, std::uint32_t milliseconds) {
    FlushDisplay();
    return editor_.Wait(handle, milliseconds);
}

bool LinuxPlatform::CloseHandle(Handle handle) {
    return editor_.Close(handle);
}

std::uint32_t LinuxPlatform::GetTickCount() {
    return static_cast<std::uint32_t>(NowMs());
}

}  // namespace vantrel::posix
