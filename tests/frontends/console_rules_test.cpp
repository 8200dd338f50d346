// Register rules of the console that real programs depend on, each shown by
// a test program of ours (tests/asm) run through corvane-headless
// --test-status: the processor's interrupt entry, the frame-interrupt
// inhibit, the picture port's status, sprite-memory, palette and latch
// reads, the sprite overflow flag, two boards' power-on and interrupt
// enable rules, sprite DMA from OAMADDR, the processor at power-on, the pads
// after their eight buttons, the palette's own entries and the sprite-0 hit. Each program prints a paragraph per check as it starts it,
// so a failure names the check.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/cart.h"
#include "tests/support/runner_kit.h"

namespace {

TEST(ConsoleRules, OurTestProgramsPass) {
  const char* const programs[] = {
      "cpu_brk_keeps_d",      "apu_4017_clears_frame_irq", "ppu_status_clears_vblank",
      "ppu_oam_read",         "ppu_palette_read",          "ppu_open_bus",
      "ppu_sprite_overflow",  "mmc1_power_on_chr",         "mmc5_irq_enable",
      "ppu_oam_dma",          "cpu_power_on",              "pad_reads",
      "ppu_palette_entries",  "ppu_sprite0_hit",
  };
  for (const char* program : programs) {
    Outcome o = RunBinary("--test-status --frames 600 " + TestRom(program));
    EXPECT_EQ(o.status, 0) << program << "\n" << o.out << o.err;
    EXPECT_NE(o.out.find("\n\npassed\nresult: passed\n"), std::string::npos) << program << "\n" << o.out;
  }
}

}  // namespace
