# The ZIP reader (open, walk every entry, extract to memory) and the text resource reader.
devsw_add_fuzzer(zip_reader_fuzz
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/zip_reader_fuzz.cpp
  LIBS updater_zip)
devsw_add_fuzzer(textres_fuzz
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/textres_fuzz.cpp ${CMAKE_SOURCE_DIR}/updater/shell/text_res.cpp
  LIBS platform_fs)
target_include_directories(textres_fuzz PRIVATE ${CMAKE_SOURCE_DIR}/updater/shell)
# Entries extracted into files: the directory chain and device path resolution.
devsw_add_fuzzer(zip_extract_fuzz
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/zip_extract_fuzz.cpp
  LIBS updater_zip platform_fs fuzz_support)
