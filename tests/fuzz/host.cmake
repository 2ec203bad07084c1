# nandimg's readers of nand.img.
devsw_add_fuzzer(nand_image_fuzz
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/nand_image_fuzz.cpp
    ${CMAKE_SOURCE_DIR}/tools/nandimg/flash_session.cpp ${CMAKE_SOURCE_DIR}/tools/nandimg/flash_survey.cpp
    ${CMAKE_SOURCE_DIR}/tools/nandimg/info_report.cpp ${CMAKE_SOURCE_DIR}/tools/nandimg/region_reader.cpp
  LIBS updater_nand sim_nand nlohmann_json::nlohmann_json fuzz_support)
target_include_directories(nand_image_fuzz PRIVATE ${CMAKE_SOURCE_DIR}/tools/nandimg ${CMAKE_SOURCE_DIR}/updater/engine)
# The fault files of the simulated chip and controller, and scripted input: one harness,
# the reader chosen by HOST_FILE.
set(host_file_libs sim_nand sim_pmc platform_host)
devsw_add_fuzzer(nand_faults_fuzz SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/host_files_fuzz.cpp LIBS ${host_file_libs})
devsw_add_fuzzer(pmc_faults_fuzz SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/host_files_fuzz.cpp LIBS ${host_file_libs})
devsw_add_fuzzer(script_fuzz SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/host_files_fuzz.cpp LIBS ${host_file_libs})
target_compile_definitions(nand_faults_fuzz PRIVATE HOST_FILE=1)
target_compile_definitions(pmc_faults_fuzz PRIVATE HOST_FILE=2)
target_compile_definitions(script_fuzz PRIVATE HOST_FILE=3)
