#!/usr/bin/env python3
"""Writes a copy of a core source whose non-ASCII text is CP932 bytes in octal escapes.

clang has no execution charset but UTF-8, so the fuzz build cannot use -fexec-charset=CP932.
The copy gives its literals the bytes GCC gives them: the conversion is the same iconv table,
and escapes (rather than raw bytes) keep a second byte such as 0x5C from being read as a
backslash. Comments are escaped as well, which changes nothing that is compiled.

Usage: cp932_source.py ICONV SOURCE COPY
"""

import os
import subprocess
import sys


def is_lead_byte(b):
    return 0x81 <= b <= 0x9F or 0xE0 <= b <= 0xFC


def escaped(cp932):
    out = bytearray()
    i = 0
    while i < len(cp932):
        b = cp932[i]
        if b < 0x80:
            out.append(b)
            i += 1
            continue
        count = 2 if is_lead_byte(b) and i + 1 < len(cp932) else 1
        for byte in cp932[i:i + count]:
            out += b"\\%03o" % byte
        i += count
    return bytes(out)


def main(argv):
    if len(argv) != 4:
        sys.exit("usage: cp932_source.py ICONV SOURCE COPY")
    iconv, source, copy = argv[1], argv[2], argv[3]
    converted = subprocess.run([iconv, "-f", "UTF-8", "-t", "CP932", source], check=True,
                               capture_output=True).stdout
    # Diagnostics, debug information and __FILE__ name the real file.
    text = b'#line 1 "%s"\n' % os.path.abspath(source).encode() + escaped(converted)
    os.makedirs(os.path.dirname(copy), exist_ok=True)
    with open(copy, "wb") as f:
        f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
