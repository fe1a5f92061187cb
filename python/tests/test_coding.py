# SPDX-License-Identifier: MIT
"""Whole streams and streams in pieces, against the command line and each other."""
import collections
import copy
import os
import platform
import random
import shutil
import subprocess
import threading

import pytest
from conftest import DATA, TRANSFORMS

import byterank

CODERS = [pytest.param(byterank.Encoder, byterank.encode, id="encoder"),
          pytest.param(byterank.Decoder, byterank.decode, id="decoder")]


def mtf_encode(data):
    order = list(range(256))
    out = bytearray()
    for b in data:
        position = order.index(b)
        out.append(position)
        del order[position]
        order.insert(0, b)
    return bytes(out)


@pytest.mark.parametrize("transform", TRANSFORMS)
def test_round_trip(data, transform):
    coded = byterank.encode(data, transform)
    assert type(coded) is bytes and len(coded) == len(data)
    assert byterank.decode(coded, transform=transform) == data


def test_move_to_front_by_its_definition():
    data = DATA["text"][:4000] + DATA["random"][:4000]
    assert byterank.encode(data) == mtf_encode(data)
    assert byterank.encode(b"abracadabra") == bytes([97, 98, 114, 2, 100, 1, 101, 1, 4, 4, 2])


@pytest.mark.parametrize("mode", ["c", "d", "C", "D"])
def test_equals_the_command_line(tmp_path, mode):
    exe = os.environ.get("BYTERANK_EXE") or shutil.which("byterank")
    if not exe:
        pytest.skip("no byterank program (BYTERANK_EXE or PATH)")
    data = DATA["text"] + DATA["random"] + DATA["runs"]
    (tmp_path / "in").write_bytes(data)
    subprocess.run([exe, mode, tmp_path / "in", tmp_path / "out"], check=True)
    function = byterank.encode if mode in "cC" else byterank.decode
    assert function(data, "mtf" if mode in "cd" else "scaled") == (tmp_path / "out").read_bytes()


@pytest.mark.parametrize("transform", TRANSFORMS)
@pytest.mark.parametrize("Coder, whole", CODERS)
def test_pieces_equal_the_whole(transform, Coder, whole):
    data = DATA["text"] + DATA["runs"] + DATA["random"]
    rng = random.Random(transform + Coder.__name__)
    coder = Coder(transform)
    out = bytearray(len(data))
    view = memoryview(out)
    position = 0
    while position < len(data):
        size = rng.choice([0, 1, 15, 16, 4095, 4096, rng.randrange(70000)])
        piece = data[position:position + size]
        # Half the pieces come back as bytes, half are coded into a slice of out.
        if rng.random() < 0.5:
            out[position:position + len(piece)] = coder.code(piece)
        else:
            assert coder.code(piece, out=view[position:position + len(piece)]) is not None
        position += len(piece)
    assert out == whole(data, transform)


@pytest.mark.parametrize("transform", TRANSFORMS)
@pytest.mark.parametrize("Coder, whole", CODERS)
def test_copy_forks_the_stream(transform, Coder, whole):
    data = DATA["text"]
    coder = Coder(transform)
    head = coder.code(data[:50_000])
    forks = [coder.copy(), copy.copy(coder), copy.deepcopy(coder)]
    coder.code(DATA["random"])  # the original goes on elsewhere, without touching the forks
    want = whole(data, transform)
    for fork in forks:
        assert type(fork) is Coder and fork.transform == transform
        assert head + fork.code(data[50_000:]) == want


def test_a_coder_shared_by_threads():
    # Each piece ends with every byte value in an order of its own, which
    # leaves the move-to-front list in that order: the coded form of a piece
    # names the piece coded before it. Pieces coded from the same state, or
    # over each other's changes, break the chain. Encoder and Decoder share
    # the code that serialises their calls.
    rng = random.Random(7)
    endings = [bytes(rng.sample(range(256), 256)) for _ in range(5)]
    pieces = [rng.getrandbits(8 * 32768).to_bytes(32768, "little") + e for e in endings]
    coded_after = [[byterank.encode(before + piece)[256:] for piece in pieces]
                   for before in endings]
    coder = byterank.Encoder()
    coder.code(pieces[0])
    calls = []

    def work(u):
        for _ in range(16):
            calls.append((u, coder.code(pieces[u])))

    threads = [threading.Thread(target=work, args=(u,)) for u in range(1, 5)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    calls.append((0, coder.code(pieces[0])))
    followed = collections.Counter()
    for u, coded in calls:
        before = [t for t in range(5) if coded_after[t][u] == coded]
        assert len(before) == 1, "a piece was coded over another's changes"
        followed[before[0]] += 1
    # Every piece but the last call's is followed by exactly one other.
    assert followed == collections.Counter(u for u, _ in [(0, None)] + calls[:-1])


def test_every_level_codes_alike(restore_level):
    data = DATA["text"] + DATA["random"]
    want = {t: byterank.encode(data, t) for t in TRANSFORMS}
    levels = []
    for name in ["portable", "sse4", "avx2", "avx512", "neon"]:
        try:
            byterank.limit_level(name)
        except ValueError:
            continue
        levels.append(byterank.level())
        for t in TRANSFORMS:
            assert byterank.encode(data, t) == want[t], (name, t)
            assert byterank.decode(want[t], t) == data, (name, t)
    assert levels[0] == "portable" and restore_level in levels
    foreign = "neon" if platform.machine().lower() in ("x86_64", "amd64") else "avx2"
    with pytest.raises(ValueError, match="no kernel level '%s'" % foreign):
        byterank.limit_level(foreign)


def test_names_and_docs():
    assert repr(byterank.Decoder("scaled")) == "<byterank.Decoder transform='scaled'>"
    assert byterank.Encoder().transform == "mtf"
    for name in byterank.__all__:
        assert getattr(byterank, name).__doc__ or name == "__version__"
