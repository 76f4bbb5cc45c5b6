# Scanners over SANE behind the image source protocol's entry point
# (scanner_*, twain_dsm*). README.md is the map.
add_library(components_imaging_devices_scanner STATIC
  scanner_page.cpp
  scanner_sane_library.cpp
  twain_dsm.cpp
)
target_include_directories(components_imaging_devices_scanner PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(components_imaging_devices_scanner
  PUBLIC platform_win
  PRIVATE platform_ui ${CMAKE_DL_LIBS} Threads::Threads)
# The library's pthread_setcanceltype (scanner_sane_library.cpp) must be the
# one the scanner backends bind to when they are loaded.
target_link_options(components_imaging_devices_scanner INTERFACE
  "LINKER:--export-dynamic-symbol=pthread_setcanceltype")

find_package(Qt6 REQUIRED COMPONENTS Widgets)
corvala_add_test_binary(NAME components_imaging_devices_scanner_tests DEVICE_STACKS
  SOURCES
    tests/scanner_page_test.cpp
    tests/twain_dsm_test.cpp
  LIBS components_imaging_devices_scanner platform_ui Qt6::Widgets)
