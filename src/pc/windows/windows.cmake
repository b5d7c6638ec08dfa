# Windows: the program on Win32's own window, console and timer
# (talvex.exe), the screensaver (talvex.scr) and the converter
# (talvex-katalog.exe), built with MinGW-w64 (cmake/mingw-w64.cmake) and
# linked statically, so that they need no DLL beside them. Included from the
# top CMakeLists.txt. The folders: ports/ (console, keys, clock, screens,
# captures), window/ (the Win32 window and its keys and font), start/ (the
# two programs' mains), posix/ (what MinGW lacks of POSIX), resources/.
set(windows_dir ${CMAKE_CURRENT_LIST_DIR})
enable_language(RC)

# The POSIX calls the file I/O and the converter use that MinGW lacks
# (posix/posix_calls.h), put before each of their sources.
set(posix_calls -include ${windows_dir}/posix/posix_calls.h)
foreach(target talvex_io talvex_pc_core talvex_pc_dos talvex_program)
  target_compile_options(${target} PRIVATE ${posix_calls})
endforeach()
add_link_options(-static -static-libgcc -static-libstdc++ $<$<CONFIG:Release>:-s>)
# Every file and standard stream untranslated (MinGW's binmode.o sets the C
# library's default mode): no line end is rewritten, in or out.
find_file(mingw_binmode binmode.o PATHS ${CMAKE_FIND_ROOT_PATH}/lib REQUIRED NO_DEFAULT_PATH)
link_libraries(${mingw_binmode})

# The converter, talvex-katalog.exe, from its own sources, with what else
# it asks of POSIX (posix/katalog_calls.h, posix/include/sys/ioctl.h) and
# MinGW's zlib (libz-mingw-w64-dev).
add_subdirectory(src/katalog)
target_compile_options(talvex_katalog_lib PRIVATE -include ${windows_dir}/posix/katalog_calls.h)
target_compile_options(talvex-katalog PRIVATE -include ${windows_dir}/posix/katalog_calls.h)
target_include_directories(talvex_katalog_lib PRIVATE ${windows_dir}/posix/include)
target_sources(talvex-katalog PRIVATE ${windows_dir}/posix/binary_streams.cpp)

# The adapters: Windows' ports, the window, and the pieces of the other
# adapters that hold no device (the sharp scaler, the notice laid over the
# picture and the window's geometry,
# the terminal's safe text).
talvex_sources(windows_sources pc/windows/ports pc/windows/window)
add_library(talvex_pc_windows STATIC ${windows_sources}
  src/pc/window/paint/sharp_scaler.cpp src/pc/window/paint/notice_overlay.cpp src/pc/window/window_geometry.cpp
  src/pc/terminal/tty/terminal_text.cpp)
target_compile_definitions(talvex_pc_windows PUBLIC UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX
                           _WIN32_WINNT=0x0A00)
target_link_libraries(talvex_pc_windows PUBLIC talvex_pc_core user32 gdi32 shell32 ole32 advapi32 winmm)

# The program's main, under another name: the host's mains call it.
add_library(talvex_program_main STATIC src/program/main.cpp)
target_compile_definitions(talvex_program_main PRIVATE main=talvex_program_main)
target_compile_options(talvex_program_main PRIVATE ${posix_calls})
target_link_libraries(talvex_program_main PUBLIC talvex_program talvex_pc_dos)

add_library(talvex_windows_start STATIC ${windows_dir}/start/run_pc.cpp)
target_link_libraries(talvex_windows_start PUBLIC talvex_program_main talvex_pc_windows)

# talvex.exe: a console program, so that cmd waits for it and its console
# is the program's text screen.
add_executable(talvex ${windows_dir}/start/talvex_main.cpp ${windows_dir}/posix/binary_streams.cpp
               ${windows_dir}/posix/open_shared.cpp ${windows_dir}/resources/talvex.rc)
target_link_libraries(talvex PRIVATE talvex_windows_start)

# talvex.scr: a program of Windows' own subsystem (no console), the
# screensaver of Windows' conventions.
add_executable(talvex_scr ${windows_dir}/start/screensaver_main.cpp ${windows_dir}/posix/open_shared.cpp ${windows_dir}/start/saver_options.cpp
               ${windows_dir}/start/saver_dialog.cpp ${windows_dir}/resources/talvex_scr.rc)
target_link_libraries(talvex_scr PRIVATE talvex_windows_start comctl32)
target_link_options(talvex_scr PRIVATE -mwindows)
set_target_properties(talvex_scr PROPERTIES OUTPUT_NAME talvex SUFFIX .scr)

# For the tests under Wine: a window that holds the screensaver's preview.
add_executable(preview_host ${PROJECT_SOURCE_DIR}/tests/windows/preview_host.cpp)
target_compile_definitions(preview_host PRIVATE UNICODE _UNICODE)
target_link_options(preview_host PRIVATE -municode)

# The packages (cmake --build DIR --target windows_packages, in DIR/packages):
# the portable zip and the installer.
find_program(makensis makensis REQUIRED)
find_program(zip_program zip REQUIRED)
set(packages ${CMAKE_BINARY_DIR}/packages)
file(MAKE_DIRECTORY ${packages})
set(portable ${packages}/talvex-${PROJECT_VERSION}-windows-x64)
set(portable_zip ${portable}.zip)
set(installer ${packages}/talvex-${PROJECT_VERSION}-setup.exe)
set(package_sources ${PROJECT_SOURCE_DIR}/data/talvex.dat ${PROJECT_SOURCE_DIR}/data/COPYING ${PROJECT_SOURCE_DIR}/LICENSE
    ${PROJECT_SOURCE_DIR}/packaging/windows/README.txt ${PROJECT_SOURCE_DIR}/packaging/windows/talvex.nsi)
add_custom_command(OUTPUT ${portable_zip}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${portable} ${portable_zip}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${portable}/data
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:talvex> $<TARGET_FILE:talvex_scr> $<TARGET_FILE:talvex-katalog>
          ${PROJECT_SOURCE_DIR}/packaging/windows/README.txt ${portable}
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/LICENSE ${portable}/LICENSE.txt
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/data/talvex.dat ${portable}/data
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/data/COPYING ${portable}/data/COPYING.txt
  COMMAND ${zip_program} -q -r -X -9 ${portable_zip} talvex-${PROJECT_VERSION}-windows-x64
  WORKING_DIRECTORY ${packages}
  DEPENDS talvex talvex_scr talvex-katalog ${package_sources} VERBATIM)
add_custom_command(OUTPUT ${installer}
  COMMAND ${makensis} -V2 -DVERSION=${PROJECT_VERSION} -DPROGRAMS=${CMAKE_BINARY_DIR}
          -DSOURCE=${PROJECT_SOURCE_DIR} -DOUTFILE=${installer} ${PROJECT_SOURCE_DIR}/packaging/windows/talvex.nsi
  DEPENDS talvex talvex_scr talvex-katalog ${package_sources} VERBATIM)
add_custom_target(windows_packages DEPENDS ${portable_zip} ${installer})
