# The web page: the program built to WebAssembly with Emscripten, on the
# PC's core with the page's ports of src/pc/web (console in the page, mode
# 13h on a canvas, keys and pointer lock from the page's events). Included from the top CMakeLists.txt
# when configured with emcmake; the window, the terminal, the converter and
# the native tests are left out there.
set(web_dir ${CMAKE_CURRENT_LIST_DIR})
set(site_dir ${web_dir}/site)

add_executable(talvex_web
  src/program/main.cpp
  ${web_dir}/web_main.cpp
  ${web_dir}/web_ports.cpp
)
# The program's main stays as it is; the page's start-up calls it.
set_source_files_properties(src/program/main.cpp PROPERTIES COMPILE_DEFINITIONS main=talvex_program_main)
target_link_libraries(talvex_web PRIVATE talvex_program talvex_pc_dos)
set_target_properties(talvex_web PROPERTIES OUTPUT_NAME talvex SUFFIX .js)
# Asyncify rewrites every function that may be on the stack while the PC's
# clock sleeps (emscripten_sleep) so that it can be left and resumed. By
# default it counts every function that makes an indirect call, which is
# nearly all of them (the ports are virtual, printf writes through
# pointers): 13 kB of the program's 65 kB gzipped. Only the way from main
# to the sleep is rewritten here: main and the program's main, the
# program's getch/kbhit/delay, the machine's waits for input and for the
# frame, and the page's clock. The optimizer inlines some of them into main
# before Asyncify runs (it then warns that their names match nothing); they
# stay named for a build that does not. A function added on that way must
# be named here too: the flights trap at their first sleep otherwise, and
# every web test flies.
# emmalloc: the small allocator (the program allocates little, once), 2 kB
# less than dlmalloc gzipped.
set(talvex_web_sleepers "'main','__original_main','talvex_program_main*','pc::getch*','pc::kbhit*','pc::delay*','pc::Machine::*','pc::PageClock::sleep_until_us*'")
target_link_options(talvex_web PRIVATE
  -sASYNCIFY=1
  -sMALLOC=emmalloc
  "-sASYNCIFY_ONLY=[${talvex_web_sleepers}]"
  -sMODULARIZE=1
  -sEXPORT_NAME=createTalvex
  -sENVIRONMENT=web
  "-sEXPORTED_RUNTIME_METHODS=['FS']"
  # What talvex_page.js hands each instance; the glue reads nothing else.
  "-sINCOMING_MODULE_JS_API=['preRun','instantiateWasm','onAbort','print','printErr']"
  -sEXIT_RUNTIME=0
  --js-library ${web_dir}/pc_library.js
)
set_property(TARGET talvex_web APPEND PROPERTY LINK_DEPENDS ${web_dir}/pc_library.js)

# The site: the page, its scripts and style, the program, the bundled
# catalogue, the icons, the README and the service worker, put together by
# make_site.py (which also packs what the page loads first) whenever one of
# them changes.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(site ${CMAKE_BINARY_DIR}/site)
set(site_sources
  ${site_dir}/make_site.py ${site_dir}/catalogue_pack.py ${site_dir}/talvex_sw.js
  ${site_dir}/index.html ${site_dir}/talvex_page.css ${site_dir}/talvex_page.js
  ${site_dir}/talvex_controls.js ${site_dir}/talvex_site.js ${site_dir}/talvex.webmanifest
  ${CMAKE_SOURCE_DIR}/data/talvex.dat ${CMAKE_SOURCE_DIR}/packaging/talvex.svg ${CMAKE_SOURCE_DIR}/README.md)
# What the README may link to, rendered or copied into the site.
file(GLOB site_documents CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/docs/*.md)
list(APPEND site_sources ${site_documents} ${CMAKE_SOURCE_DIR}/LICENSE)
add_custom_command(OUTPUT ${site}/index.html ${site}/talvex_sw.js ${site}/talvex.dat.gz
  COMMAND ${Python3_EXECUTABLE} ${site_dir}/make_site.py ${site} ${site_dir}
          $<TARGET_FILE_DIR:talvex_web>/talvex.js $<TARGET_FILE_DIR:talvex_web>/talvex.wasm
          ${CMAKE_SOURCE_DIR}/data/talvex.dat ${CMAKE_SOURCE_DIR}/packaging/talvex.svg ${CMAKE_SOURCE_DIR}/README.md
  COMMAND ${CMAKE_COMMAND} -E touch ${site}/index.html ${site}/talvex_sw.js ${site}/talvex.dat.gz
  DEPENDS talvex_web ${site_sources} VERBATIM)
add_custom_target(talvex_site ALL DEPENDS ${site}/index.html ${site}/talvex_sw.js ${site}/talvex.dat.gz)
