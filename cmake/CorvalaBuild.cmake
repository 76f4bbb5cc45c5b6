# What keeps the build cheap: the compiler cache shared between clones,
# light debug information, a fast linker and batched test sources.

# ---- compiler cache --------------------------------------------------------------------------
# ccache runs with paths made relative to the checkout (base_dir) and without
# the build folder in its hash (hash_dir off: the only difference is the
# compile folder recorded in the debug information), so that a fresh clone
# of a commit already built on this machine compiles from the cache. The
# file times of a fresh clone say nothing about the contents, so they are
# not checked.
option(CORVALA_CCACHE "Compile through ccache when it is installed" ON)
find_program(CCACHE_PROGRAM ccache)
if(CORVALA_CCACHE AND CCACHE_PROGRAM)
  set(corvala_ccache_launcher env
    "CCACHE_BASEDIR=${CMAKE_SOURCE_DIR}"
    CCACHE_NOHASHDIR=1
    CCACHE_SLOPPINESS=include_file_mtime,include_file_ctime
    "${CCACHE_PROGRAM}")
  set(CMAKE_C_COMPILER_LAUNCHER ${corvala_ccache_launcher})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${corvala_ccache_launcher})
endif()

# ---- debug information ---------------------------------------------------------------------
# Line tables only: enough for backtraces, sanitizer reports and profilers,
# at a fraction of the compile and link time of full debug information.
set(CMAKE_C_FLAGS_RELWITHDEBINFO "-O2 -g1 -DNDEBUG")
set(CMAKE_CXX_FLAGS_RELWITHDEBINFO "-O2 -g1 -DNDEBUG")

# ---- linker --------------------------------------------------------------------------------
# mold, else lld, when installed: both link the large test binaries many
# times faster than the default linker.
option(CORVALA_FAST_LINKER "Link with mold or lld when one is installed" ON)
if(CORVALA_FAST_LINKER)
  find_program(CORVALA_MOLD mold)
  find_program(CORVALA_LLD ld.lld)
  if(CORVALA_MOLD)
    add_link_options(-fuse-ld=mold)
  elseif(CORVALA_LLD)
    add_link_options(-fuse-ld=lld)
  endif()
endif()

# Static libraries are thin archives: they name their objects instead of
# holding copies, so making one writes a small index, not every object a
# second time. Nothing outside the build folder links them.
foreach(lang C CXX)
  set(CMAKE_${lang}_ARCHIVE_CREATE "<CMAKE_AR> qcT <TARGET> <LINK_FLAGS> <OBJECTS>")
  set(CMAKE_${lang}_ARCHIVE_APPEND "<CMAKE_AR> qT <TARGET> <LINK_FLAGS> <OBJECTS>")
endforeach()

# ---- test binaries ---------------------------------------------------------------------------
# Unity builds for the test binaries (see corvala_add_test_binary). GCC's
# precompiled headers were measured and are not used: theirs are 130-200 MB
# files that every compile maps, which made a parallel build of the tests
# about 70 % dearer in CPU time than plain compiles.
option(CORVALA_UNITY_TESTS "Compile each test binary's sources in batches" ON)

# ---- libraries -------------------------------------------------------------------------------
# The libraries' sources are compiled in batches too: most of a window
# source's compile time is spent parsing the same Qt headers, so a batch of
# sixteen costs little more than its largest member. Units name their sources
# by paths relative to the checkout (see _corvala_unity_sources), so fresh
# clones still share the compiler cache. A source with compile settings of
# its own (an instruction set, a definition) and generated sources stay
# apart, as do targets that run moc; a target sets CORVALA_NO_UNITY to stay
# out entirely, and a program sets CORVALA_UNITY to be batched as well.
option(CORVALA_UNITY_LIBRARIES "Compile each library's sources in batches" ON)

function(_corvala_collect_targets dir out)
  get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    _corvala_collect_targets("${sub}" more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# Writes the batch units of a target, sixteen sources each, into `folder`:
# `relatives` are the sources' paths relative to the checkout, which the
# units include (CMake's own unity files name them by absolute paths, so
# two clones would not share the compiler cache). Sets `out_var` to the
# units.
function(corvala_write_unity_units target folder relatives out_var)
  list(LENGTH relatives count)
  set(units "")
  set(batch "")
  set(position 0)
  set(index 0)
  foreach(relative IN LISTS relatives)
    string(APPEND batch "#include \"${relative}\"\n")
    math(EXPR position "${position} + 1")
    math(EXPR in_batch "${position} % 16")
    if(in_batch EQUAL 0 OR position EQUAL count)
      set(unit "${folder}/unit_${index}.cpp")
      file(CONFIGURE OUTPUT "${unit}" CONTENT "// Written by CMake: one compile unit of ${target}.\n${batch}" @ONLY)
      list(APPEND units "${unit}")
      set(batch "")
      math(EXPR index "${index} + 1")
    endif()
  endforeach()
  set(${out_var} ${units} PARENT_SCOPE)
endfunction()

# Writes the batches of one library and gives the target them in place of
# its plain sources.
function(_corvala_unity_library target)
  get_target_property(source_dir ${target} SOURCE_DIR)
  get_target_property(sources ${target} SOURCES)
  set(batchable "")
  foreach(source IN LISTS sources)
    if(NOT source MATCHES "\\.cpp$" OR source MATCHES "\\$<")
      continue()
    endif()
    get_filename_component(absolute "${source}" ABSOLUTE BASE_DIR "${source_dir}")
    file(RELATIVE_PATH relative "${CMAKE_SOURCE_DIR}" "${absolute}")
    if(relative MATCHES "^\\.\\." OR NOT EXISTS "${absolute}")
      continue()
    endif()
    set(own_settings FALSE)
    foreach(property GENERATED COMPILE_OPTIONS COMPILE_FLAGS COMPILE_DEFINITIONS INCLUDE_DIRECTORIES
                     SKIP_UNITY_BUILD_INCLUSION)
      get_source_file_property(value "${absolute}" TARGET_DIRECTORY ${target} ${property})
      if(value)
        set(own_settings TRUE)
      endif()
    endforeach()
    if(NOT own_settings)
      list(APPEND batchable "${relative}")
    endif()
  endforeach()
  list(LENGTH batchable count)
  if(count LESS 2)
    return()
  endif()
  corvala_write_unity_units(${target} "${CMAKE_BINARY_DIR}/unity/${target}" "${batchable}" units)
  list(TRANSFORM batchable PREPEND "${CMAKE_SOURCE_DIR}/")
  set_source_files_properties(${batchable} TARGET_DIRECTORY ${target} PROPERTIES HEADER_FILE_ONLY ON)
  # GCC takes every included source for a header and would warn of a class
  # holding a member of a file-local type, which is sound in a source file.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    set_source_files_properties(${units} TARGET_DIRECTORY ${target} PROPERTIES COMPILE_OPTIONS -Wno-subobject-linkage)
  endif()
  target_sources(${target} PRIVATE ${units})
  target_include_directories(${target} PRIVATE "${CMAKE_SOURCE_DIR}")
endfunction()

function(corvala_unity_libraries)
  if(NOT CORVALA_UNITY_LIBRARIES)
    return()
  endif()
  _corvala_collect_targets("${CMAKE_SOURCE_DIR}" targets)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    get_target_property(automoc ${target} AUTOMOC)
    get_target_property(opt_out ${target} CORVALA_NO_UNITY)
    get_target_property(opt_in ${target} CORVALA_UNITY)
    if((type MATCHES "^(STATIC|SHARED|OBJECT|MODULE)_LIBRARY$" OR opt_in) AND NOT automoc AND NOT opt_out)
      _corvala_unity_library(${target})
    endif()
  endforeach()
endfunction()

# ---- sanitizers ------------------------------------------------------------------------------
# CORVALA_SANITIZE: a false value builds without; ON (or "address") with
# AddressSanitizer and UndefinedBehaviorSanitizer; "thread" with
# ThreadSanitizer, which cannot share a build with AddressSanitizer.
#
# Sets CORVALA_SANITIZER_ENVIRONMENT to the variables every test runs with
# (see corvala_add_test_binary): the suppression file of the kind, which
# names only libraries of the system, built without the sanitizer, whose
# reports are not the program's (cmake/lsan-suppressions.txt,
# cmake/tsan-suppressions.txt, each line with its reason), so that a plain
# `ctest` in the build folder applies them.
function(corvala_enable_sanitizers)
  string(TOLOWER "${CORVALA_SANITIZE}" kind)
  set(environment "")
  set(quiet "")
  if(kind STREQUAL "thread")
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
    list(APPEND environment "TSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/cmake/tsan-suppressions.txt")
  elseif(kind MATCHES "^(on|yes|true|y|1|address)$")
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
    # Qt WebEngine (the Internet module's browser, which every start of the
    # program makes) frees objects of its engine through pointers to a
    # smaller type, with sized deletes the check of new and delete types
    # takes for a mismatch; the reports have no frame of the program and
    # cannot be suppressed by library, so that check is off. The program's
    # own deletes through a base without a virtual destructor are refused
    # at compile time (-Wdelete-non-virtual-dtor, part of -Wall).
    list(APPEND environment
      "ASAN_OPTIONS=new_delete_type_mismatch=0"
      "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/cmake/lsan-suppressions.txt"
      "UBSAN_OPTIONS=print_stacktrace=1")
    # GCC's flow analysis of instrumented code warns of values that may be
    # used uninitialized where none is (as GCC's manual says of the
    # sanitizers); std::regex's compiler, which tests and test tools use,
    # draws it at every use. Those targets take these options.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      set(quiet -Wno-maybe-uninitialized)
    endif()
  elseif(CORVALA_SANITIZE)
    message(FATAL_ERROR "CORVALA_SANITIZE is OFF, ON, address or thread, not \"${CORVALA_SANITIZE}\"")
  endif()
  set(CORVALA_SANITIZER_ENVIRONMENT "${environment}" PARENT_SCOPE)
  set(CORVALA_SANITIZER_TEST_OPTIONS "${quiet}" PARENT_SCOPE)
endfunction()

# ---- shared libraries ------------------------------------------------------------------------
#   corvala_shared_library(<target> SOURCES <files...> LIBS <targets...> EXPORTS <names...>
#                          [C_EXPORTS <names...>])
#
# A shared library of the program folder (bin/) that exports only what is
# named: its own code is compiled with hidden visibility (the exported class
# marks itself visible), and a linker version script keeps every other
# symbol local, including those of the static libraries linked into it.
# Each EXPORTS entry is a line of the script's extern "C++" block: a
# demangled pattern ("CQuolder::*") or a quoted exact name ("\"vtable for
# CQuolder\""). C_EXPORTS are plain C names, listed outside that block.
function(corvala_shared_library target)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;EXPORTS;C_EXPORTS" ${ARGN})
  add_library(${target} SHARED ${ARG_SOURCES})
  set_target_properties(${target} PROPERTIES
    CXX_VISIBILITY_PRESET hidden
    C_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  set(lines "")
  foreach(name IN LISTS ARG_EXPORTS)
    string(APPEND lines "      ${name};\n")
  endforeach()
  set(c_lines "")
  foreach(name IN LISTS ARG_C_EXPORTS)
    string(APPEND c_lines "    ${name};\n")
  endforeach()
  set(cxx_block "")
  if(lines)
    set(cxx_block "    extern \"C++\" {\n${lines}    };\n")
  endif()
  set(script "${CMAKE_CURRENT_BINARY_DIR}/${target}.exports.map")
  file(GENERATE OUTPUT "${script}" CONTENT "{\n  global:\n${c_lines}${cxx_block}  local: *;\n};\n")
  target_link_options(${target} PRIVATE "LINKER:--version-script=${script}")
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${script}")
  target_link_libraries(${target} PRIVATE ${ARG_LIBS})
endfunction()
