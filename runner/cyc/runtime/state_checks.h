// The checks a stored state's raw records pass before the machine takes any of them: the clock
// phase, then the values inside the records (buffer offsets and indices, and what each chip can hold).
#pragma once
#include <cstddef>
#include <cstdint>

// The refusal of a state of another region or with a clock phase out of range.
inline constexpr char CYC_STATE_REGION_REFUSED[] = "save state has incompatible region or invalid clock phase";

// A stored state's raw records, as its sections hold them at this machine's sizes.
struct CycStateRecords {
  const uint8_t *hw, *ppu, *cart, *cpu, *apu;
  size_t apu_size;  // this machine's APU record size, which the stored APU record must match
};

// Null when the HW and PPU records' clock phase is in range for the region, else the refusal.
const char *cyc_state_phase_check(const uint8_t *hw_record, const uint8_t *ppu_record, uint8_t pal);

// Null when every raw record's values are ones the machine can hold, else the refusal's sentence.
const char *cyc_state_values_check(const CycStateRecords &records, uint8_t pal);
