#!/usr/bin/env python3
"""Derives the known-dumps table (runner/cyc/hw/cart/known_dumps_rows.inc) from a file of public facts
about NES and Famicom cartridge dumps (known-dumps.tsv: one dump a line, keyed by the CRC-32 of PRG
ROM followed by CHR ROM).

A dump gets a row only when the row changes what the loader decodes from the iNES 1.0 header such
a dump carries: the header names the board (or the older number the board was split from), its
mirroring and four-screen bits and battery bit say what the dump's facts say, and byte 8 (the
PRG RAM size that iNES 1.0 headers almost never fill in) is 0. The loader's own iNES 1.0 rules then
give a board, submapper, four-screen flag and PRG RAM; wherever they differ from the dump's facts,
the row carries the facts.

  known_dumps.py DATA.tsv [-o OUT]   writes the table (to standard output without -o)
  known_dumps.py --check OUT DATA.tsv  exit 0 when OUT is what DATA.tsv gives, 1 when not, and
                                       77 (skipped) when DATA.tsv is absent

Python 3 standard library only. Prints a summary of the rows' reasons to standard error.
"""
import argparse
import collections
import csv
import os
import sys

KB = 1024
COLUMNS = ("crc32_prg_chr", "board", "submapper", "mirroring", "prg_ram_kb", "prg_nvram_kb", "battery")
SKIPPED = 77  # CTest's skip code

# Boards whose dumps old headers name by the number they were split from: those headers were
# written before the new number existed, so the row matches the old number (and the new one).
SPLIT_FROM = {
    48: 33,    # Taito TC0690 (Taito TC0190 plus an IRQ)
    152: 70,   # Bandai 74161/7432 with one-screen mirroring
    153: 16,   # Bandai LZ93D50 with 8 KB of battery RAM (BA-JUMP2)
    154: 88,   # Namco 118 with one-screen mirroring
    157: 16,   # Bandai Datach
    159: 16,   # Bandai LZ93D50 with a 24C01 EEPROM
    207: 80,   # Taito X1-005 with nametables chosen by the CHR banks
    210: 19,   # Namco 175 and 340 (the Namco 163's number, without its sound and RAM)
}
# Of those, the board variants whose mirroring is wired on the cartridge and read from the header's
# bit; a header written for the old board may have that bit wrong, so their rows fix it.
WIRED_MIRRORING = {(210, 1)}

# The loader's iNES 1.0 work RAM when byte 8 is 0 (battery-backed with the battery flag, else
# volatile), for the boards that have some: every board, only with the battery flag, only with more
# than 8 KB of CHR ROM.
RAM_UNSET = {1: 32 * KB, 155: 32 * KB, 5: 64 * KB, 80: 128, 207: 128, 82: 5120}
for _b in (4, 10, 21, 23, 24, 25, 26, 68, 69, 73, 85, 118):
    RAM_UNSET[_b] = 8 * KB
RAM_WITH_BATTERY = {18: 8 * KB, 19: 8 * KB, 206: 8 * KB, 210: 8 * KB}
RAM_WITH_CHR = {34: 8 * KB}
# Boards whose work RAM the loader sizes by the board alone, whatever byte 8 says.
CHIP_RAM = {16, 80, 82, 153, 157, 159, 207}

# The submappers the loader's boards take (every other board takes only 0). A dump of a variant that
# its board does not take gets no row: the row would make the loader refuse an image that it now
# runs as the plain board.
SUBMAPPERS = {1: {0, 1, 2, 3, 4, 5, 7}, 16: {0, 4, 5}, 19: set(range(6)), 32: {0, 1}, 78: {0, 1, 3},
              185: {0, 4, 5, 6, 7}, 210: {1, 2}}
SUBMAPPERS[155] = SUBMAPPERS[1]
for _b in (2, 3, 7, 21, 34, 85):
    SUBMAPPERS[_b] = {0, 1, 2}
for _b in (23, 25):
    SUBMAPPERS[_b] = {0, 1, 2, 3}
for _b in (71, 206, 232):
    SUBMAPPERS[_b] = {0, 1}


class DataError(Exception):
    pass


def ines1_ram(board, battery, chr_kb):
    """(PRG RAM, PRG NVRAM) in bytes that the loader gives an iNES 1.0 header with byte 8 = 0."""
    nvram_only = {16: 256 if battery else 0, 157: 128 if battery else 0, 159: 128, 153: 8 * KB}
    if board in nvram_only:
        return 0, nvram_only[board]
    size = RAM_UNSET.get(board, 0)
    if board in RAM_WITH_BATTERY and battery:
        size = RAM_WITH_BATTERY[board]
    if board in RAM_WITH_CHR and chr_kb > 8:
        size = RAM_WITH_CHR[board]
    return (0, size) if battery else (size, 0)


def ines1_decode(board, battery, vertical, four_screen, chr_kb):
    """What the loader decodes from such a header when no row matches."""
    ram, nvram = ines1_ram(board, battery, chr_kb)
    sub = 0
    if board == 77:
        four_screen = True
    if board == 78 and four_screen:  # the old way of marking the Holy Diver wiring
        sub, four_screen = 3, False
    if board == 210:
        sub = 1 if battery else 2
    return {"board": board, "submapper": sub, "vertical": int(vertical), "four_screen": int(four_screen),
            "prg_ram": ram, "prg_nvram": nvram, "battery": int(battery)}


def apply_row(decoded, row):
    """The loader's use of a matching row (byte 8 = 0, so no header keeps its own RAM)."""
    _, board, _, sub, mirroring, has_ram, ram, nvram, four = row
    d = dict(decoded, board=board, submapper=sub, four_screen=four)
    if mirroring:
        d["vertical"] = int(mirroring == 2)
    if has_ram:
        d.update(prg_ram=ram, prg_nvram=nvram, battery=int(nvram != 0))
    return d


def parse(lines):
    """The dumps of a known-dumps.tsv text, as dicts of ints (mirroring stays a letter)."""
    reader = csv.DictReader(lines, delimiter="\t")
    missing = [c for c in COLUMNS if c not in (reader.fieldnames or ())]
    if missing:
        raise DataError("missing columns: " + ", ".join(missing))
    dumps = []
    for n, rec in enumerate(reader, start=2):
        try:
            crc = int(rec["crc32_prg_chr"], 16)
            if len(rec["crc32_prg_chr"]) != 8:
                raise ValueError
            d = {k: int(rec[k] or 0) for k in COLUMNS[1:] if k != "mirroring"}
            d["chr_rom_kb"] = int(rec.get("chr_rom_kb") or 0)
        except (ValueError, TypeError):
            raise DataError("line %d: not a dump: %r" % (n, rec)) from None
        if rec["mirroring"] not in ("h", "v", "4", "-", "1"):
            raise DataError("line %d: unknown mirroring %r" % (n, rec["mirroring"]))
        d.update(crc=crc, mirroring=rec["mirroring"], line=n)
        dumps.append(d)
    return dumps


def row_of(d):
    """(row, reasons) for one dump; row is None when a row would change nothing the loader decodes."""
    board = d["board"]
    if board > 255:  # no iNES 1.0 header names it, and NES 2.0 headers are looked up only for 185 and 210
        return None, ["board above 255"]
    if d["submapper"] not in SUBMAPPERS.get(board, {0}):
        return None, ["a submapper the board does not take"]
    header = SPLIT_FROM.get(board, board)
    battery = d["battery"] != 0
    vertical = d["mirroring"] == "v"
    four = d["mirroring"] == "4" or board == 77
    ref = ines1_decode(header, battery, vertical, four, d["chr_rom_kb"])

    ram, nvram = d["prg_ram_kb"] * KB, d["prg_nvram_kb"] * KB
    # The data's sizes stand unless: the board's RAM is the chip's own (or an EEPROM), whose size the
    # board fixes and whole kilobytes cannot state; a battery backs no PRG RAM (an EEPROM, flash or a
    # chip's own RAM), which a row cannot say, since its battery is its NVRAM size being non-zero; or
    # a size does not fit the row's 16-bit columns. Known sizes always go in (they also overrule a
    # wrong battery bit); otherwise the board's own sizes go in only where those of the header's
    # board differ from them.
    if board not in CHIP_RAM and not (battery and nvram == 0) and ram < 64 * KB and nvram < 64 * KB:
        has_ram, sizes = True, (ram, nvram)
    else:
        sizes = ines1_ram(board, battery, d["chr_rom_kb"])
        has_ram = sizes != (ref["prg_ram"], ref["prg_nvram"])
    wired = (board, d["submapper"]) in WIRED_MIRRORING and header != board and d["mirroring"] in ("h", "v")
    mirroring = (2 if vertical else 1) if wired else 0
    row = (d["crc"], board, header, d["submapper"], mirroring, int(has_ram),
           sizes[0] if has_ram else 0, sizes[1] if has_ram else 0, int(four))
    changed = apply_row(ref, row)
    reasons = [k for k in ref if changed[k] != ref[k]]
    return (row if reasons else None), reasons


def derive(dumps, log=None):
    """The table's rows, by CRC; a CRC listed twice with different facts gets no row."""
    by_crc = collections.OrderedDict()
    for d in dumps:
        by_crc.setdefault(d["crc"], []).append(d)
    rows, tally = [], collections.Counter()
    for crc, same in sorted(by_crc.items()):
        results = {row_of(d)[0] for d in same}
        if len(results) > 1:
            tally["conflicting duplicates"] += 1
            if log:
                log("%08X: lines %s disagree; no row" % (crc, ", ".join(str(d["line"]) for d in same)))
            continue
        row, reasons = row_of(same[0])
        if row is None:
            tally["left out: " + (reasons[0] if reasons else "the header says it all")] += 1
            continue
        rows.append(row)
        tally["row: " + ("board correction" if row[1] != row[2] else "+".join(reasons))] += 1
    return rows, tally


def render(rows, data_name):
    out = [
        "// Generated by scripts/known_dumps.py from %s; do not edit." % data_name,
        "// Regenerate: python3 scripts/known_dumps.py ../shared/data/known-dumps.tsv"
        " -o runner/cyc/hw/cart/known_dumps_rows.inc",
        "// %d rows of KnownDump (hw/known_dumps.h), by CRC-32 of PRG ROM followed by CHR ROM:" % len(rows),
        "// crc, board, header board, submapper, mirroring, RAM sizes used, 0, PRG RAM, PRG NVRAM,",
        "// four-screen, 0 0 0.",
    ]
    for r in rows:
        out.append("{0x%08X, %d, %d, %d, %d, %d, 0, %d, %d, %d, {0, 0, 0}}," % r)
    return "\n".join(out) + "\n"


def main(argv):
    ap = argparse.ArgumentParser(description="Derives the known-dumps table from known-dumps.tsv.")
    ap.add_argument("data", help="known-dumps.tsv")
    ap.add_argument("-o", "--output", help="file to write (default: standard output)")
    ap.add_argument("--check", metavar="FILE", help="compare FILE with the derived table instead")
    args = ap.parse_args(argv)
    if args.check and not os.path.exists(args.data):
        print("skipped: no %s to derive the table from" % args.data)
        return SKIPPED
    try:
        with open(args.data, newline="", encoding="utf-8") as f:
            dumps = parse(f)
    except (OSError, DataError) as e:
        print("known_dumps.py: %s: %s" % (args.data, e), file=sys.stderr)
        return 2
    log = lambda text: print(text, file=sys.stderr)
    rows, tally = derive(dumps, log)
    text = render(rows, os.path.basename(args.data))
    if args.check:
        try:
            with open(args.check, encoding="utf-8") as f:
                current = f.read()
        except OSError as e:
            print("known_dumps.py: %s" % e, file=sys.stderr)
            return 1
        if current != text:
            print("%s is not what %s gives; regenerate it (see its first lines)" % (args.check, args.data))
            return 1
        print("%s: %d rows, as %s gives" % (args.check, len(rows), args.data))
        return 0
    for k in sorted(tally):
        log("%6d %s" % (tally[k], k))
    log("%6d rows" % len(rows))
    if args.output:
        with open(args.output, "w", encoding="utf-8") as f:
            f.write(text)
    else:
        sys.stdout.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
