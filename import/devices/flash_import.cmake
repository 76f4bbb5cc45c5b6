# The flash-disk back end of device import, the USB disk test, and the
# device import manager over its back ends.
find_package(Qt6 REQUIRED COMPONENTS Widgets)

# The flash-disk back end and the USB disk test.
add_library(import_devices_flash STATIC
  usb_disk_probe.cpp
  flash_disk_source.cpp
)
target_include_directories(import_devices_flash PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(import_devices_flash
  PUBLIC platform_win
  PRIVATE idl_messages platform_ui imaging_settings)

# The manager over its back ends (the camera and scanner back ends are
# linked in by the program where they are built).
add_library(import_devices_manager STATIC
  device_import_manager.cpp
)
target_include_directories(import_devices_manager PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(import_devices_manager
  PUBLIC import_devices_flash platform_win
  PRIVATE imaging_settings)

corvala_add_test_binary(NAME import_devices_flash_tests
  SOURCES
    tests/flash_disk_source_test.cpp
    tests/device_import_manager_test.cpp
  LIBS import_devices_manager import_devices_flash idl_messages platform_ui imaging_settings Qt6::Widgets)
