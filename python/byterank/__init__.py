# SPDX-License-Identifier: MIT
"""Byte-rank transforms on any buffer: move-to-front and distance-scaled move-ahead.

An encoder replaces each byte by its position in an adaptive list of the 256
byte values, a decoder each position by the byte standing there; the output is
exactly as long as the input.

>>> import byterank
>>> byterank.encode(b"abracadabra")
b'abr\\x02d\\x01e\\x01\\x04\\x04\\x02'
>>> byterank.decode(_)
b'abracadabra'

encode() and decode() code one whole stream; Encoder and Decoder code a stream
in pieces, as zlib.compressobj does. level() names the CPU kernel level in use
and limit_level() caps it. byterank.numcodecs holds a numcodecs codec for zarr
filter chains.
"""
from ._byterank import Decoder, Encoder, __version__, decode, encode, level, limit_level

__all__ = ["Decoder", "Encoder", "__version__", "decode", "encode", "level", "limit_level"]
