# The Debian package (cd build && cpack -G DEB): the program in /usr/lib/vellora, the starter
# /usr/bin/vellora (work folder in the user's data folder), the menu entry and the icons of
# the hicolor theme. Its dependencies are the Debian 12 libraries the program links
# (dpkg-shlibdeps) and the Qt plugins it loads at run time.
# The package is made from a built program: `cmake --build build --target vellora` first.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
install(TARGETS vellora RUNTIME DESTINATION lib/vellora)
install(PROGRAMS ${PROJECT_SOURCE_DIR}/packaging/vellora.sh DESTINATION bin RENAME vellora)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/vellora.desktop DESTINATION share/applications)
foreach(size 16 20 22 24 32 48)
  install(FILES ${PROJECT_SOURCE_DIR}/src/ui/resources/tray/tray_icon_Vellora_${size}.png
          DESTINATION share/icons/hicolor/${size}x${size}/apps RENAME vellora.png)
endforeach()

set(CPACK_PACKAGE_NAME vellora)
set(CPACK_PACKAGE_VERSION 16.17.test)
set(CPACK_PACKAGE_VENDOR "Vellora")
set(CPACK_PACKAGE_CONTACT "Vellora <support@vellora.ru>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Balances of mobile phones and prepaid accounts in the notification area")
set(CPACK_PACKAGE_DESCRIPTION "Vellora signs in to the operators' self-service sites with an embedded browser,\nreads the balances and keeps their history; shows them in the tray, in windows,\nby mail and on a web page.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded as plugins, so not found by dpkg-shlibdeps: SQLite for the history, the X11 platform
# (in libqt6gui6) and the icon theme.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6sql6-sqlite, libqt6gui6, hicolor-icon-theme")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n, qt6-wayland, fonts-dejavu-core")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "libqt6sql6-psql")
include(CPack)
