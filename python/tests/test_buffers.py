# SPDX-License-Identifier: MIT
"""What the functions take and give: buffer kinds, out= and in place, errors."""
import array
import mmap

import pytest
from conftest import DATA, TRANSFORMS

import byterank

RAW = DATA["text"][:48_000]


def readable(raw, tmp_path):
    """The same bytes in each kind of buffer a caller may pass."""
    path = tmp_path / "file"
    path.write_bytes(raw)
    with open(path, "rb") as f:
        mapped = mmap.mmap(f.fileno(), 0, access=mmap.ACCESS_READ)
    return {
        "bytes": raw,
        "bytearray": bytearray(raw),
        "memoryview": memoryview(raw),
        "2-D memoryview": memoryview(raw).cast("B", (4, len(raw) // 4)),
        "array.array": array.array("I", raw),
        "mmap": mapped,
    }


@pytest.mark.parametrize("transform", TRANSFORMS)
def test_buffer_kinds(tmp_path, transform):
    want = byterank.encode(RAW, transform)
    for kind, data in readable(RAW, tmp_path).items():
        assert byterank.encode(data, transform) == want, kind
    writable = {
        "bytearray": bytearray(len(RAW)),
        "array.array": array.array("H", bytes(len(RAW))),
        "mmap": mmap.mmap(-1, len(RAW)),
        "memoryview": memoryview(bytearray(len(RAW))),
    }
    for kind, out in writable.items():
        assert byterank.encode(RAW, transform, out=out) is out, kind
        assert bytes(out) == want, kind
        byterank.decode(out, transform, out=out)
        assert bytes(out) == RAW, kind


def test_out_is_written_and_nothing_around_it():
    big = bytearray(b"\xaa" * (len(RAW) + 32))
    out = memoryview(big)[16:-16]
    assert byterank.encode(RAW, out=out) is out
    assert big[:16] == big[-16:] == b"\xaa" * 16
    assert out == byterank.encode(RAW)


def test_failed_calls_leave_out_alone():
    out = bytearray(b"\x01" * 100)
    shared = bytearray(b"\x02" * 101)
    for call in (lambda: byterank.encode(RAW[:99], out=out),
                 lambda: byterank.encode(memoryview(shared)[:100], out=memoryview(shared)[1:])):
        with pytest.raises(ValueError):
            call()
    assert out == b"\x01" * 100 and shared == b"\x02" * 101


def _overlapping():
    buffer = bytearray(64)
    return byterank.encode(memoryview(buffer)[:60], out=memoryview(buffer)[4:])


ERRORS = [
    ("str data", lambda: byterank.encode("text"), TypeError, "must be a bytes-like object, not 'str'"),
    ("list data", lambda: byterank.decode([1, 2]), TypeError, "bytes-like object, not 'list'"),
    ("strided data", lambda: byterank.encode(memoryview(b"abcdef")[::2]), TypeError, "C-contiguous"),
    ("unknown transform", lambda: byterank.encode(b"ab", "bwt"), ValueError, "unknown transform 'bwt'"),
    ("transform not str", lambda: byterank.encode(b"ab", b"mtf"), TypeError, "transform must be"),
    ("out too long", lambda: byterank.encode(b"ab", out=bytearray(3)), ValueError, "3 bytes, not the 2"),
    ("out read-only", lambda: byterank.encode(b"ab", out=b"xy"), ValueError, "read-only"),
    ("out a str", lambda: byterank.encode(b"ab", out="xy"), TypeError, "'out' must be a bytes-like"),
    ("out overlapping", _overlapping, ValueError, "overlaps data"),
    ("in place on bytes", lambda: byterank.encode(RAW, out=RAW), ValueError, "read-only"),
    ("no data", lambda: byterank.encode(), TypeError, "missing required argument 'data'"),
    ("three positional", lambda: byterank.encode(b"a", "mtf", None), TypeError, "at most 2 positional"),
    ("unknown keyword", lambda: byterank.decode(b"a", output=None), TypeError, "keyword argument 'output'"),
    ("twice", lambda: byterank.decode(b"a", data=b"a"), TypeError, "multiple values for argument 'data'"),
    ("coder transform", lambda: byterank.Decoder("bwt"), ValueError, "unknown transform"),
    ("coder str data", lambda: byterank.Encoder().code("text"), TypeError, "bytes-like"),
    ("coder out", lambda: byterank.Encoder().code(b"ab", out=bytearray(1)), ValueError, "1 bytes"),
    ("coder positional out", lambda: byterank.Encoder().code(b"ab", bytearray(2)), TypeError, "positional"),
    ("unknown level", lambda: byterank.limit_level("z80"), ValueError, "no kernel level 'z80'"),
    ("level with a NUL", lambda: byterank.limit_level("portable\0"), ValueError, "no kernel level"),
    ("level not str", lambda: byterank.limit_level(None), TypeError, "must be str"),
]


@pytest.mark.parametrize("call, error, message", [e[1:] for e in ERRORS], ids=[e[0] for e in ERRORS])
def test_errors(call, error, message, restore_level):
    with pytest.raises(error, match=message.replace("(", r"\(")):
        call()
    assert byterank.level() == restore_level
