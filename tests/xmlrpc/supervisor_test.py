#!/usr/bin/env python3
"""examples/processes and orvnet-call --multicall against a real process
supervisor (supervisord), which answers system.multicall with bare values:
with one program, whose list of one process must stay a list, then with
two. Each supervisord runs in the foreground with a configuration of its
own in a temporary folder, listens on 127.0.0.1 at a free port, and is
stopped by its PID.

    supervisor_test.py PROCESSES ORVNET_CALL
"""
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import xmlrpc.client

sys.dont_write_bytecode = True  # no cache beside the sources
from orvnet_call_test import free_port  # noqa: E402

TIMEOUT = 30
READY_WITHIN = 20  # seconds for supervisord to run its programs

CONFIG = """[supervisord]
nodaemon=true
logfile={folder}/supervisord.log
pidfile={folder}/supervisord.pid
childlogdir={folder}
{user}
[unix_http_server]
file={folder}/supervisor.sock
chmod=0700

[inet_http_server]
port=127.0.0.1:{port}

[rpcinterface:supervisor]
supervisor.rpcinterface_factory = supervisor.rpcinterface:make_main_rpcinterface

[supervisorctl]
serverurl=unix://{folder}/supervisor.sock
"""

PROGRAM = """
[program:{name}]
command=sleep 600
startsecs=0
stopasgroup=true
killasgroup=true
"""


def start_supervisor(folder, programs, program=PROGRAM):
    """supervisord with programs, each of the section program, and its URL
    once every program runs."""
    port = free_port()
    # As root, supervisord asks for the user to run as, and that is root.
    config = CONFIG.format(folder=folder, port=port, user="user=root\n" if os.getuid() == 0 else "")
    config += "".join(program.format(name=name) for name in programs)
    path = os.path.join(folder, "supervisord.conf")
    with open(path, "w") as f:
        f.write(config)
    supervisor = subprocess.Popen([shutil.which("supervisord"), "-n", "-c", path],
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                  start_new_session=True)
    url = "http://127.0.0.1:%d/RPC2" % port
    deadline = time.monotonic() + READY_WITHIN
    while time.monotonic() < deadline:
        try:
            states = [p["statename"] for p in
                      xmlrpc.client.ServerProxy(url).supervisor.getAllProcessInfo()]
            if len(states) == len(programs) and all(s == "RUNNING" for s in states):
                return supervisor, url
        except (OSError, xmlrpc.client.Error):
            pass
        if supervisor.poll() is not None:
            break
        time.sleep(0.1)
    stop_supervisor(supervisor)
    sys.exit("supervisord did not run %s within %d s; its log:\n%s"
             % (programs, READY_WITHIN, read(os.path.join(folder, "supervisord.log"))))


def stop_supervisor(supervisor):
    if supervisor.poll() is None:
        supervisor.send_signal(signal.SIGTERM)
    try:
        supervisor.wait(TIMEOUT)
    except subprocess.TimeoutExpired:
        # Its own session: the group holds supervisord and its programs.
        os.killpg(supervisor.pid, signal.SIGKILL)
        supervisor.wait(TIMEOUT)


def read(path):
    try:
        with open(path) as f:
            return f.read()
    except OSError:
        return "(none)"


def check(url, programs, processes, tool, failures):
    where = "with %d program%s" % (len(programs), "" if len(programs) == 1 else "s")
    run = lambda *command, stdin="": subprocess.run(  # noqa: E731
        list(command), capture_output=True, text=True, input=stdin, timeout=TIMEOUT,
        env=dict(os.environ, LC_ALL="C.UTF-8"))

    result = run(processes, url)
    lines = result.stdout.splitlines()
    expected = ["supervisor RUNNING"] + [r"%s RUNNING pid \d+, uptime \d+:\d\d:\d\d" % name
                                         for name in programs]
    if (result.returncode != 0 or result.stderr or len(lines) != len(expected)
            or not all(re.fullmatch(e, line) for e, line in zip(expected, lines))):
        failures.append("processes %s: exit %d, stdout %r, stderr %r"
                        % (where, result.returncode, result.stdout, result.stderr))

    # The same batch through the tool, as JSON: the list stays a list.
    calls = '{"method": "supervisor.getState"}\n{"method": "supervisor.getAllProcessInfo"}\n'
    result = run(tool, "--json", "--multicall", url, stdin=calls)
    try:
        state, listed = [json.loads(line) for line in result.stdout.splitlines()]
        names = [process["name"] for process in listed["value"]]
        ok = state["value"]["statename"] == "RUNNING" and names == programs
    except (ValueError, KeyError, TypeError):
        ok = False
    if result.returncode != 0 or not ok:
        failures.append("orvnet-call --json --multicall %s: exit %d, stdout %r, stderr %r"
                        % (where, result.returncode, result.stdout, result.stderr))
    # Readable, the list is printed as a list.
    result = run(tool, "--multicall", url, stdin=calls)
    if (result.returncode != 0 or "\n[" not in result.stdout
            or not all('"%s"' % name in result.stdout for name in programs)):
        failures.append("orvnet-call --multicall %s: exit %d, stdout %r, stderr %r"
                        % (where, result.returncode, result.stdout, result.stderr))

    # The list alone is the batch that reads ambiguously: named bare, it is
    # the list.
    result = run(tool, "--json", "--multicall", "--multicall-form", "bare", url,
                 stdin='{"method": "supervisor.getAllProcessInfo"}\n')
    try:
        names = [process["name"] for process in json.loads(result.stdout)["value"]]
    except (ValueError, KeyError, TypeError):
        names = None
    if result.returncode != 0 or names != programs:
        failures.append("orvnet-call --multicall-form bare %s: exit %d, stdout %r, stderr %r"
                        % (where, result.returncode, result.stdout, result.stderr))


def main():
    processes, tool = sys.argv[1], sys.argv[2]
    if shutil.which("supervisord") is None:
        sys.exit("supervisord is not installed (Debian package supervisor; scripts/install-deps)")
    failures = []
    for programs in (["sleeper"], ["sleeper", "waiter"]):
        with tempfile.TemporaryDirectory() as folder:
            supervisor, url = start_supervisor(folder, programs)
            try:
                check(url, programs, processes, tool, failures)
            finally:
                stop_supervisor(supervisor)
    for failure in failures:
        print("FAILED:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
