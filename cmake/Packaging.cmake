# Install layout and the Debian package.
# The program itself (a private folder with the chime, and bin/tollmere) installs from
# app/program.cmake; here go the desktop's menu entry, icon and software-centre data.
install(FILES ${PROJECT_SOURCE_DIR}/app/desktop/tollmere.desktop DESTINATION share/applications)
install(FILES ${PROJECT_SOURCE_DIR}/app/icons/tollmere.svg
        DESTINATION share/icons/hicolor/scalable/apps)
install(FILES ${PROJECT_SOURCE_DIR}/app/desktop/org.tollmere.Tollmere.metainfo.xml
        DESTINATION share/metainfo)

# Installing and packaging take what is built and never start a build themselves: the package
# test runs cpack inside CTest, where a build of the whole tree has no place.
# Build first (scripts/build), then cmake --install or cpack.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(CPACK_PACKAGE_NAME tollmere)
set(CPACK_PACKAGE_VENDOR "Tollmere developers")
set(CPACK_PACKAGE_CONTACT "Tollmere developers <tollmere@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "plays audio clips by the clock for broadcasters")
set(CPACK_PACKAGE_DESCRIPTION
  "Tollmere keeps a schedule of audio clips with their air times and plays each armed clip\n\
when its minute comes, with advance alerts, a now-playing report to the station's web server,\n\
playlist import from an exported music library and a second player for the operator.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
# The shared libraries come from dpkg-shlibdeps; what is loaded at run time (GStreamer's
# decoders and sinks, Qt's SVG icon plugin) and the Japanese font it cannot see, so they are named.
# The PulseAudio plugin lists and opens the output devices, on PipeWire desktops too.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "libqt6svg6, gstreamer1.0-plugins-base, gstreamer1.0-plugins-good, gstreamer1.0-libav, gstreamer1.0-pulseaudio, fonts-noto-cjk, libebur128-1")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS hicolor-icon-theme)
# Keeps the password key in the Secret Service; without one it goes to a private key file.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS gnome-keyring)
include(CPack)
