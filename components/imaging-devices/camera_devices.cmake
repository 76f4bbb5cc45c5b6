# Cameras through libgphoto2 behind the picture device interfaces, and the
# udev monitor of camera connections.
find_package(PkgConfig REQUIRED)
pkg_check_modules(LIBGPHOTO2 REQUIRED IMPORTED_TARGET libgphoto2)
pkg_check_modules(CAMERA_LIBUDEV REQUIRED IMPORTED_TARGET libudev)

add_library(imaging_devices_camera STATIC
  camera_connect_monitor.cpp
  camera_device_manager.cpp
  wia_properties.cpp
)
target_include_directories(imaging_devices_camera PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(imaging_devices_camera
  PUBLIC platform_com platform_win
  PRIVATE imaging_codecs platform_ui_dialogs PkgConfig::LIBGPHOTO2 PkgConfig::CAMERA_LIBUDEV Threads::Threads)

corvala_add_test_binary(NAME imaging_devices_camera_tests DEVICE_STACKS
  SOURCES
  tests/camera_device_manager_test.cpp
  LIBS imaging_devices_camera imaging_codecs)
corvala_build_paths(imaging_devices_camera_tests
  CORVALA_FIXTURE_DIR "${CMAKE_CURRENT_SOURCE_DIR}/tests/fixtures")
