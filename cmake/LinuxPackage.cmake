# Installs the native Linux program the way desktops expect it and packs it as
# a Debian package (cpack -G DEB). Included by the top-level CMakeLists.txt
# once the target vantrel exists; nothing here applies to the Windows build.
include(GNUInstallDirs)

set(vantrel_resources ${PROJECT_SOURCE_DIR}/resources)

install(TARGETS vantrel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The desktop entry lists the tool among the applications, so that a desktop
# can bind it to a key.
install(FILES ${vantrel_resources}/linux/vantrel.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

# The AppStream metainfo, so that software centres list the tool; its
# release is this version, of this date (change both together).
set(vantrel_release_date 2026-12-14)
configure_file(${vantrel_resources}/linux/vantrel.desktop.metainfo.xml.in
               ${CMAKE_CURRENT_BINARY_DIR}/vantrel.desktop.metainfo.xml @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/vantrel.desktop.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# PNG renderings of the Windows icon, made by resources/make_icon.py.
foreach(size 16 32 48 64 128 256)
    install(FILES ${vantrel_resources}/icons/${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            RENAME vantrel.png)
endforeach()

configure_file(${vantrel_resources}/linux/vantrel.1.in ${CMAKE_CURRENT_BINARY_DIR}/vantrel.1 @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/vantrel.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

install(FILES ${PROJECT_SOURCE_DIR}/LICENSE
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/vantrel
        RENAME copyright)

# The Debian package. dpkg-shlibdeps finds the libraries the program links
# (XCB with its DAMAGE, RandR and RENDER parts, libwayland-client and
# xkbcommon);
# the ones it opens by name at run time (GIO for the editor look-up and the
# screenshot portal, libpng for the portal's picture, fontconfig and FreeType
# for the Japanese texts) are named here, since no tool can see them.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vantrel)
set(CPACK_PACKAGE_VENDOR "The Vantrel developers")
set(CPACK_PACKAGE_CONTACT "The Vantrel developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "capture a part of the screen and open it in a picture editor")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libglib2.0-0, libfreetype6, libfontconfig1, libpng16-16")
# libdecor frames the tool's own windows on compositors that draw no frames
# (GNOME); without it the program draws a plain title bar itself.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "fonts-ipafont-gothic | fonts-noto-cjk | fonts-vlgothic, libdecor-0-0, libdecor-0-plugin-1-cairo")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "One run makes one capture: after an optional countdown the screen freezes
(on X11, or on Wayland compositors with wlr layer shell and screencopy), two
left clicks pick a rectangle, and the crop is saved as a BMP file that the
default application for image/bmp opens. When the editor ends, the temporary
files are deleted. The user interface is in Japanese.")
include(CPack)
