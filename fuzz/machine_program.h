// The input language of the machine fuzz target: a cartridge description and
// a list of operations, compiled into a 6502 program.
//
// Input layout (bytes past the end read as 0):
//   0  board: index into the MapperTable (modulo its length)
//   1  program size: 16 KB units, 1 + (byte mod 32), or with bit 7 set the
//      power of two 1 << (byte mod 6)                       (up to 512 KB)
//   2  pattern size: 8 KB units, byte mod 33, or with bit 7 set 0 or a
//      power of two; 0 = pattern RAM                        (up to 256 KB)
//   3  header flags: bit 0 mirroring, 1 battery, 2 trainer, 3 four-screen
//   4  header byte 7, low four bits (the board number fills the high ones)
//   5  save file before the load: kSave* (low two bits); bits 2-7 with
//      byte 6 give the length of a raw save taken from the input
//   6  (see above)
//   7  run: bits 0-1 frames past the second, bits 4-6 frame skip when
//      bit 7 is set, bit 3 clipping
//   8  seed of the pattern, trainer and save contents and of the pads
//   .. raw save bytes (save mode kSaveRaw), then operations to the end.
//
// Every operation starts with a head byte: the kind in its low four bits
// (modulo kOpKinds), the region of its address operand in bits 4-6. It then
// takes the bytes its kind says; an address is two bytes (low, high) placed
// inside the region by AddressIn.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

enum MachineSave : std::uint8_t {
  kSaveNone = 0,     // no save file
  kSaveRaw = 1,      // the input's bytes as the file
  kSaveEncoded = 2,  // a well-formed save of seeded contents
  kSaveEmpty = 3,    // an empty file
};

enum MachineOp : std::uint8_t {
  kOpStore,        // addr, value: LDA #v / STA addr
  kOpLoad,         // addr: LDA addr
  kOpSerial,       // addr, value: five writes of value >> 0..4 (a serial load)
  kOpSweepStore,   // addr, count, value: STA addr,X for X = count-1 .. 0, value ^ X
  kOpRepeatStore,  // addr, count, value: count writes of value ^ X to one address
  kOpSweepLoad,    // addr, count: LDA addr,X for X = count-1 .. 0
  kOpModify,       // addr, kind: INC/DEC/ASL/LSR/ROL/ROR addr (read, two writes)
  kOpSpriteDma,    // page: STA $4014
  kOpPads,         // port, count: strobe, then count reads of $4016 or $4017
  kOpWait,         // lines: a delay of about that many lines
  kOpWaitVblank,   // poll $2002 until the vertical blank flag is set
  kOpInterrupts,   // on: CLI or SEI
  kOpBreak,        // BRK (through the interrupt vector)
  kOpRaw,          // three bytes: one instruction of any kind but a jump or a halt
  kOpToHandler,    // later operations go to the interrupt handler (once)
  kOpKinds
};

// An address operand inside its region: 0 $2000-$2007 (with bit 15 of the
// operand any mirror up to $3FFF), 1 $4000-$4017, 2 $4018-$5FFF,
// 3 $6000-$7FFF, 4 $8000-$FFFF, 5 $5000-$5FFF, 6 $0000-$1FFF, 7 any.
std::uint16_t AddressIn(std::uint8_t region, std::uint8_t lo, std::uint8_t hi);

// The operations' program: main code from $E000, the handlers after it and
// the vectors at $FFFA, as one 8 KB bank. `ops` is the operation part of
// the input.
std::vector<std::uint8_t> CompileMachineProgram(const std::uint8_t* ops, std::size_t size);
