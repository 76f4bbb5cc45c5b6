# The web camera window (preview, snapshots, the strip of captured
# pictures) and the import of captured pictures with its dialog.
find_package(Qt6 REQUIRED COMPONENTS Widgets)

add_library(capture_web_camera STATIC
  ${CMAKE_CURRENT_LIST_DIR}/web_camera_wnd.cpp
  ${CMAKE_CURRENT_LIST_DIR}/web_camera_wnd_snapshot.cpp
  ${CMAKE_CURRENT_LIST_DIR}/import_photo_dlg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/captured_import.cpp
)
target_include_directories(capture_web_camera PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(capture_web_camera
  PUBLIC capture_base capture_captured_list capture_snapshot_dialogs capture_video skin_pages skin_controls
    platform_ui idl_messages
  PRIVATE components_capture_device viewers_picture library_object library_helpers imaging_codecs imaging_pixels
    imaging_model imaging_settings imaging_display platform_ui_system platform_win resources_strings Qt6::Widgets)

corvala_add_test_binary(NAME capture_web_camera_tests
  SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/tests/web_camera_snapshot_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/web_camera_wnd_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/captured_import_test.cpp
  LIBS capture_web_camera components_capture_device viewers_picture library_object library_helpers
    library_exif_jpeg_maker capture_sheet skin_controls resources_strings imaging_codecs imaging_model platform_win
    Qt6::Widgets)
if(TARGET capture_web_camera_tests)
  add_dependencies(capture_web_camera_tests skin_resources)
  corvala_build_paths(capture_web_camera_tests CORVALA_UI_DIR "${CORVALA_PROGRAM_DIR}/UI")
  corvala_golden_images(capture_web_camera_tests)
endif()
