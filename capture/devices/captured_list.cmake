# The web camera's strip of captured pictures (model, layout, view) and the
# snapshot settings dialogs with the file name box.
find_package(Qt6 REQUIRED COMPONENTS Widgets)

add_library(capture_captured_list STATIC
  ${CMAKE_CURRENT_LIST_DIR}/captured_picture_list.cpp
  ${CMAKE_CURRENT_LIST_DIR}/captured_list_layout.cpp
  ${CMAKE_CURRENT_LIST_DIR}/captured_list_view.cpp
)
target_include_directories(capture_captured_list PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(capture_captured_list
  PUBLIC imaging_model platform_ui
  PRIVATE imaging_display imaging_filters imaging_pixels imaging_settings library_helpers platform_win
  resources_strings skin_pages)

add_library(capture_snapshot_dialogs STATIC
  ${CMAKE_CURRENT_LIST_DIR}/file_name_edit.cpp
  ${CMAKE_CURRENT_LIST_DIR}/snapshot_settings_dlg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/snapshot_save_options_dlg.cpp
)
target_include_directories(capture_snapshot_dialogs PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(capture_snapshot_dialogs
  PUBLIC capture_base platform_ui skin_controls
  PRIVATE capture_sheet library_helpers platform_win resources_strings)

corvala_add_test_binary(NAME capture_captured_list_tests
  SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/tests/captured_picture_list_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/captured_list_layout_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/captured_list_view_test.cpp
  LIBS capture_captured_list imaging_codecs imaging_display imaging_model skin_pages platform_win Qt6::Widgets)

corvala_add_test_binary(NAME capture_snapshot_dialogs_tests
  SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/tests/snapshot_settings_dlg_test.cpp
  LIBS capture_snapshot_dialogs capture_sheet capture_base skin_controls platform_win Qt6::Widgets)
if(TARGET capture_snapshot_dialogs_tests)
  add_dependencies(capture_snapshot_dialogs_tests skin_resources)
  corvala_build_paths(capture_snapshot_dialogs_tests CORVALA_UI_DIR "${CORVALA_PROGRAM_DIR}/UI")
  corvala_golden_images(capture_snapshot_dialogs_tests)
endif()
