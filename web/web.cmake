# Browser pages: each program as NAME.js + NAME.wasm (+ NAME.data, the data
# files it reads) in <build>/site; web.sh writes the HTML pages around them.

# WebAssembly SIMD (with the SSE2 intrinsics translated to it) and bulk memory
# copies: the loops that are vectorised natively are vectorised here too.
add_compile_options(-msimd128 -msse2 -mbulk-memory)

# The data files each program reads.
set(MODE13_WEB_FILES_burrow_a ANGELS.PKQ)
set(MODE13_WEB_FILES_burrow_b ANGELS.PKQ)
set(MODE13_WEB_FILES_barrel_a DIST11.RAW DIST10.RAW)
set(MODE13_WEB_FILES_barrel_b DIST5.RAW DIST4.RAW)
set(MODE13_WEB_FILES_barrel_c DIST3.RAW DIST2.RAW)
set(MODE13_WEB_FILES_ripple ANGELS.PKQ)
set(MODE13_WEB_FILES_seraph ANGEL1.PKQ seraph.PKQ)
set(MODE13_WEB_FILES_globe_bump TIERRA.RAW TIERRA2.RAW)

function(mode13_web_page name)
  set_target_properties(${name} PROPERTIES SUFFIX ".js" RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/site)
  # The programs' loops block: ASYNCIFY lets them yield to the page at each
  # frame and wait. Every call on the way to a yield is direct, so indirect
  # calls need no instrumentation (which halves the code's size).
  target_link_options(${name} PRIVATE -msimd128 -mbulk-memory -sASYNCIFY -sASYNCIFY_IGNORE_INDIRECT=1 -sASYNCIFY_STACK_SIZE=16384
    -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=33554432 -sENVIRONMENT=web -sEXIT_RUNTIME=1
    "SHELL:-sEXPORTED_RUNTIME_METHODS=['callMain']")
  foreach(file IN LISTS MODE13_WEB_FILES_${name})
    target_link_options(${name} PRIVATE "SHELL:--preload-file ${MODE13_DATA_DIR}/${file}@/data/${file}")
  endforeach()
endfunction()
