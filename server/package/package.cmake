# The Debian package of quivra-server: `cpack -G DEB` in the build folder (or
# scripts/package) makes quivra-server_<version>_amd64.deb with the program, the
# settings as a conffile, the systemd unit and dependencies from dpkg-shlibdeps.
set(QV_PKG ${CMAKE_CURRENT_LIST_DIR})
set(QV_PKG_BUILD ${PROJECT_BINARY_DIR}/package)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# The installed settings are the documented defaults, with the database where
# the unit's StateDirectory puts it.
file(READ ${PROJECT_SOURCE_DIR}/server/quivra-server.json QV_PKG_CONFIG)
string(REPLACE "\"database\": \"\"" "\"database\": \"sqlite:/var/lib/quivra-server/quivra.db\""
       QV_PKG_CONFIG "${QV_PKG_CONFIG}")
if(NOT QV_PKG_CONFIG MATCHES "/var/lib/quivra-server/quivra.db")
  message(FATAL_ERROR "server/quivra-server.json: no empty \"database\" setting for the package to fill in")
endif()
file(WRITE ${QV_PKG_BUILD}/quivra-server.json "${QV_PKG_CONFIG}")
# Debian wants a changelog in the package's doc folder, compressed for good.
string(TIMESTAMP QV_PKG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
file(WRITE ${QV_PKG_BUILD}/changelog
     "quivra-server (${QV_SERVER_VERSION}) unstable; urgency=medium\n\n"
     "  * Built from the Quivra sources.\n\n"
     " -- Quivra developers <quivra@example.org>  ${QV_PKG_DATE}\n")
find_program(QV_GZIP gzip REQUIRED)
add_custom_command(OUTPUT ${QV_PKG_BUILD}/changelog.gz
                   COMMAND ${QV_GZIP} -9nc ${QV_PKG_BUILD}/changelog > ${QV_PKG_BUILD}/changelog.gz
                   DEPENDS ${QV_PKG_BUILD}/changelog VERBATIM)
add_custom_target(qv_package_files ALL DEPENDS ${QV_PKG_BUILD}/changelog.gz)

install(TARGETS quivra-server RUNTIME DESTINATION bin)
install(FILES ${QV_PKG_BUILD}/quivra-server.json DESTINATION /etc/quivra-server)
install(FILES ${QV_PKG}/quivra-server.service DESTINATION /lib/systemd/system)
install(FILES ${QV_PKG}/copyright ${QV_PKG_BUILD}/changelog.gz ${PROJECT_SOURCE_DIR}/server/README.md
        DESTINATION share/doc/quivra-server)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quivra-server)
set(CPACK_PACKAGE_VERSION ${QV_SERVER_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_CONTACT "Quivra developers <quivra@example.org>")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "game server for the Quivra bow duel")
# CPack puts the summary on the Description line; this is the text below it.
string(CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION
       "quivra-server runs the game's TCP game service (identities, matchmaking,\n"
       "duel relay, best scores), its web side (rankings, rename, sharing) and an\n"
       "admin listener with Prometheus metrics and a readiness check, as a\n"
       "systemd service on SQLite or PostgreSQL.")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${QV_PKG}/conffiles ${QV_PKG}/postinst ${QV_PKG}/prerm ${QV_PKG}/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_SOURCE_GENERATOR "")
include(CPack)
