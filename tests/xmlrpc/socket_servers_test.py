#!/usr/bin/env python3
"""The library (examples/processes) and orvnet-call against real servers that
are reached through Unix sockets and SCGI:

- a process supervisor (supervisord) in its default configuration, which
  serves XML-RPC over HTTP on a Unix socket only, without and with
  credentials, through unix:///PATH and http+unix://%2FPATH/RPC2;
- rTorrent in daemon mode, which speaks XML-RPC over SCGI only, once on a
  127.0.0.1 port (scgi://) and once on a Unix socket (scgi+unix://).

Every server runs with a configuration of the test's own in a temporary
folder, waits for its first answer within a bound, and is stopped by its PID.

    socket_servers_test.py PROCESSES ORVNET_CALL
"""
import hashlib
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import urllib.parse

sys.dont_write_bytecode = True  # no cache beside the sources
from orvnet_call_test import free_port  # noqa: E402
# SIGTERM, then SIGKILL to the session of a server started in one of its own.
from supervisor_test import stop_supervisor as stop  # noqa: E402

TIMEOUT = 30
READY_WITHIN = 20

SUPERVISOR = """[supervisord]
nodaemon=true
logfile={folder}/supervisord.log
pidfile={folder}/supervisord.pid
childlogdir={folder}
{user}
[unix_http_server]
file={socket}
chmod=0700
{credentials}
[rpcinterface:supervisor]
supervisor.rpcinterface_factory = supervisor.rpcinterface:make_main_rpcinterface

[supervisorctl]
serverurl=unix://{socket}
"""

RTORRENT = """session.path.set = {folder}/session
directory.default.set = {folder}
{listen}
dht.mode.set = disable
protocol.pex.set = no
trackers.use_udp.set = no
network.port_range.set = {port}-{port}
"""

USER, PASSWORD = "orvnet", "s3cret word"


def run(*command, env=None):
    return subprocess.run(list(command), capture_output=True, text=True, timeout=TIMEOUT,
                          env=dict(os.environ, LC_ALL="C.UTF-8", **(env or {})))


def wait_until_answering(process, tool, url, method, extra=()):
    deadline = time.monotonic() + READY_WITHIN
    while time.monotonic() < deadline:
        if process.poll() is not None:
            return False
        result = run(tool, "--timeout", "2", *extra, url, method, env={"PW": PASSWORD})
        if result.returncode == 0:
            return True
        time.sleep(0.1)
    return False


def socket_in_host(path, request_path="/RPC2", userinfo=""):
    return "%s%s%s" % (userinfo, urllib.parse.quote(path, safe=""), request_path)


def check_supervisor(processes, tool, failures):
    for credentials in (False, True):
        with tempfile.TemporaryDirectory() as folder:
            sock = os.path.join(folder, "supervisor.sock")
            config = SUPERVISOR.format(
                folder=folder, socket=sock,
                user="user=root\n" if os.getuid() == 0 else "",
                credentials="username=%s\npassword=%s\n" % (USER, PASSWORD) if credentials
                else "")
            path = os.path.join(folder, "supervisord.conf")
            with open(path, "w") as f:
                f.write(config)
            supervisor = subprocess.Popen(
                [shutil.which("supervisord"), "-n", "-c", path], stdout=subprocess.DEVNULL,
                stderr=subprocess.DEVNULL, start_new_session=True)
            login = ["--user", USER, "--password-env", "PW"] if credentials else []
            where = "supervisor %s credentials" % ("with" if credentials else "without")
            try:
                urls = ["unix://" + sock, "http+unix://" + socket_in_host(sock)]
                if not wait_until_answering(supervisor, tool, urls[0], "supervisor.getState",
                                            login):
                    failures.append("%s did not answer within %d s" % (where, READY_WITHIN))
                    continue
                for url in urls:
                    result = run(tool, "--json", *login, url, "supervisor.getState",
                                 env={"PW": PASSWORD})
                    try:
                        ok = json.loads(result.stdout)["statename"] == "RUNNING"
                    except (ValueError, KeyError, TypeError):
                        ok = False
                    if result.returncode != 0 or not ok:
                        failures.append("%s, orvnet-call %s: exit %d, stdout %r, stderr %r"
                                        % (where, url, result.returncode, result.stdout,
                                           result.stderr))
                    if credentials:
                        result = run(tool, url, "supervisor.getState")
                        if result.returncode == 0 or "401" not in result.stderr:
                            failures.append("%s, orvnet-call %s without them: exit %d, "
                                            "stderr %r" % (where, url, result.returncode,
                                                           result.stderr))
                # The library: credentials in the URL for the form that has a host.
                userinfo = "%s:%s@" % (USER, urllib.parse.quote(PASSWORD)) if credentials else ""
                library_urls = ["http+unix://" + socket_in_host(sock, userinfo=userinfo)]
                if not credentials:
                    library_urls.append("unix://" + sock)
                for url in library_urls:
                    result = run(processes, url)
                    if result.returncode != 0 or result.stdout.splitlines()[:1] != [
                            "supervisor RUNNING"]:
                        failures.append("%s, processes %s: exit %d, stdout %r, stderr %r"
                                        % (where, url, result.returncode, result.stdout,
                                           result.stderr))
                # An error names the socket.
                missing = os.path.join(folder, "missing.sock")
                result = run(tool, "unix://" + missing, "supervisor.getState")
                if result.returncode == 0 or missing not in result.stderr:
                    failures.append("%s, a missing socket: exit %d, stderr %r"
                                    % (where, result.returncode, result.stderr))
            finally:
                stop(supervisor)


def bencode(value):
    if isinstance(value, int):
        return b"i%de" % value
    if isinstance(value, str):
        value = value.encode()
    if isinstance(value, bytes):
        return b"%d:%s" % (len(value), value)
    if isinstance(value, list):
        return b"l" + b"".join(bencode(v) for v in value) + b"e"
    return b"d" + b"".join(bencode(k) + bencode(value[k]) for k in sorted(value)) + b"e"


def make_torrent(folder):
    """A torrent of one small file, its path and its info hash."""
    data = b"orvnet " * 100
    info = {"length": len(data), "name": "orvnet-test.bin", "piece length": 16384,
            "pieces": hashlib.sha1(data).digest()}
    path = os.path.join(folder, "orvnet-test.torrent")
    with open(path, "wb") as f:
        f.write(bencode({"announce": "http://127.0.0.1:9/announce", "info": info}))
    return path, hashlib.sha1(bencode(info)).hexdigest().upper()


def check_rtorrent_at(urls, tool, folder, where, failures):
    def call(url, *args, json_output=True):
        result = run(tool, *(["--json"] if json_output else []), url, *args)
        try:
            value = json.loads(result.stdout) if json_output else result.stdout
        except ValueError:
            value = None
        if result.returncode != 0:
            failures.append("%s, orvnet-call %s %s: exit %d, stderr %r"
                            % (where, url, " ".join(args), result.returncode, result.stderr))
        return value

    torrent, info_hash = make_torrent(folder)
    for rate, url in zip((1024000, 2048000), urls):
        version = call(url, "system.client_version")
        if not isinstance(version, str) or not version:
            failures.append("%s, %s: system.client_version gave %r" % (where, url, version))
        listed = call(url, "--list", json_output=False) or ""
        if "d.multicall2" not in listed.split():
            failures.append("%s, %s: --list has no d.multicall2" % (where, url))
        call(url, "throttle.global_down.max_rate.set", "s:", "i:%d" % rate)
        read = call(url, "throttle.global_down.max_rate")
        if read != rate:
            failures.append("%s, %s: the throttle reads %r, not %d" % (where, url, read, rate))
    url = urls[0]
    call(url, "load.normal", "s:", "s:" + torrent)
    deadline = time.monotonic() + READY_WITHIN
    rows = None
    while time.monotonic() < deadline:
        rows = call(url, "d.multicall2", "s:", "s:main", "s:d.hash=", "s:d.name=",
                    "s:d.size_bytes=")
        if rows:
            break
        time.sleep(0.1)
    if rows != [[info_hash, "orvnet-test.bin", 700]]:
        failures.append("%s: d.multicall2 gave %r" % (where, rows))
    # The same rows through the other URL form, as a multicall of the tool.
    result = subprocess.run(
        [tool, "--json", "--multicall", urls[1]], capture_output=True, text=True,
        timeout=TIMEOUT,
        input='{"method": "d.multicall2", "params": ["", "main", "d.name="]}\n')
    if result.returncode != 0 or json.loads(result.stdout or "null") != {
            "value": [["orvnet-test.bin"]]}:
        failures.append("%s, --multicall %s: exit %d, stdout %r, stderr %r"
                        % (where, urls[1], result.returncode, result.stdout, result.stderr))


def check_rtorrent(tool, failures):
    for over_socket in (False, True):
        with tempfile.TemporaryDirectory() as folder:
            os.mkdir(os.path.join(folder, "session"))
            sock = os.path.join(folder, "rpc.sock")
            port = free_port()
            if over_socket:
                listen = "network.scgi.open_local = " + sock
                urls = ["scgi+unix://" + sock, "scgi+unix://" + socket_in_host(sock)]
            else:
                listen = "network.scgi.open_port = 127.0.0.1:%d" % port
                urls = ["scgi://127.0.0.1:%d" % port, "scgi://127.0.0.1:%d/RPC2" % port]
            config = os.path.join(folder, "rtorrent.rc")
            with open(config, "w") as f:
                f.write(RTORRENT.format(folder=folder, listen=listen, port=free_port()))
            rtorrent = subprocess.Popen(
                [shutil.which("rtorrent"), "-n", "-o", "import=" + config,
                 "-o", "system.daemon.set=true"], stdin=subprocess.DEVNULL,
                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
            where = "rTorrent on " + ("a Unix socket" if over_socket else "a port")
            try:
                if not wait_until_answering(rtorrent, tool, urls[0], "system.client_version"):
                    failures.append("%s did not answer within %d s" % (where, READY_WITHIN))
                    continue
                check_rtorrent_at(urls, tool, folder, where, failures)
            finally:
                stop(rtorrent)


def main():
    processes, tool = sys.argv[1], sys.argv[2]
    for program, package in (("supervisord", "supervisor"), ("rtorrent", "rtorrent")):
        if shutil.which(program) is None:
            sys.exit("%s is not installed (Debian package %s; scripts/install-deps)"
                     % (program, package))
    failures = []
    check_supervisor(processes, tool, failures)
    check_rtorrent(tool, failures)
    for failure in failures:
        print("FAILED:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
