// The table of supported boards, ascending by number.
#include "mappers/boards.h"
#include "mappers/mapper.h"

const MapperEntry MapperTable[] = {
    {0, Mapper0Init},
    {1, Mapper1Init},
    {2, Mapper2Init},
    {3, Mapper3Init},
    {4, Mapper4Init},
    {7, Mapper7Init},
    {8, Mapper8Init},
    {11, Mapper11Init},
    {13, Mapper13Init},
    {34, Mapper34Init},
    {66, Mapper66Init},
    {-1, nullptr},
};
