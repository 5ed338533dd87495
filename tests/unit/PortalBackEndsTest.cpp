// Whether xdg-desktop-portal's files give the current desktop a screenshot
// back end of its own, with the files installed on Debian 12 as fixtures.
#include "platform/wayland/PortalBackEnds.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

namespace vantrel::wayland {
namespace {

namespace fs = std::filesystem;

// Each test gets its own temporary folder with a portals and a config subfolder. Only these two
// are handed to WhyNoScreenshotBackEnd through folders_.
class PortalBackEnds : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/vantrel-portals-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        fs::create_directories(dir_ / "portals");
        fs::create_directories(dir_ / "config");
        folders_ = {{(dir_ / "portals").string()}, {(dir_ / "config").string()}};
    }
    void TearDown() override { fs::remove_all(dir_); }

    void Write(const fs::path& file, const std::string& text) {
        // Paths are relative to dir_, such as "portals/gnome.portal".
        std::ofstream(dir_ / file) << text;
    }

    // The back ends Debian 12 installs with GNOME and KDE.
    void InstallGnomeAndKde() {
        // Only gnome.portal and kde.portal list the Screenshot interface, so they alone appear in
        // the reason expected below. Note that kde.portal's UseIn is upper case.
        Write("portals/gnome-shell.portal",
              "[portal]\nDBusName=org.gnome.Shell.Portal\n"
              "Interfaces=org.freedesktop.impl.portal.Access\nUseIn=gnome\n");
        Write("portals/gnome.portal",
              "[portal]\nDBusName=org.freedesktop.impl.portal.desktop.gnome\n"
              "Interfaces=org.freedesktop.impl.portal.Account;org.freedesktop.impl.portal."
              "Screenshot;org.freedesktop.impl.portal.ScreenCast;\nUseIn=gnome\n");
        Write("portals/gtk.portal",
              "[portal]\nDBusName=org.freedesktop.impl.portal.desktop.gtk\n"
              "Interfaces=org.freedesktop.impl.portal.FileChooser;org.freedesktop.impl."
              "portal.Access;\nUseIn=gnome\n");
        Write("portals/kde.portal",
              "[portal]\nDBusName=org.freedesktop.impl.portal.desktop.kde\n"
              "Interfaces=org.freedesktop.impl.portal.Access;org.freedesktop.impl.portal."
              "Screenshot\nUseIn=KDE\n");
    }

    // Returns "" when the portal should still be asked, otherwise the reason it would not answer.
    std::string Why(const std::string& desktop) const {
        return WhyNoScreenshotBackEnd(desktop, folders_);
    }

    fs::path dir_;
    PortalFolders folders_;
};

TEST_F(PortalBackEnds, ADesktopNoScreenshotBackEndIsForHasNone) {
    InstallGnomeAndKde();
    // The reason names each screenshot back end together with its UseIn value as written.
    EXPECT_EQ(Why("weston"),
              "none of its screenshot back ends is for this desktop (XDG_CURRENT_DESKTOP=weston):\n"
              "gnome.portal is for gnome, kde.portal is for KDE.\n"
              "It would hand the request to another desktop's back end, which does not answer "
              "here.");
}

TEST_F(PortalBackEnds, AnyOfTheDesktopsNamesInAnyCaseFindsItsBackEnd) {
    InstallGnomeAndKde();
    // A colon-separated list matches when any one name equals a UseIn entry, ignoring case.
    for (const char* desktop : {"GNOME", "gnome", "ubuntu:GNOME", "KDE", "kde", "X-Cinnamon:KDE"})
        EXPECT_EQ(Why(desktop), "") << desktop;
}

// Only where the files tell for sure does the tool give up before asking.
TEST_F(PortalBackEnds, WhatCannotBeToldIsLeftToThePortal) {
    // The cases build on each other's files, so their order matters.
    EXPECT_EQ(Why("weston"), "") << "no back end files at all";
    Write("portals/gtk.portal",
          "[portal]\nInterfaces=org.freedesktop.impl.portal.FileChooser\nUseIn=gnome\n");
    // This gtk.portal lists no Screenshot interface; InstallGnomeAndKde then overwrites it.
    EXPECT_EQ(Why("weston"), "") << "no back end takes screenshots";
    InstallGnomeAndKde();
    EXPECT_EQ(Why(""), "") << "no desktop named";
    // ":" holds only empty names, so no desktop is named.
    EXPECT_EQ(Why(":"), "") << "no desktop named";
    // A weston-portals.conf in the config folder records a preferred back end, and that alone
    // gives "".
    Write("config/weston-portals.conf", "[preferred]\ndefault=gtk\n");
    EXPECT_EQ(Why("weston"), "") << "the choice is written down";
}

TEST_F(PortalBackEnds, OnlyThePortalGroupsKeysCount) {
    Write("portals/odd.portal",
          "[other]\nInterfaces=org.freedesktop.impl.portal.Screenshot\nUseIn=weston\n"
          "[portal]\nInterfaces=org.freedesktop.impl.portal.Screenshot\nUseIn=wlroots;sway\n");
    EXPECT_EQ(Why("sway"), "");
    // Only a weston lookup fails, and its reason quotes the [portal] group's UseIn list verbatim.
    EXPECT_NE(Why("weston").find("odd.portal is for wlroots;sway"), std::string::npos);
}

}  // namespace
}  // namespace vantrel::wayland
