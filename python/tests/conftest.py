# SPDX-License-Identifier: MIT
import random

import pytest

import byterank

TRANSFORMS = ["mtf", "scaled"]


def _data_kinds():
    rng = random.Random(26)
    words = [bytes(rng.choice(b"etaoinshrdlucmfw") for _ in range(rng.randint(1, 9)))
             for _ in range(400)]
    text = b" ".join(rng.choice(words) for _ in range(40000))[:150_000]
    runs = b"".join(bytes([rng.randrange(256)]) * rng.randint(1, 3000) for _ in range(100))
    return {
        "empty": b"",
        "one byte": b"\xff",
        "random": rng.getrandbits(8 * 150_000).to_bytes(150_000, "little"),
        "text": text,
        "runs": runs,
    }


DATA = _data_kinds()


@pytest.fixture(params=sorted(DATA))
def data(request):
    return DATA[request.param]


@pytest.fixture
def restore_level():
    """Lifts the cap on the kernel level after the test."""
    best = byterank.level()
    yield best
    byterank.limit_level(best)
