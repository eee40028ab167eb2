// VRC6 and VRC7 cartridges of our own (bytes written here) on the whole machine: the FM note in the
// audio ring at its pitch, and save states that continue frame for frame with the expansion sound
// level identical on every CPU cycle; a state without the FM core section re-synchronises the core.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "native/state_support.h"
#include "hw/boards/sound/opll.h"
#include "pitch.h"

namespace {

// 16 KB PRG whose last 8 KB (the fixed $E000 bank of both boards) holds `code` at $E000 and `table`
// at $F000; reset and NMI vectors point to $E000; 8 KB CHR RAM.
std::string vrc_cart(uint16_t mapper, const std::vector<uint8_t> &code, const std::vector<uint8_t> &table = {}) {
  std::string prg(16384, '\0');
  std::memcpy(&prg[0x2000], code.data(), code.size());
  if (!table.empty()) std::memcpy(&prg[0x3000], table.data(), table.size());
  const uint8_t vectors[6] = {0x00, 0xE0, 0x00, 0xE0, 0x00, 0xE0};
  std::memcpy(&prg[0x3FFA], vectors, 6);
  std::string image("NES\x1A", 4);
  image += '\x01';
  image += '\x00';
  image += (char)((mapper & 0x0F) << 4);
  image += (char)(mapper & 0xF0);
  image.append(8, '\0');
  return image + prg;
}

// VRC7: writes the (register, value) pairs of the table at $F000 through the FM port, starts the IRQ
// counter, then loops; with `toggle` every 16th pass of a 2048-cycle loop flips channel 0's key.
std::string vrc7_cart(bool toggle) {
  std::vector<uint8_t> code = {
      0x78, 0xD8, 0xA2, 0xFF, 0x9A,  // E000 SEI CLD LDX #$FF TXS
      0xA9, 0x80, 0x8D, 0x10, 0xE0,  // E005 LDA #$80 STA $E010 (IRQ latch)
      0xA9, 0x03, 0x8D, 0x00, 0xF0,  // E00A LDA #$03 STA $F000 (IRQ on, scanline mode)
      0xA2, 0x00,                    // E00F LDX #0
      0xBD, 0x00, 0xF0,              // E011 LDA $F000,X
      0xC9, 0xFF, 0xF0, 0x0E,        // E014 CMP #$FF BEQ $E026
      0x8D, 0x10, 0x90, 0xE8,        // E018 STA $9010 INX
      0xBD, 0x00, 0xF0,              // E01C LDA $F000,X
      0x8D, 0x30, 0x90, 0xE8,        // E01F STA $9030 INX
      0x4C, 0x11, 0xE0,              // E023 JMP $E011
      0xE6, 0x00, 0xD0, 0xFC,        // E026 INC $00 BNE $E026
      0xE6, 0x01,                    // E02A INC $01
      0xA9, 0x20, 0x8D, 0x10, 0x90,  // E02C LDA #$20 STA $9010
      0xA5, 0x01, 0x29, 0x10,        // E031 LDA $01 AND #$10
      0x09, 0x09, 0x8D, 0x30, 0x90,  // E035 ORA #$09 STA $9030
      0x4C, 0x26, 0xE0,              // E03A JMP $E026
  };
  if (!toggle) {  // the note is held: a loop that writes nothing
    code.resize(0x26);
    code.insert(code.end(), {0x4C, 0x26, 0xE0});
  }
  const std::vector<uint8_t> table = {
      0x30, 0x50, 0x10, 0x20, 0x20, 0x19,  // channel 0: clarinet, full volume, F-number 288, block 4, key on
      0x31, 0x43, 0x11, 0xAC, 0x21, 0x1A,  // channel 1: flute, volume 3, F-number 172, block 5, key on
      0xFF,
  };
  std::vector<uint8_t> held(table.begin(), table.begin() + 6);
  held.push_back(0xFF);
  return vrc_cart(85, code, toggle ? table : held);
}

// VRC6: both pulses and the saw on, the IRQ counter running, then pulse 2's period moves every pass.
std::string vrc6_cart() {
  const std::vector<uint8_t> code = {
      0x78, 0xD8, 0xA2, 0xFF, 0x9A,              // SEI CLD LDX #$FF TXS
      0xA9, 0x7F, 0x8D, 0x00, 0x90,              // pulse 1: duty 8/16, volume 15
      0xA9, 0xFF, 0x8D, 0x01, 0x90,              //          period $1FF
      0xA9, 0x81, 0x8D, 0x02, 0x90,              //          on
      0xA9, 0x3A, 0x8D, 0x00, 0xA0,              // pulse 2: duty 4/16, volume 10
      0xA9, 0x82, 0x8D, 0x02, 0xA0,              //          on, period high 2
      0xA9, 0x2A, 0x8D, 0x00, 0xB0,              // saw rate 42
      0xA9, 0xC0, 0x8D, 0x01, 0xB0,
      0xA9, 0x81, 0x8D, 0x02, 0xB0,              // saw on
      0xA9, 0x40, 0x8D, 0x00, 0xF0,              // IRQ latch
      0xA9, 0x03, 0x8D, 0x01, 0xF0,              // IRQ on, scanline mode
      0xE6, 0x00, 0xD0, 0xFC,                    // E037 INC $00 BNE
      0xE6, 0x01, 0xA5, 0x01, 0x8D, 0x01, 0xA0,  // INC $01 LDA $01 STA $A001
      0x4C, 0x37, 0xE0,                          // JMP $E037
  };
  return vrc_cart(24, code);
}

// Every CPU cycle's expansion level, folded into one hash per frame.
uint64_t g_level_hash;
void level_hook(const CycTraceCycle *) {
  double v = hw_cart_audio_level();
  uint64_t bits;
  std::memcpy(&bits, &v, 8);
  g_level_hash = cyc_trace_mix(g_level_hash, bits);
}

struct Frames {
  std::vector<uint64_t> machine, level;
};

Frames run_frames(int from, int to) {
  Frames f;
  for (int i = from; i <= to; i++) {
    g_level_hash = 0;
    cyc_run_frame();
    f.machine.push_back(run_machine_hash());
    f.level.push_back(g_level_hash);
  }
  return f;
}

void continue_frame_for_frame(const std::string &image, const char *what) {
  constexpr int N = 20, K = 8;
  cyc_audio_enable(48000);
  cyc_trace_file = nullptr;
  cyc_trace_cycle_hook = level_hook;
  cyc_trace_enabled = 1;
  ASSERT_TRUE(run_load_and_power_on(image)) << what;
  Frames head = run_frames(1, K);
  const Bytes state = state_take();
  Frames full = run_frames(K + 1, N);
  bool sounded = false;
  for (uint64_t l : full.level) sounded |= l != full.level[0];
  EXPECT_TRUE(sounded) << what << ": the expansion level never changed";

  ASSERT_TRUE(run_load_and_power_on(image));
  run_frames(1, 3);
  ASSERT_EQ(state_give(state), "") << what;
  Frames tail = run_frames(K + 1, N);
  cyc_trace_enabled = 0;
  cyc_trace_cycle_hook = nullptr;
  for (int i = 0; i < N - K; i++) {
    EXPECT_EQ(tail.machine[i], full.machine[i]) << what << " frame " << K + 1 + i;
    EXPECT_EQ(tail.level[i], full.level[i]) << what << " sound of frame " << K + 1 + i;
  }
}

TEST(VrcSoundState, Vrc6ContinuesFrameForFrame) { continue_frame_for_frame(vrc6_cart(), "VRC6"); }

TEST(VrcSoundState, Vrc7ContinuesFrameForFrame) {
  continue_frame_for_frame(vrc7_cart(true), "VRC7");
  EXPECT_NE(state_payload(state_take(), "SNDC"), 0u);
}

TEST(VrcSoundState, Vrc7StateWithoutCoreSectionResynchronisesTheRegisters) {
  ASSERT_TRUE(run_load_and_power_on(vrc7_cart(true)));
  for (int f = 0; f < 5; f++) cyc_run_frame();
  const Bytes state = state_without(state_take(), "SNDC");
  uint8_t saved_regs[64];
  std::memcpy(saved_regs, hw_cart.vrc7.vrc7_reg, 64);
  ASSERT_TRUE(run_load_and_power_on(vrc7_cart(true)));
  ASSERT_EQ(state_give(state), "");
  std::vector<uint8_t> core(hw_cart_sound_snapshot_size());
  ASSERT_EQ(core.size(), sizeof(OPLL));
  hw_cart_sound_snapshot(core.data());
  const OPLL *o = reinterpret_cast<const OPLL *>(core.data());
  for (int r = 0; r < 0x36; r++) {
    const bool valid = r <= 7 || r == 0x0F || (r >= 0x10 && r <= 0x15) || (r >= 0x20 && r <= 0x25) || (r >= 0x30);
    if (valid) {
      EXPECT_EQ(o->reg[r], saved_regs[r]) << "FM register " << r;
    }
  }
  EXPECT_EQ(o->mask, 0x3FC0u);
  EXPECT_EQ(o->slot[1].eg_state, OPLL_EG_DAMP);  // keyed channel 0 restarts its note
}

// A state file of a board with a sound core reads back whole: the cap on what a state file may hold
// counts the core's section too.
TEST(VrcSoundState, Vrc7StateFileLoadsBack) {
  ASSERT_TRUE(run_load_and_power_on(vrc7_cart(true)));
  for (int f = 0; f < 5; f++) cyc_run_frame();
  char path[] = "/tmp/vrc7_state_XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  char error[160] = "";
  ASSERT_TRUE(cyc_state_save_file(path, error, sizeof error)) << error;
  const uint64_t saved = run_machine_hash();
  cyc_run_frame();
  EXPECT_TRUE(cyc_state_load_file(path, error, sizeof error)) << error;
  EXPECT_EQ(run_machine_hash(), saved);
  std::remove(path);
}

TEST(VrcSoundState, Vrc7CoreAndRegistersEnterTheHashAndDump) {
  ASSERT_TRUE(run_load_and_power_on(vrc7_cart(true)));
  for (int f = 0; f < 3; f++) cyc_run_frame();
  const uint64_t h = cyc_hw_state_hash();
  std::vector<uint8_t> core(hw_cart_sound_snapshot_size());
  hw_cart_sound_snapshot(core.data());
  std::vector<uint8_t> moved = core;
  reinterpret_cast<OPLL *>(moved.data())->slot[1].phase ^= 0x400;
  hw_cart_sound_restore(moved.data());
  EXPECT_NE(cyc_hw_state_hash(), h);
  hw_cart_sound_restore(core.data());
  EXPECT_EQ(cyc_hw_state_hash(), h);
  char *text = nullptr;
  size_t size = 0;
  FILE *f = open_memstream(&text, &size);
  cyc_hw_state_dump(f);
  std::fclose(f);
  const std::string dump(text, size);
  std::free(text);
  EXPECT_NE(dump.find("cart.vrc7.reg30 50\n"), std::string::npos);
  EXPECT_NE(dump.find("cart.vrc7.reg11 AC\n"), std::string::npos);
  EXPECT_NE(dump.find("cart.irq_prescaler "), std::string::npos);
}

TEST(VrcSoundState, Vrc7HeldNoteInTheAudioRingAtItsPitch) {
  ASSERT_TRUE(run_load_and_power_on(vrc7_cart(false)));
  cyc_audio_enable(48000);
  std::vector<int16_t> buffer(4096);
  for (int f = 0; f < 20; f++) {  // the attack, then drain what it left
    cyc_run_frame();
    while (cyc_audio_read(buffer.data(), (int32_t)buffer.size()) > 0) {
    }
  }
  std::vector<int16_t> samples;
  for (int f = 0; f < 120; f++) {
    cyc_run_frame();
    int32_t n;
    while ((n = cyc_audio_read(buffer.data(), (int32_t)buffer.size())) > 0) samples.insert(samples.end(), buffer.begin(), buffer.begin() + n);
  }
  ASSERT_GT(samples.size(), 90000u);
  double energy = 0;
  for (int16_t s : samples) energy += (double)s * s;
  EXPECT_GT(energy / samples.size(), 100.0 * 100.0);
  const double fm_rate = 1789772.6666666667 * 39374995.0 / 1417500000.0;
  const double want = 288.0 * 16 * fm_rate / 524288.0;
  EXPECT_NEAR(pitch_by_autocorrelation(samples, 48000.0, want), want, 1.0);
}

}  // namespace
