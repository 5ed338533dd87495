// What xdg-desktop-portal's own files say about the desktops its screenshot
// back ends serve. Version 1.16 exports the Screenshot interface whenever any
// back end implements it, and where none is meant for the current desktop it
// takes another desktop's: on Weston, GNOME's, which then waits for GNOME
// Shell and never answers. Reading the same files tells that at once.
#include "platform/wayland/PortalBackEnds.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

namespace vantrel::wayland {
namespace {

namespace fs = std::filesystem;

constexpr const char* kScreenshotBackEnd = "org.freedesktop.impl.portal.Screenshot";

std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find(separator, start);
        std::string part = text.substr(start, end - start);
        part.erase(0, part.find_first_not_of(" \t"));
        part.erase(part.find_last_not_of(" \t\r") + 1);
        if (!part.empty()) parts.push_back(part);
        if (end == std::string::npos) return parts;
        start = end + 1;
    }
}

std::string Lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// One back end's file: the desktops it is for, when it implements screenshots.
struct ScreenshotBackEnd {
    std::string file;
    std::string useIn;  // as written
    std::vector<std::string> desktops;
};

// The key's value in the file's [portal] group, or "".
std::string PortalKey(const fs::path& file, const std::string& key) {
    std::ifstream in(file);
    std::string line;
    bool inPortal = false;
    while (std::getline(in, line)) {
        if (line.starts_with('[')) {
            inPortal = line.starts_with("[portal]");
        } else if (inPortal && line.starts_with(key + "=")) {
            return line.substr(key.size() + 1);
        }
    }
    return {};
}

std::vector<ScreenshotBackEnd> ScreenshotBackEnds(const std::vector<std::string>& folders) {
    std::vector<ScreenshotBackEnd> found;
    std::set<std::string> seen;  // a name met again in a later folder is the same back end
    for (const std::string& folder : folders) {
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(folder, error)) {
            const fs::path& path = entry.path();
            if (path.extension() != ".portal" || !seen.insert(path.filename()).second) continue;
            const auto interfaces = Split(PortalKey(path, "Interfaces"), ';');
            if (std::find(interfaces.begin(), interfaces.end(), kScreenshotBackEnd) ==
                interfaces.end())
                continue;
            const std::string useIn = PortalKey(path, "UseIn");
            found.push_back({path.filename(), useIn, Split(Lowered(useIn), ';')});
        }
    }
    std::sort(found.begin(), found.end(),
              [](const auto& a, const auto& b) { return a.file < b.file; });
    return found;
}

bool ChoiceWritten(const std::vector<std::string>& folders) {
    for (const std::string& folder : folders) {
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(folder, error)) {
            if (entry.path().filename().string().ends_with("portals.conf")) return true;
        }
    }
    return false;
}

bool MeantFor(const ScreenshotBackEnd& backEnd, const std::vector<std::string>& desktops) {
    return std::any_of(desktops.begin(), desktops.end(), [&](const std::string& desktop) {
        return std::find(backEnd.desktops.begin(), backEnd.desktops.end(), desktop) !=
               backEnd.desktops.end();
    });
}

std::string Listed(const std::vector<ScreenshotBackEnd>& backEnds) {
    std::string list;
    for (const auto& backEnd : backEnds) {
        if (!list.empty()) list += ", ";
        list += backEnd.file + " is for " + (backEnd.useIn.empty() ? "no desktop" : backEnd.useIn);
    }
    return list;
}

std::string Variable(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// A list variable of folders, or its default when unset or empty.
std::vector<std::string> Folders(const char* name, const std::string& fallback) {
    const std::string value = Variable(name);
    return Split(value.empty() ? fallback : value, ':');
}

std::string UserFolder(const char* name, const char* underHome) {
    const std::string value = Variable(name);
    return value.empty() ? Variable("HOME") + underHome : value;
}

}  // namespace

PortalFolders PortalFoldersOfThisSession() {
    std::vector<std::string> data{UserFolder("XDG_DATA_HOME", "/.local/share")};
    for (const auto& folder : Folders("XDG_DATA_DIRS", "/usr/local/share:/usr/share"))
        data.push_back(folder);
    data.push_back("/usr/share");  // where the portal itself looks, whatever the variables say
    std::vector<std::string> config{UserFolder("XDG_CONFIG_HOME", "/.config")};
    for (const auto& folder : Folders("XDG_CONFIG_DIRS", "/etc/xdg")) config.push_back(folder);
    config.push_back("/etc");

    PortalFolders folders;
    const std::string own = Variable("XDG_DESKTOP_PORTAL_DIR");
    if (!own.empty()) folders.backEnds.push_back(own);
    for (const auto& folder : data) {
        if (own.empty()) folders.backEnds.push_back(folder + "/xdg-desktop-portal/portals");
        folders.choices.push_back(folder + "/xdg-desktop-portal");
    }
    for (const auto& folder : config) folders.choices.push_back(folder + "/xdg-desktop-portal");
    return folders;
}

std::string WhyNoScreenshotBackEnd(const std::string& currentDesktop,
                                   const PortalFolders& folders) {
    const std::vector<std::string> desktops = Split(Lowered(currentDesktop), ':');
    if (desktops.empty() || ChoiceWritten(folders.choices)) return {};
    const std::vector<ScreenshotBackEnd> backEnds = ScreenshotBackEnds(folders.backEnds);
    if (backEnds.empty()) return {};
    for (const auto& backEnd : backEnds) {
        if (MeantFor(backEnd, desktops)) return {};
    }
    // Lines of their own: the report is no wider than the screen.
    return "none of its screenshot back ends is for this desktop (XDG_CURRENT_DESKTOP=" +
           currentDesktop + "):\n" + Listed(backEnds) +
           ".\nIt would hand the request to another desktop's back end, which does not "
           "answer here.";
}

}  // namespace vantrel::wayland
