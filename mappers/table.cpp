// The table of supported boards, ascending by number.
#include "mappers/boards.h"
#include "mappers/mapper.h"

const MapperEntry MapperTable[] = {
    {0, Mapper0Init},
    {-1, nullptr},
};
