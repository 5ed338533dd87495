#pragma once

#include <string>
#include <vector>

namespace vantrel::wayland {

// Where xdg-desktop-portal finds its back ends (*.portal files, each naming
// the interfaces it implements and the desktops it is for in UseIn) and
// where a user or distribution may choose them (*portals.conf).
struct PortalFolders {
    std::vector<std::string> backEnds;
    std::vector<std::string> choices;
};

// The folders of this session, from its environment: XDG_DESKTOP_PORTAL_DIR
// where set, else the portals folder under each data folder; the
// xdg-desktop-portal folder under each configuration and data folder.
PortalFolders PortalFoldersOfThisSession();

// Why the portal cannot take a screenshot on the desktop named by
// `currentDesktop` (XDG_CURRENT_DESKTOP: names separated by ':'), or "" when
// it may well: a back end that implements screenshots is meant for one of
// those names, or nothing can be told (no desktop named, no screenshot back
// end found, a choice written in a portals.conf). Without a back end of its
// desktop, xdg-desktop-portal hands the request to one of another desktop,
// which does not answer where its own desktop is not running.
std::string WhyNoScreenshotBackEnd(const std::string& currentDesktop, const PortalFolders& folders);

}  // namespace vantrel::wayland
