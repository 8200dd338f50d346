// corvane-board-images DIR: writes the exerciser image of every board in the
// MapperTable (tests/support/board_images.h), in both shapes, as
// DIR/boardNNN_rom.nes and DIR/boardNNN_ram.nes. They are the per-board
// fixtures of scripts/compare_frames.sh, which runs two builds over them
// frame for frame.
#include <cstdio>
#include <string>

#include "mappers/mapper.h"
#include "tests/support/board_images.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: corvane-board-images DIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  int count = 0;
  for (const MapperEntry* e = MapperTable; e->number != -1; e++) {
    for (ExerciserShape shape : kExerciserShapes) {
      char name[32];
      std::snprintf(name, sizeof name, "/board%03d_%s.nes", int(e->number), ExerciserShapeName(shape));
      WriteFile(dir + name, BoardExerciser(e->number, shape).bytes);
      count++;
    }
  }
  std::printf("%d images in %s\n", count, dir.c_str());
  return 0;
}
