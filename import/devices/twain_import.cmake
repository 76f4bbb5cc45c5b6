# The image source (scanner) back end: listing, acquisition, preview, the
# memory transfer's page buffer and its conversion to 32-bit pixels.
add_library(import_devices_twain STATIC
  scan_page_convert.cpp
  twain_import_source.cpp
)
target_include_directories(import_devices_twain PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(import_devices_twain
  PUBLIC components_imaging_devices_scanner platform_win
  PRIVATE idl_messages platform_ui imaging_model imaging_codecs)

find_package(Qt6 REQUIRED COMPONENTS Widgets)
corvala_add_test_binary(NAME import_devices_twain_tests DEVICE_STACKS
  SOURCES
    tests/scan_page_convert_test.cpp
    tests/twain_import_source_test.cpp
    tests/twain_fake_source_test.cpp
  LIBS import_devices_twain idl_messages platform_ui imaging_model imaging_codecs Qt6::Widgets)
