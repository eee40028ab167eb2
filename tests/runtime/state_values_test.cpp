// Save states hold only values the machine itself can give its records. Every byte of the small
// records (CPU, HW, TIME, PPU, APU, TRAC, HOST and the cartridge's), set to the values around the
// edges of a field, either is refused with the machine left as it was, or loads and runs frames that
// end; the sweep runs in a child under a watchdog, so a state that would hold the machine for ever
// fails with its record, byte and value. States the machine makes at every frame all load.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "board_carts.h"
#include "native/state_support.h"
#include "runtime/disk.h"

namespace {

const CycStateHost RUNNER_HOST = {host_state_save, host_state_load};

// An NROM cartridge that keeps the APU, both DMA units and the controller ports busy: sprite DMA
// and a looping DMC sample every frame, pulse notes, strobes and reads in the main loop.
std::vector<uint8_t> busy_cart() {
  CartProgram program;
  program.init = {{0x4010, 0x4F}, {0x4012, 0x00}, {0x4013, 0x01}, {0x4015, 0x1F}, {0x4000, 0xBF}, {0x4002, 0x40}};
  program.frame = {{0x4014, 0x02}, {0x4003, CART_FRAME}, {0x4016, 0x01}, {0x4016, 0x00}, {0x4015, 0x1F}};
  program.loop = {0xAD, 0x16, 0x40, 0xAD, 0x17, 0x40, 0xAD, 0x15, 0x40};  // LDA $4016, $4017, $4015
  return board_cart(ines_spec(0, 2, 1), program);
}

// An MMC3 cartridge that switches banks every frame and takes scanline IRQs.
std::vector<uint8_t> mmc3_cart() {
  CartProgram program;
  program.init = {{0xC000, 0x20}, {0xC001, 0x00}, {0xE001, 0x00}, {0xA000, 0x01}};
  program.frame = {{0x8000, 0x06}, {0x8001, CART_FRAME}, {0x8000, 0x02}, {0x8001, CART_FRAME}, {0x4014, 0x02}};
  program.irq = {{0xE000, 0x00}, {0xE001, 0x00}};
  return board_cart(ines_spec(4, 8, 8), program);
}

struct Span {
  const char *tag;
  size_t offset, length;
};

// The bytes of the records whose every value is checked; memories (RAM, OAM, name tables, EEPROM
// and work RAM) hold any byte and are left out. The board part of the cartridge record is swept on
// the board that uses it, everything else on the busy NROM cartridge.
std::vector<Span> spans(size_t apu_size, bool board_part) {
  const size_t board = offsetof(HwCart, wram_present);
  if (board_part) return {{"CART", board, sizeof(HwCart) - board}};
  std::vector<Span> v = {
      {"CPU ", 0, sizeof(CpuState)},
      {"HW  ", 0, offsetof(HwState, ram)},
      {"TIME", 0, 8},
      {"PPU ", 0, offsetof(PpuState, oam)},
      {"PPU ", offsetof(PpuState, palette), sizeof(PpuState::palette)},
      {"APU ", 0, apu_size},
      {"TRAC", 0, 12},
      {"HOST", 0, 40},
      {"CART", 0, offsetof(HwCart, eeprom)},
      {"CART", offsetof(HwCart, barcode) + offsetof(HwBarcode, count), sizeof(HwBarcode) - offsetof(HwBarcode, count)},
  };
  for (size_t e = 0; e < 2; e++) {
    const size_t at = offsetof(HwCart, eeprom) + e * sizeof(HwEeprom) + offsetof(HwEeprom, ee_size);
    v.push_back({"CART", at, sizeof(HwEeprom) - offsetof(HwEeprom, ee_size)});
  }
  return v;
}

// What the child shares with the test: the case it is on, a count that moves while it works, and
// the failures it found.
struct Shared {
  uint64_t progress;  // moved and read with atomic operations
  char current[160];
  char failures[4096];
  size_t failures_used;
};

void note_failure(Shared *sh, const std::string &text) {
  const size_t room = sizeof sh->failures - 1 - sh->failures_used;
  const size_t n = text.size() + 1 < room ? text.size() : (room ? room - 1 : 0);
  std::memcpy(sh->failures + sh->failures_used, text.data(), n);
  sh->failures_used += n;
  if (sh->failures_used < sizeof sh->failures - 1) sh->failures[sh->failures_used++] = '\n';
  sh->failures[sh->failures_used] = 0;
}

// The sweep itself (in the child): 0 when every case behaved.
int sweep(const std::vector<uint8_t> &image, bool board_part, int frames_before, Shared *sh) {
  if (!run_load_and_power_on(std::string(image.begin(), image.end()))) {
    note_failure(sh, "the cartridge did not load");
    return 1;
  }
  cyc_state_set_host(&RUNNER_HOST);
  for (int f = 0; f < frames_before; f++) cyc_run_frame();
  const Bytes good = state_take();
  size_t an = 0;
  apu_state_ptr(&an);
  int bad = 0, accepted = 0, refused = 0;
  for (const Span &span : spans(an, board_part)) {
    const size_t base = state_payload(good, span.tag);
    if (!base) {
      note_failure(sh, std::string("no section ") + span.tag);
      return 1;
    }
    for (size_t i = 0; i < span.length; i++) {
      const size_t at = base + span.offset + i;
      const uint8_t was = good[at];
      const uint8_t values[] = {0x00, 0x01, 0x02, 0x03, 0x08, 0x40, 0x7F, 0x80, 0xFF, (uint8_t)(was ^ 0x10)};
      for (uint8_t value : values) {
        if (value == was) continue;
        std::snprintf(sh->current, sizeof sh->current, "%s byte %zu = %02X (was %02X)", span.tag, span.offset + i,
                      value, was);
        __atomic_fetch_add(&sh->progress, 1, __ATOMIC_RELAXED);
        Bytes s = good;
        s[at] = value;
        const uint64_t before = machine_fingerprint();
        const std::string why = state_give(s);
        if (!why.empty()) {
          refused++;
          if (machine_fingerprint() != before && bad++ < 20)
            note_failure(sh, std::string(sh->current) + ": refused (" + why + ") but the machine changed");
          continue;
        }
        accepted++;
        __atomic_fetch_add(&sh->progress, 1, __ATOMIC_RELAXED);
        cyc_run_frame();
        if (state_give(good) != "" && bad++ < 20) note_failure(sh, std::string(sh->current) + ": good state refused");
      }
    }
  }
  std::snprintf(sh->current, sizeof sh->current, "done: %d accepted, %d refused", accepted, refused);
  return bad ? 1 : 0;
}

class StateValues : public testing::TestWithParam<int> {};

TEST_P(StateValues, EveryByteIsRefusedOrRunsOn) {
  const std::vector<uint8_t> image = GetParam() == 0 ? busy_cart() : mmc3_cart();
  Shared *sh = static_cast<Shared *>(
      mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
  ASSERT_NE(sh, MAP_FAILED);
  std::memset(sh, 0, sizeof *sh);
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    const int rc = sweep(image, GetParam() == 1, 5, sh);
    std::fflush(nullptr);
    _exit(rc);
  }
  // A case that makes no progress for this long holds the machine for ever.
  constexpr int STALL_SECONDS = 60;
  uint64_t seen = 0;
  int still = 0, status = 0;
  bool hung = false;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    usleep(100000);
    const uint64_t now = __atomic_load_n(&sh->progress, __ATOMIC_RELAXED);
    if (now != seen) {
      seen = now;
      still = 0;
    } else if (++still > STALL_SECONDS * 10) {
      hung = true;
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      break;
    }
  }
  EXPECT_FALSE(hung) << "the machine never came back from " << sh->current;
  if (!hung) {
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << sh->failures << "last: " << sh->current;
  }
  std::printf("%s\n", sh->current);
  munmap(sh, sizeof(Shared));
}

INSTANTIATE_TEST_SUITE_P(Cartridges, StateValues, testing::Values(0, 1),
                         [](const testing::TestParamInfo<int> &info) { return info.param ? "Mmc3" : "BusyNrom"; });

// One value of each kind of check, each refused with the sentence for values the machine cannot
// hold: the APU phase that held sprite DMA for ever, flags, counters, addresses, colours, the port
// latch decay, the cartridge's shared fields and the runner's host section.
TEST(StateValues, ValuesTheMachineCannotHoldAreRefused) {
  const std::vector<uint8_t> image = busy_cart();
  ASSERT_TRUE(run_load_and_power_on(std::string(image.begin(), image.end())));
  cyc_state_set_host(&RUNNER_HOST);
  for (int f = 0; f < 5; f++) cyc_run_frame();
  const Bytes good = state_take();
  const std::string VALUES = "save state holds invalid machine values";
  const std::string HOST = "save state's host section does not match this host";
  auto put = [&](Bytes &s, const char *tag, size_t offset, uint64_t value, size_t width) {
    const size_t at = state_payload(s, tag) + offset;
    for (size_t b = 0; b < width; b++) s[at + b] = (uint8_t)(value >> (8 * b));
  };
  const size_t pulse = offsetof(ApuState, pulse), len = offsetof(ApuState, len);
  const struct {
    const char *name, *tag;
    size_t offset;
    uint64_t value;
    size_t width;
    std::string why;
  } cases[] = {
      {"APU put/get phase 2", "APU ", offsetof(ApuState, put), 2, 1, VALUES},
      {"sprite DMA flag 2", "APU ", offsetof(ApuState, oam_dma), 2, 1, VALUES},
      {"length counter 255", "APU ", len + offsetof(ApuLength, counter), 255, 1, VALUES},
      {"pulse period past 11 bits", "APU ", pulse + offsetof(ApuPulse, period), 0x800, 2, VALUES},
      {"odd DMC rate", "APU ", offsetof(ApuState, dmc_rate), 101, 2, VALUES},
      {"DMC timer 0", "APU ", offsetof(ApuState, dmc_timer), 0, 2, VALUES},
      {"DMC bit count 0", "APU ", offsetof(ApuState, dmc_bits), 0, 1, VALUES},
      {"DMC reader below $8000", "APU ", offsetof(ApuState, dmc_addr), 0x7FFF, 2, VALUES},
      {"frame counter far past its end", "APU ", offsetof(ApuState, counter), 60000, 2, VALUES},
      {"frame counter restart in 9", "APU ", offsetof(ApuState, reset_delay), 9, 1, VALUES},
      {"noise shift register 0", "APU ", offsetof(ApuState, noise_shift), 0, 2, VALUES},
      {"controller shift delay 3", "APU ", offsetof(ApuState, shift_delay), 3, 1, VALUES},
      {"IRQ line 2", "HW  ", offsetof(HwState, irq_line), 2, 1, VALUES},
      {"PPU flag 2", "PPU ", offsetof(PpuState, vblank), 2, 1, VALUES},
      {"scroll address past 15 bits", "PPU ", offsetof(PpuState, v), 0x8000, 2, VALUES},
      {"fine X 8", "PPU ", offsetof(PpuState, fine_x), 8, 1, VALUES},
      {"pattern address past 13 bits", "PPU ", offsetof(PpuState, par_chr), 0x2000, 2, VALUES},
      {"pipeline colour 64", "PPU ", offsetof(PpuState, color) + 3, 0x40, 1, VALUES},
      {"palette entry 64", "PPU ", offsetof(PpuState, palette) + 5, 0x40, 1, VALUES},
      {"latch decay deadline out of step", "PPU ", offsetof(PpuState, io_decay_next), 5, 8, VALUES},
      {"$2006 delay 9", "PPU ", offsetof(PpuState, w2006_delay), 9, 1, VALUES},
      {"mirroring 4", "CART", offsetof(HwCart, mirroring), 4, 1, VALUES},
      {"work RAM switch 2", "CART", offsetof(HwCart, wram_writable), 2, 1, VALUES},
      {"host: a side the disk does not have", "HOST", 24, 7, 4, HOST},
      {"host: deferred-eject flag 2", "HOST", 32, 2, 1, HOST},
      {"host: padding", "HOST", 36, 1, 1, HOST},
      {"host: a frame past the frame counter", "HOST", 8, 0x100000000ull, 8, HOST},
      {"host: a deadline of more than 32 bits", "HOST", 16, 0x80000000ull, 8, HOST},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    Bytes s = good;
    put(s, c.tag, c.offset, c.value, c.width);
    const uint64_t before = machine_fingerprint();
    EXPECT_EQ(state_give(s), c.why);
    EXPECT_EQ(machine_fingerprint(), before);
  }
  EXPECT_EQ(state_give(good), "");
  cyc_state_set_host(nullptr);
}

// States the machine makes are never refused: one at every frame of busy programs, taken and
// loaded back at once.
TEST(StateValues, StatesTheMachineMakesAllLoad) {
  for (const std::vector<uint8_t> &image : {busy_cart(), mmc3_cart()}) {
    ASSERT_TRUE(run_load_and_power_on(std::string(image.begin(), image.end())));
    cyc_state_set_host(&RUNNER_HOST);
    for (int f = 0; f < 120; f++) {
      cyc_run_frame();
      ASSERT_EQ(state_give(state_take()), "") << "frame " << f;
    }
    cyc_state_set_host(nullptr);
  }
}

// On PAL a $2001 write's emphasis and greyscale take two dots more to reach the picture: a state
// taken between the write and its landing holds the longer delay, and loads.
TEST(StateValues, PalStateWithATintOnItsWayLoads) {
  const std::vector<uint8_t> image = busy_cart();
  ASSERT_TRUE(cyc_set_region(1));
  ASSERT_TRUE(run_load_and_power_on(std::string(image.begin(), image.end())));
  cyc_state_set_host(&RUNNER_HOST);
  for (int f = 0; f < 3; f++) cyc_run_frame();
  run_bus_store(0x2001, 0x3F);
  EXPECT_GT(ppu.w2001_emph_delay, 2);
  EXPECT_EQ(state_give(state_take()), "");
  cyc_state_set_host(nullptr);
  cyc_set_region(0);
}

}  // namespace
