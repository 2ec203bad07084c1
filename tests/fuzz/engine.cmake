# The NK table of contents and the BootCfg patch in block 0.
devsw_add_fuzzer(bootcfg_fuzz
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bootcfg_fuzz.cpp
  LIBS updater_engine fuzz_support)
# The firmware package through the whole check and update, in process.
devsw_add_fuzzer(package_fuzz
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/package_fuzz.cpp
  LIBS updater_engine fuzz_support)
# The signature trailer of a package and its CMS structure, with and without a keyring.
devsw_add_fuzzer(signature_trailer_fuzz
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/signature_trailer_fuzz.cpp
  LIBS updater_package OpenSSL::Crypto)
