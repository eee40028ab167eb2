"""Which dumps scripts/known_dumps.py gives a row and what the row says: one fact of a dump at a
time against the loader's iNES 1.0 reading of the header such a dump carries; duplicates; the
generated text and the check mode. Standard library only; run by CTest."""
import io
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts"))
import known_dumps  # noqa: E402

HEAD = ("crc32_prg_chr\tboard\tsubmapper\tmirroring\tprg_ram_kb\tprg_nvram_kb\tbattery\tsystem\t"
        "prg_rom_kb\tchr_rom_kb\tchr_ram_kb\tcartridge_board_name\n")
K = 1024


def line(crc, board, sub=0, mirroring="h", ram=0, nvram=0, battery=0, chr_kb=128):
    return "%08X\t%d\t%d\t%s\t%d\t%d\t%d\tFamicom\t128\t%d\t0\t-\n" % (
        crc, board, sub, mirroring, ram, nvram, battery, chr_kb)


def rows_of(*lines):
    return known_dumps.derive(known_dumps.parse(io.StringIO(HEAD + "".join(lines))))[0]


# name, dump (board, submapper, mirroring, PRG RAM KB, PRG NVRAM KB, battery, CHR ROM KB), and the
# row after its CRC (board, header board, submapper, mirroring, RAM sizes used, PRG RAM, PRG NVRAM,
# four-screen) or None.
CASES = [
    # Work RAM and battery against each board's default for byte 8 = 0.
    ("mmc1_without_ram", (1, 0, "h", 0, 0, 0), (1, 1, 0, 0, 1, 0, 0, 0)),
    ("mmc1_8k_battery_ram", (1, 0, "h", 0, 8, 1), (1, 1, 0, 0, 1, 0, 8 * K, 0)),
    ("mmc1_32k_battery_ram_is_the_default", (1, 0, "h", 0, 32, 1), None),
    ("mmc1_half_battery_backed", (1, 0, "h", 8, 8, 1), (1, 1, 0, 0, 1, 8 * K, 8 * K, 0)),
    ("mmc3_8k_ram_is_the_default", (4, 0, "h", 8, 0, 0), None),
    ("mmc3_without_ram", (4, 0, "h", 0, 0, 0), (4, 4, 0, 0, 1, 0, 0, 0)),
    ("nrom_without_ram", (0, 0, "v", 0, 0, 0), None),
    ("nrom_with_ram", (0, 0, "v", 8, 0, 0), (0, 0, 0, 0, 1, 8 * K, 0, 0)),
    ("nrom_battery_ram", (0, 0, "v", 0, 2, 1), (0, 0, 0, 0, 1, 0, 2 * K, 0)),
    ("mmc5_64k_cannot_be_a_row", (5, 0, "h", 64, 0, 0), None),
    ("bnrom_chr_rom_gives_8k", (34, 0, "v", 8, 0, 0, 16), None),
    ("bnrom_chr_rom_without_ram", (34, 0, "v", 0, 0, 0, 16), (34, 34, 0, 0, 1, 0, 0, 0)),
    # A battery with no battery RAM (EEPROM, flash, a chip's own RAM) is left to the header.
    ("namco163_battery_on_its_own_ram", (19, 0, "h", 0, 0, 1), None),
    ("unrom512_flash", (30, 0, "v", 0, 0, 1), None),
    # The chip's own RAM is the board's size, whatever whole kilobytes the data rounds it to.
    ("x1005_own_ram", (80, 0, "h", 0, 0, 0), None),
    ("x1017_own_ram_with_battery", (82, 0, "h", 0, 8, 1), None),
    # Submappers: kept where the board takes them, left out where a row would refuse the image.
    ("vrc4e_pins", (23, 2, "h", 8, 0, 0), (23, 23, 2, 0, 1, 8 * K, 0, 0)),
    ("vrc2b_without_ram", (23, 3, "h", 0, 0, 0), (23, 23, 3, 0, 1, 0, 0, 0)),
    ("unrom_bus_conflicts", (2, 2, "v", 0, 0, 0), (2, 2, 2, 0, 1, 0, 0, 0)),
    ("holy_diver", (78, 3, "h", 0, 0, 0), (78, 78, 3, 0, 1, 0, 0, 0)),
    ("cnrom_protection", (185, 4, "v", 0, 0, 0), (185, 185, 4, 0, 1, 0, 0, 0)),
    ("mmc6_not_taken", (4, 1, "h", 0, 1, 1), None),
    ("unknown_board_submapper", (176, 1, "h", 0, 8, 1), None),
    # Four-screen rides with a row kept for something else; the board-set one needs none.
    ("four_screen_mmc3_without_ram", (4, 0, "4", 0, 0, 0), (4, 4, 0, 0, 1, 0, 0, 1)),
    ("four_screen_mmc3_with_ram", (4, 0, "4", 8, 0, 0), None),
    ("lrog017", (77, 0, "4", 0, 0, 0), None),
    # Board corrections match the old number; a wired Namco 175 fixes its mirroring.
    ("namco175", (210, 1, "v", 0, 0, 0), (210, 19, 1, 2, 1, 0, 0, 0)),
    ("namco175_horizontal_battery", (210, 1, "h", 0, 2, 1), (210, 19, 1, 1, 1, 0, 2 * K, 0)),
    ("namco340_mirroring_is_the_chip's", (210, 2, "v", 0, 0, 0), (210, 19, 2, 0, 1, 0, 0, 0)),
    ("x24c01_eeprom", (159, 0, "h", 0, 0, 1), (159, 16, 0, 0, 1, 0, 128, 0)),
    ("datach_without_eeprom", (157, 0, "h", 0, 0, 0), (157, 16, 0, 0, 0, 0, 0, 0)),
    ("datach_eeprom", (157, 0, "h", 0, 0, 1), (157, 16, 0, 0, 1, 0, 128, 0)),
    ("ba_jump2", (153, 0, "h", 0, 8, 1), (153, 16, 0, 0, 1, 0, 8 * K, 0)),
    ("tc0690", (48, 0, "h", 0, 0, 0), (48, 33, 0, 0, 1, 0, 0, 0)),
    ("x1005_chr_nametables_own_ram", (207, 0, "h", 0, 0, 0), (207, 80, 0, 0, 0, 0, 0, 0)),
    # No iNES 1.0 header names a board above 255.
    ("board_above_255", (268, 1, "h", 0, 8, 1), None),
]


class Derivation(unittest.TestCase):
    def test_each_fact_against_the_header_reading(self):
        for i, (name, dump, want) in enumerate(CASES):
            with self.subTest(name):
                rows = rows_of(line(0x1000 + i, *dump))
                self.assertEqual(rows, [(0x1000 + i,) + want] if want else [])

    def test_a_crc_listed_twice(self):
        same = line(0xABCD0123, 1, 0, "h", 0, 8, 1)
        self.assertEqual(rows_of(same, same), [(0xABCD0123, 1, 1, 0, 0, 1, 0, 8 * K, 0)])
        # Two dumps under one CRC that want different rows get none: the CRC cannot tell them apart.
        self.assertEqual(rows_of(same, line(0xABCD0123, 1, 0, "h", 8, 0, 0)), [])
        # ... also when only one of them wants a row.
        self.assertEqual(rows_of(same, line(0xABCD0123, 1, 0, "h", 0, 32, 1)), [])

    def test_rows_are_sorted_and_unique(self):
        rows = rows_of(line(0x30, 4), line(0x10, 4), line(0x20, 4))
        self.assertEqual([r[0] for r in rows], [0x10, 0x20, 0x30])

    def test_refuses_what_is_not_a_dump(self):
        for bad in (line(0x1, 4).replace("00000001", "1"),       # short CRC
                    line(0x1, 4).replace("\t4\t", "\tfour\t"),  # board not a number
                    line(0x1, 4).replace("\th\t", "\tx\t")):    # unknown mirroring
            with self.subTest(bad):
                with self.assertRaises(known_dumps.DataError):
                    known_dumps.parse(io.StringIO(HEAD + bad))
        with self.assertRaises(known_dumps.DataError):
            known_dumps.parse(io.StringIO("crc32_prg_chr\tboard\n00000001\t4\n"))


class Output(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.data = os.path.join(self.dir.name, "known-dumps.tsv")
        with open(self.data, "w") as f:
            f.write(HEAD + line(0x0C47946D, 210, 1, "v") + line(0x00000002, 0, 0, "v"))

    def tearDown(self):
        self.dir.cleanup()

    def run_main(self, *args):
        out, err = io.StringIO(), io.StringIO()
        saved = sys.stdout, sys.stderr
        sys.stdout, sys.stderr = out, err
        try:
            return known_dumps.main(list(args)), out.getvalue()
        finally:
            sys.stdout, sys.stderr = saved

    def test_generated_text(self):
        code, text = self.run_main(self.data)
        self.assertEqual(code, 0)
        lines = text.splitlines()
        self.assertIn("Generated by scripts/known_dumps.py", lines[0])
        self.assertIn("do not edit", lines[0])
        self.assertIn("Regenerate: python3 scripts/known_dumps.py", lines[1])
        self.assertIn("1 rows", lines[2])
        self.assertEqual([l for l in lines if not l.startswith("//")],
                         ["{0x0C47946D, 210, 19, 1, 2, 1, 0, 0, 0, 0, {0, 0, 0}},"])

    def test_check_mode(self):
        out = os.path.join(self.dir.name, "rows.inc")
        self.assertEqual(self.run_main(self.data, "-o", out)[0], 0)
        self.assertEqual(self.run_main("--check", out, self.data)[0], 0)
        with open(out, "a") as f:
            f.write("{0x00000003, 4, 4, 0, 0, 1, 0, 0, 0, 0, {0, 0, 0}},\n")
        self.assertEqual(self.run_main("--check", out, self.data)[0], 1)
        missing = os.path.join(self.dir.name, "absent.tsv")
        self.assertEqual(self.run_main("--check", out, missing)[0], known_dumps.SKIPPED)


if __name__ == "__main__":
    unittest.main()
