# Flags for code that ends up inside a gauge module: no exceptions or RTTI,
# and nothing from the compiler's run-time DLLs. Each function in a section of
# its own, so that the module link can drop what nothing calls. (Data stays
# one section per file: every datum is reached, and sections of their own
# only add padding.)
add_library(gauge_code_flags INTERFACE)
target_compile_options(gauge_code_flags INTERFACE
  -fno-exceptions -fno-rtti -fno-asynchronous-unwind-tables
  -ffunction-sections
  -ffile-prefix-map=${PROJECT_SOURCE_DIR}=.
  -Wall -Wextra -Wno-missing-field-initializers)
# Optimisation, chosen by measurement: code that runs at install, kill and
# click (the frame, the sound layer) at -Os, the one level at which the
# ignitor stays within its resources plus 8 KiB; a module's own sources, which
# hold what the host calls every frame, at the level add_gauge_module gives
# them (there -Os measured 4-14% slower than -O1 to -O3). Debug builds keep
# the build type's level.
set(gauge_level "$<IF:$<BOOL:$<TARGET_PROPERTY:GAUGE_OPTIMIZE>>,$<TARGET_PROPERTY:GAUGE_OPTIMIZE>,-Os>")
target_compile_options(gauge_code_flags INTERFACE "$<$<NOT:$<CONFIG:Debug>>:${gauge_level}>")
# The same bytes from the same sources wherever they are built.
add_library(gauge_reproducible_link INTERFACE)
target_link_options(gauge_reproducible_link INTERFACE
  -Wl,--no-insert-timestamp -s
  # ld otherwise picks the image base from a hash of the output path, so the
  # same sources built in another folder differ.
  -Wl,--disable-auto-image-base)
target_link_options(gauge_code_flags INTERFACE -static -static-libgcc -static-libstdc++)
target_link_libraries(gauge_code_flags INTERFACE gauge_reproducible_link)

# How a gauge module is linked: DllMain is the image's entry, with no run-time
# start-up, C or C++ run-time library or libgcc around it. Every record is
# constant-initialised and nothing uses the heap, locale or formatting, so the
# start-up would only add code, TLS and imports. Without it, constructors of
# statics would silently never run: the tests' start-up check guards that.
# Only the system import libraries are searched, so a call into anything else
# fails the link instead of pulling in a library.
add_library(gauge_module_link INTERFACE)
target_link_options(gauge_module_link INTERFACE
  -nostdlib
  -Wl,--entry=_DllMain@12
  -Wl,--gc-sections
  # Data imported from a DLL would need the start-up's pseudo-relocation pass.
  -Wl,--disable-auto-import -Wl,--disable-runtime-pseudo-reloc)
target_link_libraries(gauge_module_link INTERFACE gauge_reproducible_link kernel32)

# add_gauge_module(<file stem> TARGET <target> SOURCES ... [LIBRARIES ...]
#                  [OPTIMIZE <level>])
# Builds <file stem>.gau into dist/: a DLL that exports only ImportTable and
# Linkage, as data, by name and ordinal. OPTIMIZE (-O2, say) is the level of
# the module's own sources; without it they get the frame's -Os. The link
# writes <target>.map beside the build files (target property GAUGE_LINK_MAP),
# for the start-up check.
function(add_gauge_module stem)
  cmake_parse_arguments(ARG "" "TARGET;OPTIMIZE" "SOURCES;LIBRARIES" ${ARGN})
  set(target ${ARG_TARGET})
  set(map ${CMAKE_CURRENT_BINARY_DIR}/${target}.map)
  add_library(${target} MODULE ${ARG_SOURCES} ${PROJECT_SOURCE_DIR}/frame/gauge.def)
  # The frame comes last: its memcpy and memset serve the libraries too.
  target_link_libraries(${target} PRIVATE ${ARG_LIBRARIES} gauge_frame gauge_code_flags gauge_module_link)
  target_link_options(${target} PRIVATE -Wl,-Map=${map})
  set_target_properties(${target} PROPERTIES
    PREFIX ""
    OUTPUT_NAME ${stem}
    SUFFIX ".gau"
    RUNTIME_OUTPUT_DIRECTORY ${DIST_DIR}
    LIBRARY_OUTPUT_DIRECTORY ${DIST_DIR}
    GAUGE_OPTIMIZE "${ARG_OPTIMIZE}"
    GAUGE_LINK_MAP ${map}
    ADDITIONAL_CLEAN_FILES ${map})
endfunction()
