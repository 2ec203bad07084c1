# nandimg's readers of nand.img.
devsw_add_fuzzer(nand_image_fuzz
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/nand_image_fuzz.cpp
  LIBS nandimg_core fuzz_support)
# One read-only chip for every session, and reads of pages the input left erased without the
# register cycles (see the target).
target_link_options(nand_image_fuzz PRIVATE -Wl,--wrap=_Z14FMD_ReadSectorjPhP10SectorInfoj
  -Wl,--wrap=_Z18FMD_GetBlockStatusj
  -Wl,--wrap=_ZN3sim4nand8NandChip4openERKNSt10filesystem7__cxx114pathENS1_7OptionsEPNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEE)
# The fault files of the simulated chip and controller, and scripted input: one harness,
# the reader chosen by HOST_FILE.
set(host_file_libs sim_nand sim_pmc platform_host)
devsw_add_fuzzer(nand_faults_fuzz SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/host_files_fuzz.cpp LIBS ${host_file_libs})
devsw_add_fuzzer(pmc_faults_fuzz SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/host_files_fuzz.cpp LIBS ${host_file_libs})
devsw_add_fuzzer(script_fuzz SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/host_files_fuzz.cpp LIBS ${host_file_libs})
target_compile_definitions(nand_faults_fuzz PRIVATE HOST_FILE=1)
target_compile_definitions(pmc_faults_fuzz PRIVATE HOST_FILE=2)
target_compile_definitions(script_fuzz PRIVATE HOST_FILE=3)
