#!/usr/bin/env python3
"""Typed calls against real servers: the task program of processes against
supervisord, whose programs write a line to their logs, and the one of
downloads against aria2 with its secret token. Each server runs on
127.0.0.1 at a free port, in a temporary folder, and is stopped by its PID.

    typed_peers_test.py supervisor PROCESSES
    typed_peers_test.py aria2 DOWNLOADS
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import xmlrpc.client

sys.dont_write_bytecode = True  # no cache beside the sources
from orvnet_call_test import closed_port, free_port, stop_server  # noqa: E402
from supervisor_test import start_supervisor, stop_supervisor  # noqa: E402

TIMEOUT = 30
READY_WITHIN = 20  # seconds for aria2 to answer

# A program that says who it is, then waits.
TALKING = """
[program:{name}]
command=sh -c "echo hello from {name}; exec sleep 600"
startsecs=0
stopasgroup=true
killasgroup=true
"""


def run(command):
    return subprocess.run(command, capture_output=True, text=True, timeout=TIMEOUT)


def check(what, result, expected, failures):
    got = re.sub(r"\b[0-9a-f]{16}\b", "GID", result.stdout)
    if result.returncode != 0 or got != expected or result.stderr:
        failures.append("%s: exit %d, stdout %r, stderr %r"
                        % (what, result.returncode, result.stdout, result.stderr))


def supervisor(program, failures):
    if shutil.which("supervisord") is None:
        sys.exit("supervisord is not installed (Debian package supervisor; scripts/install-deps)")
    with tempfile.TemporaryDirectory() as folder:
        server, url = start_supervisor(folder, ["talker", "waiter"], TALKING)
        try:
            # The line reaches the log soon after the program starts.
            deadline = time.monotonic() + READY_WITHIN
            proxy = xmlrpc.client.ServerProxy(url)
            while (time.monotonic() < deadline
                   and not proxy.supervisor.readProcessStdoutLog("talker", 0, 0)):
                time.sleep(0.1)
            check("processes against supervisord", run([program, url, "talker"]),
                  "talker RUNNING\nwaiter RUNNING\nhello from talker\n", failures)
        finally:
            stop_supervisor(server)


def aria2(program, failures):
    if shutil.which("aria2c") is None:
        sys.exit("aria2c is not installed (Debian package aria2; scripts/install-deps)")
    with tempfile.TemporaryDirectory() as folder:
        port = free_port()
        server = subprocess.Popen(
            [shutil.which("aria2c"), "--no-conf", "--enable-rpc", "--rpc-listen-all=false",
             "--rpc-listen-port=%d" % port, "--rpc-secret=SECRET", "--dir=" + folder,
             "--quiet=true"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        url = "http://127.0.0.1:%d/rpc" % port
        try:
            deadline = time.monotonic() + READY_WITHIN
            while True:
                try:
                    xmlrpc.client.ServerProxy(url).aria2.getVersion("token:SECRET")
                    break
                except OSError:
                    if time.monotonic() > deadline or server.poll() is not None:
                        sys.exit("aria2c did not answer within %d s" % READY_WITHIN)
                    time.sleep(0.1)
            uri = "http://127.0.0.1:%d/file" % closed_port()
            check("downloads against aria2", run([program, url, "SECRET", uri]),
                  "GID paused 0/0\nremoved GID\n", failures)
            result = run([program, url, "WRONG", uri])
            if (result.returncode != 1 or result.stdout
                    or not result.stderr.startswith("error: error 13307: ")):
                failures.append("downloads with a wrong secret: exit %d, stdout %r, stderr %r"
                                % (result.returncode, result.stdout, result.stderr))
        finally:
            stop_server(server)


def main():
    peer, program = sys.argv[1], sys.argv[2]
    failures = []
    {"supervisor": supervisor, "aria2": aria2}[peer](program, failures)
    for failure in failures:
        print("FAILED:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
