# The program's set of back ends for the device import manager.
add_library(import_devices STATIC
  device_import_back_ends.cpp
)
target_include_directories(import_devices PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(import_devices PUBLIC import_devices_manager)
target_link_libraries(import_devices PRIVATE import_devices_wia import_devices_twain platform_com platform_ui)
