# The GPS test program's sentence splitter and decoders over received bytes.
devsw_add_fuzzer(sentence_fuzz
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/sentence_fuzz.cpp
  LIBS gpsprobe_core)
