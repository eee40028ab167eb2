// The MMC5's registers, a member of the cartridge record.
#pragma once
#include <cstdint>

// MMC5 pulse channel (12 bytes with its padding byte).
struct HwMmc5Pulse {
  uint8_t reg[4];  // $5000-$5003 / $5004-$5007; reg[1] is never written
  uint8_t length, step, env_volume, env_divider, env_start;
  uint16_t timer;
};

// The MMC5 block: hashed byte by byte (padding included, kept zero by power-on) and saved whole with
// the record, so its layout is fixed.
struct HwMmc5Block {
  uint8_t m5_prg[5];      // $5113 (RAM bank at $6000), $5114-$5117
  uint16_t m5_chr[12];    // $5120-$512B pre-shifted to 1 KB units
  uint8_t m5_prg_mode, m5_chr_mode;
  uint8_t m5_ram_protect[2];  // $5102, $5103: RAM writes need 2 and 1
  uint8_t m5_exram_mode, m5_nt_map, m5_fill_tile, m5_fill_attr, m5_chr_upper, m5_last_set_b;
  uint8_t m5_ppuctrl, m5_ppumask;  // copies of the CPU's $2000 / $2001 writes
  uint8_t m5_split_ctrl, m5_split_scroll, m5_split_bank, m5_split_y, m5_split_tile, m5_split_active;
  // 0 multiplicand, 1 multiplier, 2 IRQ line, 3 IRQ enable, 4 IRQ pending, 5 in frame, 6 line counter,
  // 7 read examined, 8 CPU cycles without PPU reads, 9 repeated-address count, 10 fetch number,
  // 11 expansion-RAM byte of the tile, 12 background fetch.
  uint8_t m5_scan[13];
  uint16_t m5_last_addr, m5_split_nt;
  uint8_t m5_cl3[2];  // $5207 direction, $5208 data
  uint8_t m5_timer_running, m5_timer_irq;
  uint16_t m5_timer;
  uint64_t m5_timer_stamp;
  HwMmc5Pulse m5_pulse1, m5_pulse2;
  uint16_t m5_frame_div;
  uint8_t m5_snd_enable, m5_pcm_mode, m5_pcm_irq, m5_pcm_level;
};
static_assert(sizeof(HwMmc5Block) == 112, "the MMC5 block is hashed and saved as 112 bytes");
