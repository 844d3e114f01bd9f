#!/usr/bin/python3
"""Times tifffile reading files of 1, 10 and 100 uncompressed 2048 x 2048 16-bit pages, each page
one strip (the files of tiff_bench's TiffPages), into new arrays: the median of the reads.

    bench/tifffile_pages.py [--busy] [--runs N]

--busy starts a spinning process a processor for the timing, as the C++ benchmarks' "busy 1".
Needs Debian's python3-tifffile (and numpy); prints one line a file, with the load it ran at.
"""

import argparse
import multiprocessing
import os
import statistics
import sys
import tempfile
import time

try:
    import numpy
    import tifffile
except ImportError:
    print("tifffile_pages: python3-tifffile is not installed")
    sys.exit(0)


def spin():
    while True:
        pass


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--busy", action="store_true")
    parser.add_argument("--runs", type=int, default=9)
    args = parser.parse_args()
    side = 2048
    with tempfile.TemporaryDirectory(prefix="qzbench-") as folder:
        files = {}
        for pages in (1, 10, 100):
            data = ((numpy.arange(side * side * pages, dtype=numpy.uint64) // 7 * 2654435761) >> 20)
            data = (data & 0xFFFF).astype(numpy.uint16).reshape(pages, side, side)
            path = os.path.join(folder, "pages-%d.tif" % pages)
            tifffile.imwrite(path, data, photometric="minisblack", rowsperstrip=side)
            files[pages] = (path, int(data.sum(dtype=numpy.uint64)))
            del data
        busy = []
        if args.busy:
            busy = [multiprocessing.Process(target=spin, daemon=True) for _ in range(os.cpu_count() or 1)]
            for p in busy:
                p.start()
            time.sleep(0.2)
        try:
            for pages, (path, want) in files.items():
                if int(tifffile.imread(path).sum(dtype=numpy.uint64)) != want:
                    print("tifffile_pages: %d pages read back wrong" % pages)
                    return 1
                times = []
                for _ in range(args.runs):
                    t0 = time.perf_counter()
                    array = tifffile.imread(path)
                    times.append(time.perf_counter() - t0)
                    del array
                print("tifffile %s: %d pages %.2f ms (median of %d; busy processes %d, load average %.2f)"
                      % (tifffile.__version__, pages, statistics.median(times) * 1e3, len(times), len(busy),
                         os.getloadavg()[0]))
        finally:
            for p in busy:
                p.terminate()
    return 0


if __name__ == "__main__":
    sys.exit(main())
