#!/usr/bin/env python3
"""orvnet-call against the example server: its output, its exit statuses
(0 value, 1 fault, 2 usage, transport or HTTP error) and its help.

    orvnet_call_test.py ORVNET_CALL EXAMPLE_SERVER
"""
import os
import signal
import socket
import subprocess
import sys

TIMEOUT = 30


def start_server(script):
    server = subprocess.Popen([sys.executable, script], stdout=subprocess.PIPE, text=True)
    line = ""
    try:
        import select
        ready, _, _ = select.select([server.stdout], [], [], 20)
        if ready:
            line = server.stdout.readline()
    finally:
        if not line.startswith("port "):
            server.kill()
            server.wait(TIMEOUT)
            sys.exit("the example server printed no port")
    return server, int(line.split()[1])


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def main():
    tool, script = sys.argv[1], sys.argv[2]
    server, port = start_server(script)
    url = "http://127.0.0.1:%d/RPC2" % port
    env = dict(os.environ, LC_ALL="C.UTF-8", ORVNET_TEST_PASSWORD="secret")
    failures = []
    try:
        def run(*args):
            return subprocess.run([tool, *args], capture_output=True, text=True, env=env,
                                  stdin=subprocess.DEVNULL, timeout=TIMEOUT)

        cases = [
            # (arguments, exit status, text on stdout or None, text on stderr or None)
            ([url, "add", "2", "3"], 0, "5\n", ""),
            ([url, "echo", "s:42"], 0, '"42"\n', ""),
            ([url, "echo", "d:2.5"], 0, "2.5\n", ""),
            ([url, "echo", "b:true"], 0, "true\n", ""),
            ([url, "echo", "t:19980717T14:08:55"], 0, "dateTime 1998-07-17T14:08:55\n", ""),
            ([url, "echo", "b64:SGVsbG8="], 0, "base64 SGVsbG8= (5 bytes)\n", ""),
            ([url, "echo", "gr\u00fc\u00df"], 0, '"gr\u00fc\u00df"\n', ""),
            ([url, "echo", 'json:{"b":[1,"x"],"a":{}}'], 0,
             '{\n  a: {}\n  b: [\n    1\n    "x"\n  ]\n}\n', ""),
            (["--xml", url, "echo", "i:-7"], 0, "<int>-7</int>\n", ""),
            # 64-bit integers go as <i8>, which Python reads (it never writes one).
            ([url, "add", "i8:5000000000", "-5000000001"], 0, "-1\n", ""),
            ([url, "add", "json:4000000000", "json:-4000000000", "i8:2"], 0, "2\n", ""),
            (["--strict", url, "add", "2", "3"], 0, "5\n", ""),
            ([url, "echo", "i8:9223372036854775808"], 2, "", None),
            ([url, "echo", "99999999999999999999"], 2, "", None),
            (["--user", "me", "--password-env", "ORVNET_TEST_PASSWORD", url, "add", "1"], 0,
             "1\n", ""),
            ([url, "fail", "4", "it broke"], 1, "", "orvnet-call: fault 4: it broke\n"),
            ([url, "no.such.method"], 1, "", None),
            (["http://127.0.0.1:%d/nowhere" % port, "add"], 2, "", None),
            (["http://127.0.0.1:%d/" % free_port(), "add"], 2, "", None),
            ([url], 2, "", None),
            (["ftp://127.0.0.1/", "add"], 2, "", None),
            ([url, "echo", "i:1.5"], 2, "", None),
            ([url, "echo", "t:1998-07-17"], 2, "", None),
            ([url, "echo", "b64:no!"], 2, "", None),
            ([url, "echo", "json:{"], 2, "", None),
            ([url, "echo", "json:null"], 2, "", None),
            (["--password", "x", url, "add"], 2, "", None),
            (["--user", "me", url, "add"], 2, "", None),  # no terminal to ask at
            (["--user", "me", "--password-env", "ORVNET_NOT_SET", url, "add"], 2, "", None),
            (["--bogus", url, "add"], 2, "", None),
        ]
        for args, status, out, err in cases:
            result = run(*args)
            problems = []
            if result.returncode != status:
                problems.append("exit %d, expected %d" % (result.returncode, status))
            if out is not None and result.stdout != out:
                problems.append("stdout %r, expected %r" % (result.stdout, out))
            if err is not None and result.stderr != err:
                problems.append("stderr %r, expected %r" % (result.stderr, err))
            if status != 0 and (result.stderr.count("\n") != 1 or
                                not result.stderr.startswith("orvnet-call: ")):
                problems.append("stderr is not one 'orvnet-call: ' line: %r" % result.stderr)
            if problems:
                failures.append("%s: %s" % (" ".join(args), "; ".join(problems)))

        help_text = run("--help")
        missing = [option for option in ("--user", "--password-env", "--token-env", "--xml",
                                         "--strict", "--help", "i:", "i8:", "b:", "d:",
                                         "s:", "t:", "b64:",
                                         "json:", "Exit status")
                   if option not in help_text.stdout]
        if help_text.returncode != 0 or missing:
            failures.append("--help: exit %d, explains nothing of %s"
                            % (help_text.returncode, missing))
    finally:
        server.send_signal(signal.SIGTERM)
        try:
            server.wait(TIMEOUT)
        except subprocess.TimeoutExpired:
            server.kill()
            server.wait(TIMEOUT)

    for failure in failures:
        print("FAILED:", failure)
    total = len(cases) + 1
    print("%d passed, %d failed" % (total - len(failures), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
