#include "fuzz/machine_program.h"

#include <cstring>

namespace {

constexpr std::uint16_t kBankBase = 0xE000;
constexpr std::size_t kBankSize = 0x2000;
constexpr std::size_t kVectors = kBankSize - 6;  // $FFFA: NMI, reset, IRQ
// Room kept free below the vectors for the closing instructions of the main
// code and of the handler.
constexpr std::size_t kReserve = 32;
constexpr std::uint8_t kFrameCounter = 0x00;  // zero page: NMIs seen

struct Reader {
  const std::uint8_t* data;
  std::size_t size, at = 0;
  bool Done() const { return at >= size; }
  std::uint8_t Byte() { return at < size ? data[at++] : 0; }
};

struct Code {
  std::vector<std::uint8_t> bytes;
  void Put(std::initializer_list<std::uint8_t> b) { bytes.insert(bytes.end(), b); }
  void PutAbs(std::uint8_t opcode, std::uint16_t address) {
    Put({opcode, std::uint8_t(address & 0xFF), std::uint8_t(address >> 8)});
  }
};

// Length of any opcode's instruction (official and not), from the columns of
// the opcode matrix.
int InstructionLength(std::uint8_t op) {
  static constexpr std::uint8_t kByColumn[32] = {
      2, 2, 1, 2, 2, 2, 2, 2, 1, 2, 1, 2, 3, 3, 3, 3,
      2, 2, 1, 2, 2, 2, 2, 2, 1, 3, 1, 3, 3, 3, 3, 3,
  };
  if (op == 0x20) return 3;  // JSR abs
  if (op == 0x40 || op == 0x60) return 1;
  return kByColumn[op & 0x1F];
}

// Jumps, branches, returns and the opcodes that halt the processor would
// take the program away from its own code; they are not emitted raw.
bool Steers(std::uint8_t op) {
  if (op == 0x00 || op == 0x20 || op == 0x40 || op == 0x60 || op == 0x4C || op == 0x6C) return true;
  if ((op & 0x1F) == 0x10) return true;  // branches
  if ((op & 0x1F) == 0x12) return true;  // halts
  if ((op & 0x1F) == 0x02 && op != 0xA2 && op != 0x82 && op != 0xC2 && op != 0xE2) return true;
  return false;
}

// Emits one operation; false when the input has ended.
bool EmitOp(Reader& in, Code& code, bool& toHandler) {
  if (in.Done()) return false;
  std::uint8_t head = in.Byte();
  std::uint8_t kind = std::uint8_t((head & 15) % kOpKinds);
  std::uint8_t region = std::uint8_t(head >> 4);
  auto address = [&] {
    std::uint8_t lo = in.Byte();
    return AddressIn(region, lo, in.Byte());
  };
  switch (kind) {
    case kOpStore: {
      std::uint16_t a = address();
      code.Put({0xA9, in.Byte()});
      code.PutAbs(0x8D, a);
      break;
    }
    case kOpLoad:
      code.PutAbs(0xAD, address());
      break;
    case kOpSerial: {
      // The value's bits go out one per write, lowest first, as a five-bit
      // shift register takes them.
      std::uint16_t a = address();
      code.Put({0xA9, in.Byte()});
      for (int i = 0; i < 5; i++) {
        if (i) code.Put({0x4A});  // LSR A
        code.PutAbs(0x8D, a);
      }
      break;
    }
    case kOpSweepStore: {
      std::uint16_t a = address();
      std::uint8_t count = std::uint8_t(in.Byte() % 64 + 1);
      std::uint8_t value = in.Byte();
      code.Put({0xA2, std::uint8_t(count - 1)});  // LDX #count-1
      code.Put({0x8A, 0x49, value});               // loop: TXA / EOR #value
      code.PutAbs(0x9D, a);                        // STA a,X
      code.Put({0xCA, 0x10, 0xF7});                // DEX / BPL loop
      break;
    }
    case kOpRepeatStore: {
      std::uint16_t a = address();
      std::uint8_t count = std::uint8_t(in.Byte() % 64 + 1);
      std::uint8_t value = in.Byte();
      code.Put({0xA2, count});           // LDX #count
      code.Put({0x8A, 0x49, value});     // loop: TXA / EOR #value
      code.PutAbs(0x8D, a);              // STA a
      code.Put({0xCA, 0xD0, 0xF7});      // DEX / BNE loop
      break;
    }
    case kOpSweepLoad: {
      std::uint16_t a = address();
      std::uint8_t count = std::uint8_t(in.Byte() % 64 + 1);
      code.Put({0xA2, std::uint8_t(count - 1)});  // LDX #count-1
      code.PutAbs(0xBD, a);                        // loop: LDA a,X
      code.Put({0xCA, 0x10, 0xFA});                // DEX / BPL loop
      break;
    }
    case kOpModify: {
      static constexpr std::uint8_t kModify[] = {0xEE, 0xCE, 0x0E, 0x4E, 0x2E, 0x6E};
      std::uint16_t a = address();
      code.PutAbs(kModify[in.Byte() % 6], a);
      break;
    }
    case kOpSpriteDma:
      code.Put({0xA9, in.Byte()});
      code.PutAbs(0x8D, 0x4014);
      break;
    case kOpPads: {
      std::uint8_t b = in.Byte();
      std::uint16_t port = (b & 1) ? 0x4017 : 0x4016;
      std::uint8_t count = std::uint8_t((b >> 1) % 24 + 1);
      code.Put({0xA9, 0x01});
      code.PutAbs(0x8D, 0x4016);  // strobe on
      code.Put({0xA9, 0x00});
      code.PutAbs(0x8D, 0x4016);  // and off: the shift registers hold the pads
      code.Put({0xA2, count});    // LDX #count
      code.PutAbs(0xAD, port);    // loop: LDA port
      code.Put({0xCA, 0xD0, 0xFA});  // DEX / BNE loop
      break;
    }
    case kOpWait: {
      // Y passes of 256 x 5 cycles: about 11 lines each.
      std::uint8_t passes = std::uint8_t(in.Byte() % 48 + 1);
      code.Put({0xA0, passes, 0xA2, 0x00});  // LDY #passes / LDX #0
      code.Put({0xCA, 0xD0, 0xFD});          // inner: DEX / BNE inner
      code.Put({0x88, 0xD0, 0xF8});          // DEY / BNE (to LDX)
      break;
    }
    case kOpWaitVblank:
      code.PutAbs(0x2C, 0x2002);   // BIT $2002
      code.Put({0x10, 0xFB});      // BPL (to BIT)
      break;
    case kOpInterrupts:
      code.Put({std::uint8_t((in.Byte() & 1) ? 0x58 : 0x78)});
      break;
    case kOpBreak:
      code.Put({0x00, 0xEA});  // BRK, its padding byte
      break;
    case kOpRaw: {
      std::uint8_t op = in.Byte(), b1 = in.Byte(), b2 = in.Byte();
      if (Steers(op)) op = 0xEA;
      int length = InstructionLength(op);
      code.Put({op});
      if (length > 1) code.Put({b1});
      if (length > 2) code.Put({b2});
      break;
    }
    case kOpToHandler:
      toHandler = true;
      break;
    default:
      break;
  }
  return true;
}

}  // namespace

std::uint16_t AddressIn(std::uint8_t region, std::uint8_t lo, std::uint8_t hi) {
  unsigned raw = unsigned(hi) << 8 | lo;
  switch (region & 7) {
    case 0: return std::uint16_t(0x2000 + ((raw & 0x8000) ? (raw & 0x1FFF) : (raw & 7)));
    case 1: return std::uint16_t(0x4000 + raw % 0x18);
    case 2: return std::uint16_t(0x4018 + raw % (0x6000 - 0x4018));
    case 3: return std::uint16_t(0x6000 + (raw & 0x1FFF));
    case 4: return std::uint16_t(0x8000 | raw);
    case 5: return std::uint16_t(0x5000 + (raw & 0xFFF));
    case 6: return std::uint16_t(raw & 0x1FFF);
    default: return std::uint16_t(raw);
  }
}

std::vector<std::uint8_t> CompileMachineProgram(const std::uint8_t* ops, std::size_t size) {
  Reader in{ops, size};
  Code main, handler;
  main.Put({0x78, 0xD8, 0xA2, 0xFF, 0x9A});  // SEI / CLD / LDX #$FF / TXS
  bool toHandler = false;
  for (;;) {
    Code& target = toHandler ? handler : main;
    std::size_t before = target.bytes.size();
    if (!EmitOp(in, target, toHandler)) break;
    if (main.bytes.size() + handler.bytes.size() + kReserve > kVectors) {
      target.bytes.resize(before);
      break;
    }
  }

  std::vector<std::uint8_t> bank(kBankSize, 0xEA);
  std::uint16_t idle = std::uint16_t(kBankBase + main.bytes.size());
  main.PutAbs(0x4C, idle);  // the end: JMP to itself
  std::memcpy(bank.data(), main.bytes.data(), main.bytes.size());

  // The vertical blank handler counts frames; the interrupt handler runs its
  // operations and returns with the interrupt mask set in the saved status,
  // so that a request nobody acknowledges does not starve the main code.
  std::uint16_t nmi = std::uint16_t(kBankBase + main.bytes.size());
  const std::uint8_t nmiCode[] = {0xE6, kFrameCounter, 0x40};  // INC $00 / RTI
  std::memcpy(bank.data() + main.bytes.size(), nmiCode, sizeof nmiCode);
  std::size_t irqAt = main.bytes.size() + sizeof nmiCode;
  std::uint16_t irq = std::uint16_t(kBankBase + irqAt);
  handler.Put({0x68, 0x09, 0x04, 0x48, 0x40});  // PLA / ORA #$04 / PHA / RTI
  std::memcpy(bank.data() + irqAt, handler.bytes.data(), handler.bytes.size());

  const std::uint16_t vectors[3] = {nmi, kBankBase, irq};
  for (int i = 0; i < 3; i++) {
    bank[kVectors + 2 * i] = std::uint8_t(vectors[i] & 0xFF);
    bank[kVectors + 2 * i + 1] = std::uint8_t(vectors[i] >> 8);
  }
  return bank;
}
