# SPDX-License-Identifier: MIT
"""The numcodecs codec, its registry entry and a zarr array filtered by it."""
import importlib.metadata
import subprocess
import sys

import pytest
from conftest import TRANSFORMS

import byterank

numcodecs = pytest.importorskip("numcodecs")
np = pytest.importorskip("numpy")
from byterank.numcodecs import ByteRank  # noqa: E402  (needs numcodecs)


@pytest.mark.parametrize("transform", TRANSFORMS)
def test_codec(transform):
    codec = ByteRank(transform)
    data = (np.arange(100_000, dtype="<i4") * 7) % 1000
    coded = codec.encode(data)
    assert coded == byterank.encode(data, transform)
    assert np.array_equal(np.frombuffer(codec.decode(coded), "<i4"), data)
    out = np.empty_like(data)
    assert codec.decode(coded, out=out) is out and np.array_equal(out, data)
    assert codec.get_config() == {"id": "byterank", "transform": transform}
    assert ByteRank.from_config({"transform": transform}) == codec
    assert numcodecs.get_codec(codec.get_config()) == codec


def test_codec_refuses_unknown_transform():
    with pytest.raises(ValueError, match="unknown transform"):
        ByteRank("bwt")


def test_entry_point_finds_the_codec_without_an_import():
    try:
        importlib.metadata.distribution("byterank")
    except importlib.metadata.PackageNotFoundError:
        pytest.skip("byterank's metadata is not on the path: not installed")
    script = ("import sys, numcodecs\n"
              "assert 'byterank.numcodecs' not in sys.modules\n"
              "codec = numcodecs.get_codec({'id': 'byterank', 'transform': 'scaled'})\n"
              "print(type(codec).__module__, codec.transform)\n")
    result = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True)
    assert result.returncode == 0, result.stderr
    assert result.stdout.split() == ["byterank.numcodecs", "scaled"]


@pytest.mark.parametrize("compressor", ["Zstd", "Blosc"])
def test_zarr_round_trip(tmp_path, compressor):
    zarr = pytest.importorskip("zarr")
    compressor = getattr(numcodecs, compressor)()
    rng = np.random.default_rng(26)
    data = (np.cumsum(rng.integers(-3, 4, 300_000)) % 4000).astype("<u2")
    z = zarr.open_array(str(tmp_path / "a.zarr"), mode="w", shape=data.shape, dtype=data.dtype,
                        chunks=65536, filters=[ByteRank("mtf")], compressor=compressor)
    z[:] = data
    z[70_000:70_010] = 7  # a chunk read, changed and written back
    data[70_000:70_010] = 7
    back = zarr.open_array(str(tmp_path / "a.zarr"), mode="r")
    assert back.filters == [ByteRank("mtf")]
    assert np.array_equal(back[:], data)
