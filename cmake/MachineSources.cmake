# The machine's sources (processor, bus, picture, sound, boards and the frame
# loop), shared by the native build and the WebAssembly build in web/.
set(CORVANE_ROOT ${CMAKE_CURRENT_LIST_DIR}/..)
file(GLOB CORVANE_MACHINE_SOURCES CONFIGURE_DEPENDS
  ${CORVANE_ROOT}/core/*.cpp
  ${CORVANE_ROOT}/cpu/*.cpp
  ${CORVANE_ROOT}/ppu/*.cpp
  ${CORVANE_ROOT}/apu/*.cpp
  ${CORVANE_ROOT}/mappers/*.cpp)
