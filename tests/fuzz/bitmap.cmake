# CCeBitmap::Load over arbitrary file images, then drawing what it made.
devsw_add_fuzzer(bitmap_fuzz
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bitmap_fuzz.cpp ${CMAKE_SOURCE_DIR}/updater/shell/bitmap.cpp
  LIBS platform_gui)
target_include_directories(bitmap_fuzz PRIVATE ${CMAKE_SOURCE_DIR}/updater/shell)
