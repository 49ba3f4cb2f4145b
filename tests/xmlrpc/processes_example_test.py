#!/usr/bin/env python3
"""The example program examples/processes against the example server: the
supervisor's state and one line a process, in one request; an error line
and exit status 1 when nothing listens at the URL.

    processes_example_test.py PROCESSES EXAMPLE_SERVER
"""
import subprocess
import sys

sys.dont_write_bytecode = True  # no cache beside the sources
from orvnet_call_test import closed_port, start_server, stop_server  # noqa: E402

TIMEOUT = 30
EXPECTED = ("supervisor RUNNING\n"
            "web RUNNING pid 4711, uptime 1:02:03\n"
            "worker RUNNING pid 4712, uptime 1:02:01\n"
            "backup STOPPED Not started\n")


def main():
    program, script = sys.argv[1], sys.argv[2]
    server, port = start_server(script)
    failures = []
    try:
        result = subprocess.run([program, "http://127.0.0.1:%d/RPC2" % port],
                                capture_output=True, text=True, timeout=TIMEOUT)
        if result.returncode != 0 or result.stdout != EXPECTED or result.stderr:
            failures.append("against the example server: exit %d, stdout %r, stderr %r"
                            % (result.returncode, result.stdout, result.stderr))
        result = subprocess.run([program, "http://127.0.0.1:%d/RPC2" % closed_port()],
                                capture_output=True, text=True, timeout=TIMEOUT)
        if (result.returncode != 1 or result.stdout or not result.stderr.startswith("error: ")
                or result.stderr.count("\n") != 1):
            failures.append("against a closed port: exit %d, stdout %r, stderr %r"
                            % (result.returncode, result.stdout, result.stderr))
    finally:
        stop_server(server)
    for failure in failures:
        print("FAILED:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
