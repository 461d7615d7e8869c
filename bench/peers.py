#!/usr/bin/python3
"""What the engineering notes set Zintara's figures beside, measured here.

Import Data's benchmarks (BM_ImportText, BM_ImportBinary) time the tool's
own job: a file read into floats, its levels measured and its samples
written as the 16-bit words of a waveform file. The tools a user would take
instead do the same: pandas.read_csv (C engine) of 10^6 text lines "I Q",
and numpy.fromfile of 10^7 16-bit I/Q pairs and a scale, each with the peak
and RMS taken and 16-bit words written with tofile. The FFT's
benchmark (BM_Fft) stands beside FFTW 3 in double precision with measured
plans, called through its shared library.

The inputs are made as the benchmarks make theirs. Each figure is the median
of the runs, in a temporary folder removed at the end; writes go to the page
cache, as the benchmarks' do.

Needs Debian's python3 with python3-numpy and python3-pandas, and
libfftw3-double3 for the FFT (its figures are left out without it):
    apt-get install python3-numpy python3-pandas libfftw3-double3
    /usr/bin/python3 bench/peers.py [--runs N]
"""

import argparse
import ctypes
import ctypes.util
import os
import statistics
import tempfile
import time

import numpy as np
import pandas as pd

TEXT_LINES = 1_000_000
BINARY_SAMPLES = 10_000_000
# The binary benchmark writes whole blocks of this many pairs.
BINARY_BLOCK = 8192
FULL_SCALE = 32767.0
FFT_SIZES = (1 << 10, 1 << 16, 1 << 20)
FFTW_FORWARD = -1
FFTW_MEASURE = 0


def write_text_source(path):
    k = np.arange(TEXT_LINES, dtype=np.float64)
    i = np.cos(0.01 * k) * 0.5
    q = np.sin(0.01 * k) * 0.5
    with open(path, "w") as f:
        f.writelines("%.9g %.9g\n" % pair for pair in zip(i, q))


def write_binary_source(path):
    blocks = -(-BINARY_SAMPLES // BINARY_BLOCK)
    first = np.repeat(np.arange(blocks, dtype=np.int64) * BINARY_BLOCK, 2 * BINARY_BLOCK)
    within = np.tile(np.arange(2 * BINARY_BLOCK, dtype=np.int64), blocks)
    words = ((first + within) % 20001 - 10000).astype("<i2")
    words.tofile(path)


def median_ms(runs, job):
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        job()
        times.append((time.perf_counter() - start) * 1e3)
    return statistics.median(times), min(times), max(times)


def write_words(values, target):
    """The peak and RMS of I/Q pairs, then their 16-bit words written."""
    power = values[0::2].astype(np.float64) ** 2 + values[1::2].astype(np.float64) ** 2
    levels = (np.sqrt(power.max()), np.sqrt(power.mean()))
    np.rint(values * np.float32(FULL_SCALE)).astype("<i2").tofile(target)
    return levels


def import_text(source, target):
    frame = pd.read_csv(source, sep=" ", header=None, engine="c")
    write_words(frame.to_numpy(dtype=np.float32).ravel(), target)


def import_binary(source, target):
    words = np.fromfile(source, dtype="<i2")
    write_words((words * np.float32(1.0 / FULL_SCALE)).astype(np.float32), target)


def fftw_library():
    name = ctypes.util.find_library("fftw3") or "libfftw3.so.3"
    try:
        lib = ctypes.CDLL(name)
    except OSError:
        return None
    lib.fftw_malloc.restype = ctypes.c_void_p
    lib.fftw_malloc.argtypes = [ctypes.c_size_t]
    lib.fftw_free.argtypes = [ctypes.c_void_p]
    lib.fftw_plan_dft_1d.restype = ctypes.c_void_p
    lib.fftw_plan_dft_1d.argtypes = [
        ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_int, ctypes.c_uint]
    lib.fftw_execute.argtypes = [ctypes.c_void_p]
    lib.fftw_destroy_plan.argtypes = [ctypes.c_void_p]
    return lib


def call_cost_us(calls):
    """The time of a call through ctypes alone, taken off each transform's."""
    libc = ctypes.CDLL(ctypes.util.find_library("c"))
    libc.labs.argtypes = [ctypes.c_long]
    start = time.perf_counter()
    for _ in range(calls):
        libc.labs(0)
    return (time.perf_counter() - start) * 1e6 / calls


def fftw_us(lib, n, runs):
    data = lib.fftw_malloc(16 * n)
    plan = lib.fftw_plan_dft_1d(n, data, data, FFTW_FORWARD, FFTW_MEASURE)
    # Planning overwrites the data: the transform runs on a set signal.
    signal = np.random.default_rng(1).standard_normal(2 * n)
    ctypes.memmove(data, signal.ctypes.data, 16 * n)
    calls = max(1, (1 << 22) // n)
    cost = call_cost_us(calls)
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        for _ in range(calls):
            lib.fftw_execute(plan)
        times.append((time.perf_counter() - start) * 1e6 / calls - cost)
    lib.fftw_destroy_plan(plan)
    lib.fftw_free(data)
    return statistics.median(times), min(times), max(times)


def show(name, figures, unit):
    median, low, high = figures
    print("%-62s %10.2f %s (%.2f-%.2f)" % (name, median, unit, low, high))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--runs", type=int, default=5, help="runs per figure (median)")
    runs = parser.parse_args().runs
    with tempfile.TemporaryDirectory(prefix="zintara-peers-") as folder:
        text = os.path.join(folder, "lines.txt")
        raw = os.path.join(folder, "pairs.bin")
        written = os.path.join(folder, "words.bin")
        write_text_source(text)
        write_binary_source(raw)
        show("pandas.read_csv, levels, 16-bit write (BM_ImportText)",
             median_ms(runs, lambda: import_text(text, written)), "ms")
        show("numpy.fromfile, scale, levels, 16-bit write (BM_ImportBinary)",
             median_ms(runs, lambda: import_binary(raw, written)), "ms")
    lib = fftw_library()
    if lib is None:
        print("FFTW 3 (libfftw3.so.3) not found: no FFT figures")
        return
    for n in FFT_SIZES:
        show("FFTW 3 double, measured plan, 2^%d (BM_Fft)" % (n.bit_length() - 1),
             fftw_us(lib, n, runs), "us")


if __name__ == "__main__":
    main()
