"""The bundled catalogue as the page downloads it: talvex.dat.gz.

A catalogue is text, mostly records of decimal numbers written the same way
on every line ("3.871 -0.118 -0.002 135"). Gzip alone leaves such text at
about 40 % of its size; the same numbers stored as integers, column by
column and byte by byte (all the low bytes of a column together, then the
high ones), pack to about a quarter. The page (talvex_site.js) writes the
text back exactly, byte for byte, before the program reads it.

The packed bytes, before gzip (integers little-endian):
  "TVXC", kind (1 byte)
  kind 0: the catalogue's bytes as they are (any file that is not written
          as below, so every file can be shipped)
  kind 1: head length (u32), head (the lines before the first record, as
          they are), rows (u32), columns (u8), line end (u8: 0 "\\n",
          1 "\\r\\n"); for each column: decimals (u8), bytes (u8), base
          (i32); then the bytes of the columns, lowest byte first: byte 0
          of every value of column 0, of column 1, ..., byte 1 of ...; each
          value stored as (value - base), value = the number times
          10^decimals.
A record line is its columns' numbers with one space between them and the
line end: "-" for a negative number, the integer part without leading
zeros, and for decimals > 0 a point and exactly that many digits. A file is
packed as kind 1 only when writing its records back gives every byte again
(pack() checks), and otherwise as kind 0.
"""

import gzip
import re
import struct

MAGIC = b"TVXC"
_NUMBER = re.compile(rb"^-?(0|[1-9][0-9]*)(\.[0-9]+)?$")


def format_number(value, decimals):
    sign = b"-" if value < 0 else b""
    a = abs(value)
    if decimals == 0:
        return sign + b"%d" % a
    scale = 10 ** decimals
    return sign + b"%d.%0*d" % (a // scale, decimals, a % scale)


def _columns(lines):
    """The records' integers and each column's decimals, or None when the
    lines are not all records written the same way."""
    fields = [line.split(b" ") for line in lines]
    width = len(fields[0])
    if width == 0 or width > 255 or any(len(f) != width for f in fields):
        return None
    decimals = []
    for text in fields[0]:
        m = _NUMBER.match(text)
        if not m:
            return None
        decimals.append(len(m.group(2)) - 1 if m.group(2) else 0)
    if any(d > 9 for d in decimals):
        return None
    columns = [[] for _ in range(width)]
    for f in fields:
        for c, text in enumerate(f):
            if not _NUMBER.match(text):
                return None
            value = int(text.replace(b".", b""))
            if format_number(value, decimals[c]) != text:
                return None
            columns[c].append(value)
    return columns, decimals


def _records_packed(data):
    """Kind 1, or None when the file is not written that way."""
    end = b"\r\n" if b"\r\n" in data[:4096] else b"\n"
    if not data.endswith(end):
        return None
    lines = data[:-len(end)].split(end)
    # The head: lines up to the first that starts like a number.
    first = next((i for i, line in enumerate(lines) if line[:1] in b"-0123456789" and line), None)
    if first is None or first == len(lines):
        return None
    head = b"".join(line + end for line in lines[:first])
    found = _columns(lines[first:])
    if found is None:
        return None
    columns, decimals = found
    out = [MAGIC, b"\x01", struct.pack("<I", len(head)), head,
           struct.pack("<IBB", len(columns[0]), len(columns), 1 if end == b"\r\n" else 0)]
    sizes, bases = [], []
    for values in columns:
        base = min(values)
        span = max(values) - base
        size = max(1, (span.bit_length() + 7) // 8)
        if size > 4 or base < -2**31 or base >= 2**31:
            return None
        sizes.append(size)
        bases.append(base)
    for d, size, base in zip(decimals, sizes, bases):
        out.append(struct.pack("<BBi", d, size, base))
    for k in range(max(sizes)):
        for values, size, base in zip(columns, sizes, bases):
            if k < size:
                out.append(bytes(((v - base) >> (8 * k)) & 255 for v in values))
    return b"".join(out)


def unpack(packed):
    """The catalogue's bytes from the packed bytes (before gzip): what the
    page does, here to check pack()."""
    assert packed[:4] == MAGIC
    if packed[4] == 0:
        return packed[5:]
    pos = 5
    (head_length,) = struct.unpack_from("<I", packed, pos)
    pos += 4
    head = packed[pos:pos + head_length]
    pos += head_length
    rows, width, crlf = struct.unpack_from("<IBB", packed, pos)
    pos += 6
    end = b"\r\n" if crlf else b"\n"
    specs = []
    for _ in range(width):
        specs.append(struct.unpack_from("<BBi", packed, pos))
        pos += 6
    values = [[base] * rows for _, _, base in specs]
    for k in range(max(size for _, size, _ in specs)):
        for c, (_, size, _) in enumerate(specs):
            if k < size:
                plane = packed[pos:pos + rows]
                pos += rows
                column = values[c]
                for i in range(rows):
                    column[i] += plane[i] << (8 * k)
    lines = [b" ".join(format_number(values[c][i], specs[c][0]) for c in range(width)) + end
             for i in range(rows)]
    return head + b"".join(lines)


def pack(data):
    """The bytes of talvex.dat.gz for the catalogue data."""
    packed = _records_packed(data)
    if packed is None or unpack(packed) != data:
        packed = MAGIC + b"\x00" + data
    return gzip.compress(packed, 9, mtime=0)


if __name__ == "__main__":
    import sys
    source, target = sys.argv[1:3]
    with open(source, "rb") as f:
        data = f.read()
    with open(target, "wb") as f:
        f.write(pack(data))
