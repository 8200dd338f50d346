// The exerciser image of a board: a cartridge whose program writes
// pseudo-random values to every board register, the sound registers and the
// frame counter, with rendering and the NMI on. Every 8 KB program bank
// carries the same program at $FF00 of its window (with the vectors), so
// whatever bank a board maps at $E000 the processor finds it. It copies the
// exerciser into work RAM and jumps there; the exerciser sets a palette and
// name tables, turns rendering and the NMI on, and then stores a
// pseudo-random value at a pseudo-random address in $4000-$FFFF for ever.
// The interrupt handler returns with the I flag set so that a held request
// cannot stall the loop; the loop clears it again.
//
// Shared by the per-board tests and the bench tool that writes the images
// for frame-by-frame comparisons of two builds.
#pragma once

#include <string>

#include "tests/support/cart.h"

// The two shapes every board is exercised in.
enum class ExerciserShape {
  kPatternRom,  // 128 KB program ROM, 128 KB pattern ROM
  kPatternRam,  // 256 KB program ROM, pattern RAM
};
inline constexpr ExerciserShape kExerciserShapes[] = {ExerciserShape::kPatternRom, ExerciserShape::kPatternRam};

CartImage BoardExerciser(int mapper, ExerciserShape shape);

// "rom" or "ram": the shape's part of a file name (boardNNN_rom.nes).
const char* ExerciserShapeName(ExerciserShape shape);
