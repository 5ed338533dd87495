#pragma once

#include <cstdint>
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

    std::string Read(const std::string& path, std::size_t maxBytes);
    void Write(const std::string& path, const std::string& bytes);
    void WriteNew(const std::string& path, const std::string& bytes);
    void Remove(const std::string& path);
    // Makes <folder><prefix><hex>.tmp exclusively and empty; its path goes into
    // the buffer, NUL-padded. 0 when no file could be made.
    std::uint32_t MakeUniqueFile(const std::string& folder, const std::string& prefix,
                                 std::uint32_t unique, std::string& buffer);

  private:
    std::string temporary_;
    bool madeTemporary_ = false;  // made with mkdtemp: removed at the end
    std::uint32_t nextNumber_ = 0;
};

}  // namespace vantrel::posix
