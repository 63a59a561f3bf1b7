# What `cmake --install` adds beyond the programs (app/ installs those):
# the licence notices and the Debian changelog; and the Debian package
# that `bash scripts/package.sh` makes with CPack, its library
# dependencies computed by dpkg-shlibdeps from the installed programs.
include(GNUInstallDirs)
set(doc_dir "${CMAKE_INSTALL_DATADIR}/doc/mervane")
install(FILES NOTICE packaging/copyright DESTINATION "${doc_dir}")

# Debian wants its changelog compressed at the highest level, without a
# time stamp (so that two builds give the same bytes); app/ does the same
# with the manual pages.
find_program(GZIP_PROGRAM gzip)
if(GZIP_PROGRAM)
  set(changelog "${PROJECT_BINARY_DIR}/changelog.gz")
  add_custom_command(
    OUTPUT "${changelog}"
    COMMAND "${GZIP_PROGRAM}" -9 -n -c "${PROJECT_SOURCE_DIR}/packaging/changelog" > "${changelog}"
    DEPENDS "${PROJECT_SOURCE_DIR}/packaging/changelog"
    COMMENT "Compressing the Debian changelog")
  add_custom_target(mervane-changelog ALL DEPENDS "${changelog}")
  install(FILES "${changelog}" DESTINATION "${doc_dir}")
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME mervane)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_CONTACT "Mervane maintainers <maintainers@users.noreply.c-seed-5aa28a47.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "repair and compact Access/Jet databases safely")
# The long description; CPack puts the summary above it as the synopsis,
# indents it and marks the blank line between paragraphs.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION [=[
Mervane repairs and compacts an Access/Jet database file (.mdb, Jet 3
and Jet 4) in place, defensively: it checks the selection and the free
space, makes sure no other program holds the database, backs it up,
compacts it with its own database engine, puts the compacted file in
its place and reports the sizes. A damaged database is repaired, every
loss listed, and the damaged original kept.

The package holds the window program mervane and the command-line
companion mervane-cli, which reads, checks, exports, builds, compacts
and repairs databases from a shell.]=])
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The needs dpkg-shlibdeps cannot see: Qt loads its platform plugins
# (xcb, offscreen) at run time, and the window cannot open without one;
# libcrypto is loaded when the first encrypted database is opened
# (jet/crypto), and such a database is refused without it.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, libssl3")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
