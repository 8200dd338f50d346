// Placeholder until the save file lands.
#include "core/savefile.h"

u8 SaveFileInUse;
std::string CartridgePath;

std::string SaveFilePath(const char* imagePath) { return std::string(imagePath) + ".srm"; }
int LoadSaveRam() { return 0; }
int StoreSaveRam() { return 0; }
size_t EncodeSaveRam(const u8*, u8*) { return 0; }
size_t DecodeSaveRam(const u8*, size_t, u8*) { return 0; }
