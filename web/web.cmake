# Browser pages: each program as NAME.js + NAME.wasm (+ NAME.data, the data
# files it reads) in <build>/site; web.sh writes the HTML pages around them.

# WebAssembly SIMD (with the SSE2 intrinsics translated to it) and bulk memory
# copies: the loops that are vectorised natively are vectorised here too.
# Sign extension and saturating float-to-integer conversions are single
# instructions (without them a conversion is a range test, a branch and the
# conversion, and a sign extension two shifts); every browser that has SIMD
# has them. Optimised across files at link time, which leaves out what no
# page calls (6 KB of the threaded ray tracer's WebAssembly).
set(MODE13_WEB_FEATURES -msimd128 -mbulk-memory -msign-ext -mnontrapping-fptoint)
add_compile_options(${MODE13_WEB_FEATURES} -msse2 -flto)
add_link_options(-flto)

# The data files each program reads, from the catalog as the native build's
# mode13-list prints it (web.sh builds that first).
set(MODE13_LIST "${MODE13_DATA_DIR}/../bin/mode13-list" CACHE FILEPATH "the native build's mode13-list")
execute_process(COMMAND ${MODE13_LIST} --tsv OUTPUT_VARIABLE catalog RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "The browser build reads the program list from the native build's mode13-list "
                      "(MODE13_LIST: ${MODE13_LIST}), which did not run: ${status}")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${MODE13_LIST})
# One line a program, its fields tab-separated: name, summary, keys, start
# keys, data files (space-separated), ... The texts may hold semicolons, which
# would split a CMake list; only the name and the files are needed here.
string(REPLACE ";" "," catalog "${catalog}")
string(REGEX MATCHALL "[^\n]+" catalog_lines "${catalog}")
foreach(line IN LISTS catalog_lines)
  if(line MATCHES "^([^\t]+)\t[^\t]*\t[^\t]*\t[^\t]*\t([^\t]*)\t")
    string(REPLACE " " ";" files "${CMAKE_MATCH_2}")
    set(MODE13_WEB_FILES_${CMAKE_MATCH_1} ${files})
    set(MODE13_WEB_LISTED_${CMAKE_MATCH_1} ON)
  endif()
endforeach()

# mode13_web_page(NAME [TARGET]): the program NAME's page script, built by
# TARGET (NAME when not given; mode13_web_threads gives its own and sets its
# memory and environments itself).
function(mode13_web_page name)
  set(target ${name})
  if(ARGC GREATER 1)
    set(target ${ARGV1})
  endif()
  if(NOT MODE13_WEB_LISTED_${name})
    message(FATAL_ERROR "${name} is built but missing from the catalog (its folder's catalog.inc)")
  endif()
  set_target_properties(${target} PROPERTIES SUFFIX ".js" RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/site)
  # The programs' loops block: ASYNCIFY lets them yield to the page at each
  # frame and wait. Every call on the way to a yield is direct, so indirect
  # calls need no instrumentation (which halves the code's size).
  target_link_options(${target} PRIVATE ${MODE13_WEB_FEATURES} -sASYNCIFY -sASYNCIFY_IGNORE_INDIRECT=1
    -sASYNCIFY_STACK_SIZE=16384 -sINITIAL_MEMORY=33554432 -sEXIT_RUNTIME=1
    "SHELL:-sEXPORTED_RUNTIME_METHODS=['callMain','FS']")
  foreach(file IN LISTS MODE13_WEB_FILES_${name})
    target_link_options(${target} PRIVATE "SHELL:--preload-file ${MODE13_DATA_DIR}/${file}@/data/${file}")
  endforeach()
  if(target STREQUAL name)
    target_link_options(${target} PRIVATE -sALLOW_MEMORY_GROWTH=1 -sENVIRONMENT=web)
  endif()
endfunction()

# The threaded pages start a worker for each core but one, at most this many,
# before the program runs: a helper thread starts only on a waiting worker.
set(MODE13_WEB_HELPERS 9)

# A copy of the static library TARGET and of those it links, named
# TARGET_threads, compiled for threads (atomics and shared memory, which every
# object of a threaded program needs).
function(mode13_threads_copy target)
  if(TARGET ${target}_threads)
    return()
  endif()
  get_target_property(sources ${target} SOURCES)
  get_target_property(dir ${target} SOURCE_DIR)
  list(TRANSFORM sources PREPEND "${dir}/" REGEX "^[^/]")
  add_library(${target}_threads STATIC ${sources})
  foreach(property INCLUDE_DIRECTORIES COMPILE_DEFINITIONS COMPILE_OPTIONS
                   INTERFACE_INCLUDE_DIRECTORIES INTERFACE_COMPILE_DEFINITIONS INTERFACE_COMPILE_OPTIONS)
    get_target_property(value ${target} ${property})
    if(value)
      set_property(TARGET ${target}_threads PROPERTY ${property} "${value}")
    endif()
  endforeach()
  target_compile_options(${target}_threads PRIVATE -pthread)
  target_compile_definitions(${target}_threads PRIVATE MODE13_WEB_HELPERS=${MODE13_WEB_HELPERS})
  get_target_property(libraries ${target} LINK_LIBRARIES)
  get_target_property(public ${target} INTERFACE_LINK_LIBRARIES)
  if(NOT libraries)
    return()
  endif()
  foreach(library IN LISTS libraries)
    if(NOT TARGET ${library})
      message(FATAL_ERROR "${target} links ${library}, which has no threaded copy")
    endif()
    mode13_threads_copy(${library})
    if(library IN_LIST public)
      target_link_libraries(${target}_threads PUBLIC ${library}_threads)
    else()
      target_link_libraries(${target}_threads PRIVATE ${library}_threads)
    endif()
  endforeach()
endfunction()

# mode13_web_threads(NAME LIBRARY): NAME-threads.js, .wasm and .worker.js, the
# program NAME (built by mode13_program) with LIBRARY on threads. Threads need
# SharedArrayBuffer, which only a cross-origin isolated page has, so the page
# loads these where the server isolates it and NAME.js elsewhere.
function(mode13_web_threads name library)
  mode13_threads_copy(${library})
  mode13_threads_copy(mode13_common)
  add_executable(${name}_threads ${CMAKE_CURRENT_BINARY_DIR}/${name}_main.cpp)
  target_link_libraries(${name}_threads PRIVATE ${library}_threads mode13_common_threads)
  target_compile_options(${name}_threads PRIVATE -pthread)
  set_target_properties(${name}_threads PROPERTIES OUTPUT_NAME ${name}-threads)
  mode13_web_page(${name} ${name}_threads)
  # A fixed memory: a growing shared one slows every access from JavaScript.
  # The helpers' stacks hold a ray's few values. emmalloc is the smaller
  # allocator (8 KB less WebAssembly).
  target_link_options(${name}_threads PRIVATE -pthread -sENVIRONMENT=web,worker
    "-sPTHREAD_POOL_SIZE=Math.min(navigator.hardwareConcurrency-1,${MODE13_WEB_HELPERS})"
    -sDEFAULT_PTHREAD_STACK_SIZE=524288 -sMALLOC=emmalloc)
endfunction()

# The converter of users' images (mode13-convert's own code) for the pages'
# "Use your own picture": convert.js + convert.wasm, which a page loads only
# when asked to. stb's headers come from the system's include directory, seen
# through a directory of their own so that no other system header comes along.
set(MODE13_STB_DIR /usr/include/stb CACHE PATH "where stb_image.h is (Debian's libstb-dev)")
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/stb-include)
file(CREATE_LINK ${MODE13_STB_DIR} ${CMAKE_BINARY_DIR}/stb-include/stb SYMBOLIC)
set(assets ${PROJECT_SOURCE_DIR}/tools/assets)
add_executable(convert ${PROJECT_SOURCE_DIR}/web/convert_web.cpp ${assets}/convert.cpp ${assets}/layouts.cpp
               ${assets}/image_io.cpp ${assets}/image_checks.cpp ${assets}/scenes.cpp ${assets}/art.cpp
               ${assets}/staged_files.cpp ${assets}/stb_implementation.cpp)
target_include_directories(convert PRIVATE ${assets} ${CMAKE_BINARY_DIR}/stb-include)
# One thread here: stb's per-thread error text needs the atomics feature.
set_source_files_properties(${assets}/stb_implementation.cpp ${assets}/image_io.cpp PROPERTIES
                            COMPILE_OPTIONS -w COMPILE_DEFINITIONS STBI_NO_THREAD_LOCALS)
target_link_libraries(convert PRIVATE mode13_common)
set_target_properties(convert PROPERTIES SUFFIX ".js" RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/site)
target_link_options(convert PRIVATE -sMODULARIZE=1 -sEXPORT_NAME=mode13Converter -sENVIRONMENT=web
  -sALLOW_MEMORY_GROWTH=1 -sFILESYSTEM=0 "SHELL:-sEXPORTED_FUNCTIONS=['_malloc','_free']"
  "SHELL:-sEXPORTED_RUNTIME_METHODS=['UTF8ToString','stringToUTF8','lengthBytesUTF8']")
