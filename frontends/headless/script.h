// Button scripts for pad 1: lines of "FRAME BUTTONS", held from that frame
// until the next line.
#pragma once

#include <string>
#include <vector>

#include "core/machine.h"

// The console's reset button, beside the pad bits of a step.
constexpr u32 kScriptReset = 1u << 8;

struct ScriptStep {
  u32 frame;    // first frame (counted from 0) the buttons are held
  u32 buttons;  // pad bits: A, B, Select, Start, Up, Down, Left, Right; kScriptReset
};

struct ButtonScript {
  std::vector<ScriptStep> steps;  // ascending by frame

  // The bits held during a frame (the pad bits and kScriptReset).
  u32 ButtonsAt(u32 frame) const;
  // Whether the reset button is pressed at this frame: the first frame of a
  // line that holds Reset after one that does not (a reset held over several
  // lines is one press).
  bool ResetPressedAt(u32 frame) const;
};

// Parses the text of a script. BUTTONS is "-" for none or names joined by
// "+" from A B Select Start Up Down Left Right and Reset (the console's reset
// button); "#" starts a comment. Frame
// numbers must increase from line to line. On failure gives false with a
// message naming the line in error.
bool ParseButtonScript(const std::string& text, ButtonScript& script, std::string& error);
// The same from a file; a file that cannot be read, or that is longer than
// kMaxScriptBytes, is an error too.
constexpr size_t kMaxScriptBytes = size_t(64) << 20;
bool LoadButtonScript(const std::string& path, ButtonScript& script, std::string& error);

// The pad bit of a button name (case-insensitive), or 0 when unknown.
u32 ButtonBit(const std::string& name);
