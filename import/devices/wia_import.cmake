# The camera back end of device import: the back end, its transfer thread
# and its event and data callbacks.
add_library(import_devices_wia STATIC
  wia_callbacks.cpp
  wia_import_source.cpp
)
target_include_directories(import_devices_wia PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(import_devices_wia
  PUBLIC imaging_devices_camera idl_messages platform_com platform_ui platform_win Threads::Threads)

corvala_add_test_binary(NAME import_devices_wia_tests DEVICE_STACKS
  SOURCES
    tests/wia_callbacks_test.cpp
    tests/wia_import_source_test.cpp
  LIBS import_devices_wia imaging_codecs)
corvala_build_paths(import_devices_wia_tests
  CORVALA_FIXTURE_DIR "${CMAKE_CURRENT_SOURCE_DIR}/tests/fixtures"
  CORVALA_CAMERA_FIXTURE_DIR "${CMAKE_SOURCE_DIR}/components/imaging-devices/tests/fixtures/camera")
