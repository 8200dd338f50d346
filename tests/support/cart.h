// Cartridge images built in the test: a header plus program and pattern
// banks in which every 8 KB program bank and every 1 KB pattern bank is
// filled with its own bank number, so a window shows which bank it holds.
#pragma once

#include <string>
#include <vector>

#include "core/machine.h"

struct CartSpec {
  int mapper = 0;
  int prg_count = 2;  // 16 KB units
  int chr_count = 1;  // 8 KB units
  bool vertical = false;
  bool battery = false;
  bool trainer = false;
  bool four_screen = false;
};

struct CartImage {
  CartSpec shape;
  std::vector<u8> bytes;  // the whole file

  // Offset of program ROM byte 0 inside bytes.
  size_t PrgOffset() const { return 16 + (shape.trainer ? 512 : 0); }
  size_t ChrOffset() const { return PrgOffset() + size_t(shape.prg_count) * kPrgUnit; }
  // Program ROM byte at an offset into PrgRom (for patching code and vectors).
  u8& Prg(size_t offset) { return bytes[PrgOffset() + offset]; }
  u8& Chr(size_t offset) { return bytes[ChrOffset() + offset]; }
  // Places bytes at processor address `address` of the last 16 KB (or 32 KB
  // image at $8000) as mapper 0 would show them.
  void PutAtCpu(u16 address, const std::vector<u8>& data);
  // Sets the reset, NMI and IRQ vectors in the last 8 KB bank.
  void SetVectors(u16 nmi, u16 reset, u16 irq);
};

// Builds an image; every 8 KB program bank b is filled with b and every 1 KB
// pattern bank c with c (low byte), trainer bytes with $7A.
CartImage MakeCart(const CartSpec& shape);

// Loads an image into the machine (through a temporary file when a path is
// needed). Returns LoadCartridge's result.
int LoadCart(const CartImage& image);
int LoadCartFromFile(const CartImage& image, const std::string& path);

// A fresh temporary directory for the test, removed at exit.
std::string TempDir();
void WriteFile(const std::string& path, const std::vector<u8>& data);
std::vector<u8> ReadFileBytes(const std::string& path);

// Path of an image assembled from tests/asm/NAME.s.
std::string TestRom(const std::string& name);

// Which 8 KB program bank a window shows (by its tag), or -1 when it points
// outside PrgRom.
int PrgBankOf(const u8* window);
// Which 1 KB pattern bank a pattern window shows, or -1 outside ChrRom.
int ChrBankOf(const u8* window);
// PpuRam page of a window, or -1 when it is not in PpuRam.
int PpuPageOf(const u8* window);
