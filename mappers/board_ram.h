// Memory carried on the cartridge board itself, which some boards show
// through their program or picture windows. Exposed so that window checks
// (tests, tools) can tell such memory from a stray pointer.
#pragma once

#include <span>

#include "core/machine.h"

// Mapper 5 (MMC5): 64 KB program RAM, and the three 1 KB name-table sources
// (ExRAM as a name table, ExRAM data, the fill table).
std::span<u8> Mapper5ProgramRam();
std::span<u8> Mapper5ExRamNameTable();
std::span<u8> Mapper5ExRamData();
std::span<u8> Mapper5FillTable();

// Mapper 6: 32 KB pattern RAM, four 8 KB units.
std::span<u8> Mapper6PatternRam();

// Mapper 19 (Namco 163): 8 KB pattern RAM, eight 1 KB pages.
std::span<u8> Mapper19PatternRam();

// Mappers 28 and 30: 32 KB pattern RAM each, four 8 KB units; mapper 30's
// four-screen name tables are the last 8 KB of it.
std::span<u8> Mapper28PatternRam();
std::span<u8> Mapper30PatternRam();
// Mapper 30 on battery cartridges: the program flash the windows show (a
// copy of the image's program ROM, up to 512 KB).
std::span<u8> Mapper30Flash();

// Mapper 85 (VRC7): 256 KB pattern RAM, 256 pages of 1 KB.
std::span<u8> Mapper85PatternRam();

// Mapper 96: 32 KB pattern RAM, eight 4 KB pages.
std::span<u8> Mapper96PatternRam();

// Mapper 185: 1 KB of $FF, what the picture reads while the pattern ROM is
// disconnected.
std::span<u8> Mapper185BlankPattern();
// Mapper 188: the 8 KB read at $6000-$7FFF: 3, then zeros.
std::span<u8> Mapper188StatusPage();
// Mapper 235: 8 KB of $FF, an unmapped program selection.
std::span<u8> Mapper235FillPage();
