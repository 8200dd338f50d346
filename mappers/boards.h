// Init routines of the boards in the MapperTable, declared from the board
// list (mappers/board_list.h).
#pragma once

#define BOARD(number, name, init) void init();
#include "mappers/board_list.h"
#undef BOARD
