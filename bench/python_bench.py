#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The Python package against the C API: rates in 1 MiB calls, the cost of a
16-byte call, and two threads against one.

Usage: python3 bench/python_bench.py LIBBYTERANK.so [--size MIB] [--reps N] [--file PATH]...

The byterank package must be importable (installed, or PYTHONPATH=build/python
after a CMake build); the C API is the shared library, called through ctypes,
which releases the GIL and costs about a microsecond a call, a few parts in ten
thousand of a 1 MiB call. Rates are MB/s of input in CPU time of the calling
thread, medians of --reps runs interleaved; the thread figures are wall-clock.
"""
import argparse
import ctypes
import random
import statistics
import threading
import time
import timeit

import byterank

MIB = 1 << 20
LETTERS = {("mtf", "encode"): b"c", ("mtf", "decode"): b"d",
           ("scaled", "encode"): b"C", ("scaled", "decode"): b"D"}


def make_data(kind, size):
    rng = random.Random(5)
    if kind == "random":
        return bytearray(rng.getrandbits(8 * size).to_bytes(size, "little"))
    # Word-like text: a Zipf-ish vocabulary, sentences and line breaks.
    words = [bytes(rng.choice(b"etaoinshrdlucmfwypvbgkjqxz") for _ in range(rng.randint(1, 10)))
             for _ in range(8192)]
    weights = [1 / (i + 1) for i in range(len(words))]
    out = bytearray()
    while len(out) < size:
        sentence = rng.choices(words, weights, k=rng.randint(4, 20))
        out += b" ".join(sentence).capitalize() + (b".\n" if rng.random() < 0.2 else b". ")
    return out[:size]


class CApi:
    def __init__(self, path):
        lib = ctypes.CDLL(path)
        lib.byterank_init.argtypes = [ctypes.c_void_p, ctypes.c_int]
        lib.byterank_code.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_void_p,
                                      ctypes.c_size_t]
        lib.byterank_level.restype = ctypes.c_char_p
        self.lib = lib

    def level(self):
        return self.lib.byterank_level().decode()

    def stream(self, letter, data, out, step):
        """Codes data into out as one stream in calls of step bytes."""
        coder = ctypes.create_string_buffer(1920 + 8)
        address = ctypes.addressof(coder) + (-ctypes.addressof(coder)) % 8
        self.lib.byterank_init(address, ord(letter))
        base_in = ctypes.addressof((ctypes.c_char * len(data)).from_buffer(data))
        base_out = ctypes.addressof((ctypes.c_char * len(out)).from_buffer(out))
        for at in range(0, len(data), step):
            self.lib.byterank_code(address, base_in + at, base_out + at, min(step, len(data) - at))

    def whole_calls(self, letter, data, out, step):
        """Codes each step bytes of data as a whole stream, as byterank.encode() does."""
        coder = ctypes.create_string_buffer(1920 + 8)
        address = ctypes.addressof(coder) + (-ctypes.addressof(coder)) % 8
        base_in = ctypes.addressof((ctypes.c_char * len(data)).from_buffer(data))
        base_out = ctypes.addressof((ctypes.c_char * len(out)).from_buffer(out))
        for at in range(0, len(data), step):
            self.lib.byterank_init(address, ord(letter))
            self.lib.byterank_code(address, base_in + at, base_out + at, min(step, len(data) - at))


def cpu_seconds(function):  # of this thread
    start = time.thread_time()
    function()
    return time.thread_time() - start


def rates(capi, data, reps):
    """MB/s of byterank.encode/decode in 1 MiB calls (returning bytes, and into
    out=) and of the C API on the same calls, for each transform."""
    rows = []
    for transform in ("mtf", "scaled"):
        coded = byterank.encode(data, transform)
        for direction, source in (("encode", data), ("decode", bytearray(coded))):
            function = getattr(byterank, direction)
            out = bytearray(len(source))
            view, out_view = memoryview(source), memoryview(out)
            slices = [(view[at:at + MIB], out_view[at:at + MIB]) for at in range(0, len(source), MIB)]
            letter = LETTERS[(transform, direction)]
            def returning_bytes():
                for s, _ in slices:
                    function(s, transform)  # each result dropped, as a loop that writes it out would

            def into_out():
                for s, o in slices:
                    function(s, transform, out=o)

            runs = {"bytes": returning_bytes, "out=": into_out,
                    "C": lambda: capi.whole_calls(letter, source, out, MIB)}
            times = {name: [] for name in runs}
            for _ in range(reps):
                for name in random.sample(list(runs), len(runs)):
                    times[name].append(cpu_seconds(runs[name]))
            rate = {n: len(source) / statistics.median(t) / 1e6 for n, t in times.items()}
            rows.append((transform, direction, rate["C"], rate["bytes"], rate["out="]))
    return rows


def call_costs():
    data, out = b"0123456789abcdef", bytearray(16)
    encoder = byterank.Encoder()
    calls = {
        "byterank.encode(data)": lambda: byterank.encode(data),
        "byterank.encode(data, out=out)": lambda: byterank.encode(data, out=out),
        "byterank.encode(data, \"scaled\")": lambda: byterank.encode(data, "scaled"),
        "Encoder.code(data)": lambda: encoder.code(data),
        "Encoder.code(data, out=out)": lambda: encoder.code(data, out=out),
        "(an empty lambda)": lambda: None,
    }
    return {name: min(timeit.repeat(call, number=200_000, repeat=7)) / 200_000 * 1e9
            for name, call in calls.items()}


def run_threads(jobs):
    """Wall-clock seconds of jobs run in threads, and the process's CPU seconds
    per wall-clock second meanwhile: how many threads actually ran at once."""
    threads = [threading.Thread(target=job) for job in jobs]
    wall, cpu = time.perf_counter(), time.process_time()
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    wall, cpu = time.perf_counter() - wall, time.process_time() - cpu
    return wall, cpu / wall


def threads(capi, data, reps):
    """Two threads, each coding a stream of its own, against one thread coding
    one: work per second, and CPU seconds per second while the two ran.
    Through the package in 1 MiB pieces; in 2 KiB pieces, below the size from
    which the GIL is released (so at most one thread codes at a time); and
    through the C API (ctypes releases the GIL too: the machine's own ceiling)."""
    streams = [data, bytearray(reversed(data))]
    outs = [bytearray(len(data)) for _ in streams]

    def package(step):
        def make(i):
            def job():
                encoder = byterank.Encoder()
                view, out = memoryview(streams[i]), memoryview(outs[i])
                for at in range(0, len(data), step):
                    encoder.code(view[at:at + step], out=out[at:at + step])
            return job
        return make

    def c_api(i):
        return lambda: capi.stream(b"c", streams[i], outs[i], MIB)

    result = {}
    for name, make in (("package, 1 MiB calls", package(MIB)),
                       ("package, 2 KiB calls (GIL held)", package(2048)),
                       ("C API, 1 MiB calls", c_api)):
        ratios, busy = [], []
        for _ in range(reps):
            one, _ = run_threads([make(0)])
            two, cpus = run_threads([make(0), make(1)])
            ratios.append(2 * one / two)
            busy.append(cpus)
        result[name] = (statistics.median(ratios), statistics.median(busy))
    return result


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("library", help="the shared library, libbyterank.so")
    parser.add_argument("--size", type=int, default=32, help="MiB of each data kind (32)")
    parser.add_argument("--reps", type=int, default=5, help="runs of each measure (5)")
    parser.add_argument("--file", action="append", default=[],
                        help="a further data kind, read from a file (byterank_bench --write_data)")
    args = parser.parse_args()
    capi = CApi(args.library)
    if capi.level() != byterank.level():
        raise SystemExit("levels differ: C API %s, package %s" % (capi.level(), byterank.level()))
    with open("/proc/cpuinfo") as f:
        model = next((line.split(":", 1)[1].strip() for line in f if line.startswith("model name")), "?")
    print("CPU: %s; level: %s; %d MiB per kind, %d runs\n" % (model, byterank.level(), args.size, args.reps))
    print("| data | transform | direction | C API MB/s | encode/decode MB/s | ratio | with out= | ratio |")
    print("|---|---|---|---:|---:|---:|---:|---:|")
    text = make_data("text", args.size * MIB)
    kinds = [("random", make_data("random", args.size * MIB)), ("text", text)]
    for path in args.file:
        with open(path, "rb") as f:
            kinds.append((path.rsplit("/", 1)[-1], bytearray(f.read(args.size * MIB))))
    for kind, data in kinds:
        for transform, direction, c, whole, into in rates(capi, data, args.reps):
            print("| %s | %s | %s | %.1f | %.1f | %.3f | %.1f | %.3f |"
                  % (kind, transform, direction, c, whole, whole / c, into, into / c))
    print("\n| a 16-byte call | ns |\n|---|---:|")
    for name, ns in call_costs().items():
        print("| `%s` | %.0f |" % (name, ns))
    print("\n| two threads, two %d MiB text streams, mtf encode | work/s over one thread "
          "| CPU s per s |\n|---|---:|---:|" % args.size)
    for name, (ratio, cpus) in threads(capi, text, args.reps).items():
        print("| %s | %.2fx | %.2f |" % (name, ratio, cpus))


if __name__ == "__main__":
    main()
