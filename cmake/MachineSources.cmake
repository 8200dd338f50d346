# The machine's sources (processor, bus, picture, sound, boards and the frame
# loop), shared by the native build and the WebAssembly build in web/, and
# the base below it (whole-file writes and reads, which the platform's
# settings file uses too).
set(CORVANE_ROOT ${CMAKE_CURRENT_LIST_DIR}/..)
file(GLOB CORVANE_BASE_SOURCES CONFIGURE_DEPENDS ${CORVANE_ROOT}/base/*.cpp)
file(GLOB CORVANE_MACHINE_SOURCES CONFIGURE_DEPENDS
  ${CORVANE_ROOT}/core/*.cpp
  ${CORVANE_ROOT}/cpu/*.cpp
  ${CORVANE_ROOT}/ppu/*.cpp
  ${CORVANE_ROOT}/apu/*.cpp
  ${CORVANE_ROOT}/mappers/*.cpp)
