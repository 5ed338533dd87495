#include "platform/TextFile.h"

#include "common/Failure.h"

namespace vantrel {

std::string FirstField(std::string_view bytes) {
    if (bytes.empty()) throw Failure(FailureNumber::InputPastEndOfFile, "Input past end of file");
    const std::size_t start = bytes.find_first_not_of(' ');
    if (start == std::string_view::npos) return {};
    const std::string_view rest = bytes.substr(start);
    if (rest.front() == '"') {
        const std::string_view quoted = rest.substr(1);
        return std::string(quoted.substr(0, quoted.find('"')));
    }
    return std::string(rest.substr(0, rest.find_first_of(",\r\n")));
}

std::string NumberLine(std::int32_t value) {
    return std::to_string(value) + "\r\n";
}

TextFile TextFile::OpenForInput(Platform& platform, const std::string& path) {
    return TextFile(platform, path, false, platform.ReadFileBytes(path, kInputLimit));
}

// Nothing is written before the close, so the file keeps its old bytes
// until the new ones replace them in one go.
TextFile TextFile::OpenForOutput(Platform& platform, const std::string& path) {
    return TextFile(platform, path, true, "");
}

void TextFile::Close() {
    if (forOutput_) platform_.WriteFileBytes(path_, contents_);
}

}  // namespace vantrel
