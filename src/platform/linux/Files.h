#pragma once

#include <cstdint>
#include <set>
#include <string>

namespace vantrel::posix {

// Where the program keeps its files on a Linux desktop, and the file calls.
// Failures carry the numbers the program reports everywhere: 53 for a file
// that is not there, 75 for any other refusal.
class Files {
  public:
    Files() = default;
    // Removes the private temporary folder it made, when it is empty again.
    ~Files();
    Files(const Files&) = delete;
    Files& operator=(const Files&) = delete;

    // $XDG_CONFIG_HOME/vantrel (~/.config/vantrel when unset), made if missing.
    std::string SettingsDirectory();
    // $XDG_RUNTIME_DIR/vantrel, mode 0700 and owned by this user; without
    // XDG_RUNTIME_DIR a private folder of its own under the temporary folder.
    std::string TemporaryDirectory();

    // Only a regular file is read; anything else (a FIFO, a device) counts as
    // unreadable, and opening never waits for a writer.
    std::string Read(const std::string& path, std::size_t maxBytes);
    // A file that already holds the bytes is left alone. Otherwise the bytes
    // go over the old ones and the file is cut to their length, in one open:
    // at no moment between two opens is it empty. A FIFO takes the bytes
    // without waiting for a reader.
    void Write(const std::string& path, const std::string& bytes);
    // A file it creates and cannot fill is removed before the failure.
    void WriteNew(const std::string& path, const std::string& bytes);
    void Remove(const std::string& path);
    // Makes <folder><prefix><hex>.tmp exclusively and empty; its path goes into
    // the buffer, NUL-padded. 0 when no file could be made.
    std::uint32_t MakeUniqueFile(const std::string& folder, const std::string& prefix,
                                 std::uint32_t unique, std::string& buffer);
    // Removes every file it made that is still there, and the private
    // folder, for a program that has to end at once.
    void RemoveWhatWasMade() noexcept;

  private:
    std::string temporary_;
    bool madeTemporary_ = false;  // made with mkdtemp: removed at the end
    std::uint32_t nextNumber_ = 0;
    std::set<std::string> made_;  // made here and not removed yet
};

}  // namespace vantrel::posix
