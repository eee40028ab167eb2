// Runs of the project's programs and the public test ROMs with roads switched off or on, and what is
// compared between them: frame hashes, pictures, bus digests, sample counts and save states. Shared
// by the bus's catch-up tests and the walk of the road map; test-only, included by one file of a
// test program (its functions are defined here).
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fds_disk.h"
#include "harness.h"
#include "hw/hw.h"
#include "runtime/cyc.h"
#include "testroms.h"

namespace road_runs {

// ---- A small program that keeps touching the PPU, the DMA and (MMC1) the board at drifting cycles

struct Asm {
  std::vector<uint8_t> code;
  uint16_t here() const { return uint16_t(0x8000 + code.size()); }
  void op(std::initializer_list<uint8_t> bytes) { code.insert(code.end(), bytes); }
  void abs(uint8_t opcode, uint16_t address) { op({opcode, uint8_t(address), uint8_t(address >> 8)}); }
  void branch(uint8_t opcode, uint16_t target) { op({opcode, uint8_t(target - (here() + 2))}); }
};

constexpr uint8_t LDA_IMM = 0xA9, LDA_ZP = 0xA5, LDA_ABS = 0xAD, STA_ABS = 0x8D, LDX_ZP = 0xA6, INC_ZP = 0xE6,
                  AND_IMM = 0x29, ORA_IMM = 0x09, LSR_A = 0x4A, ROR_A = 0x6A, DEX = 0xCA, BNE = 0xD0,
                  JMP_ABS = 0x4C, RTI = 0x40, INC_ABS = 0xEE;
constexpr uint8_t INX = 0xE8, TAX = 0xAA, TXA = 0x8A, LDX_IMM = 0xA2, LDY_IMM = 0xA0, DEY = 0x88;

// The main loop's tail: a sprite DMA on every pass whose counter at $00 has no bit of mask set, then
// back to the loop.
void sprite_dma_every(Asm &a, uint8_t mask, uint16_t loop) {
  a.op({LDA_ZP, 0x00, AND_IMM, mask});
  const size_t skip_at = a.code.size();
  a.op({BNE, 0});
  a.op({LDA_IMM, 0x02});
  a.abs(STA_ABS, 0x4014);
  a.code[skip_at + 1] = uint8_t(a.code.size() - (skip_at + 2));
  a.abs(JMP_ABS, loop);
}

// 32 KB of PRG with the three vectors set, behind an iNES header: CHR RAM, NROM or MMC1.
std::string cart_image(std::string prg, uint16_t nmi, uint16_t irq, bool mmc1) {
  const uint16_t vectors[3] = {nmi, 0x8000, irq};
  for (int v = 0; v < 3; ++v) {
    prg[0x7FFA + 2 * v] = char(vectors[v] & 0xFF);
    prg[0x7FFB + 2 * v] = char(vectors[v] >> 8);
  }
  std::string header("NES\x1A", 4);
  header += char(2);                    // 2 x 16 KB PRG
  header += char(0);                    // CHR RAM
  header += char(mmc1 ? 0x11 : 0x00);   // mapper low nibble, vertical mirroring on MMC1
  header += std::string(9, '\0');
  return header + prg;
}

// NROM or MMC1, 32 KB PRG, 8 KB CHR RAM. The main loop drifts by five cycles a pass: it polls $2002,
// turns NMI on and off (also inside VBlank), writes $2005, turns rendering on and off, writes and
// reads VRAM/CHR RAM/palette through $2006/$2007, reads OAM, runs a sprite DMA every eighth pass, while a
// looping DMC sample steals cycles; on MMC1 it rewrites control and both CHR banks (4 KB mode
// with differing banks included).
std::string program_image(bool mmc1) {
  Asm a;
  a.op({0x78, 0xD8, 0xA2, 0xFF, 0x9A});  // SEI CLD LDX #$FF TXS
  const std::pair<uint16_t, uint8_t> apu_setup[] = {{0x4010, 0x4F}, {0x4012, 0x00}, {0x4013, 0x01}, {0x4015, 0x10}};
  for (const auto &w : apu_setup) {
    a.op({LDA_IMM, w.second});
    a.abs(STA_ABS, w.first);
  }
  const uint16_t loop = a.here();
  a.abs(LDA_ABS, 0x2002);
  a.op({INC_ZP, 0x00, LDX_ZP, 0x00});
  const uint16_t delay = a.here();
  a.op({DEX});
  a.branch(BNE, delay);
  a.op({LDA_ZP, 0x00, LSR_A, ROR_A});  // bit 7 = pass bit 0: NMI on every other pass
  a.abs(STA_ABS, 0x2000);
  a.abs(STA_ABS, 0x2000);  // the same again: name table and control bits as they stand, or not
  a.abs(STA_ABS, 0x2005);
  a.abs(STA_ABS, 0x2005);
  a.op({LDA_ZP, 0x00, AND_IMM, 0x1E});
  a.abs(STA_ABS, 0x2001);
  a.op({LDA_ZP, 0x00, AND_IMM, 0x3F});
  a.abs(STA_ABS, 0x2006);
  a.abs(STA_ABS, 0x2006);
  a.abs(STA_ABS, 0x2007);
  a.abs(LDA_ABS, 0x2007);
  // Writes four cycles apart, then an INC: a read and two writes on back-to-back cycles, the
  // second write's byte set while the first write's request still has to take its own.
  a.abs(STA_ABS, 0x2007);
  a.abs(STA_ABS, 0x2007);
  a.abs(INC_ABS, 0x2007);
  // OAM reads from an address the last byte read sets: a byte of the sprite page, zero or not, into
  // the port latch, while rendering and while idle.
  a.abs(STA_ABS, 0x2003);
  a.abs(LDA_ABS, 0x2004);
  a.abs(LDA_ABS, 0x2004);
  if (mmc1) {
    // Control (PRG mode 3 kept, CHR mode and mirroring from the pass), then CHR banks 0 and 1.
    const std::pair<uint16_t, std::vector<uint8_t>> regs[] = {
        {0x8000, {LDA_ZP, 0x00, AND_IMM, 0x13, ORA_IMM, 0x0C}},
        {0xA000, {LDA_ZP, 0x00}},
        {0xC000, {LDA_ZP, 0x01}},
    };
    for (const auto &r : regs) {
      a.code.insert(a.code.end(), r.second.begin(), r.second.end());
      for (int bit = 0; bit < 5; ++bit) {
        a.abs(STA_ABS, r.first);
        if (bit < 4) a.op({LSR_A});
      }
    }
  }
  sprite_dma_every(a, 0x07, loop);
  const uint16_t nmi = a.here();
  a.op({INC_ZP, 0x01, RTI});
  const uint16_t irq = a.here();
  a.op({RTI});

  std::string prg(0x8000, '\0');
  for (size_t i = 0; i < a.code.size(); ++i) prg[i] = char(a.code[i]);
  for (size_t i = 0; i < 0x100; ++i) prg[0x4000 + i] = char(i * 7 + 1);  // the DMC sample at $C000
  return cart_image(prg, nmi, irq, mmc1);
}

// NROM that only loops on a JMP and returns from every interrupt: nothing touches the PPU.
std::string idle_image() {
  std::string image = program_image(false);
  const uint8_t code[] = {JMP_ABS, 0x00, 0x80, RTI};
  for (size_t i = 0; i < sizeof code; ++i) image[16 + i] = char(code[i]);
  const size_t vectors = 16 + 0x7FFA;
  const uint8_t v[6] = {0x03, 0x80, 0x00, 0x80, 0x03, 0x80};
  for (size_t i = 0; i < 6; ++i) image[vectors + i] = char(v[i]);
  return image;
}

// NROM or MMC1 with interrupts live: the frame counter's IRQ (4-step mode), a DMC sample with IRQ
// that the handler restarts through $4015 at a drifting rate, NMI on, and a main loop that spends
// most of its time in RAM and ROM between rare register accesses: a sprite DMA every 16th pass,
// controller strobes and reads, and on MMC1 an INC of a control-register address (two writes on
// consecutive cycles, the second ignored) followed by a reset write.
std::string irq_program_image(bool mmc1) {
  Asm a;
  a.op({0x78, 0xD8, 0xA2, 0xFF, 0x9A});  // SEI CLD LDX #$FF TXS
  const std::pair<uint16_t, uint8_t> setup[] = {{0x4010, 0x8C}, {0x4012, 0x00}, {0x4013, 0x01},
                                                {0x4015, 0x10}, {0x4017, 0x00}, {0x2000, 0x80}};
  for (const auto &w : setup) {
    a.op({LDA_IMM, w.second});
    a.abs(STA_ABS, w.first);
  }
  a.op({0x58});  // CLI
  const uint16_t loop = a.here();
  a.op({INC_ZP, 0x00, LDX_ZP, 0x00});
  const uint16_t delay = a.here();
  a.op({0x9D, 0x00, 0x03});  // STA $0300,X
  a.op({0xBD, 0x00, 0x90});  // LDA $9000,X
  a.op({DEX});
  a.branch(BNE, delay);
  // Controllers: strobe, then two reads of each port.
  a.op({LDA_IMM, 0x01});
  a.abs(STA_ABS, 0x4016);
  a.op({LDA_IMM, 0x00});
  a.abs(STA_ABS, 0x4016);
  a.abs(LDA_ABS, 0x4016);
  a.abs(LDA_ABS, 0x4017);
  a.abs(LDA_ABS, 0x4016);
  if (mmc1) {
    a.abs(0xEE, 0x9FF0);  // INC $9FF0: writes $7F, then $80 on the next cycle (ignored)
    a.op({LDA_IMM, 0x80});
    a.abs(STA_ABS, 0x8000);  // resets the shift register again
  }
  sprite_dma_every(a, 0x0F, loop);
  const uint16_t nmi = a.here();
  a.op({INC_ZP, 0x01, RTI});
  const uint16_t irq = a.here();
  a.op({0x48});            // PHA
  a.abs(LDA_ABS, 0x4015);  // acknowledges the frame IRQ
  a.op({INC_ZP, 0x02, LDA_ZP, 0x02, AND_IMM, 0x0F, ORA_IMM, 0x80});
  a.abs(STA_ABS, 0x4010);  // the next sample at another rate
  a.op({LDA_IMM, 0x10});
  a.abs(STA_ABS, 0x4015);  // acknowledges the DMC IRQ and restarts the sample
  a.op({0x68, RTI});       // PLA RTI

  std::string prg(0x8000, '\0');
  for (size_t i = 0; i < a.code.size(); ++i) prg[i] = char(a.code[i]);
  for (size_t i = 0; i < 0x100; ++i) prg[0x1000 + i] = char(i * 13 + 5);  // $9000 table
  prg[0x1FF0] = char(0x7F);
  for (size_t i = 0; i < 0x100; ++i) prg[0x4000 + i] = char(i * 7 + 1);  // the DMC sample at $C000
  return cart_image(prg, nmi, irq, mmc1);
}

// NROM polling the controllers at drifting cycles, with a looping DMC sample at the fastest rate
// (whose fetches repeat a halted $4016 read): a strobe, reads while it is held up, both ports read
// in turn, each four or six cycles after its last read, and an INC of $4016 (a read and two writes
// on back-to-back cycles: the strobe follows the bit just read).
std::vector<uint8_t> ports_cart() {
  Asm a;
  a.op({0x78, 0xD8, 0xA2, 0xFF, 0x9A});  // SEI CLD LDX #$FF TXS
  const std::pair<uint16_t, uint8_t> setup[] = {{0x4010, 0x4F}, {0x4012, 0x00}, {0x4013, 0x01},
                                                {0x4015, 0x10}, {0x0003, 0x00}, {0x0004, 0x00}};
  for (const auto &w : setup) {
    a.op({LDA_IMM, w.second});
    a.abs(STA_ABS, w.first);
  }
  const uint16_t loop = a.here();
  a.op({INC_ZP, 0x03, BNE, 0x02, INC_ZP, 0x04});  // passes, 16 bits
  a.op({INC_ZP, 0x00, LDA_ZP, 0x00, AND_IMM, 0x1F, 0xAA});  // TAX: a delay of 0-31 DEX/BNE
  const uint16_t delay = a.here();
  a.op({DEX});
  a.branch(BNE, delay);
  a.op({LDA_IMM, 0x01});
  a.abs(STA_ABS, 0x4016);
  a.abs(LDA_ABS, 0x4016);  // the strobe up: the load comes again on the next get cycle
  a.abs(LDA_ABS, 0x4017);
  a.op({LDA_IMM, 0x00});
  a.abs(STA_ABS, 0x4016);
  a.op({LDA_IMM, 0x05, 0x85, 0x02});  // five passes of the reads
  const uint16_t reads = a.here();
  a.abs(LDA_ABS, 0x4016);
  a.abs(0xAE, 0x4016);  // LDX $4016
  a.op({0xEA});         // NOP
  a.abs(LDA_ABS, 0x4017);
  a.abs(0xAE, 0x4017);  // LDX $4017
  a.op({0xC6, 0x02});   // DEC $02
  a.branch(BNE, reads);
  a.abs(0xEE, 0x4016);  // INC $4016
  a.op({LDA_IMM, 0x00});
  a.abs(STA_ABS, 0x4016);
  a.abs(JMP_ABS, loop);
  const uint16_t rti = a.here();
  a.op({RTI});

  std::string prg(0x8000, '\0');
  for (size_t i = 0; i < a.code.size(); ++i) prg[i] = char(a.code[i]);
  for (size_t i = 0; i < 0x100; ++i) prg[0x4000 + i] = char(i * 7 + 1);  // the DMC sample at $C000
  const std::string image = cart_image(prg, rti, rti, false);
  return std::vector<uint8_t>(image.begin(), image.end());
}

// NROM waiting in a JMP to itself for the NMI, whose handler starts a DMC sample (no loop, no IRQ)
// at a rate and length that change every frame, after a delay that changes too, over and over, so
// that samples end and the channel idles between them (or is restarted while it plays); on odd
// frames the start is followed at once by a stop. The level
// is set to level and the sample bytes are fill: with 0 and $00, or $7F and $FF, every bit holds the
// level at its clamp, and only the ends of bytes ask for fetches.
std::vector<uint8_t> dmc_wait_cart(uint8_t level, uint8_t fill) {
  Asm a;
  a.op({0x78, 0xD8, 0xA2, 0xFF, 0x9A});  // SEI CLD LDX #$FF TXS
  const std::pair<uint16_t, uint8_t> setup[] = {{0x4011, level}, {0x4012, 0x00}, {0x0000, 0x00}, {0x2000, 0x80}};
  for (const auto &w : setup) {
    a.op({LDA_IMM, w.second});
    a.abs(STA_ABS, w.first);
  }
  const uint16_t wait = a.here();
  a.abs(JMP_ABS, wait);
  const uint16_t nmi = a.here();
  a.op({INC_ZP, 0x00, LDX_ZP, 0x00});
  const uint16_t delay = a.here();
  a.op({DEX});
  a.branch(BNE, delay);
  a.op({LDA_ZP, 0x00, AND_IMM, 0x0F});
  a.abs(STA_ABS, 0x4010);  // the rate
  a.op({LDA_ZP, 0x00, LSR_A, LSR_A, LSR_A, AND_IMM, 0x03});
  a.abs(STA_ABS, 0x4013);  // 1, 17, 33 or 49 bytes
  a.op({LDA_IMM, 0x10});
  a.abs(STA_ABS, 0x4015);
  a.op({LDA_ZP, 0x00, 0x49, 0xFF, AND_IMM, 0x01, 0x0A, 0x0A, 0x0A, 0x0A});  // EOR #$FF, ASL x4: $10 or 0
  a.abs(STA_ABS, 0x4015);  // on odd frames stopped again at once (before its first fetch, or not)
  a.op({RTI});

  std::string prg(0x8000, '\0');
  for (size_t i = 0; i < a.code.size(); ++i) prg[i] = char(a.code[i]);
  for (size_t i = 0; i < 0x1000; ++i) prg[0x4000 + i] = char(fill);  // the samples at $C000
  const std::string image = cart_image(prg, nmi, nmi, false);
  return std::vector<uint8_t>(image.begin(), image.end());
}

// NROM waiting on a flag that its IRQ handler sets: LDA $00 and BEQ back to it. The frame counter's
// IRQ (every 29,830 cycles) comes at a point of the wait that moves with every pass, as the delay
// between the wait's passes changes (1-32 rounds of 1,286 cycles, some longer than the IRQ's
// period), so over the frames it comes between the load and the branch too: the branch then goes
// back on the flags the load left before the handler set the flag, and the next pass reads it set.
// (An NMI would do the same; the frame's end, where it comes, is where the frame runner stops.)
std::vector<uint8_t> flag_wait_cart() {
  Asm a;
  a.op({0x78, 0xD8, 0xA2, 0xFF, 0x9A});  // SEI CLD LDX #$FF TXS
  const std::pair<uint16_t, uint8_t> setup[] = {{0x4017, 0x00}, {0x0000, 0x00}, {0x0001, 0x00}};
  for (const auto &w : setup) {
    a.op({LDA_IMM, w.second});
    a.abs(STA_ABS, w.first);
  }
  a.op({0x58});  // CLI
  const uint16_t wait = a.here();
  a.op({LDA_ZP, 0x00});
  a.branch(0xF0, wait);               // BEQ
  a.op({LDA_IMM, 0x00, 0x85, 0x00});  // STA $00
  a.op({INC_ZP, 0x01, LDA_ZP, 0x01, 0x0A, 0x0A, 0x0A, 0x38, 0xE5, 0x01});  // ASL x3, SEC, SBC $01: 7 x passes
  a.op({AND_IMM, 0x1F, TAX, INX});
  const uint16_t outer = a.here();
  a.op({LDY_IMM, 0x00});
  const uint16_t inner = a.here();
  a.op({DEY});
  a.branch(BNE, inner);
  a.op({DEX});
  a.branch(BNE, outer);
  a.abs(JMP_ABS, wait);
  const uint16_t irq = a.here();
  a.op({0x48});            // PHA
  a.abs(LDA_ABS, 0x4015);  // acknowledges the frame IRQ
  a.op({INC_ZP, 0x00, 0x68});       // PLA
  // Y left 0: taken inside the delay, between a DEY and its BNE, the branch goes back on the flags
  // of the DEY before, and the next DEY counts down from 0 (256 passes more).
  a.op({LDY_IMM, 0x00, RTI});
  const uint16_t nmi = a.here();
  a.op({RTI});

  std::string prg(0x8000, '\0');
  for (size_t i = 0; i < a.code.size(); ++i) prg[i] = char(a.code[i]);
  const std::string image = cart_image(prg, nmi, irq, false);
  return std::vector<uint8_t>(image.begin(), image.end());
}

// ---- Runs and what is compared

struct FrameMark {
  uint64_t hw_hash, mem_hash, trace_hash, cycles, audio, picture;
  uint16_t pc;
  std::string save;  // a whole save state on every eighth frame
  bool operator==(const FrameMark &o) const {
    return hw_hash == o.hw_hash && mem_hash == o.mem_hash && trace_hash == o.trace_hash && cycles == o.cycles &&
           audio == o.audio && picture == o.picture && save == o.save && pc == o.pc;
  }
};

// The frame picture as it stands (the finished frame, partly overwritten by the one under way).
uint64_t picture_hash() {
  uint64_t h = 1469598103934665603ull;
  for (uint16_t px : hw_frame_index) h = (h ^ px) * 1099511628211ull;
  return h;
}

struct Source {
  const char *rom;  // test ROM path, or nullptr for the program
  bool mmc1;        // program only
  bool irqs = false;  // program only: the interrupt-driven one
  const char *fixture = nullptr;  // an assembled test cartridge instead (file in the fixtures folder)
  uint16_t as_mapper = 0;         // fixture only: the header names this board instead
  std::vector<uint8_t> (*image)() = nullptr;  // a generated cartridge instead
  std::vector<uint8_t> (*disk)() = nullptr;   // a disk image on the test BIOS instead
};

// The fixture's bytes with the header's mapper number replaced (the MMC3 relatives run the same
// program: bank-select/bank-data writes where they have them, ignored or harmless writes elsewhere).
std::string fixture_image(const char *name, uint16_t mapper) {
  std::string bytes;
  if (FILE *f = std::fopen((std::string(CYC_FIXTURES_DIR) + "/" + name).c_str(), "rb")) {
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) bytes.append(buf, n);
    std::fclose(f);
  }
  if (bytes.size() > 16) {
    bytes[6] = char((bytes[6] & 0x0F) | (mapper & 0x0F) << 4);
    bytes[7] = char((bytes[7] & 0x0F) | (mapper & 0xF0));
  }
  return bytes;
}

// How a run goes: the roads switched on, and what is watched.
struct Mode {
  bool defer = true;   // PPU phases may be owed
  bool quiet = true;   // the bus's quiet road may be taken
  bool trace = true;   // every bus cycle goes into the digest (keeps the quiet road off)
  bool sound = false;  // the sound step runs and its samples are compared
  uint32_t off = 0;    // further roads kept off (hw/roads.h)
  bool runner = false; // frames through the runtime's frame runner (its interpreter stretch, the ROM
                       // loop with its waiting loops) instead of one instruction step at a time
};

struct RunOutcome {
  std::vector<FrameMark> marks;
  uint64_t caught_up = 0, cycles = 0, quiet_granted = 0;
  bool owed_after_save = false, load_failed = false;
  HwRoadCounts at_power_on{}, at_end{};  // the counts record after power-on and at the end
  // What a count of the record grew by over the run.
  uint64_t taken(uint64_t HwRoadCounts::*count) const { return at_end.*count - at_power_on.*count; }
};

bool load(const Source &s) {
  std::string why;
  if (s.disk) {
    if (!fds_load(fds_fixture("fds_test_bios.bin"), s.disk(), nullptr, &why)) return false;
    const CycFdsHleConfig c = fds_sidecar_config(false, false);
    cyc_fds_hle_configure(&c);
    return true;
  }
  if (s.image) {
    const std::vector<uint8_t> bytes = s.image();
    return harness_load_image(std::string(bytes.begin(), bytes.end()), true, &why);
  }
  if (s.fixture && s.as_mapper) return harness_load_image(fixture_image(s.fixture, s.as_mapper), true, &why);
  if (s.fixture) return harness_load_file(std::string(CYC_FIXTURES_DIR) + "/" + s.fixture, true, &why);
  if (s.rom) return harness_load_file(testrom_path(s.rom), true, &why);
  return harness_load_image(s.irqs ? irq_program_image(s.mmc1) : program_image(s.mmc1), false, &why);
}

// Each frame ends with the machine stopped mid-frame a few hundred instructions later, where the
// hashes and a save state must catch the owed phases up first.
// The sample values themselves cannot be compared between two runs of one process: the output
// filters carry their state from run to run. The record (channel timers and levels) is compared
// through the hashes and save states; here, how many samples each frame produced.
uint64_t drain_audio() {
  int16_t buffer[1024];
  uint64_t count = 0;
  for (int32_t n; (n = apu_audio_read(buffer, 1024)) > 0;) count += (uint64_t)n;
  return count;
}

RunOutcome run(const Source &s, uint8_t region, uint32_t align, int frames, Mode mode) {
  RunOutcome out;
  const uint32_t roads_before = hw_roads_off;
  hw_roads_set_off(roads_before | mode.off | (mode.defer ? 0u : uint32_t(HW_ROAD_OWED_PHASES)) | (mode.quiet ? 0u : uint32_t(HW_ROAD_QUIET)));
  if (!load(s)) {
    hw_roads_set_off(roads_before & ~(HW_ROAD_OWED_PHASES | HW_ROAD_QUIET));
    return out;
  }
  harness_power_on(region, align);
  out.at_power_on = hw_road_counts;
  cyc_trace_enabled = mode.trace ? 1 : 0;  // the digest of every bus cycle, with no per-cycle hook
  cyc_trace_hash = 0;
  cyc_trace_cycle = 0;
  if (mode.sound) {
    apu_audio_enable(true, 44100);
    drain_audio();
  }
  if (mode.runner) cyc_run_native = 0;  // the generated program is the game's, not these cartridges'
  for (int f = 0; f < frames; ++f) {
    if (mode.runner) {
      cyc_run_frame();
      hw_frame_done = 0;
    } else {
      harness_run_frame();
    }
    const int steps = (f * 97) % 700;
    for (int i = 0; i < steps && !cpu.jammed; ++i) cpu_interp_step();
    FrameMark m{};
    m.hw_hash = cyc_hw_state_hash();  // catches the owed phases up first
    m.mem_hash = cyc_mem_state_hash();
    m.picture = picture_hash();
    m.trace_hash = cyc_trace_hash;
    m.cycles = hw.cycles;
    m.pc = cpu.pc;
    if (mode.sound) m.audio = drain_audio();
    if (f % 8 == 7) {
      uint8_t *data = nullptr;
      size_t size = 0;
      char error[256];
      for (int i = 0; i < 50; ++i) cpu_interp_step();  // owe some phases again
      if (cyc_state_save(&data, &size, error, sizeof error)) {
        m.save.assign((const char *)data, size);
        // Run on from the loaded state: it starts with nothing owed and decides afresh.
        for (int i = 0; i < 50; ++i) cpu_interp_step();
        out.load_failed |= !cyc_state_load(data, size, error, sizeof error);
        std::free(data);
      }
      out.owed_after_save |= hw_clock_owed_phases() != 0;
    }
    out.marks.push_back(m);
  }
  out.caught_up = hw_road_counts.caught_up;
  out.cycles = hw.cycles;
  out.quiet_granted = hw_road_counts.quiet_granted;
  out.at_end = hw_road_counts;
  cyc_run_native = 1;
  cyc_trace_enabled = 0;
  hw_roads_set_off(roads_before & ~(HW_ROAD_OWED_PHASES | HW_ROAD_QUIET));
  if (mode.sound) apu_audio_enable(false, 0);
  return out;
}

struct DiffCase {
  const char *name;
  Source source;
  uint8_t region;
  uint32_t align;  // NTSC alignment; PAL: the phase (align mod 5)
  int frames;
};

bool same_marks(const RunOutcome &a, const RunOutcome &b) {
  if (a.marks.size() != b.marks.size()) return false;
  for (size_t f = 0; f < a.marks.size(); ++f)
    if (!(a.marks[f] == b.marks[f])) return false;
  return true;
}

void expect_same_marks(const RunOutcome &slow, const RunOutcome &fast) {
  for (size_t f = 0; f < slow.marks.size() && f < fast.marks.size(); ++f) {
    const FrameMark &a = slow.marks[f], &b = fast.marks[f];
    if (a == b) continue;
    ADD_FAILURE() << "frame " << f << " differs: hw " << (a.hw_hash == b.hw_hash) << " mem "
                  << (a.mem_hash == b.mem_hash) << " bus " << (a.trace_hash == b.trace_hash) << " audio "
                  << (a.audio == b.audio) << " picture " << (a.picture == b.picture) << " cycles " << a.cycles << "/" << b.cycles << " save "
                  << (a.save == b.save) << " pc " << a.pc << "/" << b.pc;
    for (size_t i = 0; i < a.save.size() && i < b.save.size(); ++i)
      if (a.save[i] != b.save[i]) {
        ADD_FAILURE() << "save states differ from byte " << i << " of " << a.save.size();
        break;
      }
    break;
  }
}

void expect_same_runs(const DiffCase &c) {
  SCOPED_TRACE(c.name);
  Mode ticks, owed;
  ticks.defer = false;
  const RunOutcome slow = run(c.source, c.region, c.align, c.frames, ticks);
  const RunOutcome fast = run(c.source, c.region, c.align, c.frames, owed);
  ASSERT_EQ(slow.marks.size(), size_t(c.frames)) << "could not load";
  ASSERT_EQ(fast.marks.size(), slow.marks.size());
  EXPECT_EQ(slow.caught_up, 0u) << "deferring switched off still deferred";
  // Enough phases went through the catch-up for the comparison to mean something.
  const double phases = double(fast.cycles) * (c.region ? 6.4 : 6.0);
  EXPECT_GT(double(fast.caught_up), 0.05 * phases) << "caught up " << fast.caught_up << " of " << phases;
  EXPECT_FALSE(fast.owed_after_save);
  EXPECT_FALSE(slow.load_failed || fast.load_failed);
  expect_same_marks(slow, fast);
}

// The quiet road against the general road, both owing PPU phases, without the bus digest (which
// keeps the quiet road off), with the sound step off and on. min_share: the part of all cycles
// that quiet stretches must have been granted for the comparison to mean something.
void expect_same_quiet_runs(const DiffCase &c, double min_share) {
  for (const bool sound : {false, true}) {
    SCOPED_TRACE(std::string(c.name) + (sound ? " sound" : " silent"));
    Mode general, quiet;
    general.quiet = false;
    general.trace = quiet.trace = false;
    general.sound = quiet.sound = sound;
    const RunOutcome a = run(c.source, c.region, c.align, c.frames, general);
    const RunOutcome b = run(c.source, c.region, c.align, c.frames, quiet);
    ASSERT_EQ(a.marks.size(), size_t(c.frames)) << "could not load";
    ASSERT_EQ(b.marks.size(), a.marks.size());
    EXPECT_EQ(a.quiet_granted, 0u) << "the switch left the quiet road on";
    EXPECT_GT(double(b.quiet_granted), min_share * double(b.cycles))
        << "granted " << b.quiet_granted << " of " << b.cycles;
    EXPECT_FALSE(a.load_failed || b.load_failed);
    expect_same_marks(a, b);
  }
}


// The program as the start of an NROM cartridge's PRG, with its interrupt vectors.
std::vector<uint8_t> nrom_image(const Asm &a, uint16_t nmi, uint16_t irq) {
  std::string prg(0x8000, '\0');
  for (size_t i = 0; i < a.code.size(); ++i) prg[i] = char(a.code[i]);
  const std::string image = cart_image(prg, nmi, irq, false);
  return std::vector<uint8_t>(image.begin(), image.end());
}

// NROM reading $2004 in runs of eight at drifting cycles with no other port access between, so
// that the reads meet the dot verdicts the catch-ups, the NMIs and the frame ends leave behind; the
// NMI handler turns rendering on or off inside VBlank every fourth frame, and every 64th pass sets
// the OAM address from the pass. OAM is filled first (byte n = n + 1: the latch keeps bits).
std::vector<uint8_t> oam_reads_cart() {
  constexpr uint8_t EOR_IMM = 0x49, STA_ZP = 0x85, PHA = 0x48, PLA = 0x68;
  Asm a;
  a.op({0x78, 0xD8, 0xA2, 0xFF, 0x9A});  // SEI CLD LDX #$FF TXS
  const uint16_t fill = a.here();
  a.op({0xE8, 0x8A});  // INX TXA
  a.abs(STA_ABS, 0x2004);
  a.op({0xE0, 0xFF});  // CPX #$FF
  a.branch(BNE, fill);
  a.op({LDA_IMM, 0x80});
  a.abs(STA_ABS, 0x2000);
  const uint16_t loop = a.here();
  a.op({INC_ZP, 0x00, LDA_ZP, 0x00, AND_IMM, 0x3F});
  size_t skip_at = a.code.size();
  a.op({BNE, 0});
  a.op({LDA_ZP, 0x00});
  a.abs(STA_ABS, 0x2003);
  a.code[skip_at + 1] = uint8_t(a.code.size() - (skip_at + 2));
  a.op({LDA_ZP, 0x00, AND_IMM, 0x0F, 0xAA, 0xE8});  // TAX INX: a delay of 1-16 DEX/BNE
  const uint16_t delay = a.here();
  a.op({DEX});
  a.branch(BNE, delay);
  for (int i = 0; i < 8; ++i) a.abs(LDA_ABS, 0x2004);
  a.abs(JMP_ABS, loop);
  const uint16_t nmi = a.here();
  a.op({PHA, INC_ZP, 0x02, LDA_ZP, 0x02, AND_IMM, 0x03});
  skip_at = a.code.size();
  a.op({BNE, 0});
  a.op({LDA_ZP, 0x01, EOR_IMM, 0x18, STA_ZP, 0x01});
  a.abs(STA_ABS, 0x2001);
  a.code[skip_at + 1] = uint8_t(a.code.size() - (skip_at + 2));
  a.op({PLA, RTI});
  const uint16_t rti = a.here();
  a.op({RTI});
  return nrom_image(a, nmi, rti);
}

// The end of a main loop that drifts against the picture: a delay of 1-16 DEX/BNE from the pass
// counter at $00, then back to the loop; an RTI serves both interrupt vectors.
std::vector<uint8_t> drifting_loop_image(Asm &a, uint16_t loop) {
  a.op({LDA_ZP, 0x00, AND_IMM, 0x0F, TAX, INX});
  const uint16_t delay = a.here();
  a.op({DEX});
  a.branch(BNE, delay);
  a.abs(JMP_ABS, loop);
  const uint16_t rti = a.here();
  a.op({RTI});
  return nrom_image(a, rti, rti);
}

// NROM writing the palette with rendering off all through the frame, as palette demos draw their
// picture: each pass sets greyscale and emphasis from its counter, points v into the palette and
// writes twelve bytes six cycles apart (STX $2007, INX), points v at the attribute table (t's high
// byte changes while the copy to v of the first pair may still wait) and writes three bytes four
// cycles apart and one after a read of $2002, then waits a few cycles more than the pass before, so
// that the runs of writes meet every dot of the lines, their ends and VBlank.
std::vector<uint8_t> palette_writes_cart() {
  constexpr uint8_t STX_ABS = 0x8E;
  Asm a;
  a.op({0x78, 0xD8, 0xA2, 0xFF, 0x9A});  // SEI CLD LDX #$FF TXS
  a.op({LDA_IMM, 0x00});
  a.abs(STA_ABS, 0x2000);
  const uint16_t loop = a.here();
  a.op({INC_ZP, 0x00, LDA_ZP, 0x00, AND_IMM, 0xE7});  // rendering stays off
  a.abs(STA_ABS, 0x2001);
  a.op({LDA_IMM, 0x3F});
  a.abs(STA_ABS, 0x2006);
  a.op({LDA_ZP, 0x00, AND_IMM, 0x1F});
  a.abs(STA_ABS, 0x2006);
  a.op({LDX_ZP, 0x00});
  for (int k = 0; k < 12; ++k) {
    a.abs(STX_ABS, 0x2007);
    a.op({INX});
  }
  a.op({LDA_IMM, 0x23});
  a.abs(STA_ABS, 0x2006);
  a.op({LDA_IMM, 0xC0});
  a.abs(STA_ABS, 0x2006);
  for (int k = 0; k < 3; ++k) a.abs(STX_ABS, 0x2007);
  a.abs(LDA_ABS, 0x2002);
  a.abs(STX_ABS, 0x2007);
  return drifting_loop_image(a, loop);
}

// The start of a program that renders: the pattern tables, the palette and OAM filled with rendering
// off (two sprites on most lines, sprite 0 hits), the scroll at 0.
void fill_for_rendering(Asm &a) {
  a.op({0x78, 0xD8, 0xA2, 0xFF, 0x9A});  // SEI CLD LDX #$FF TXS
  a.op({LDA_IMM, 0x00});
  a.abs(STA_ABS, 0x2000);
  a.abs(STA_ABS, 0x2001);
  a.abs(STA_ABS, 0x2006);
  a.abs(STA_ABS, 0x2006);
  a.op({LDY_IMM, 0x10, LDX_IMM, 0x00});  // $0000-$0FFF: byte n of each page is n
  const uint16_t chr = a.here();
  a.op({TXA});
  a.abs(STA_ABS, 0x2007);
  a.op({INX});
  a.branch(BNE, chr);
  a.op({DEY});
  a.branch(BNE, chr);
  a.op({LDA_IMM, 0x3F});
  a.abs(STA_ABS, 0x2006);
  a.op({LDA_IMM, 0x00});
  a.abs(STA_ABS, 0x2006);
  a.op({LDX_IMM, 0x20});  // the palette: $3F00 + n gets (32 - n) | $20
  const uint16_t pal = a.here();
  a.op({TXA, ORA_IMM, 0x20});
  a.abs(STA_ABS, 0x2007);
  a.op({DEX});
  a.branch(BNE, pal);
  a.op({LDA_IMM, 0x00});
  a.abs(STA_ABS, 0x2003);
  a.op({LDX_IMM, 0x00});  // OAM byte n is n: sprite k at Y = 4k
  const uint16_t oam = a.here();
  a.op({TXA});
  a.abs(STA_ABS, 0x2004);
  a.op({INX});
  a.branch(BNE, oam);
  a.op({LDA_IMM, 0x00});
  a.abs(STA_ABS, 0x2005);
  a.abs(STA_ABS, 0x2005);
}

// NROM writing $2001 once a pass while it renders, as copper-bar demos change emphasis a line: each
// pass sets emphasis and greyscale from its counter with the show bits kept, every eighth pass also
// clears the sprites' left column for a moment, and the pass waits a few cycles more than the one
// before, so that the writes and their delayed parts meet every dot of the lines.
std::vector<uint8_t> emphasis_writes_cart() {
  Asm a;
  fill_for_rendering(a);
  const uint16_t loop = a.here();
  a.op({INC_ZP, 0x00, LDA_ZP, 0x00, AND_IMM, 0xE1, ORA_IMM, 0x1E});
  a.abs(STA_ABS, 0x2001);
  a.op({LDA_ZP, 0x00, AND_IMM, 0x07});
  const size_t skip_at = a.code.size();
  a.op({BNE, 0});
  a.op({LDA_IMM, 0x1A});
  a.abs(STA_ABS, 0x2001);
  a.code[skip_at + 1] = uint8_t(a.code.size() - (skip_at + 2));
  return drifting_loop_image(a, loop);
}

// NROM running a sprite DMA from its NMI handler after a wait that grows by 36 cycles a frame (from 0
// to a little over VBlank), so that the DMA's OAM writes meet every part of VBlank, the pre-render
// line where they are refused while it renders, and the lines after it; the copied page changes
// every frame. The main loop renders and writes $2004 itself now and then, refused while it renders.
std::vector<uint8_t> oam_dma_cart() {
  constexpr uint8_t STA_ABS_X = 0x9D, PHA = 0x48, PLA = 0x68;
  Asm a;
  fill_for_rendering(a);
  a.op({LDA_IMM, 0x1E});
  a.abs(STA_ABS, 0x2001);
  a.op({LDA_IMM, 0x80});
  a.abs(STA_ABS, 0x2000);
  const uint16_t loop = a.here();
  a.op({INC_ZP, 0x02, LDA_ZP, 0x02});
  a.abs(STA_ABS, 0x2004);
  a.op({LDX_ZP, 0x02});
  a.op({TXA});
  a.abs(STA_ABS_X, 0x0200);  // the page the DMA copies
  a.abs(JMP_ABS, loop);
  const uint16_t nmi = a.here();
  a.op({PHA, INC_ZP, 0x00, LDA_ZP, 0x00, AND_IMM, 0x3F, TAX, INX});  // a wait of 1-64 rounds
  const uint16_t wait = a.here();
  a.op({LDY_IMM, 0x06});
  const uint16_t inner = a.here();
  a.op({DEY});
  a.branch(BNE, inner);
  a.op({DEX});
  a.branch(BNE, wait);
  a.op({LDA_IMM, 0x02});
  a.abs(STA_ABS, 0x4014);
  a.op({PLA, RTI});
  const uint16_t rti = a.here();
  a.op({RTI});
  return nrom_image(a, nmi, rti);
}

// The eight scenes of the MMC3 test cartridge (both pattern tables, 8x16 sprites, IRQs on every line
// and every few, reloads and $E000/$E001 writes mid-frame, rendering off and on mid-frame, A12 moved
// by port reads) at every NTSC alignment and at PAL phases, against every dot at its tick.
const Source MMC3_SCENES{nullptr, false, false, "mmc3_scenes.nes"};

// The benchmark cartridge: split, extended attributes, 8x16 sprites, a scanline IRQ, both pulses, PCM
// levels, the multiplier and PRG RAM at $6000, every frame.
const Source MMC5_BENCH{nullptr, false, false, "mmc5_bench.nes"};

// The PAL MMC3 benchmark cartridge whose main loop and NMI and IRQ handlers run from CPU RAM: OAM DMA,
// name-table, palette and scroll writes in the NMI, CHR bank switches and a scanline IRQ every frame.
const Source PAL_RAM_BENCH{nullptr, false, false, "pal_ram_bench.nes"};

// The MMC5 scenes cartridge: split on either side, extended attributes, expansion-RAM and fill
// quarters, every CHR mode with both register sets and 8x16 sprites, scroll across nametables and
// into the attribute rows, mid-frame split, bank, sprite-size and rendering writes from scanline IRQs.
const Source MMC5_SCENES{nullptr, false, false, "mmc5_scenes.nes"};
}  // namespace road_runs
