#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/Platform.h"

namespace vantrel {

// The first field of a text file's bytes: leading blanks skipped; a quoted
// field runs to the next quote; otherwise up to a comma, CR, LF or the end.
// A file of zero bytes has no field and fails.
std::string FirstField(std::string_view bytes);

// One number on a line of its own, as the program writes it: "-20\r\n".
std::string NumberLine(std::int32_t value);

// A text file opened for reading or for writing. Its bytes move through the
// platform whole, so at most one file is ever open. A file opened for
// writing is created or rewritten when it is closed, in one platform call:
// no moment between two calls leaves it empty.
class TextFile {
  public:
    // Only this much of a file is read: far more than any first field needs,
    // and small enough that a huge or endless file cannot exhaust memory.
    static constexpr std::size_t kInputLimit = 64 * 1024;

    static TextFile OpenForInput(Platform& platform, const std::string& path);
    static TextFile OpenForOutput(Platform& platform, const std::string& path);

    std::string InputField() const { return FirstField(contents_); }
    void WriteNumberLine(std::int32_t value) { contents_ += NumberLine(value); }
    void Close();

  private:
    TextFile(Platform& platform, std::string path, bool forOutput, std::string contents)
        : platform_(platform),
          path_(std::move(path)),
          forOutput_(forOutput),
          contents_(std::move(contents)) {}

    Platform& platform_;
    std::string path_;
    bool forOutput_;
    std::string contents_;
};

}  // namespace vantrel
