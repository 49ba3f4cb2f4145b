#!/usr/bin/env python3
"""The three task programs of examples/tasks against the example server,
each beside its Python twin: the same lines out, and no more lines of
program than the Python versions that first measured these tasks (14, 19
and 22 lines, not blank and not comment). The twins' own counts are
printed beside them.

    tasks_test.py EXAMPLE_SERVER TASKS_DIR PROCESSES DOWNLOADS ERRORS
"""
import re
import subprocess
import sys

sys.dont_write_bytecode = True  # no cache beside the sources
from orvnet_call_test import closed_port, start_server, stop_server  # noqa: E402

TIMEOUT = 30
# The Python versions' lines that the C++ programs must not exceed.
PYTHON_LINES = {"processes": 14, "downloads": 19, "errors": 22}


def program_lines(path):
    comment = "#" if path.endswith(".py") else "//"
    with open(path, encoding="utf-8") as text:
        return sum(1 for line in text if line.strip() and not line.strip().startswith(comment))


def run(command):
    return subprocess.run(command, capture_output=True, text=True, timeout=TIMEOUT)


def main():
    script, tasks = sys.argv[1], sys.argv[2]
    programs = dict(zip(("processes", "downloads", "errors"), sys.argv[3:6]))
    server, port = start_server(script)
    url = "http://127.0.0.1:%d" % port
    failures = []
    try:
        arguments = {
            "processes": ([url + "/RPC2", "web"],
                          "web RUNNING\nworker RUNNING\nbackup STOPPED\nGET / 200\nGET /health 200\n"),
            "downloads": ([url + "/RPC2", "SECRET", "http://127.0.0.1:1/file"],
                          "GID paused 524288/1048576\nremoved GID\n"),
            "errors": (["http://127.0.0.1:%d/RPC2" % closed_port(), url + "/private",
                        url + "/RPC2"], "down: TEXT\nstatus 401\nfault 42: no such thing\n"),
        }
        for task, program in programs.items():
            args, expected = arguments[task]
            cpp, twin = "%s/%s.cpp" % (tasks, task), "%s/%s.py" % (tasks, task)
            print("%s: C++ %d lines, Python twin %d, first Python version %d"
                  % (task, program_lines(cpp), program_lines(twin), PYTHON_LINES[task]))
            if program_lines(cpp) > PYTHON_LINES[task]:
                failures.append("%s.cpp has %d lines, more than %d"
                                % (task, program_lines(cpp), PYTHON_LINES[task]))
            for command in ([program] + args, [sys.executable, twin] + args):
                result = run(command)
                # What differs between runs and clients: the download's
                # id, and the words of a failed connection.
                got = re.sub(r"\b[0-9a-f]{16}\b", "GID", result.stdout)
                got = re.sub(r"(?m)^down: .+$", "down: TEXT", got)
                if result.returncode != 0 or got != expected or result.stderr:
                    failures.append("%s: exit %d, stdout %r, stderr %r"
                                    % (command[-len(args) - 1], result.returncode,
                                       result.stdout, result.stderr))
    finally:
        stop_server(server)
    for failure in failures:
        print("FAILED:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
