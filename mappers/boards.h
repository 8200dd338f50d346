// Init routines of the boards in the MapperTable, one line per board.
#pragma once

void Mapper0Init();
void Mapper1Init();   // MMC1
void Mapper2Init();   // UxROM
void Mapper3Init();   // CNROM
void Mapper4Init();   // MMC3
void Mapper7Init();   // AxROM
void Mapper8Init();   // 16 KB + 8 KB latch
void Mapper11Init();  // Color Dreams
void Mapper13Init();  // CPROM
void Mapper34Init();  // BNROM / NINA-001
void Mapper66Init();  // GxROM
