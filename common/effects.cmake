# mode13_find_effects(): MODE13_EFFECT_DIRS, every top-level folder of the
# tree with a catalog.inc, and generated/catalog_parts.h, which gathers their
# catalog entries into the one `catalog` (common/host/catalog.h).
function(mode13_find_effects)
  file(GLOB catalogs LIST_DIRECTORIES false CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/*/catalog.inc)
  set(dirs "")
  set(parts "")
  set(sizes "")
  set(adds "")
  foreach(catalog IN LISTS catalogs)
    get_filename_component(dir ${catalog} DIRECTORY)
    get_filename_component(folder ${dir} NAME)
    if(NOT folder MATCHES "^[a-z][a-z0-9_]*$")
      message(FATAL_ERROR "${dir}: an effect's folder is named in lower case letters, digits and _")
    endif()
    list(APPEND dirs ${dir})
    string(APPEND parts "inline constexpr ProgramInfo ${folder}[] = {\n#include \"${catalog}\"\n};\n")
    string(APPEND sizes " + std::size(catalog_parts::${folder})")
    string(APPEND adds "\n    .add(catalog_parts::${folder}, \"${folder}\")")
  endforeach()
  if(NOT dirs)
    message(FATAL_ERROR "no effect folder (a folder with a catalog.inc) in ${PROJECT_SOURCE_DIR}")
  endif()
  file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/generated/catalog_parts.h @ONLY CONTENT
"// Written by the build (common/effects.cmake): every effect folder's catalog.inc.
#pragma once

namespace catalog_parts {
@parts@}  // namespace catalog_parts

inline constexpr auto catalog = CatalogGatherer<0@sizes@>{}@adds@
    .sorted();
")
  set(MODE13_EFFECT_DIRS ${dirs} PARENT_SCOPE)
endfunction()

# mode13_effect_sources(GLOB OUT): the files of every effect folder matching
# GLOB (e.g. *_bench.cpp), for the tools that gather them.
function(mode13_effect_sources pattern out)
  set(found "")
  foreach(dir IN LISTS MODE13_EFFECT_DIRS)
    file(GLOB files LIST_DIRECTORIES false CONFIGURE_DEPENDS ${dir}/${pattern})
    list(APPEND found ${files})
  endforeach()
  list(SORT found)
  set(${out} ${found} PARENT_SCOPE)
endfunction()
