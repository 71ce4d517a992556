# The installed layout: PREFIX/bin/crossroads beside PREFIX/share/crossroads/ (content/ and,
# for a plain install, fonts/), with the desktop entry, the hicolor icons and the AppStream
# metainfo where freedesktop.org's rules put them. The program finds its data from where it is
# (app/core/data_dirs.h), so bin/ and share/ keep these names (not GNUInstallDirs' settable
# ones) and the tree may be moved whole.
set(CROSSROADS_APP_ID org.crossroads.Crossroads)
set(CROSSROADS_SYSTEM_FONT_DIR /usr/share/fonts/truetype/dejavu)

install(TARGETS crossroads RUNTIME DESTINATION bin COMPONENT runtime)
install(DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}/content/" DESTINATION share/crossroads/content COMPONENT runtime)
install(FILES "${CMAKE_CURRENT_SOURCE_DIR}/dist/${CROSSROADS_APP_ID}.desktop" DESTINATION share/applications
        COMPONENT runtime)
install(FILES "${CMAKE_CURRENT_SOURCE_DIR}/dist/${CROSSROADS_APP_ID}.metainfo.xml" DESTINATION share/metainfo
        COMPONENT runtime)
foreach(px 16 24 32 48 64 128 256 512)
  install(FILES "${CMAKE_CURRENT_SOURCE_DIR}/dist/icons/${px}.png" DESTINATION share/icons/hicolor/${px}x${px}/apps
          RENAME ${CROSSROADS_APP_ID}.png COMPONENT runtime)
endforeach()
# The font travels with a plain install (a tree moved to a system that keeps DejaVu elsewhere,
# or has none), with its licence. The Debian package leaves this component out and depends on
# fonts-dejavu-core instead, where the program looks when share/crossroads/fonts is missing.
install(FILES "${CROSSROADS_SYSTEM_FONT_DIR}/DejaVuSans.ttf" "${CROSSROADS_SYSTEM_FONT_DIR}/DejaVuSans-Bold.ttf"
        DESTINATION share/crossroads/fonts COMPONENT fonts OPTIONAL)
install(FILES /usr/share/doc/fonts-dejavu-core/copyright DESTINATION share/crossroads/fonts RENAME LICENSE
        COMPONENT fonts OPTIONAL)

# The Debian package (scripts/package.sh): the runtime component of this build, stripped,
# installed under /usr; its library dependencies are read from the binary by dpkg-shlibdeps.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME crossroads)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "Crossroads")
set(CPACK_PACKAGE_CONTACT "Crossroads developers <crossroads@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "small 3D story game in short scenes")
set(CPACK_PACKAGE_DESCRIPTION "A level is a short scene in three events: characters act while one camera cuts
between shots, the scene stops on two answers, and the answer taken plays out
its consequence. Plays in a window (SDL2 and OpenGL) or in a terminal.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};crossroads;runtime;/")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Beside what the binary links: SDL opens the GL and EGL loaders at run time, and the text is
# drawn in DejaVu Sans from the system.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libgl1, libegl1, fonts-dejavu-core")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libgl1-mesa-dri")
include(CPack)
