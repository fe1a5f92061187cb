# SPDX-License-Identifier: MIT
"""A Python user of the shared library through ctypes: coders at every
offset a byte buffer may put them, copied to other offsets mid-stream, at
every level the CPU runs. Usage: python3 ctypes_user.py PATH/libbyterank.so"""
import ctypes
import random
import sys

CODER_SIZE = 1920


def mtf_encode(data):
    order = list(range(256))
    out = bytearray()
    for b in data:
        p = order.index(b)
        out.append(p)
        del order[p]
        order.insert(0, b)
    return bytes(out)


def main():
    lib = ctypes.CDLL(sys.argv[1])
    lib.byterank_init.argtypes = [ctypes.c_void_p, ctypes.c_int]
    lib.byterank_code.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_void_p, ctypes.c_size_t]
    lib.byterank_level.restype = ctypes.c_char_p
    lib.byterank_limit_level.argtypes = [ctypes.c_char_p]

    rng = random.Random(5)
    data = bytes(rng.randrange(40) for _ in range(30000))
    want = mtf_encode(data)
    # The levels this CPU runs: a cap above them leaves the best one.
    levels = []
    for name in (b"portable", b"sse4", b"avx2", b"avx512", b"neon"):
        if lib.byterank_limit_level(name) == 0 and lib.byterank_level() not in levels:
            levels.append(lib.byterank_level())
    arena = ctypes.create_string_buffer(2 * CODER_SIZE + 64)
    base = ctypes.addressof(arena)
    checked = 0
    for level in levels:
        lib.byterank_limit_level(level)
        for offset in range(17):
            coder = base + offset
            copy = base + CODER_SIZE + 32 + (offset * 7) % 17
            if lib.byterank_init(coder, ord("c")) != 0:
                raise SystemExit("byterank_init refused a coder at offset %d" % offset)
            out = ctypes.create_string_buffer(len(data))
            lib.byterank_code(coder, data[:12345], out, 12345)
            ctypes.memmove(copy, coder, CODER_SIZE)
            rest = ctypes.create_string_buffer(len(data) - 12345)
            lib.byterank_code(copy, data[12345:], rest, len(data) - 12345)
            if out.raw[:12345] + rest.raw != want:
                raise SystemExit("%s: offset %d differs" % (level.decode(), offset))
            checked += 1
    if lib.byterank_limit_level(None) != -1:
        raise SystemExit("byterank_limit_level(NULL) was not refused")
    print("ctypes: %d coders at odd and even offsets agree, levels %s"
          % (checked, " ".join(l.decode() for l in levels)))


main()
