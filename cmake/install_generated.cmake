# Run by `cmake --install` (see install.cmake): writes the desktop entry and
# the manual pages for the prefix being installed to, and makes the link by
# which XScreenSaver finds the viewer, then installs them.
function(talvex_full_path out dir)
  if(IS_ABSOLUTE "${dir}")
    set(${out} "${dir}" PARENT_SCOPE)
  else()
    set(${out} "${CMAKE_INSTALL_PREFIX}/${dir}" PARENT_SCOPE)
  endif()
endfunction()

talvex_full_path(viewer_dir "${TALVEX_VIEWERDIR}")
talvex_full_path(TALVEX_DATA_DIR "${TALVEX_DATADIR}")
talvex_full_path(share_dir "${TALVEX_SHAREDIR}")
talvex_full_path(man_dir "${TALVEX_MANDIR}")
talvex_full_path(hack_dir "${TALVEX_HACKDIR}")
set(TALVEX_VIEWER "${viewer_dir}/talvex")
set(TALVEX_DESKTOP_FILE "${share_dir}/applications/talvex.desktop")

file(MAKE_DIRECTORY "${TALVEX_STAGE_DIR}")
configure_file("${TALVEX_SOURCE_DIR}/packaging/talvex.desktop.in"
               "${TALVEX_STAGE_DIR}/talvex.desktop" @ONLY)
file(INSTALL "${TALVEX_STAGE_DIR}/talvex.desktop" DESTINATION "${share_dir}/applications")

foreach(page talvex.6 talvex-katalog.1)
  string(REGEX REPLACE ".*\\.([0-9])$" "\\1" section "${page}")
  configure_file("${TALVEX_SOURCE_DIR}/man/${page}.in" "${TALVEX_STAGE_DIR}/${page}" @ONLY)
  # -n: no name or time stamp in the header, so the same page gives the same bytes.
  execute_process(COMMAND "${TALVEX_GZIP}" -9 -n -c "${TALVEX_STAGE_DIR}/${page}"
                  OUTPUT_FILE "${TALVEX_STAGE_DIR}/${page}.gz" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip failed on ${page}")
  endif()
  file(INSTALL "${TALVEX_STAGE_DIR}/${page}.gz" DESTINATION "${man_dir}/man${section}")
endforeach()

# XScreenSaver runs its hacks by name from its hack directory: there the
# viewer is linked, relative to the hack directory, as Debian wants links
# within /usr.
file(RELATIVE_PATH viewer_from_hacks "${hack_dir}" "${TALVEX_VIEWER}")
file(MAKE_DIRECTORY "${TALVEX_STAGE_DIR}/hack")
file(REMOVE "${TALVEX_STAGE_DIR}/hack/talvex")
file(CREATE_LINK "${viewer_from_hacks}" "${TALVEX_STAGE_DIR}/hack/talvex" SYMBOLIC)
file(INSTALL "${TALVEX_STAGE_DIR}/hack/talvex" DESTINATION "${hack_dir}")
