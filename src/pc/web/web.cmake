# The web page: the program built to WebAssembly with Emscripten, on the
# PC's core with the page's ports of src/pc/web (console in the page, mode
# 13h on a canvas, keys and pointer lock from the page's events). Included from the top CMakeLists.txt
# when configured with emcmake; the window, the terminal, the converter and
# the native tests are left out there.
set(web_dir ${CMAKE_CURRENT_LIST_DIR})

add_executable(talvex_web
  src/main.cpp
  ${web_dir}/web_main.cpp
  ${web_dir}/web_ports.cpp
)
# The program's main stays as it is; the page's start-up calls it.
set_source_files_properties(src/main.cpp PROPERTIES COMPILE_DEFINITIONS main=talvex_program_main)
target_link_libraries(talvex_web PRIVATE talvex_program talvex_pc_core)
set_target_properties(talvex_web PROPERTIES OUTPUT_NAME talvex SUFFIX .js)
target_link_options(talvex_web PRIVATE
  -sASYNCIFY=1
  -sMODULARIZE=1
  -sEXPORT_NAME=createTalvex
  -sENVIRONMENT=web
  -sFORCE_FILESYSTEM=1
  "-sEXPORTED_RUNTIME_METHODS=['FS']"
  -sEXIT_RUNTIME=0
  --js-library ${web_dir}/pc_library.js
)
set_property(TARGET talvex_web APPEND PROPERTY LINK_DEPENDS ${web_dir}/pc_library.js)

# The site: the page, its script and style, the program and the bundled
# catalogue, copied again whenever one of them changes.
set(site ${CMAKE_BINARY_DIR}/site)
set(site_files)
foreach(page_file index.html talvex_page.js talvex_page.css)
  add_custom_command(OUTPUT ${site}/${page_file}
    COMMAND ${CMAKE_COMMAND} -E copy ${web_dir}/${page_file} ${site}/${page_file}
    DEPENDS ${web_dir}/${page_file} VERBATIM)
  list(APPEND site_files ${site}/${page_file})
endforeach()
add_custom_command(OUTPUT ${site}/talvex.dat
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/data/talvex.dat ${site}/talvex.dat
  DEPENDS ${CMAKE_SOURCE_DIR}/data/talvex.dat VERBATIM)
add_custom_command(OUTPUT ${site}/talvex.js ${site}/talvex.wasm
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE_DIR:talvex_web>/talvex.js ${site}/talvex.js
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE_DIR:talvex_web>/talvex.wasm ${site}/talvex.wasm
  DEPENDS talvex_web VERBATIM)
add_custom_target(talvex_site ALL DEPENDS ${site_files} ${site}/talvex.dat ${site}/talvex.js ${site}/talvex.wasm)
