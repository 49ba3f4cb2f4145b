#!/usr/bin/env python3
"""orvnet-call against the example server: its output in each form, its
exit statuses (0 value, 1 fault, 2 usage, transport or HTTP error), calls
read from standard input, arguments from the environment, and its help.

    orvnet_call_test.py ORVNET_CALL EXAMPLE_SERVER
"""
import base64
import json
import os
import signal
import socket
import subprocess
import sys
import time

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


def stop_server(server):
    server.send_signal(signal.SIGTERM)
    try:
        server.wait(TIMEOUT)
    except subprocess.TimeoutExpired:
        server.kill()
        server.wait(TIMEOUT)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def main():
    tool, script = sys.argv[1], sys.argv[2]
    server, port = start_server(script)
    url = "http://127.0.0.1:%d/RPC2" % port
    token = "t0ken-x9"  # printed only where a case asks for it
    env = dict(os.environ, LC_ALL="C.UTF-8", ORVNET_TEST_PASSWORD="secret",
               ORVNET_TEST_TOKEN=token, ORVNET_TEST_NUMBER="41",
               ORVNET_TEST_CONTROL="hidden\x01word")
    env.pop("ORVNET_NOT_SET", None)
    failures = []
    try:
        def run(*args, stdin=None):
            return subprocess.run([tool, *args], capture_output=True, text=True, env=env,
                                  input=stdin if stdin is not None else "", timeout=TIMEOUT)

        everything_json = ('{"array":[1,"two",3.0],"base64":"SGVsbG8=","boolean":true,'
                           '"dateTime":"1998-07-17T14:08:55","double":2.5,"int":42,'
                           '"string":"Hello, world","struct":{"x":1,"y":-2}}\n')
        methods = ["add", "describe", "echo", "everything", "fail", "headers", "sleep",
                   "supervisor.getAllProcessInfo", "supervisor.getProcessInfo",
                   "supervisor.getState", "system.listMethods", "system.methodHelp",
                   "system.methodSignature", "system.multicall"]
        calls = "\n".join([
            '{"method": "add", "params": [2, 3]}',
            '',
            '{"method": "fail", "params": [4, "it broke"]}',
            '{"method": "echo", "args": ["b64:SGVsbG8="]}',
            '{"method": "echo", "args": ["env:s:ORVNET_TEST_TOKEN"]}',
            '{"method": "supervisor.getProcessInfo", "params": ["nope"]}',
            '{"method": "supervisor.getState"}',
        ]) + "\n"

        cases = [
            # (arguments, exit status, text on stdout or None, text on stderr or None
            # [, standard input])
            ([url, "add", "2", "3"], 0, "5\n", ""),
            ([url, "echo", "s:42"], 0, '"42"\n', ""),
            ([url, "echo", "d:2.5"], 0, "2.5\n", ""),
            ([url, "echo", "b:true"], 0, "true\n", ""),
            ([url, "echo", "t:19980717T14:08:55"], 0, "dateTime 1998-07-17T14:08:55\n", ""),
            # Python's server echoes a date-time's text as it came.
            ([url, "echo", "t:19980717T14:08:55.25+01:00"], 0,
             "dateTime 1998-07-17T14:08:55.25+01:00\n", ""),
            ([url, "echo", "t:19980717-0800"], 0, "dateTime 1998-07-17-0800\n", ""),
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
            # A code that is a string is printed as it came.
            ([url, "fail", "s:E42", "it broke"], 1, "", "orvnet-call: fault E42: it broke\n"),
            ([url, "no.such.method"], 1, "", None),
            (["http://127.0.0.1:%d/nowhere" % port, "add"], 2, "", None),
            (["http://127.0.0.1:%d/" % free_port(), "add"], 2, "", None),
            ([url], 2, "", None),
            (["ftp://127.0.0.1/", "add"], 2, "", None),
            ([url, "echo", "i:1.5"], 2, "", None),
            ([url, "echo", "t:1998-07-17"], 2, "", None),
            ([url, "echo", "t:19980717T14:08:55+01"], 2, "", None),
            ([url, "echo", "t:19980717T14:08:55."], 2, "", None),
            ([url, "echo", "t:19980717.5"], 2, "", None),
            ([url, "echo", "b64:no!"], 2, "", None),
            ([url, "echo", "json:{"], 2, "", None),
            ([url, "echo", "json:null"], 2, "", None),
            (["--password", "x", url, "add"], 2, "", None),
            (["--user", "me", url, "add"], 2, "", None),  # no terminal to ask at
            (["--user", "me", "--password-env", "ORVNET_NOT_SET", url, "add"], 2, "", None),
            (["--bogus", url, "add"], 2, "", None),
            # --json: every kind, escapes and UTF-8, doubles that read back; a
            # fault as without it.
            (["--json", url, "everything"], 0, everything_json, ""),
            (["--json", url, "echo",
              'json:{"s":"a\\"b\\\\c\\t\\n\u00e9\\ud83d\\ude00","d":0.1,"w":5.0,"n":-0.0}'], 0,
             '{"d":0.1,"n":-0.0,"s":"a\\"b\\\\c\\t\\n\u00e9\U0001F600","w":5.0}\n', ""),
            (["--json", url, "echo", "t:19980717"], 0, '"1998-07-17"\n', ""),
            (["--json", url, "echo", "t:19980717T14:08:55.5Z"], 0,
             '"1998-07-17T14:08:55.5Z"\n', ""),
            (["--json", url, "fail", "4", "it broke"], 1, "", "orvnet-call: fault 4: it broke\n"),
            (["--json", "--xml", url, "add"], 2, "", None),
            # --list
            (["--list", url], 0, "".join(name + "\n" for name in methods), ""),
            (["--list", "--json", url], 0, json.dumps(methods, separators=(",", ":")) + "\n", ""),
            (["--list", url, "add"], 2, "", None),
            (["--list", "--multicall", url], 2, "", None),
            # env: arguments; their values appear in no error.
            ([url, "echo", "env:s:ORVNET_TEST_TOKEN"], 0, '"%s"\n' % token, ""),
            ([url, "add", "env:i:ORVNET_TEST_NUMBER", "1"], 0, "42\n", ""),
            ([url, "echo", "env:i:ORVNET_TEST_TOKEN"], 2, "", None),
            ([url, "echo", "env:json:ORVNET_TEST_TOKEN"], 2, "", None),
            ([url, "echo", "env:s:ORVNET_NOT_SET"], 2, "", None),
            ([url, "echo", "env:x:ORVNET_TEST_TOKEN"], 2, "", None),
            ([url, "echo", "s:env:s:ORVNET_TEST_TOKEN"], 0, '"env:s:ORVNET_TEST_TOKEN"\n', ""),
            # The supervisor-like methods.
            ([url, "supervisor.getProcessInfo", "backup"], 0,
             '{\n  description: "Not started"\n  group: "backup"\n  name: "backup"\n  pid: 0\n'
             '  state: 0\n  statename: "STOPPED"\n}\n', ""),
            ([url, "supervisor.getProcessInfo", "nope"], 1, "",
             "orvnet-call: fault 10: BAD_NAME: nope\n"),
            # --multicall: each call's value or fault in order, exit 1 for a fault.
            (["--multicall", url], 1,
             '5\nfault 4: it broke\nbase64 SGVsbG8= (5 bytes)\n"%s"\n'
             'fault 10: BAD_NAME: nope\n{\n  statecode: 1\n  statename: "RUNNING"\n}\n' % token,
             "", calls),
            (["--multicall", "--json", url], 1,
             '{"value":5}\n{"fault":{"faultCode":4,"faultString":"it broke"}}\n'
             '{"value":"SGVsbG8="}\n{"value":"%s"}\n'
             '{"fault":{"faultCode":10,"faultString":"BAD_NAME: nope"}}\n'
             '{"value":{"statecode":1,"statename":"RUNNING"}}\n' % token, "", calls),
            (["--multicall", url], 0, "5\n7\n", "",
             '{"method": "add", "params": [2, 3]}\n{"method": "add", "args": ["3", "i:4"]}'),
            (["--multicall", url], 1, 'fault E\\n42: a\n', "",
             '{"method": "fail", "params": ["E\\n42", "a"]}\n'),
            (["--multicall", "--json", url], 1,
             '{"fault":{"faultCode":"E\\n42","faultString":"a"}}\n', "",
             '{"method": "fail", "params": ["E\\n42", "a"]}\n'),
            # The form of the answer: the example server's is the standard one.
            (["--multicall", "--multicall-form", "standard", url], 0, "5\n", "",
             '{"method": "add", "params": [2, 3]}\n'),
            (["--multicall", "--multicall-form=bare", url], 0, "[\n  5\n]\n", "",
             '{"method": "add", "params": [2, 3]}\n'),
            (["--multicall", "--multicall-form", "wrapped", url], 2, "", None, ""),
            (["--multicall-form", "bare", url, "add"], 2, "", None),
            (["--multicall", url], 0, "", "", ""),
            (["--multicall", url], 2, "",
             "orvnet-call: standard input, line 2, column 16: expected a member name in double "
             "quotes (see orvnet-call --help)\n",
             '{"method": "add"}\n{"method": "a",}\n'),
            (["--multicall", url], 2, "", None, '{"method": "add", "params": [null]}\n'),
            (["--multicall", url], 2, "", None,
             '{"method": "echo", "args": ["env:i:ORVNET_TEST_TOKEN"]}\n'),
            (["--multicall", url, "add"], 2, "", None, ""),
            # Text that XML cannot carry is refused with the library's message,
            # and nothing is sent.
            ([url, "echo", "s:a\x1bb"], 2, "",
             "orvnet-call: The string at params[0] holds U+001B at byte offset 1, a character "
             "that XML 1.0 does not allow; bytes that are not text belong in a base64 value.\n"),
            ([url, "echo", "i:1", 'json:{"list":["ok","\\ufffe"]}'], 2, "",
             "orvnet-call: The string at params[1][\"list\"][1] holds U+FFFE at byte offset 0, "
             "a character that XML 1.0 does not allow; bytes that are not text belong in a "
             "base64 value.\n"),
            ([url, "ec\x01ho"], 2, "",
             "orvnet-call: The method name \"ec\\x01ho\" holds U+0001 at byte offset 2, a "
             "character that XML 1.0 does not allow.\n"),
            # A secret's text is not shown.
            ([url, "echo", "env:s:ORVNET_TEST_CONTROL"], 2, "",
             "orvnet-call: The string at params[0] holds U+0001 at byte offset 6, a character "
             "that XML 1.0 does not allow; bytes that are not text belong in a base64 value.\n"),
        ]
        for args, status, out, err, *stdin in cases:
            result = run(*args, stdin=stdin[0] if stdin else None)
            problems = []
            if result.returncode != status:
                problems.append("exit %d, expected %d" % (result.returncode, status))
            if out is not None and result.stdout != out:
                problems.append("stdout %r, expected %r" % (result.stdout, out))
            if err is not None and result.stderr != err:
                problems.append("stderr %r, expected %r" % (result.stderr, err))
            # A fault of --multicall is printed in its place, not on stderr.
            if status != 0 and err != "" and (result.stderr.count("\n") != 1 or
                                not result.stderr.startswith("orvnet-call: ")):
                problems.append("stderr is not one 'orvnet-call: ' line: %r" % result.stderr)
            if token in result.stderr:
                problems.append("stderr shows the value of ORVNET_TEST_TOKEN")
            if problems:
                failures.append("%s: %s" % (" ".join(args), "; ".join(problems)))

        # Cases whose output holds texts that vary (ports, lengths): what
        # stdout and stderr must hold and must not hold, and a bound on the
        # time that the call may take.
        # (arguments, exit status, stdout holds, stderr holds, neither holds,
        #  seconds at most[, standard input]); no stderr shows the token.
        basic = base64.b64encode(b"me:secret").decode()
        checks = [
            # --timeout bounds a silent server; it is no failure when it is
            # not reached.
            (["--timeout", "0.5", url, "sleep", "d:5"], 2, [],
             ["orvnet-call: ", "total time-out of 500 ms"], [], 4),
            (["--timeout", "5", url, "sleep", "d:0.2"], 0, ["0\n"], [], [], 4),
            (["--timeout", "0", url, "add"], 2, [], ["--timeout"], [], 4),
            (["--timeout", "abc", url, "add"], 2, [], ["--timeout"], [], 4),
            # --header goes out; what the client writes itself is refused.
            (["--json", "--header", "X-Trace: abc 1", "--header=X-Other:2", url, "headers"], 0,
             ['"x-trace":"abc 1"', '"x-other":"2"'], [], [], 10),
            (["--header", "Host: elsewhere", url, "add"], 2, [], ["Host"], [], 10),
            (["--header", "Bad Name: x", url, "add"], 2, [], ["orvnet-call: "], [], 10),
            (["--header", "NoColon", url, "add"], 2, [], ["--header"], [], 10),
            # Compressed responses are asked for unless --no-compress; a large
            # one (which the server compresses) reads.
            (["--json", url, "headers"], 0, ['"accept-encoding":"gzip, deflate"'], [], [], 10),
            (["--json", "--no-compress", url, "headers"], 0, [], [], ["accept-encoding"], 10),
            ([url, "echo", "s:" + "x" * 5000], 0, ['"' + "x" * 5000 + '"\n'], [], [], 10),
            # --verbose shows the exchange and no secret.
            (["--verbose", "--user", "me", "--password-env", "ORVNET_TEST_PASSWORD", url, "echo",
              "env:s:ORVNET_TEST_TOKEN"], 0, ['"%s"\n' % token],
             ["> POST /RPC2 HTTP/1.1\n", "> Authorization: Basic ********\n",
              "<methodName>echo</methodName>", "<string>********</string>", "< status 200\n",
              "< Content-type: text/xml\n", "<methodResponse>"], ["secret", basic], 10),
            (["-v", "--token-env", "ORVNET_TEST_TOKEN", url, "add", "1", "2"], 0, ["3\n"],
             ["> Authorization: Session ********\n"], [], 10),
            (["-v", "--multicall", url], 1, [],
             ["<methodName>system.multicall</methodName>", "<string>********</string>"],
             [], 10, calls),
            (["-v", "--timeout", "0.3", url, "sleep", "d:5"], 2, [],
             ["<methodName>sleep</methodName>", "< no response\n", "total time-out of 300 ms"],
             [], 4),
            # A URL without a path calls "/"; one with credentials is refused.
            (["http://127.0.0.1:%d" % port, "add", "2", "3"], 0, ["5\n"], [], [], 10),
            (["http://me:secret@127.0.0.1:%d/RPC2" % port, "add"], 2, [], ["use --user"],
             ["secret"], 10),
            (["http://127.0.0.1:99999/RPC2", "add"], 2, [], ["65535"], [], 10),
        ]
        for args, status, out, err, absent, seconds, *stdin in checks:
            started = time.monotonic()
            result = run(*args, stdin=stdin[0] if stdin else None)
            took = time.monotonic() - started
            problems = []
            if result.returncode != status:
                problems.append("exit %d, expected %d" % (result.returncode, status))
            problems += ["stdout lacks %r" % text for text in out if text not in result.stdout]
            problems += ["stderr lacks %r" % text for text in err if text not in result.stderr]
            problems += ["%r shows %r" % (name, text) for text in absent
                         for name, shown in (("stdout", result.stdout), ("stderr", result.stderr))
                         if text in shown]
            if token in result.stderr:
                problems.append("stderr shows the value of ORVNET_TEST_TOKEN")
            if took > seconds:
                problems.append("took %.1f s, more than %d s" % (took, seconds))
            if problems:
                failures.append("%s: %s (stderr %r)" % (" ".join(args)[:120], "; ".join(problems),
                                                         result.stderr[-500:]))

        help_text = run("--help")
        missing = [option for option in ("--user", "--password-env", "--token-env", "--xml",
                                         "--strict", "--help", "i:", "i8:", "b:", "d:",
                                         "s:", "t:", "b64:",
                                         "json:", "env:", "--json", "--list",
                                         "--multicall", "--timeout", "--header",
                                         "--no-compress", "--verbose", "Exit status")
                   if option not in help_text.stdout]
        if help_text.returncode != 0 or missing:
            failures.append("--help: exit %d, explains nothing of %s"
                            % (help_text.returncode, missing))
    finally:
        stop_server(server)

    for failure in failures:
        print("FAILED:", failure)
    total = len(cases) + len(checks) + 1
    print("%d passed, %d failed" % (total - len(failures), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
