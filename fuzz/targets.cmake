# The fuzz targets and the sources each one feeds besides the machine: read
# by fuzz/CMakeLists.txt (the fuzzers) and by tests/CMakeLists.txt (the
# replay of their regression inputs).
set(CORVANE_FUZZ_DIR ${CMAKE_CURRENT_LIST_DIR})
set(CORVANE_FUZZ_TARGETS image savefile script registry machine options state)
set(CORVANE_FUZZ_SOURCES_image ${CORVANE_FUZZ_DIR}/image_fuzzer.cpp)
set(CORVANE_FUZZ_SOURCES_savefile ${CORVANE_FUZZ_DIR}/savefile_fuzzer.cpp)
set(CORVANE_FUZZ_SOURCES_script ${CORVANE_FUZZ_DIR}/script_fuzzer.cpp
  ${PROJECT_SOURCE_DIR}/frontends/headless/script.cpp)
set(CORVANE_FUZZ_SOURCES_registry ${CORVANE_FUZZ_DIR}/registry_fuzzer.cpp
  ${PROJECT_SOURCE_DIR}/platform/registry.cpp)
set(CORVANE_FUZZ_SOURCES_machine ${CORVANE_FUZZ_DIR}/machine_fuzzer.cpp
  ${CORVANE_FUZZ_DIR}/machine_program.cpp)
set(CORVANE_FUZZ_SOURCES_options ${CORVANE_FUZZ_DIR}/options_fuzzer.cpp
  ${PROJECT_SOURCE_DIR}/frontends/headless/options.cpp)
set(CORVANE_FUZZ_SOURCES_state ${CORVANE_FUZZ_DIR}/state_fuzzer.cpp
  ${PROJECT_SOURCE_DIR}/tests/support/cart.cpp ${PROJECT_SOURCE_DIR}/tests/support/board_images.cpp)
