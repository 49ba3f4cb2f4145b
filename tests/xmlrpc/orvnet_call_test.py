#!/usr/bin/env python3
"""orvnet-call against the example server: its output in each form, its
exit statuses (0 value, 1 fault, 2 usage, transport or HTTP error), calls
read from standard input, arguments from the environment, and its help.
Against a stub of canned answers: the path it calls, the description of a
response that is no XML-RPC, and a server's control characters escaped in
each form and on a terminal.

    orvnet_call_test.py ORVNET_CALL EXAMPLE_SERVER
"""
import base64
import http.server
import json
import os
import pty
import select
import signal
import socket
import subprocess
import sys
import threading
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


# Sockets bound and never listening: a connection to their port is refused,
# and no server that another test starts meanwhile can take the port.
_CLOSED = []


def closed_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    _CLOSED.append(s)
    return s.getsockname()[1]


# A server's text that would set the terminal's title and clear its screen.
HOSTILE = b"bad\x1b]0;TITLE\x07\x1b[2J"


def method_response(inner):
    return b"<?xml version='1.0'?><methodResponse>" + inner + b"</methodResponse>"


def string_member(name, text):
    return (b"<member><name>" + name + b"</name><value><string>" + text +
            b"</string></value></member>")


# The stub's answers by path: (status, Content-Type, body).
STUB_ANSWERS = {
    "/RPC2": (200, "text/xml", method_response(
        b"<params><param><value><string>/RPC2</string></value></param></params>")),
    "/html": (200, "text/html", b"\n<!DOCTYPE html>\x1b[2J<html><body>Hello</body></html>\n"),
    "/gateway": (502, "text/html", b"<html><title>Bad gateway</title></html>"),
    "/fault": (200, "text/xml", method_response(
        b"<fault><value><struct><member><name>faultCode</name><value><int>3</int></value>"
        b"</member>" + string_member(b"faultString", HOSTILE) + b"</struct></value></fault>")),
    "/value": (200, "text/xml", method_response(
        b"<params><param><value><struct>" +
        string_member(b"a\x1bb", b"x\x1b[2Jy\xc2\x9b") +
        b"</struct></value></param></params>")),
    "/multicall": (200, "text/xml", method_response(
        b"<params><param><value><array><data><value><struct>"
        b"<member><name>faultCode</name><value><int>3</int></value></member>" +
        string_member(b"faultString", HOSTILE) +
        b"</struct></value></data></array></value></param></params>")),
}


class StubHandler(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        self.rfile.read(int(self.headers.get("Content-Length", "0")))
        status, content_type, body = STUB_ANSWERS.get(self.path, (404, "text/plain", b"no"))
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


def run_on_terminal(args, env):
    """Runs the tool with standard output and error on a pseudo-terminal;
    (exit status, what the terminal showed, its line ends as line feeds)."""
    master, slave = pty.openpty()
    try:
        tool = subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=slave, stderr=slave,
                                env=env)
        os.close(slave)
        slave = -1
        shown = b""
        deadline = time.monotonic() + TIMEOUT
        while time.monotonic() < deadline:
            ready, _, _ = select.select([master], [], [], 1)
            if not ready:
                if tool.poll() is not None:
                    break
                continue
            try:
                chunk = os.read(master, 4096)
            except OSError:  # the terminal's other end is closed
                break
            if not chunk:
                break
            shown += chunk
        try:
            status = tool.wait(TIMEOUT)
        except subprocess.TimeoutExpired:
            tool.kill()
            status = tool.wait(TIMEOUT)
    finally:
        os.close(master)
        if slave != -1:
            os.close(slave)
    return status, shown.replace(b"\r\n", b"\n").decode("utf-8", "replace")


def main():
    tool, script = sys.argv[1], sys.argv[2]
    server, port = start_server(script)
    stub = http.server.ThreadingHTTPServer(("127.0.0.1", 0), StubHandler)
    stub.daemon_threads = True
    threading.Thread(target=stub.serve_forever, daemon=True).start()
    stub_url = "http://127.0.0.1:%d" % stub.server_address[1]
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
        methods = ["add", "aria2.addUri", "aria2.remove", "aria2.tellStatus", "describe", "echo",
                   "everything", "fail", "headers", "sleep", "supervisor.getAllProcessInfo",
                   "supervisor.getProcessInfo", "supervisor.getState",
                   "supervisor.readProcessStdoutLog", "system.listMethods", "system.methodHelp",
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
            # The command line: an option it does not know is named; flags
            # combine, a value goes glued or after, "--" ends the options, and
            # a negative number is an argument.
            (["--bogus", url, "add"], 2, "",
             "orvnet-call: unknown option --bogus (see orvnet-call --help)\n"),
            ([url, "-x"], 2, "", "orvnet-call: unknown option -x (see orvnet-call --help)\n"),
            (["--verb", url, "add"], 2, "",
             "orvnet-call: unknown option --verb (see orvnet-call --help)\n"),
            (["--json=yes", url, "add"], 2, "",
             "orvnet-call: option --json takes no value (see orvnet-call --help)\n"),
            ([url, "add", "--timeout"], 2, "",
             "orvnet-call: option --timeout needs a value (see orvnet-call --help)\n"),
            (["--timeout=5", "--user=me", "--password-env=ORVNET_TEST_PASSWORD", url, "add", "2",
              "3"], 0, "5\n", ""),
            ([url, "add", "-5", "3", "--json"], 0, "-2\n", ""),
            ([url, "--", "-x"], 1, "",
             "orvnet-call: fault 1: <class 'Exception'>:method \"-x\" is not supported\n"),
            # Text from a server: a fault string as it came when standard error
            # is no terminal, escaped with --json; values and member names
            # escaped in the readable form, JSON escapes in JSON.
            ([stub_url + "/fault", "m"], 1, "",
             "orvnet-call: fault 3: " + HOSTILE.decode() + "\n"),
            (["--json", stub_url + "/fault", "m"], 1, "",
             "orvnet-call: fault 3: bad\\x1b]0;TITLE\\x07\\x1b[2J\n"),
            ([stub_url + "/value", "m"], 0, '{\n  a\\x1bb: "x\\x1b[2Jy\\u009b"\n}\n', ""),
            (["--json", stub_url + "/value", "m"], 0, '{"a\\u001bb":"x\\u001b[2Jy\\u009b"}\n', ""),
            (["--multicall", "--json", stub_url + "/multicall"], 1,
             '{"fault":{"faultCode":3,"faultString":"bad\\u001b]0;TITLE\\u0007\\u001b[2J"}}\n',
             "", '{"method": "m"}\n'),
            # A URL without a path calls /RPC2.
            ([stub_url, "m"], 0, '"/RPC2"\n', ""),
            # --json: every kind, escapes and UTF-8, doubles that read back; a
            # fault as without it.
            (["--json", url, "everything"], 0, everything_json, ""),
            (["--json", url, "echo",
              'json:{"s":"a\\"b\\\\c\\t\\n\u00e9\\ud83d\\ude00","d":0.1,"w":5.0,"n":-0.0}'], 0,
             '{"d":0.1,"n":-0.0,"s":"a\\"b\\\\c\\t\\n\u00e9\U0001F600","w":5.0}\n', ""),
            (["--json", url, "echo", "t:19980717"], 0, '"1998-07-17"\n', ""),
            # --raw: a string's or base64's bytes alone, nothing escaped or
            # added; any other kind refused after the call.
            (["--raw", url, "echo", "s:a\"b\tc\n\u00e9"], 0, 'a"b\tc\n\u00e9', ""),
            (["--raw", url, "echo", "b64:SGVsbG8="], 0, "Hello", ""),
            (["--raw", url, "echo", "s:"], 0, "", ""),
            (["--raw", stub_url + "/value", "m"], 2, "",
             "orvnet-call: --raw prints a string or base64 result, not a struct "
             "(see orvnet-call --help)\n"),
            (["--raw", url, "add", "2", "3"], 2, "",
             "orvnet-call: --raw prints a string or base64 result, not an int "
             "(see orvnet-call --help)\n"),
            (["--raw", "--json", url, "echo", "s:x"], 2, "", None),
            (["--json", url, "echo", "t:19980717T14:08:55.5Z"], 0,
             '"1998-07-17T14:08:55.5Z"\n', ""),
            (["--json", url, "fail", "4", "it broke"], 1, "", "orvnet-call: fault 4: it broke\n"),
            (["--json", "--xml", url, "add"], 2, "", None),
            # --stream: one JSON line an element, or a result of --multicall.
            (["--stream", url, "echo", 'json:[1,"a",{"b":[]}]'], 0, '1\n"a"\n{"b":[]}\n', ""),
            (["--stream", url, "add", "2", "3"], 2, "",
             "orvnet-call: error 13245: The result of the streamed call is no array but int 5.\n"),
            (["--stream", "--multicall", url], 1,
             '{"value":5}\n{"fault":{"faultCode":4,"faultString":"it broke"}}\n', "",
             '{"method": "add", "params": [2, 3]}\n{"method": "fail", "params": [4, "it broke"]}'),
            (["--stream", "--xml", url, "echo", "i:1"], 2, "", None),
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
             "orvnet-call: error 13030: The string at params[0] holds U+001B at byte offset 1, a character "
             "that XML 1.0 does not allow; bytes that are not text belong in a base64 value.\n"),
            ([url, "echo", "i:1", 'json:{"list":["ok","\\ufffe"]}'], 2, "",
             "orvnet-call: error 13030: The string at params[1][\"list\"][1] holds U+FFFE at byte offset 0, "
             "a character that XML 1.0 does not allow; bytes that are not text belong in a "
             "base64 value.\n"),
            ([url, "ec\x01ho"], 2, "",
             "orvnet-call: error 13220: The method name \"ec\\x01ho\" holds U+0001 at byte offset 2, a "
             "character that XML 1.0 does not allow.\n"),
            # A secret's text is not shown.
            ([url, "echo", "env:s:ORVNET_TEST_CONTROL"], 2, "",
             "orvnet-call: error 13030: The string at params[0] holds U+0001 at byte offset 6, a character "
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
             ["orvnet-call: error 12811 (total-timeout): ", "total time-out of 500 ms"], [], 4),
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
            # The library's errors with their numbers; a response that is no
            # XML-RPC, or comes with an error status, described.
            (["http://127.0.0.1:%d/" % closed_port(), "add"], 2, [],
             ["orvnet-call: error 12811 (connect): "], [], 10),
            (["http://127.0.0.1:%d/nowhere" % port, "add"], 2, [],
             ["orvnet-call: error 12858: ", "; the response: status 404, Content-Type "], [], 10),
            ([stub_url + "/gateway", "m"], 2, [],
             ["orvnet-call: error 12858: ", '; the response: status 502, Content-Type '
              '"text/html", first line "<html><title>Bad gateway</title></html>"\n'], [], 10),
            ([stub_url + "/html", "m"], 2, [],
             ["orvnet-call: error 12816: ", '; the response: status 200, Content-Type '
              '"text/html", first line "<!DOCTYPE html>\\x1b[2J<html><body>Hello</body></html>"\n'],
             ["\x1b"], 10),
            # --retry tries a refused connection again; a 502 only with
            # --retry-all-errors, each try shown.
            (["-v", "--retry", "1", "http://127.0.0.1:%d/" % closed_port(), "add"], 2, [],
             ["orvnet-call: error 12811 (connect): "], [], 10),
            (["-v", "--retry", "1", "--retry-all-errors", stub_url + "/gateway", "m"], 2, [],
             ["< status 502\n", "orvnet-call: error 12858: "], [], 10),
            (["--retry", "-1", url, "add"], 2, [], ["--retry takes a whole number"], [], 4),
            # --parallel: one JSON line per server in order, the status
            # counting the servers that failed.
            (["--parallel", "--parallel-max", "2", "--url", url, "--url",
              "http://127.0.0.1:%d/" % closed_port(), "--url", stub_url + "/gateway",
              "--url", "nowhere", "--url", url, "add", "2", "3"], 3,
             ['{"url":"%s","value":5}\n{"url":"http://127.0.0.1:' % url,
              '","error":{"number":12811,"cause":"connect","message":',
              '{"url":"%s/gateway","error":{"number":12858,"message":' % stub_url,
              '{"url":"nowhere","error":{"number":13120,"message":',
              '}}\n{"url":"%s","value":5}\n' % url], [], [], 10),
            (["--parallel", "--url", url, "fail"], 1, ['{"url":"%s","fault":{"faultCode":' % url],
             [], [], 10),
            (["--parallel", "--url-file", "no-such-url-file", "add"], 2, [],
             ["the --url-file no-such-url-file cannot be read"], [], 4),
            (["--parallel", "add"], 2, [], ["--parallel needs the servers"], [], 4),
            # A URL with credentials is refused.
            (["http://me:secret@127.0.0.1:%d/RPC2" % port, "add"], 2, [], ["use --user"],
             ["secret"], 10),
            (["http://127.0.0.1:99999/RPC2", "add"], 2, [], ["error 13129: ", "65535"], [], 10),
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

        # On a terminal a server's text is escaped wherever it is shown: a
        # fault string on standard error, a batch's fault on standard output.
        terminal = [
            ([stub_url + "/fault", "m"], 1, "orvnet-call: fault 3: bad\\x1b]0;TITLE\\x07\\x1b[2J\n"),
            (["--multicall", stub_url + "/multicall"], 1,
             "fault 3: bad\\x1b]0;TITLE\\x07\\x1b[2J\n"),
            ([stub_url + "/value", "m"], 0, '{\n  a\\x1bb: "x\\x1b[2Jy\\u009b"\n}\n'),
        ]
        for args, status, shown in terminal:
            stdin_args = [tool, *args]
            if "--multicall" in args:
                # The calls come from a pipe; the output goes to the terminal.
                stdin_args = ["sh", "-c", 'echo \'{"method": "m"}\' | "$0" "$@"', tool, *args]
            got_status, got = run_on_terminal(stdin_args, env)
            if got_status != status or got != shown:
                failures.append("on a terminal, %s: exit %d, showed %r, expected %r"
                                % (" ".join(args), got_status, got, shown))

        # Each try is one request shown: twice where the tool may try
        # again, once where it must not.
        tries = [
            (["-v", "--retry", "1", "--retry-all-errors", stub_url + "/gateway", "m"], 2),
            (["-v", "--retry", "3", stub_url + "/gateway", "m"], 1),
            (["-v", "--retry", "2", "http://127.0.0.1:%d/" % closed_port(), "add"], 3),
        ]
        for args, requests in tries:
            shown = run(*args).stderr.count("> POST ")
            if shown != requests:
                failures.append("%s: %d requests shown, not %d" % (" ".join(args), shown, requests))

        # --raw writes bytes that are no text as they came.
        raw = subprocess.run([tool, "--raw", url, "echo", "b64:AP8KDQ=="], capture_output=True,
                             env=env, input=b"", timeout=TIMEOUT)
        if raw.returncode != 0 or raw.stdout != b"\x00\xff\n\r":
            failures.append("--raw of base64: exit %d, wrote %r" % (raw.returncode, raw.stdout))

        help_text = run("--help")
        missing = [option for option in ("--user", "--password-env", "--token-env", "--xml",
                                         "--strict", "--help", "i:", "i8:", "b:", "d:",
                                         "s:", "t:", "b64:",
                                         "json:", "env:", "--json", "--list",
                                         "--multicall", "--timeout", "--header", "--retry",
                                         "--no-compress", "--verbose", "--raw", "Exit status")
                   if option not in help_text.stdout]
        if help_text.returncode != 0 or missing:
            failures.append("--help: exit %d, explains nothing of %s"
                            % (help_text.returncode, missing))
    finally:
        stub.shutdown()
        stub.server_close()
        stop_server(server)

    for failure in failures:
        print("FAILED:", failure)
    total = len(cases) + len(checks) + len(tries) + len(terminal) + 2
    print("%d passed, %d failed" % (total - len(failures), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
