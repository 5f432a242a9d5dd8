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
#                  [OPTIMIZE <level>] [EXAMPLE | FIXTURE | BROKEN])
# Builds <file stem>.gau into dist/: a DLL that exports only ImportTable and
# Linkage, as data, by name and ordinal. OPTIMIZE (-O2, say) is the level of
# the module's own sources; without it they get the frame's -Os. The link
# writes <target>.map beside the build files (target property GAUGE_LINK_MAP),
# for the start-up check.
#
# Every module made here is recorded, with the folder whose CMakeLists.txt
# made it; the module-wide checks (PE and start-up), the art check, the
# previews and the benchmark all take their modules from that record, written
# to ${GAUGE_REGISTRY} when the configuration ends, so a new module is covered
# by each of them without another list to add it to. What else the folder
# holds is found there, not listed:
#   art.py and art/   the module's artwork, set up by gauge_art() below
#   previews/         its scenario files, which tools/preview.py runs to draw
#                     and check its previews in dist/preview/
#   tests/            its own tests, added by tests/CMakeLists.txt (so a
#                     gauge's folder comes before tests/ in the top
#                     CMakeLists.txt, as the gauges' block does)
# The module's role, for the record:
#   (none)    a gauge: a deliverable in dist/, previewed and benchmarked
#   EXAMPLE   a gauge of the example panel: previewed, not benchmarked
#   FIXTURE   a test module: checked, nothing else
#   BROKEN    broken on purpose: not recorded, since the checks would fail on
#             it; the test that expects it to fail names it itself
# (target property GAUGE_ROLE: gauge, example or fixture; tests/CMakeLists.txt
# makes the scaffold's check gauge a fixture so).
function(add_gauge_module stem)
  cmake_parse_arguments(ARG "EXAMPLE;FIXTURE;BROKEN" "TARGET;OPTIMIZE" "SOURCES;LIBRARIES" ${ARGN})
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
    GAUGE_LIBRARIES "${ARG_LIBRARIES}"
    GAUGE_FOLDER ${CMAKE_CURRENT_SOURCE_DIR}
    ADDITIONAL_CLEAN_FILES ${map})
  if(ARG_BROKEN)
    return()
  endif()
  if(ARG_EXAMPLE)
    set(role example)
  elseif(ARG_FIXTURE)
    set(role fixture)
  else()
    set(role gauge)
  endif()
  set_target_properties(${target} PROPERTIES GAUGE_ROLE ${role})
  set_property(GLOBAL APPEND PROPERTY GAUGE_MODULES ${target})
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/art.py)
    gauge_art(${target} ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/tests/CMakeLists.txt)
    set_property(GLOBAL APPEND PROPERTY GAUGE_TEST_FOLDERS ${CMAKE_CURRENT_SOURCE_DIR}/tests)
  endif()
endfunction()

# gauge_art(<target> <folder>): the module's bitmaps and sounds are the files
# in <folder>/art/, which <folder>/art.py draws (tools/art/generate.py
# <folder> writes them again) and which are committed as they are. The
# module's resource scripts are compiled again when one of them changes
# (windres does not say which files a script reads), and the record notes the
# folder, so that a test checks the committed files are what art.py makes now.
# add_gauge_module calls it for every folder that holds an art.py.
function(gauge_art target folder)
  file(GLOB art CONFIGURE_DEPENDS ${folder}/art/*)
  get_target_property(sources ${target} SOURCES)
  foreach(source ${sources})
    if(source MATCHES "\\.rc$")
      set_source_files_properties(${source} TARGET_DIRECTORY ${target} PROPERTIES OBJECT_DEPENDS "${art}")
    endif()
  endforeach()
  set_target_properties(${target} PROPERTIES GAUGE_ART ${folder})
endfunction()

# What a static library's code may import beyond what every module may (the
# start-up check allows a module the imports of the libraries it links):
#   gauge_library_imports(<library> <dll>:<name or #ordinal>...)
function(gauge_library_imports library)
  set_property(TARGET ${library} APPEND PROPERTY GAUGE_IMPORTS ${ARGN})
endfunction()

# The record, one line a module, tab-separated, written when the top folder's
# configuration ends (every module is known by then, wherever it was made):
#   role  target  file  link-map  folder  art-folder  allowed-imports  libraries
# (art-folder "-" when the module has no art.py; the imports and the libraries
# it links separated by spaces), and beside it each of those libraries with
# the imports it declares (gauge_library_imports.tsv).
# With testing on, each folder with art gets its test <folder name>_art_current.
set(GAUGE_REGISTRY ${CMAKE_BINARY_DIR}/gauge_modules.tsv)
set(GAUGE_LIBRARY_IMPORTS ${CMAKE_BINARY_DIR}/gauge_library_imports.tsv)
function(_write_gauge_registry)
  get_property(modules GLOBAL PROPERTY GAUGE_MODULES)
  set(lines "# role\ttarget\tfile\tlink map\tfolder\tart folder\tallowed imports\tlibraries\n")
  set(art_folders)
  foreach(target ${modules})
    get_target_property(role ${target} GAUGE_ROLE)
    get_target_property(folder ${target} GAUGE_FOLDER)
    get_target_property(map ${target} GAUGE_LINK_MAP)
    get_target_property(art ${target} GAUGE_ART)
    if(NOT art)
      set(art "-")
    else()
      list(APPEND art_folders ${art})
    endif()
    get_target_property(libraries ${target} GAUGE_LIBRARIES)
    set(imports)
    set(linked)
    foreach(library ${libraries})
      if(TARGET ${library})
        list(APPEND linked ${library})
        get_target_property(allowed ${library} GAUGE_IMPORTS)
        if(allowed)
          list(APPEND imports ${allowed})
        endif()
      endif()
    endforeach()
    list(APPEND all_libraries ${linked})
    list(JOIN imports " " imports)
    list(JOIN linked " " linked)
    string(APPEND lines
      "${role}\t${target}\t$<TARGET_FILE:${target}>\t${map}\t${folder}\t${art}\t${imports}\t${linked}\n")
  endforeach()
  file(GENERATE OUTPUT ${GAUGE_REGISTRY} CONTENT "${lines}")
  # What each library the modules link declares, for the check that a
  # module's allowed imports are exactly its own libraries'.
  set(library_lines "# library\tdeclared imports\n")
  if(all_libraries)
    list(REMOVE_DUPLICATES all_libraries)
  endif()
  foreach(library ${all_libraries})
    get_target_property(declared ${library} GAUGE_IMPORTS)
    if(NOT declared)
      set(declared)
    endif()
    list(JOIN declared " " declared)
    string(APPEND library_lines "${library}\t${declared}\n")
  endforeach()
  file(GENERATE OUTPUT ${GAUGE_LIBRARY_IMPORTS} CONTENT "${library_lines}")

  if(BUILD_TESTING)
    list(REMOVE_DUPLICATES art_folders)
    foreach(folder ${art_folders})
      get_filename_component(name ${folder} NAME)
      add_test(NAME ${name}_art_current
        COMMAND ${PYTHON} ${PROJECT_SOURCE_DIR}/tests/support/art_current.py ${folder})
    endforeach()
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL _write_gauge_registry)
