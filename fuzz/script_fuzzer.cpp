// Any text as a button script: parsing either fails with a message and no
// steps, or gives steps in strictly rising frame order with pad bits only.
#include <cstddef>
#include <cstdint>
#include <string>

#include "frontends/headless/script.h"
#include "fuzz/fuzz_host.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  ButtonScript script;
  script.steps.push_back({7, 1});  // a parse must replace whatever was there
  std::string error;
  if (!ParseButtonScript(text, script, error)) {
    if (error.empty()) FuzzFail("failure without a message", "parse");
    if (!script.steps.empty()) FuzzFail("failed parse kept steps", "parse");
    return 0;
  }
  for (size_t i = 0; i < script.steps.size(); i++) {
    const ScriptStep& s = script.steps[i];
    if (s.buttons > 0xFF) FuzzFail("buttons outside the pad bits", "parse");
    if (i > 0 && s.frame <= script.steps[i - 1].frame) FuzzFail("frames not rising", "parse");
    if (script.ButtonsAt(s.frame) != s.buttons) FuzzFail("ButtonsAt misses a step", "lookup");
    if (s.frame > 0 && script.ButtonsAt(s.frame - 1) != (i ? script.steps[i - 1].buttons : 0)) {
      FuzzFail("ButtonsAt before a step", "lookup");
    }
  }
  return 0;
}
