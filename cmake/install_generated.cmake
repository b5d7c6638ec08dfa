# Run by `cmake --install` (see install.cmake): writes the desktop entry and
# the manual pages for the prefix being installed to, then installs them.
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
