// Disk-system test fixtures: synthetic disk images in the three forms, the build-time fixture files
// and a start-up that loads the test BIOS with a disk. Test-only; touches the machine only through
// its public entry points.
#include "fds_disk.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "runtime/cyc.h"

const char *fds_form_name(FdsForm form) {
  return form == FdsForm::FWNES ? "fwnes" : form == FdsForm::PLAIN ? "plain" : "raw";
}

std::vector<uint8_t> fds_info_block(const FdsTestSide &side) {
  std::vector<uint8_t> b(56, 0);
  b[0] = 0x01;
  std::memcpy(&b[1], "*NINTENDO-HVC*", 14);
  b[15] = 0x00;
  for (size_t i = 0; i < 3; i++) b[16 + i] = i < side.name.size() ? (uint8_t)side.name[i] : ' ';
  b[19] = 0x20;
  b[20] = 0;
  b[21] = side.side;
  b[22] = side.disk;
  b[23] = 0;
  b[24] = 0;
  b[25] = side.boot_code;
  for (int i = 26; i < 31; i++) b[i] = 0xFF;
  return b;
}

static void put_block(std::vector<uint8_t> &out, const std::vector<uint8_t> &block, bool raw) {
  out.insert(out.end(), block.begin(), block.end());
  if (raw) {
    const uint16_t crc = fds_block_crc(0x8408, block.data(), block.size());
    out.push_back((uint8_t)crc);
    out.push_back((uint8_t)(crc >> 8));
  }
}

std::vector<std::vector<uint8_t>> fds_side_blocks(const FdsTestSide &side) {
  std::vector<std::vector<uint8_t>> out;
  out.push_back(fds_info_block(side));
  const int count = side.file_count >= 0 ? side.file_count : (int)side.files.size();
  out.push_back({0x02, (uint8_t)count});
  uint8_t number = 0;
  for (const FdsTestFile &f : side.files) {
    std::vector<uint8_t> h(16, 0);
    h[0] = 0x03;
    h[1] = number++;
    h[2] = f.id;
    for (size_t i = 0; i < 8; i++) h[3 + i] = i < f.name.size() ? (uint8_t)f.name[i] : ' ';
    h[11] = (uint8_t)f.address;
    h[12] = (uint8_t)(f.address >> 8);
    h[13] = (uint8_t)f.data.size();
    h[14] = (uint8_t)(f.data.size() >> 8);
    h[15] = f.type;
    out.push_back(h);
    std::vector<uint8_t> d;
    d.push_back(0x04);
    d.insert(d.end(), f.data.begin(), f.data.end());
    out.push_back(d);
  }
  return out;
}

std::vector<uint8_t> fds_side_data(const FdsTestSide &side, bool raw) {
  std::vector<uint8_t> out;
  for (const std::vector<uint8_t> &block : fds_side_blocks(side)) put_block(out, block, raw);
  out.resize(raw ? 65536 : 65500, 0);
  return out;
}

std::vector<uint8_t> fds_image(const std::vector<FdsTestSide> &sides, FdsForm form) {
  std::vector<uint8_t> out;
  if (form == FdsForm::FWNES) {
    out.assign(16, 0);
    std::memcpy(out.data(), "FDS\x1A", 4);
    out[4] = (uint8_t)sides.size();
  }
  for (const FdsTestSide &s : sides) {
    std::vector<uint8_t> d = fds_side_data(s, form == FdsForm::RAW);
    out.insert(out.end(), d.begin(), d.end());
  }
  return out;
}

std::string fds_fixture_path(const std::string &name) { return std::string(CYC_FIXTURES_DIR) + "/" + name; }

std::vector<uint8_t> fds_fixture(const std::string &name) {
  std::ifstream in(fds_fixture_path(name), std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

FdsTestFile fds_vectors_file(uint8_t id) {
  FdsTestFile f;
  f.id = id;
  f.name = "VECTORS";
  f.address = 0xDFF6;
  f.data = {0x03, 0x60, 0x03, 0x60, 0x03, 0x60, 0x00, 0x60, 0x06, 0x60};
  return f;
}

static std::vector<uint8_t> pattern_bytes(uint8_t seed, size_t n) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; i++) v[i] = (uint8_t)(seed * 37 + i * 11 + (i >> 3));
  return v;
}

std::vector<FdsTestSide> fds_swapper_sides() {
  FdsTestSide a;
  a.side = 0;
  a.boot_code = 1;
  a.files.push_back({0, "MAIN", 0x6000, 0, fds_fixture("swapper.bin")});
  a.files.push_back(fds_vectors_file(1));
  a.files.push_back({2, "DATA.A2", 0x7000, 0, pattern_bytes(2, 256)});
  a.files.push_back({3, "CHR.A3", 0x0000, 1, pattern_bytes(3, 512)});
  a.files.push_back({4, "NOTME", 0x7400, 0, pattern_bytes(4, 64)});
  FdsTestSide b;
  b.side = 1;
  b.boot_code = 0;
  b.files.push_back({1, "DATA.B1", 0x7100, 0, pattern_bytes(5, 256)});
  b.files.push_back({2, "DATA.B2", 0x7200, 0, pattern_bytes(6, 300)});
  b.files.push_back({5, "NOTME", 0x7400, 0, pattern_bytes(7, 64)});
  return {a, b};
}

std::vector<FdsTestSide> fds_sound_sides() {
  FdsTestSide a;
  a.boot_code = 1;
  a.files.push_back({0, "SOUND", 0x6000, 0, fds_fixture("sound.bin")});
  a.files.push_back(fds_vectors_file(1));
  return {a};
}

bool fds_load(const std::vector<uint8_t> &bios, const std::vector<uint8_t> &image, const CycFdsOptions *options,
              std::string *message) {
  if (bios.size() != 8192) {
    if (message) *message = "not an 8 KB BIOS";
    return false;
  }
  if (!cyc_load_fds(bios.data(), bios.size(), image.data(), image.size(), options)) {
    if (message) *message = "cannot load disk image";
    return false;
  }
  return true;
}

CycFdsHleConfig fds_sidecar_config(bool auto_swap, bool fast_load) {
  CycFdsHleConfig c{};
  c.auto_swap = auto_swap;
  c.fast_load = fast_load;
  std::ifstream in(fds_fixture_path("fds_test_bios.toml"));
  std::string line;
  while (std::getline(in, line)) {
    unsigned v = 0;
    if (std::sscanf(line.c_str(), " hle_id_check = 0x%x", &v) == 1) c.id_check = (uint16_t)v;
    if (std::sscanf(line.c_str(), " hle_id_pointer = 0x%x", &v) == 1) c.id_pointer = (uint16_t)v;
  }
  return c;
}

bool fds_start(const std::vector<uint8_t> &image, const CycFdsOptions *options, bool auto_swap, bool fast_load,
               std::string *message) {
  if (!fds_load(fds_fixture("fds_test_bios.bin"), image, options, message)) return false;
  cyc_set_region(0);
  CycFdsHleConfig c = fds_sidecar_config(auto_swap, fast_load);
  cyc_fds_hle_configure(&c);
  cyc_power_on(0);
  cyc_run_power_on();
  return true;
}

uint8_t fds_peek(uint16_t address) {
  uint8_t v = 0;
  cyc_debug_peek(address, &v);
  return v;
}
