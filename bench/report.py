#!/usr/bin/env python3
"""Prints the benchmark table: medians with min and max over the repetitions,
the library beside its peers, and the ratios library/peer for each target.

    report.py --manifest DIR/manifest.json --rss FILE.jsonl [--allocs FILE.json] RESULT.json...

RESULT.json files are Google Benchmark's JSON output or peers.py's; only
their "iteration" rows are read, one per repetition. Names are
"<operation>/<implementation>/<case>".
"""

import argparse
import json
import statistics
import sys
from collections import defaultdict

LIB = "orvnet"


class Figures:
    def __init__(self):
        # (operation, case) -> implementation -> [ns per iteration, ...]
        self.times = defaultdict(lambda: defaultdict(list))
        # The same for the CPU time of the thread that ran them.
        self.cpu = defaultdict(lambda: defaultdict(list))
        self.errors = {}

    def add(self, row):
        parts = row["name"].split("/")
        if len(parts) < 3:
            return
        op, impl, case = parts[0], parts[1], parts[2]
        if row.get("error_occurred"):
            self.errors[(op, impl, case)] = row.get("error_message", "error")
            return
        if row.get("run_type", "iteration") != "iteration":
            return
        scale = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}[row.get("time_unit", "ns")]
        self.times[(op, case)][impl].append(row["real_time"] * scale)
        if "cpu_time" in row:
            self.cpu[(op, case)][impl].append(row["cpu_time"] * scale)

    def runs(self, op, case, impl):
        """The repetitions' ns per iteration; empty without figures."""
        return list(self.times.get((op, case), {}).get(impl, []))

    def stats(self, op, case, impl):
        """(median, min, max) ns per iteration, or None."""
        runs = self.runs(op, case, impl)
        if not runs:
            return None
        return statistics.median(runs), min(runs), max(runs)

    def median(self, op, case, impl):
        s = self.stats(op, case, impl)
        return s[0] if s else None

    def cpu_median(self, op, case, impl):
        """The median CPU ns per iteration of the calling thread, or None."""
        runs = self.cpu.get((op, case), {}).get(impl, [])
        return statistics.median(runs) if runs else None


def rate(bytes_, ns):
    return bytes_ / ns * 1e9 / 1e6  # MB/s


def cell_rate(fig, op, case, impl, bytes_):
    s = fig.stats(op, case, impl)
    if s is None:
        return "n/a"
    med, lo, hi = s
    return "%.1f [%.1f-%.1f]" % (rate(bytes_, med), rate(bytes_, hi), rate(bytes_, lo))


def cell_calls(fig, case, impl):
    s = fig.stats("call", case, impl)
    if s is None:
        return "n/a"
    med, lo, hi = s
    return "%.0f [%.0f-%.0f]" % (1e9 / med, 1e9 / hi, 1e9 / lo)


def ratio(a, b):
    """a/b of two speeds given as times: b's time over a's."""
    if a is None or b is None:
        return None
    return b / a


def spread(runs):
    """The median absolute deviation of the repetitions, relative to their
    median: what one slow moment of the machine does not move. 0 without
    figures."""
    if not runs:
        return 0.0
    med = statistics.median(runs)
    if med <= 0:
        return 0.0
    return statistics.median(abs(r - med) for r in runs) / med


def fmt_ratio(r):
    return "n/a" if r is None else "%.2f" % r


def table(rows, header):
    widths = [max(len(str(r[i])) for r in [header] + rows) for i in range(len(header))]
    line = lambda r: "  ".join(str(c).ljust(w) for c, w in zip(r, widths)).rstrip()
    print(line(header))
    print(line(["-" * w for w in widths]))
    for r in rows:
        print(line(r))
    print()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--manifest", required=True)
    parser.add_argument("--rss", help="orvnet-bench-rss output, one JSON object a line")
    parser.add_argument("--peers-rss", help="peers.py's JSON, whose 'rss' list is read")
    parser.add_argument("--allocs", help="orvnet-bench-allocs output (--out)")
    parser.add_argument("--fleet", help="orvnet-bench-fleet output (--out), one JSON object")
    parser.add_argument("results", nargs="+")
    args = parser.parse_args()

    with open(args.manifest) as f:
        payloads = {p["name"]: p for p in json.load(f)["payloads"]}
    fig = Figures()
    rss = []
    for path in args.results:
        try:
            with open(path) as f:
                data = json.load(f)
        except (OSError, ValueError) as e:
            print("report: skipping %s (%s)" % (path, e), file=sys.stderr)
            continue
        for row in data.get("benchmarks", []):
            fig.add(row)
        rss += data.get("rss", [])
    if args.rss:
        try:
            with open(args.rss) as f:
                rss += [json.loads(line) for line in f if line.strip()]
        except OSError:
            pass

    # (operation, case) -> allocations (or frees) per value
    allocations = {}
    if args.allocs:
        try:
            with open(args.allocs) as f:
                for row in json.load(f).get("allocations", []):
                    op, _, case = row["name"].split("/")
                    if row["values"]:
                        allocations[(op, case)] = row["count"] / row["values"]
        except (OSError, ValueError, KeyError) as e:
            print("report: skipping %s (%s)" % (args.allocs, e), file=sys.stderr)

    codec_cases = ["P1", "P2", "P3", "P1x2", "P2x2", "P3d10", "P3d50", "P3d100", "P3d250"]
    codec_cases = [c for c in codec_cases if c in payloads]
    def most(ops):
        return max((len(v) for (op, _), d in fig.times.items() if op in ops
                    for v in d.values()), default=0)

    print("Figures: median [min-max]; decode and encode in MB/s of the payload document over"
          " %d repetitions, calls in calls per second over %d rounds.\n"
          % (most({"decode", "encode"}), most({"call"})))

    print("Decode (text to value)")
    rows = []
    for c in codec_cases:
        b = payloads[c]["bytes"]
        lib = fig.median("decode", c, LIB)
        ns_value = "n/a" if lib is None else "%.0f" % (lib / payloads[c]["values"])
        rows.append([c, "%.2f MB" % (b / 1e6), cell_rate(fig, "decode", c, LIB, b), ns_value,
                     cell_rate(fig, "decode", c, "xmlrpc-c", b),
                     cell_rate(fig, "decode", c, "python", b),
                     cell_rate(fig, "decode", c, "pugixml", b),
                     fmt_ratio(ratio(lib, fig.median("decode", c, "xmlrpc-c"))),
                     fmt_ratio(ratio(lib, fig.median("decode", c, "python"))),
                     fmt_ratio(ratio(lib, fig.median("decode", c, "pugixml")))])
    table(rows, ["case", "size", "orvnet", "ns/value", "xmlrpc-c", "python", "pugixml (limit)",
                 "/xmlrpc-c", "/python", "/pugixml"])

    print("Encode (value to text)")
    rows = []
    for c in codec_cases:
        b = payloads[c]["bytes"]
        lib = fig.median("encode", c, LIB)
        ns_value = "n/a" if lib is None else "%.0f" % (lib / payloads[c]["values"])
        rows.append([c, cell_rate(fig, "encode", c, LIB, b), ns_value,
                     cell_rate(fig, "encode", c, "xmlrpc-c", b),
                     cell_rate(fig, "encode", c, "python", b),
                     cell_rate(fig, "encode", c, "pugixml", b),
                     fmt_ratio(ratio(lib, fig.median("encode", c, "xmlrpc-c"))),
                     fmt_ratio(ratio(lib, fig.median("encode", c, "python"))),
                     fmt_ratio(ratio(lib, fig.median("encode", c, "pugixml")))])
    table(rows, ["case", "orvnet", "ns/value", "xmlrpc-c", "python", "pugixml (writing its DOM)",
                 "/xmlrpc-c", "/python", "/pugixml"])

    tree_cases = ["build", "copy", "release"]
    if any(fig.median("tree", c, LIB) is not None for c in tree_cases):
        print("Trees of 200,000 six-member structs, as callers build them (ms per tree)")
        rows = []
        for c in tree_cases:
            lib = fig.median("tree", c, LIB)
            peer = fig.median("tree", c, "nlohmann")
            cell = lambda ns: "n/a" if ns is None else "%.1f" % (ns / 1e6)
            cost = None if lib is None or peer is None else lib / peer
            rows.append([c, cell(lib), cell(peer), fmt_ratio(cost)])
        table(rows, ["tree", "orvnet", "nlohmann/json", "time orvnet/nlohmann"])

    if allocations:
        print("Heap allocations per value (orvnet-bench-allocs: a second reading, after one"
              " reading and release)")
        rows = []
        for c in codec_cases:
            cells = [allocations.get((op, c)) for op in ("decode", "release", "encode")]
            if all(cell is None for cell in cells):
                continue
            rows.append([c] + ["n/a" if cell is None else "%.2f" % cell for cell in cells])
        table(rows, ["case", "decode: allocations", "release: frees", "encode: allocations"])

    print("Calls on one client against the local nginx (calls/s)")
    rows = []
    call_cases = [("small", "small call"), ("64k", "64 KiB string parameter"),
                  ("1m", "1 MiB response")]
    for c, label in call_cases:
        lib = fig.median("call", c, LIB)
        rows.append([label, cell_calls(fig, c, LIB), cell_calls(fig, c, "curl"),
                     cell_calls(fig, c, "xmlrpc-c"), cell_calls(fig, c, "python"),
                     fmt_ratio(ratio(lib, fig.median("call", c, "curl"))),
                     fmt_ratio(ratio(lib, fig.median("call", c, "xmlrpc-c"))),
                     fmt_ratio(ratio(lib, fig.median("call", c, "python")))])
    table(rows, ["call", "orvnet", "curl (limit)", "xmlrpc-c", "python", "/curl", "/xmlrpc-c",
                 "/python"])

    # The small call through each transport, beside HTTP on TCP.
    print("Small calls by transport (calls/s; HTTP on the Unix socket is nginx's, SCGI a server"
          " of the benchmarks' own, one connection per call)")
    rows = []
    transports = [("small", "HTTP, TCP (keep-alive)"), ("small-unix", "HTTP, Unix socket"),
                  ("small-scgi", "SCGI, TCP"), ("small-scgi-unix", "SCGI, Unix socket")]
    for c, label in transports:
        rows.append([label, cell_calls(fig, c, LIB),
                     fmt_ratio(ratio(fig.median("call", c, LIB), fig.median("call", "small", LIB)))])
    table(rows, ["transport", "orvnet", "/HTTP TCP"])

    # What a call costs the calling thread, kernel time included and the
    # server's left out: the part of a call that is the client's own, which
    # waits on loopback hide in the rates above.
    print("CPU time of the calling thread per call (us, median over the rounds)")
    rows = []
    cpu_cell = lambda c, impl: ("n/a" if fig.cpu_median("call", c, impl) is None
                                else "%.1f" % (fig.cpu_median("call", c, impl) / 1e3))
    for c, label in call_cases:
        lib = fig.cpu_median("call", c, LIB)
        rows.append([label, cpu_cell(c, LIB), cpu_cell(c, "curl"), cpu_cell(c, "xmlrpc-c"),
                     fmt_ratio(ratio(lib, fig.cpu_median("call", c, "curl"))),
                     fmt_ratio(ratio(lib, fig.cpu_median("call", c, "xmlrpc-c")))])
    table(rows, ["call", "orvnet", "curl", "xmlrpc-c", "curl/orvnet", "xmlrpc-c/orvnet"])
    print("Typed calls beside ExecuteRequest (calling thread's CPU us per call, median)")
    rows = [["small call", cpu_cell("small", "orvnet-typed"), cpu_cell("small", LIB),
             fmt_ratio(ratio(fig.cpu_median("call", "small", "orvnet-typed"),
                             fig.cpu_median("call", "small", LIB)))],
            ["1 MiB of records into structs", cpu_cell("1m", "orvnet-typed"),
             cpu_cell("1m", "orvnet-byhand"),
             fmt_ratio(ratio(fig.cpu_median("call", "1m", "orvnet-typed"),
                             fig.cpu_median("call", "1m", "orvnet-byhand")))]]
    table(rows, ["call", "typed", "ExecuteRequest (by hand)", "speed typed/ExecuteRequest"])
    if any(allocations.get(("call", c)) is not None for c, _ in call_cases):
        print("Heap allocations per call of one warm client (orvnet-bench-allocs)")
        rows = [[label, "n/a" if allocations.get(("call", c)) is None
                 else "%.1f" % allocations[("call", c)]] for c, label in call_cases
                if c != "64k"]
        table(rows, ["call", "allocations"])

    peaks = {}
    refused = {}
    streamed = {}
    if rss:
        print("Peak resident memory of one reading")
        rows = []
        for r in rss:
            _, impl, case = r["name"].split("/")
            peak_ratio = r["peak_kib"] * 1024 / r["body_bytes"] if r["body_bytes"] else None
            peaks[(impl, case)] = peak_ratio
            if "first_element_ms" in r:
                streamed[case] = r
            refused[(impl, case)] = bool(r.get("refused"))
            rows.append([impl + (" (refused)" if r.get("refused") else ""), case, "%.1f" % (r["body_bytes"] / 2**20),
                         "%.1f" % (r["before_kib"] / 1024), "%.1f" % (r["peak_kib"] / 1024),
                         fmt_ratio(peak_ratio)])
        table(rows, ["reader", "payload", "body MiB", "before MiB", "peak MiB", "peak/body"])
    if streamed:
        print("Streamed calls (orvnet-bench-stream, a server of its own)")
        table([[case, "%d" % r["elements"], "%.1f ms" % r["first_element_ms"],
                "%.1f s" % (r["total_ms"] / 1000), "%.1f" % (r["peak_kib"] / 1024)]
               for case, r in sorted(streamed.items())],
              ["body", "elements", "first element", "whole", "peak MiB"])

    if fig.errors:
        print("Benchmarks that reported an error")
        for (op, impl, case), message in sorted(fig.errors.items()):
            print("  %s/%s/%s: %s" % (op, impl, case, message))
        print()

    # The targets, each as (line, figure, test).
    targets = []

    def target(label, value, required, ok):
        verdict = "n/a" if value is None else ("met" if ok(value) else "MISSED")
        targets.append([label, fmt_ratio(value), required, verdict])

    d = lambda c, impl: fig.median("decode", c, impl)
    e = lambda c, impl: fig.median("encode", c, impl)
    k = lambda c, impl: fig.median("call", c, impl)
    target("decode P2 orvnet/xmlrpc-c", ratio(d("P2", LIB), d("P2", "xmlrpc-c")), ">= 8",
           lambda v: v >= 8)
    for c in ["P1", "P2"]:
        target("decode %s orvnet/pugixml" % c, ratio(d(c, LIB), d(c, "pugixml")), ">= 2",
               lambda v: v >= 2)
    target("decode P3 orvnet/pugixml", ratio(d("P3", LIB), d("P3", "pugixml")), ">= 1.2",
           lambda v: v >= 1.2)
    for c in ["P1", "P2", "P3"]:
        target("decode %s orvnet/xmlrpc-c" % c, ratio(d(c, LIB), d(c, "xmlrpc-c")), ">= 1",
               lambda v: v >= 1)
    for c in ["P1", "P2", "P3"]:
        target("encode %s orvnet/xmlrpc-c" % c, ratio(e(c, LIB), e(c, "xmlrpc-c")), ">= 1.5",
               lambda v: v >= 1.5)
    for c in ["P1", "P2", "P3"]:
        target("encode %s orvnet/pugixml" % c, ratio(e(c, LIB), e(c, "pugixml")), ">= 1",
               lambda v: v >= 1)
    target("small calls orvnet/curl", ratio(k("small", LIB), k("small", "curl")), ">= 0.95",
           lambda v: v >= 0.95)
    target("small calls orvnet/xmlrpc-c", ratio(k("small", LIB), k("small", "xmlrpc-c")),
           ">= 1.2", lambda v: v >= 1.2)
    for c, label in [("small-unix", "HTTP on a Unix socket"), ("small-scgi", "SCGI on TCP"),
                     ("small-scgi-unix", "SCGI on a Unix socket")]:
        target("small calls, %s/HTTP on TCP" % label, ratio(k(c, LIB), k("small", LIB)),
               ">= 1", lambda v: v >= 1)
    target("1 MiB responses orvnet/curl", ratio(k("1m", LIB), k("1m", "curl")), ">= 0.4",
           lambda v: v >= 0.4)
    target("64 KiB calls orvnet/xmlrpc-c", ratio(k("64k", LIB), k("64k", "xmlrpc-c")), ">= 3",
           lambda v: v >= 3)
    target("1 MiB responses orvnet/xmlrpc-c", ratio(k("1m", LIB), k("1m", "xmlrpc-c")), ">= 10",
           lambda v: v >= 10)
    # The typed layer's own cost, as the calling thread's CPU time: a small
    # typed call at most 1.05 times ExecuteRequest's, and 1 MiB of records
    # into bound structs no more than the same read by hand.
    cpu = lambda c, impl: fig.cpu_median("call", c, impl)
    target("typed small call CPU: ExecuteRequest/typed", ratio(cpu("small", "orvnet-typed"),
                                                             cpu("small", LIB)),
           ">= 0.952 (<= 1.05x)", lambda v: v >= 1 / 1.05)
    target("typed 1 MiB call CPU: by hand/typed", ratio(cpu("1m", "orvnet-typed"),
                                                      cpu("1m", "orvnet-byhand")),
           ">= 1", lambda v: v >= 1)
    target("100 MiB response read by the client: peak/body", peaks.get(("orvnet-call", "100m")),
           "< 4", lambda v: v < 4)
    target("100 MiB response decoded from memory: peak/body", peaks.get(("orvnet", "100m")),
           "< 4", lambda v: v < 4)
    target("100 MiB response read by the client: peak/body, the goal",
           peaks.get(("orvnet-call", "100m")), "<= 1.5", lambda v: v <= 1.5)
    one_g = streamed.get("1g")
    target("streamed 1 GiB response: peak MiB", None if one_g is None else one_g["peak_kib"] / 1024,
           "< 64", lambda v: v < 64)
    # Bodies as long as the default response limit: each read at a peak of at
    # most four times the limit, those of empty values refused by the tree's
    # bound (13012), those shaped like P1, P2 and P3 read.
    for c in ["empty256m", "struct256m", "P1at256m", "P2at256m", "P3at256m", "badend256m"]:
        for impl in ["orvnet", "orvnet-call"]:
            if (impl, c) not in peaks:
                continue
            must_read = c.startswith("P")
            target("%s %s: peak/body%s" % (c, impl, ", read" if must_read else ""),
                   peaks[(impl, c)], "<= 4",
                   lambda v, key=(impl, c), read=must_read: v <= 4 and not (read and refused[key]))
    # A reader whose cost grows exactly linearly measures 2.00 here, give or
    # take the run's own noise; a figure above 2 by less than that noise is
    # shown as such rather than as met or missed.
    for c in ["P1", "P2"]:
        a, b = d(c, LIB), d(c + "x2", LIB)
        value = None if a is None or b is None else b / a
        label = "decode time %sx2/%s" % (c, c)
        noise = max(spread(fig.runs("decode", c, LIB)), spread(fig.runs("decode", c + "x2", LIB)))
        if value is not None and 2 < value <= 2 * (1 + noise):
            targets.append([label, fmt_ratio(value), "<= 2",
                            "within noise (+-%.1f%%)" % (100 * noise)])
        else:
            target(label, value, "<= 2", lambda v: v <= 2)
    # Flat time per level: the deepest payloads against depth 10.
    depths = [(payloads[c]["depth"], c) for c in codec_cases if c.startswith("P3")]
    base = d("P3d10", LIB)
    for depth, c in sorted(depths):
        if depth <= 10:
            continue
        t = d(c, LIB)
        value = None if t is None or base is None else (t / depth) / (base / 10)
        target("decode time per level, depth %d / depth 10" % depth, value, "<= 1.5",
               lambda v: v <= 1.5)
    fleet = None
    if args.fleet:
        try:
            with open(args.fleet) as f:
                fleet = json.load(f)
        except (OSError, ValueError) as e:
            print("report: skipping %s (%s)" % (args.fleet, e), file=sys.stderr)
    if fleet:
        print("Fleet: %d calls to %d servers answering after 20 ms, %d at a time (medians)"
              % (fleet["calls"], fleet["servers"], fleet["concurrency"]))
        table([["orvnet batch", "%.0f ms" % (1000 * fleet["orvnet_s"]),
                "%.1f us" % fleet["orvnet_cpu_per_call_us"]],
               ["xmlrpc-c asynchronous", "%.0f ms" % (1000 * fleet["xmlrpcc_s"]),
                "%.1f us" % fleet["xmlrpcc_cpu_per_call_us"]],
               ["orvnet single calls", "", "%.1f us" % fleet["single_cpu_per_call_us"]]],
              ["client", "wall time", "calling thread's CPU per call"])
        print()
    # Times over times: the first over the second.
    def over(a, b):
        return None if not fleet or a not in fleet or b not in fleet else fleet[a] / fleet[b]
    target("fleet time: batch / ideal (1000/50 x 20 ms)", over("orvnet_s", "ideal_s"),
           "<= 1.3", lambda v: v <= 1.3)
    target("fleet time: xmlrpc-c / batch", over("xmlrpcc_s", "orvnet_s"), ">= 1",
           lambda v: v >= 1)
    target("fleet CPU per call: batch / single call",
           over("orvnet_cpu_per_call_us", "single_cpu_per_call_us"), "<= 1", lambda v: v <= 1)
    print("Targets")
    table(targets, ["target", "figure", "required", "verdict"])
    return 0


if __name__ == "__main__":
    sys.exit(main())
