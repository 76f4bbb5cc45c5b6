# The library object at library/ itself: CMediaLibrary and its view filters,
# over the sub-folders' targets.
add_library(library_object STATIC
  damaged_file_keeper.cpp
  default_field_table.cpp
  library_backup_folder.cpp
  media_filter_list.cpp
  media_id_list.cpp
  media_library.cpp
  media_library_add.cpp
  media_library_add_list.cpp
  media_library_commit.cpp
  media_library_recovery.cpp
  media_library_fields.cpp
  media_library_items.cpp
  media_library_metadata.cpp
  media_library_records.cpp
  media_library_scenes.cpp
  media_library_search.cpp
  media_library_views.cpp
  whole_file_buffer.cpp
)
target_include_directories(library_object PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(library_object PUBLIC library_tree library_scenes library_recognition library_items
  library_storage imaging_settings platform_win)

# Camera-like JPEG pictures with Exif for the tests and the import benchmark.
add_library(library_exif_jpeg_maker STATIC tests/exif_jpeg_maker.cpp)
target_include_directories(library_exif_jpeg_maker PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(library_exif_jpeg_maker PUBLIC imaging_codecs platform_win)

corvala_add_test_binary(NAME library_tests
  SOURCES
  tests/media_library_test.cpp
  tests/media_library_damaged_test.cpp
  tests/media_library_views_test.cpp
  tests/media_library_add_test.cpp
  tests/media_library_commit_test.cpp
  tests/media_library_recovery_test.cpp
  tests/media_library_metadata_test.cpp
  tests/media_library_import_test.cpp
  tests/media_library_threads_test.cpp
  LIBS library_object library_exif_jpeg_maker components_media_test_files)
