// nestest in automation mode: the interpreter, started at $C000 after power-on, must match the
// reference log line by line (PC, opcode bytes, A, X, Y, P, SP, CPU cycle) and end with $02/$03 zero.
// Needs the public test-ROM folder; skips without it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>

#include "hw/hw.h"
#include "testroms.h"

namespace {

struct LogLine {
  uint16_t pc;
  uint8_t bytes[3];
  int count;
  uint8_t a, x, y, p, s;
  uint64_t cycle;
};

unsigned hex_at(const std::string &line, const char *key, bool *ok) {
  size_t at = line.find(key);
  if (at == std::string::npos) {
    *ok = false;
    return 0;
  }
  return (unsigned)std::stoul(line.substr(at + std::strlen(key), 2), nullptr, 16);
}

bool parse_line(const std::string &line, LogLine *out) {
  if (line.size() < 90) return false;
  bool ok = true;
  out->pc = (uint16_t)std::stoul(line.substr(0, 4), nullptr, 16);
  out->count = 0;
  for (int k = 0; k < 3; k++) {
    std::string b = line.substr(6 + 3 * k, 2);
    if (b[0] == ' ') break;
    out->bytes[out->count++] = (uint8_t)std::stoul(b, nullptr, 16);
  }
  out->a = (uint8_t)hex_at(line, "A:", &ok);
  out->x = (uint8_t)hex_at(line, "X:", &ok);
  out->y = (uint8_t)hex_at(line, "Y:", &ok);
  out->p = (uint8_t)hex_at(line, "P:", &ok);
  out->s = (uint8_t)hex_at(line, "SP:", &ok);
  size_t cyc = line.find("CYC:");
  if (cyc == std::string::npos) return false;
  out->cycle = std::stoull(line.substr(cyc + 4));
  return ok && out->count > 0;
}

uint32_t fnv1a(const uint8_t *p, size_t n) {
  uint32_t h = 0x811C9DC5u;
  for (size_t i = 0; i < n; i++) h = (h ^ p[i]) * 0x01000193u;
  return h;
}

TEST(Nestest, AutomationModeMatchesReferenceLog) {
  SKIP_WITHOUT_TESTROMS();
  std::string rom = read_file_bytes(testrom_path("nes-test-roms/other/nestest.nes"));
  std::string log = read_file_bytes(testrom_path("nes-test-roms/other/nestest.log"));
  ASSERT_FALSE(rom.empty());
  ASSERT_FALSE(log.empty());
  ASSERT_TRUE(cyc_load_ines(reinterpret_cast<const uint8_t *>(rom.data()), rom.size()));
  EXPECT_EQ(cyc_prg_hash(), 0xDD29ED2Fu);
  EXPECT_EQ(fnv1a(hw_cart.prg_rom, hw_cart.prg_size), 0xDD29ED2Fu);

  // The reference run started from zeroed RAM; the result bytes $02/$03 are only written on a failure.
  const uint32_t fill = cyc_ram_init;
  cyc_ram_init = 1;
  cyc_power_on(0);
  cyc_ram_init = fill;
  cpu_power_on();
  cpu_power_on_sequence();
  cpu.pc = 0xC000;  // automation mode: start past the reset vector

  std::istringstream lines(log);
  std::string text;
  int number = 0;
  while (std::getline(lines, text)) {
    if (!text.empty() && text.back() == '\r') text.pop_back();
    if (text.empty()) continue;
    number++;
    LogLine want{};
    ASSERT_TRUE(parse_line(text, &want)) << "unreadable log line " << number;
    uint8_t got_bytes[3] = {0, 0, 0};
    for (int k = 0; k < want.count; k++) ASSERT_TRUE(cyc_debug_peek((uint16_t)(cpu.pc + k), &got_bytes[k]));
    const uint8_t p = cpu_pack_p(0);
    bool same = cpu.pc == want.pc && cpu.a == want.a && cpu.x == want.x && cpu.y == want.y && p == want.p &&
                cpu.s == want.s && hw.cycles == want.cycle;
    for (int k = 0; k < want.count; k++) same = same && got_bytes[k] == want.bytes[k];
    if (!same) {
      char got[128];
      std::snprintf(got, sizeof got, "%04X  %02X %02X %02X  A:%02X X:%02X Y:%02X P:%02X SP:%02X CYC:%llu", cpu.pc,
                    got_bytes[0], got_bytes[1], got_bytes[2], cpu.a, cpu.x, cpu.y, p, cpu.s,
                    (unsigned long long)hw.cycles);
      FAIL() << "line " << number << "\n want: " << text << "\n  got: " << got;
    }
    cpu_interp_step();
  }
  EXPECT_EQ(number, 8991);
  EXPECT_EQ(hw.ram[2], 0) << "official opcode failure code";
  EXPECT_EQ(hw.ram[3], 0) << "unofficial opcode failure code";
}

}  // namespace
