# Test helpers shared by every folder.
#
#   corvala_add_test_binary(NAME <name> SOURCES <files...> LIBS <targets...> [DEVICE_STACKS])
#
# builds one GoogleTest binary per folder, linked with the shared test main
# (corvala_testmain), and registers its cases with CTest. Test binaries land
# in build/tests so that they stay out of the program folder.
#
#   corvala_build_paths(<target> <NAME> <path> [<NAME> <path>...])
#
# gives a test or benchmark binary the absolute paths it needs (see
# testing/build_paths.h): each NAME becomes a macro yielding its path.
#
#   corvala_golden_images(<target>)
#
# lets a test binary compare windows with golden images
# (testing/ui/golden_image.h): the goldens are read from the folder's
# tests/goldens, and the pictures of a failed comparison are written into
# build/tests/golden-output/<target>.
if(CORVALA_BUILD_TESTS)
  enable_testing()
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()

# The paths go into one generated source per binary, not into -D strings: a
# compile line with an absolute path differs between two clones, and every
# compile of the binary would miss the compiler cache. The sources are
# written once every folder is read (corvala_finish_targets), since a
# binary may be given paths in several places.
function(corvala_build_paths target)
  # A build without tests has no test binaries to give paths to.
  if(NOT TARGET ${target})
    return()
  endif()
  set(source "${CMAKE_BINARY_DIR}/build_paths/${target}.cpp")
  get_target_property(known ${target} CORVALA_BUILD_PATHS)
  if(NOT known)
    target_sources(${target} PRIVATE "${source}")
    set_source_files_properties("${source}" PROPERTIES GENERATED TRUE)
    target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR})
    set_property(GLOBAL APPEND PROPERTY CORVALA_BUILD_PATH_TARGETS ${target})
  endif()
  set(pairs ${ARGN})
  while(pairs)
    list(POP_FRONT pairs name value)
    set_property(TARGET ${target} APPEND PROPERTY CORVALA_BUILD_PATHS "${name}" "${value}")
    target_compile_definitions(${target} PRIVATE
      "${name}=::corvala::testing::BuildPath(\"${name}\")")
  endwhile()
endfunction()

function(_corvala_write_build_paths target)
  get_target_property(pairs ${target} CORVALA_BUILD_PATHS)
  set(table "")
  while(pairs)
    list(POP_FRONT pairs name value)
    string(APPEND table "  if (name == \"${name}\") return \"${value}\";\n")
  endwhile()
  file(GENERATE OUTPUT "${CMAKE_BINARY_DIR}/build_paths/${target}.cpp" CONTENT "// Written by CMake: the build paths of ${target}.
#include <cstdio>
#include <cstdlib>

#include \"testing/build_paths.h\"

const char* corvala::testing::BuildPath(std::string_view name) {
${table}  std::fprintf(stderr, \"this binary has no build path named %.*s\\n\", static_cast<int>(name.size()), name.data());
  std::abort();
}
")
endfunction()

# A test binary compiles its sources sixteen at a time as one unit: most of a
# test source's compile time goes to the headers it shares with its
# neighbours (GoogleTest, Qt, the folder's own). Replaces `sources_var` with
# the units and the sources, the latter as headers only.
function(_corvala_unity_sources target sources_var)
  set(cpp_sources ${${sources_var}})
  list(FILTER cpp_sources INCLUDE REGEX "\\.cpp$")
  set(relatives "")
  foreach(source IN LISTS cpp_sources)
    get_filename_component(absolute "${source}" ABSOLUTE)
    file(RELATIVE_PATH relative "${CMAKE_SOURCE_DIR}" "${absolute}")
    list(APPEND relatives "${relative}")
  endforeach()
  corvala_write_unity_units(${target} "${CMAKE_CURRENT_BINARY_DIR}/${target}_unity" "${relatives}" units)
  set_source_files_properties(${cpp_sources} PROPERTIES HEADER_FILE_ONLY ON)
  set(${sources_var} ${units} ${${sources_var}} PARENT_SCOPE)
endfunction()

function(corvala_add_test_binary)
  if(NOT CORVALA_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "DEVICE_STACKS" "NAME" "SOURCES;LIBS" ${ARGN})
  if(CORVALA_UNITY_TESTS)
    _corvala_unity_sources(${ARG_NAME} ARG_SOURCES)
  endif()
  add_executable(${ARG_NAME} ${ARG_SOURCES})
  target_link_libraries(${ARG_NAME} PRIVATE corvala_testmain ${ARG_LIBS})
  set_property(GLOBAL APPEND PROPERTY CORVALA_TEST_BINARIES ${ARG_NAME})
  set_target_properties(${ARG_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests")
  # Test code is not optimised: the code under test comes optimised from its
  # libraries, and optimising the large test units (GoogleTest's expanded
  # assertions above all) costs about a third of their compile time for
  # nothing the tests check.
  target_compile_options(${ARG_NAME} PRIVATE $<$<CONFIG:RelWithDebInfo,Release>:-O0> ${CORVALA_SANITIZER_TEST_OPTIONS})
  # Fixtures are read from the source tree: tests/fixtures beside the sources.
  corvala_build_paths(${ARG_NAME} CORVALA_FIXTURE_DIR "${CMAKE_CURRENT_SOURCE_DIR}/tests/fixtures")
  # NO_PRETTY_VALUES: a parameterised test is named by its generator's name
  # (or index), not by its parameter printed as bytes, which holds addresses
  # that change from build to build and widens every line of ctest's output.
  gtest_discover_tests(${ARG_NAME} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES)
  # The discovered tests' environment is set by a file CTest reads after the
  # list of the binary's tests (<name>_TESTS): a list given to
  # gtest_discover_tests reaches the tests cut at its first semicolon.
  # FONTCONFIG_FILE: the tests see the same fonts on every machine
  # (testing/fonts/fonts.conf), so that font lists and golden images do not
  # change with the fonts a machine happens to have.
  set(environment "QT_QPA_PLATFORM=offscreen" "FONTCONFIG_FILE=${CMAKE_SOURCE_DIR}/testing/fonts/fonts.conf"
    ${CORVALA_SANITIZER_ENVIRONMENT})
  # DEVICE_STACKS: the binary (or the program it starts, which inherits the
  # environment) drives the camera and scanner libraries, which load their
  # drivers at run time and unload them before the leak check at exit;
  # allocations are recorded with the whole call stack (which costs time),
  # so that a leak of theirs still names the library that loaded them (see
  # cmake/lsan-suppressions.txt).
  if(ARG_DEVICE_STACKS)
    corvala_build_paths(${ARG_NAME} CORVALA_SANE_TOOL_PRELOAD "$<TARGET_FILE:corvala_deferred_cancel>")
    add_dependencies(${ARG_NAME} corvala_deferred_cancel)
  endif()
  # Under a virtual X server the Qt Quick scene behind the web view would
  # draw through Mesa's software OpenGL, whose code compiled at run time
  # registers its unwind tables under the C++ unwinder's lock, allocating
  # there: a whole-stack recording of that allocation unwinds under the same
  # lock and waits on itself. Mesa's driver is also unloaded before the leak
  # check, which leaves its own blocks nameless. Such runs draw the scene in
  # software without OpenGL, as offscreen ones do.
  if(ARG_DEVICE_STACKS AND CORVALA_SANITIZER_ENVIRONMENT MATCHES "LSAN_OPTIONS")
    list(TRANSFORM environment REPLACE "^ASAN_OPTIONS=(.*)$" "ASAN_OPTIONS=\\1:fast_unwind_on_malloc=0")
    list(APPEND environment "QT_XCB_GL_INTEGRATION=none" "QT_QUICK_BACKEND=software")
  endif()
  set(script "${CMAKE_CURRENT_BINARY_DIR}/${ARG_NAME}_environment.cmake")
  file(CONFIGURE OUTPUT "${script}" CONTENT "if(${ARG_NAME}_TESTS)
  set_tests_properties(\${${ARG_NAME}_TESTS} PROPERTIES ENVIRONMENT [==[${environment}]==])
endif()
" @ONLY)
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${script}")
endfunction()

function(corvala_golden_images target)
  if(NOT TARGET ${target})
    return()
  endif()
  target_link_libraries(${target} PRIVATE corvala_golden_image)
  corvala_build_paths(${target}
    CORVALA_GOLDEN_DIR "${CMAKE_CURRENT_SOURCE_DIR}/tests/goldens"
    CORVALA_GOLDEN_OUTPUT_DIR "${CMAKE_BINARY_DIR}/tests/golden-output/${target}")
endfunction()

# Whether `target` links `wanted`, directly or through the libraries it
# links; the answer goes into `out`.
function(_corvala_links out target wanted)
  set(seen "")
  set(queue ${target})
  while(queue)
    list(POP_FRONT queue current)
    if(current STREQUAL wanted)
      set(${out} TRUE PARENT_SCOPE)
      return()
    endif()
    if(NOT TARGET ${current} OR current IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${current})
    get_target_property(imported ${current} IMPORTED)
    if(imported)
      continue()
    endif()
    get_target_property(type ${current} TYPE)
    get_target_property(links ${current} INTERFACE_LINK_LIBRARIES)
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(own ${current} LINK_LIBRARIES)
      list(APPEND links ${own})
    endif()
    foreach(lib IN LISTS links)
      if(lib MATCHES "^\\$<LINK_ONLY:([^>]+)>$")
        set(lib "${CMAKE_MATCH_1}")
      endif()
      if(lib AND NOT lib MATCHES "^\\$<" AND NOT lib MATCHES "^::@" AND NOT lib MATCHES "-NOTFOUND$")
        list(APPEND queue ${lib})
      endif()
    endforeach()
  endwhile()
  set(${out} FALSE PARENT_SCOPE)
endfunction()

# Runs once every folder is read: writes the build paths of every binary
# that has some, and gives every test binary of skinned windows the
# program's string table (testing/ui/string_table_default.cpp).
function(corvala_finish_targets)
  get_property(targets GLOBAL PROPERTY CORVALA_BUILD_PATH_TARGETS)
  foreach(target IN LISTS targets)
    _corvala_write_build_paths(${target})
  endforeach()
  get_property(binaries GLOBAL PROPERTY CORVALA_TEST_BINARIES)
  if(binaries)
    add_library(corvala_test_string_table OBJECT "${CMAKE_SOURCE_DIR}/testing/ui/string_table_default.cpp")
    target_link_libraries(corvala_test_string_table PRIVATE GTest::gtest skin_pages resources_strings)
    foreach(binary IN LISTS binaries)
      _corvala_links(skinned ${binary} skin_pages)
      if(skinned)
        target_link_libraries(${binary} PRIVATE corvala_test_string_table resources_strings)
      endif()
    endforeach()
  endif()
endfunction()
