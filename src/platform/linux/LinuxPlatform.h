#pragma once

#include <cstdint>
#include <string>

#include "platform/Platform.h"
#include "platform/linux/Editor.h"
#include "platform/linux/Files.h"

namespace vantrel::posix {

// What every Linux display backend shares: the files and their places, the
// temporary pair, the editor with its wait, and the clock. The contract's
// calls named after Windows functions are answered here in Linux terms, so a
// display backend only brings windows, drawing, input and the message box.
//
// A backend derives from this class and implements the rest of Platform.
class LinuxPlatform : public Platform {
  public:
    LinuxPlatform() = default;
    ~LinuxPlatform() override = default;
    LinuxPlatform(const LinuxPlatform&) = delete;
    LinuxPlatform& operator=(const LinuxPlatform&) = delete;

    std::string SettingsDirectory() override;
    std::string TemporaryDirectory() override;
    char PathSeparator() const override { return '/'; }
    std::string ReadFileBytes(const std::string& path, std::size_t maxBytes) override;
    void WriteFileBytes(const std::string& path, const std::string& bytes) override;
    void WriteNewFile(const std::string& path, const std::string& bytes) override;
    void RemoveFile(const std::string& path) override;

    // The desktop id of the default application for image/bmp stands for the
    // program; Launch starts it on the file through GIO, as a direct child.
    double Launch(const std::string& program, const std::string& document,
                  int windowStyle) override;

    std::uint32_t GetTickCount() override;
    std::uint32_t GetTempFileNameA(const std::string& pathName, const std::string& prefixString,
                                   std::uint32_t unique, std::string& tempFileName) override;
    Handle FindExecutableA(const std::string& file, const std::string& directory,
                           std::string& result) override;
    Handle OpenProcess(std::uint32_t desiredAccess, bool inheritHandle,
                       std::uint32_t processId) override;
    // Waits for the editor and then for any process it handed the bitmap to.
    std::uint32_t WaitForSingleObject(Handle handle, std::uint32_t milliseconds) override;
    bool CloseHandle(Handle handle) override;

  protected:
    // Called before the editor wait: everything the display still holds
    // queued (the overlay's unmapping) must reach the screen, since nothing
    // is drawn while the program waits.
    virtual void FlushDisplay() {}

  private:
    Files files_;
    Editor editor_;
};

}  // namespace vantrel::posix
