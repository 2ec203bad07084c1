# The GPS test program's sentence splitter and decoders over received bytes.
devsw_add_fuzzer(sentence_fuzz
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/sentence_fuzz.cpp
  LIBS gpsprobe_core)
# The whole receive path of the window: link, ring, splitter, decoder, views and drawing.
devsw_add_fuzzer(gps_serial_fuzz
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/gps_serial_fuzz.cpp
  LIBS gpsprobe_window sim_gps fuzz_support)
