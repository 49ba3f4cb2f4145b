#!/usr/bin/env python3
"""The Python peer: xmlrpc.client's loads, dumps and ServerProxy on the same
payloads and against the same nginx as the C++ benchmarks.

Writes its figures in the shape of Google Benchmark's JSON output (one
"iteration" row per repetition), so that report.py reads them alike:

    peers.py --data DIR --out FILE [--port N] [--repetitions 5]
             [--min-time 0.2] [--rss PAYLOAD]
"""

import argparse
import json
import os
import subprocess
import sys
import time
import xmlrpc.client


def measure(run, repetitions, min_time):
    """Times run() repeatedly; returns, per repetition, (iterations, ns per
    iteration). Each repetition runs for at least min_time seconds and at
    least once, after one untimed warm-up call."""
    run()
    rows = []
    for _ in range(repetitions):
        iterations = 0
        start = time.perf_counter_ns()
        elapsed = 0
        while iterations == 0 or elapsed < min_time * 1e9:
            run()
            iterations += 1
            elapsed = time.perf_counter_ns() - start
        rows.append((iterations, elapsed / iterations))
    return rows


def rows_of(name, measured, bytes_=None, values=None):
    out = []
    for index, (iterations, ns) in enumerate(measured):
        row = {
            "name": name,
            "run_name": name,
            "run_type": "iteration",
            "repetitions": len(measured),
            "repetition_index": index,
            "iterations": iterations,
            "real_time": ns,
            "cpu_time": ns,
            "time_unit": "ns",
        }
        if bytes_ is not None:
            row["bytes_per_second"] = bytes_ / (ns / 1e9)
        if values:
            row["s_per_value"] = ns / 1e9 / values
        out.append(row)
    return out


def codec(data, payloads, repetitions, min_time):
    rows = []
    for p in payloads:
        with open(os.path.join(data, p["file"]), "rb") as f:
            text = f.read()
        params, _ = xmlrpc.client.loads(text)
        rows += rows_of("decode/python/" + p["name"],
                        measure(lambda: xmlrpc.client.loads(text), repetitions, min_time),
                        p["bytes"], p["values"])
        rows += rows_of("encode/python/" + p["name"],
                        measure(lambda: xmlrpc.client.dumps(params, methodresponse=True),
                                repetitions, min_time),
                        p["bytes"], p["values"])
    return rows


def large_call_string():
    # The same 64 KiB text as the C++ benchmarks send (Payloads.cpp).
    text = ["x"] * (64 * 1024)
    for i in range(0, len(text), 64):
        text[i] = chr(ord("a") + (i // 64) % 26)
    return "".join(text)


def calls(port, repetitions, min_time):
    base = "http://127.0.0.1:%d" % port
    # One proxy per endpoint, kept for the whole run: its transport keeps the
    # connection open between calls.
    small = xmlrpc.client.ServerProxy(base + "/RPC2")
    big = xmlrpc.client.ServerProxy(base + "/1m")
    text = large_call_string()
    cases = [
        ("small", lambda: small.bench.small(42)),
        ("64k", lambda: small.bench.large(text)),
        ("1m", lambda: big.bench.small(42)),
    ]
    rows = []
    for name, run in cases:
        rows += rows_of("call/python/" + name, measure(run, repetitions, min_time))
    return rows


def rss(data, payload):
    """Peak RSS of loads() on one payload, in a fresh interpreter."""
    # VmHWM, not getrusage: ru_maxrss survives exec, so a child would report
    # this process's own peak.
    script = (
        "import sys, xmlrpc.client\n"
        "def hwm():\n"
        "    for line in open('/proc/self/status'):\n"
        "        if line.startswith('VmHWM:'):\n"
        "            return int(line.split()[1])\n"
        "text = open(sys.argv[1], 'rb').read()\n"
        "before = hwm()\n"
        "xmlrpc.client.loads(text)\n"
        "print(len(text), before, hwm())\n"
    )
    path = os.path.join(data, payload + ".xml")
    out = subprocess.run([sys.executable, "-c", script, path], check=True,
                         capture_output=True, text=True, timeout=600).stdout.split()
    return {"name": "rss/python/" + payload, "body_bytes": int(out[0]),
            "before_kib": int(out[1]), "peak_kib": int(out[2])}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--data", required=True, help="the payload folder (manifest.json)")
    parser.add_argument("--out", required=True, help="the JSON file to write")
    parser.add_argument("--port", type=int, default=0, help="the local nginx; no calls when 0")
    parser.add_argument("--repetitions", type=int, default=5)
    parser.add_argument("--min-time", type=float, default=0.2)
    parser.add_argument("--rss", action="append", default=[], metavar="PAYLOAD",
                        help="also measure the peak RSS of loads() on PAYLOAD")
    args = parser.parse_args()

    with open(os.path.join(args.data, "manifest.json")) as f:
        manifest = json.load(f)
    payloads = [p for p in manifest["payloads"] if p["family"] == "decode"]

    rows = codec(args.data, payloads, args.repetitions, args.min_time)
    if args.port:
        rows += calls(args.port, args.repetitions, args.min_time)
    result = {
        "context": {"executable": "python3 " + sys.version.split()[0] + " xmlrpc.client"},
        "benchmarks": rows,
        "rss": [rss(args.data, p) for p in args.rss],
    }
    with open(args.out, "w") as f:
        json.dump(result, f, indent=1)
    return 0


if __name__ == "__main__":
    sys.exit(main())
