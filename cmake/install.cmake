# What `cmake --install` puts where, and the Debian package that CPack makes
# of it. Included once from the top CMakeLists.txt, after the targets.
#
#   games/talvex                          the viewer (as Debian's games; TALVEX_INSTALL_VIEWERDIR)
#   bin/talvex-katalog                    the catalogue converter
#   share/talvex/talvex.dat               the bundled catalogue, where the desktop entry starts
#   share/man/man6/talvex.6.gz            manual pages
#   share/man/man1/talvex-katalog.1.gz
#   share/applications/talvex.desktop     the desktop entry
#   share/icons/hicolor/scalable/apps/talvex.svg, .../256x256/apps/talvex.png
#   share/doc/talvex/                     README.md, LICENSE, COPYING.talvex.dat
#   share/xscreensaver/config/talvex.xml  XScreenSaver's description of the hack
#   libexec/xscreensaver/talvex           a link to the viewer where XScreenSaver finds
#                                         its hacks (TALVEX_INSTALL_HACKDIR)
#
# The desktop entry and the manual pages name installed paths, and the hack's
# link points at the installed viewer, so they are made at install time for
# the prefix in force then (a DESTDIR staging, `cmake --install --prefix`, or
# CPack's /usr all come out right).
include(GNUInstallDirs)

set(TALVEX_INSTALL_VIEWERDIR "games" CACHE STRING
    "Where the viewer goes, relative to the prefix (Debian's games go to games; bin works too)")
set(TALVEX_INSTALL_DATADIR "${CMAKE_INSTALL_DATADIR}/talvex" CACHE STRING
    "Where the bundled catalogue goes, relative to the prefix")
set(TALVEX_INSTALL_HACKDIR "${CMAKE_INSTALL_LIBEXECDIR}/xscreensaver" CACHE STRING
    "Where XScreenSaver looks for its hacks, relative to the prefix (Debian: libexec/xscreensaver)")

# When the current directory has no catalogue, the viewer names the bundled
# one, and the screensaver flies it (src/pc/native/way_home.cpp): beside
# itself as installed, whatever the prefix at install time (the data
# directory relative to the viewer's), or where this prefix puts it, or
# data/ in this source tree.
foreach(dir VIEWERDIR DATADIR)
  if(IS_ABSOLUTE "${TALVEX_INSTALL_${dir}}")
    set(talvex_full_${dir} "${TALVEX_INSTALL_${dir}}")
  else()
    set(talvex_full_${dir} "${CMAKE_INSTALL_PREFIX}/${TALVEX_INSTALL_${dir}}")
  endif()
endforeach()
file(RELATIVE_PATH talvex_viewer_to_data "${talvex_full_VIEWERDIR}" "${talvex_full_DATADIR}")
set_source_files_properties(src/pc/native/way_home.cpp PROPERTIES COMPILE_DEFINITIONS
  "TALVEX_VIEWER_TO_DATA=\"${talvex_viewer_to_data}\";TALVEX_INSTALLED_DATA_DIR=\"${talvex_full_DATADIR}\";TALVEX_SOURCE_DATA_DIR=\"${PROJECT_SOURCE_DIR}/data\"")

if(PROJECT_VERSION)
  set(TALVEX_VERSION ${PROJECT_VERSION})
else()
  set(TALVEX_VERSION 0.1.0)
endif()

find_program(TALVEX_GZIP gzip REQUIRED)

install(TARGETS talvex RUNTIME DESTINATION ${TALVEX_INSTALL_VIEWERDIR} COMPONENT runtime)
install(TARGETS talvex-katalog RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime)
install(FILES ${PROJECT_SOURCE_DIR}/data/talvex.dat
        DESTINATION ${TALVEX_INSTALL_DATADIR} COMPONENT runtime)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/talvex.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT runtime)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/talvex.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps COMPONENT runtime)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/talvex.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/xscreensaver/config COMPONENT runtime)

# Made at install time: the desktop entry, the compressed manual pages and
# the hack's link.
install(CODE "
  set(TALVEX_SOURCE_DIR \"${PROJECT_SOURCE_DIR}\")
  set(TALVEX_STAGE_DIR \"${PROJECT_BINARY_DIR}/install-generated\")
  set(TALVEX_VERSION \"${TALVEX_VERSION}\")
  set(TALVEX_GZIP \"${TALVEX_GZIP}\")
  set(TALVEX_VIEWERDIR \"${TALVEX_INSTALL_VIEWERDIR}\")
  set(TALVEX_DATADIR \"${TALVEX_INSTALL_DATADIR}\")
  set(TALVEX_SHAREDIR \"${CMAKE_INSTALL_DATADIR}\")
  set(TALVEX_MANDIR \"${CMAKE_INSTALL_MANDIR}\")
  set(TALVEX_HACKDIR \"${TALVEX_INSTALL_HACKDIR}\")
  include(\"${PROJECT_SOURCE_DIR}/cmake/install_generated.cmake\")
" COMPONENT runtime)

# The licences with a plain install; the Debian package carries them in its
# copyright file instead (below), as Debian wants.
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE
        DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT doc)
install(FILES ${PROJECT_SOURCE_DIR}/data/COPYING
        DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME COPYING.talvex.dat COMPONENT doc)

include(${CMAKE_CURRENT_LIST_DIR}/package.cmake)
