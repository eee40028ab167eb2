#!/usr/bin/env python3
"""The mutable data a static library exports: objects of global binding (or GNU unique) that live
in a writable section. Constants, even those holding pointers (.data.rel.ro), and file statics do
not count; neither do AddressSanitizer's own markers.

  exported_globals.py LIBRARY                  prints the names, one a line, sorted
  exported_globals.py LIBRARY --check EXPECTED exit 1 when the library's names differ from the
                                               file's (one name a line, # comments)
"""
import re
import subprocess
import sys

LINE = re.compile(r"^[0-9a-f]+ (.{7}) (\S+)\s+[0-9a-f]+\s+(.+)$")


def exported(library):
    out = subprocess.run(["objdump", "-t", "-C", library], check=True, capture_output=True, text=True).stdout
    names = set()
    for line in out.splitlines():
        m = LINE.match(line)
        if not m:
            continue
        flags, section, name = m.groups()
        if flags[0] not in "gu" or flags[6] != "O":
            continue
        if not re.match(r"^\.(t?data|t?bss)", section) or section.startswith(".data.rel.ro"):
            continue
        if name.startswith("__odr_asan"):
            continue
        names.add(name)
    return sorted(names)


def expected(path):
    with open(path) as f:
        rows = (line.split("#", 1)[0].strip() for line in f)
        return sorted(row for row in rows if row)


def main(argv):
    if len(argv) == 2:
        for name in exported(argv[1]):
            print(name)
        return 0
    if len(argv) == 4 and argv[2] == "--check":
        have, want = set(exported(argv[1])), set(expected(argv[3]))
        for name in sorted(have - want):
            print(f"exported but not listed (make it a file static or a member of its owner's record): {name}")
        for name in sorted(want - have):
            print(f"listed but no longer exported (take it off {argv[3]}): {name}")
        return 0 if have == want else 1
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
