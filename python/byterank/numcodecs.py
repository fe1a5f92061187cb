# SPDX-License-Identifier: MIT
"""byterank as a numcodecs codec, for zarr filter chains.

>>> import numpy, zarr
>>> from numcodecs import Zstd
>>> from byterank.numcodecs import ByteRank
>>> z = zarr.array(numpy.arange(10**6), chunks=65536, filters=[ByteRank("mtf")],
...                compressor=Zstd())

Importing this module registers the codec under the id "byterank"; once the
package is installed, numcodecs also finds it through its entry point, so that
numcodecs.get_codec({"id": "byterank", "transform": "mtf"}) and zarr arrays
stored with it open without an import.
"""
from typing import Any, Literal, Optional

from numcodecs.abc import Codec
from numcodecs.compat import ensure_contiguous_ndarray
from numcodecs.registry import register_codec

from ._byterank import decode, encode

__all__ = ["ByteRank"]


class ByteRank(Codec):
    """Encodes each chunk's bytes with a byte-rank transform: "mtf"
    (move-to-front) or "scaled" (distance-scaled move-ahead). A filter: the
    output is exactly as long as the input, for a compressor behind it."""

    codec_id = "byterank"

    def __init__(self, transform: Literal["mtf", "scaled"] = "mtf") -> None:
        encode(b"", transform)  # ValueError or TypeError for a transform that is none
        self.transform: Literal["mtf", "scaled"] = transform

    def encode(self, buf: Any) -> bytes:
        """Returns the transform of buf's bytes (any array or bytes-like object)."""
        return encode(ensure_contiguous_ndarray(buf), self.transform)

    def decode(self, buf: Any, out: Optional[Any] = None) -> Any:
        """Returns the bytes that buf encodes, or decodes them into out (a
        contiguous array of exactly as many bytes) and returns out."""
        data = ensure_contiguous_ndarray(buf)
        if out is None:
            return decode(data, self.transform)
        decode(data, self.transform, out=ensure_contiguous_ndarray(out))
        return out


register_codec(ByteRank)
