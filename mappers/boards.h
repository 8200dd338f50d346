// Init routines of the boards in the MapperTable, one line per board.
#pragma once

void Mapper0Init();
