# Flags for code that ends up inside a gauge module: no exceptions or RTTI,
# and nothing from the compiler's run-time DLLs.
add_library(gauge_code_flags INTERFACE)
target_compile_options(gauge_code_flags INTERFACE
  -fno-exceptions -fno-rtti -fno-asynchronous-unwind-tables
  -ffile-prefix-map=${PROJECT_SOURCE_DIR}=.
  -Wall -Wextra -Wno-missing-field-initializers)
target_link_options(gauge_code_flags INTERFACE
  -static -static-libgcc -static-libstdc++
  -Wl,--no-insert-timestamp -s
  # ld otherwise picks the image base from a hash of the output path, so the
  # same sources built in another folder differ.
  -Wl,--disable-auto-image-base)

# add_gauge_module(<file stem> SOURCES ... [LIBRARIES ...])
# Builds <file stem>.gau into dist/: a DLL that exports only ImportTable and
# Linkage, as data, by name and ordinal.
function(add_gauge_module stem)
  cmake_parse_arguments(ARG "" "TARGET" "SOURCES;LIBRARIES" ${ARGN})
  set(target ${ARG_TARGET})
  add_library(${target} MODULE ${ARG_SOURCES} ${PROJECT_SOURCE_DIR}/frame/gauge.def)
  target_link_libraries(${target} PRIVATE gauge_frame gauge_code_flags ${ARG_LIBRARIES})
  set_target_properties(${target} PROPERTIES
    PREFIX ""
    OUTPUT_NAME ${stem}
    SUFFIX ".gau"
    RUNTIME_OUTPUT_DIRECTORY ${DIST_DIR}
    LIBRARY_OUTPUT_DIRECTORY ${DIST_DIR})
endfunction()
