# SPDX-License-Identifier: MIT
"""numpy arrays of any dtype, read and written as their bytes."""
import pytest
from conftest import TRANSFORMS
from test_buffers import RAW

import byterank

np = pytest.importorskip("numpy")


@pytest.mark.parametrize("dtype", ["uint8", "int16", ">u4", "float32", "float64", "complex128",
                                   "bool", "datetime64[s]", [("a", "u1"), ("b", "<f8")]])
@pytest.mark.parametrize("transform", TRANSFORMS)
def test_dtypes(dtype, transform):
    dtype = np.dtype(dtype)
    raw = RAW[:len(RAW) // (4 * dtype.itemsize) * 4 * dtype.itemsize]
    array = np.frombuffer(raw, dtype=dtype).reshape(4, -1)
    want = byterank.encode(raw, transform)
    assert byterank.encode(array, transform) == want
    out = np.zeros_like(array)
    assert byterank.encode(array, transform, out=out) is out
    assert out.tobytes() == want
    in_place = out.copy()
    assert byterank.decode(in_place, transform, out=in_place) is in_place
    assert in_place.tobytes() == raw


def test_refused_arrays():
    data = np.arange(64, dtype=np.uint32)
    with pytest.raises(TypeError, match="C-contiguous"):
        byterank.encode(data[::2])
    with pytest.raises(TypeError, match="C-contiguous"):
        byterank.encode(data.reshape(8, 8).T)
    with pytest.raises(TypeError, match="C-contiguous"):
        byterank.encode(data, out=np.zeros((64, 2), dtype=np.uint32)[:, 0])
    frozen = np.zeros_like(data)
    frozen.flags.writeable = False
    with pytest.raises(ValueError, match="read-only"):
        byterank.encode(data, out=frozen)
    # Bytes written over references would crash the interpreter.
    objects = np.array([object() for _ in range(32)], dtype=object)
    with pytest.raises(TypeError, match="Python objects"):
        byterank.decode(data, out=objects)
    with pytest.raises(TypeError, match="Python objects"):
        byterank.encode(objects)
    assert all(type(o) is object for o in objects)
