# The Debian package, made by CPack (`cpack -G DEB` in the build directory,
# or scripts/package.sh). One package, talvex, holding the runtime component
# and the Debian files; the plain licence copies stay out of it, since a
# Debian package carries its licences in usr/share/doc/talvex/copyright.

# Debian's own documentation files, only in the package.
set(talvex_deb_dir "${PROJECT_BINARY_DIR}/debian-doc")
configure_file("${PROJECT_SOURCE_DIR}/packaging/changelog.in" "${talvex_deb_dir}/changelog" @ONLY)
execute_process(COMMAND "${TALVEX_GZIP}" -9 -n -f "${talvex_deb_dir}/changelog")
install(FILES "${PROJECT_SOURCE_DIR}/packaging/copyright" "${talvex_deb_dir}/changelog.gz"
        DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT debian EXCLUDE_FROM_ALL)
install(FILES "${PROJECT_SOURCE_DIR}/packaging/lintian-overrides"
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME talvex
        COMPONENT debian EXCLUDE_FROM_ALL)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME talvex)
set(CPACK_PACKAGE_VERSION "${TALVEX_VERSION}")
set(CPACK_PACKAGE_VENDOR "The talvex authors")
set(CPACK_PACKAGE_CONTACT "The talvex authors <talvex@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "flight through a field of stars, as an old DOS viewer showed it")
set(CPACK_PACKAGE_DESCRIPTION
"talvex reads a text catalogue of 3D star positions, keeps 2000 of them and
shows them in a 320x200 frame of the default VGA palette, one pixel a star
coloured by its distance, while the user flies through them with the mouse
and the keys. It is a faithful revival of an old MS-DOS viewer, down to its
Czech console texts and exit statuses, on a small layer that stands in for
the PC: the frame is shown in a window, or in the terminal itself when there
is no display.
.
The package holds the viewer, a catalogue of the 16001 stars nearest the
Sun (from KStars' Hipparcos and Tycho selection), the
converter talvex-katalog, which makes catalogues from KStars or HYG star
data and from Gaia's archive results and bulk files (CSV or ECSV, gzipped
or not), manual pages and a desktop entry.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Stripped as Debian's dh_strip does it (the symbols, and the compiler's
# .comment and .note sections), once the runtime component is in place.
install(CODE "
  foreach(exe \"${TALVEX_INSTALL_VIEWERDIR}/talvex\" \"${CMAKE_INSTALL_BINDIR}/talvex-katalog\")
    set(file \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/\${exe}\")
    if(NOT EXISTS \"\${file}\")
      message(FATAL_ERROR \"nothing to strip at \${file}: the runtime component comes first\")
    endif()
    execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
                            --strip-unneeded \"\${file}\" RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR \"strip failed on \${file}\")
    endif()
  endforeach()
" COMPONENT debian EXCLUDE_FROM_ALL)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_COMPONENTS_ALL runtime debian)

set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The console in the window draws with DejaVu Sans Mono, which the viewer
# opens by its Debian path; dpkg-shlibdeps adds the libraries after it.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core")
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)

# `make package_source`: the source tree without builds and Git's files.
set(CPACK_SOURCE_GENERATOR TXZ)
set(CPACK_SOURCE_PACKAGE_FILE_NAME "talvex-${TALVEX_VERSION}")
# (A dot as [.]: CPack writes these regular expressions into its config
# files as they stand, where a backslash would be read as an escape.)
set(CPACK_SOURCE_IGNORE_FILES "/build[^/]*/" "/[.]git" "[.]swp$" "~$")

include(CPack)
