# Test helpers shared by every folder.
#
#   corvala_add_test_binary(NAME <name> SOURCES <files...> LIBS <targets...>)
#
# builds one GoogleTest binary per folder, linked with the shared test main
# (corvala_testmain), and registers its cases with CTest. Test binaries land
# in build/tests so that they stay out of the program folder.
if(CORVALA_BUILD_TESTS)
  enable_testing()
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()

function(corvala_add_test_binary)
  if(NOT CORVALA_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${ARG_NAME} ${ARG_SOURCES})
  target_link_libraries(${ARG_NAME} PRIVATE corvala_testmain ${ARG_LIBS})
  set_target_properties(${ARG_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests")
  # Fixtures are read from the source tree: tests/fixtures beside the sources.
  target_compile_definitions(${ARG_NAME} PRIVATE
    CORVALA_FIXTURE_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests/fixtures")
  gtest_discover_tests(${ARG_NAME} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()
