# The simulated controller's line (sentence, frames, image check) and ctlwright's image
# preparation into it.
devsw_add_fuzzer(pmc_frame_fuzz
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/pmc_frame_fuzz.cpp
  LIBS sim_pmc fuzz_support)
devsw_add_fuzzer(pmc_image_fuzz
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/pmc_image_fuzz.cpp
  LIBS ctlwright_core sim_pmc fuzz_support)
