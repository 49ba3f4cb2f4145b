#!/usr/bin/env python3
"""A small XML-RPC server to try OrvNet against.

Listens on 127.0.0.1 (port 0 picks a free one) and prints the line
"port N" once it is ready. Stop it with SIGTERM or Ctrl-C.

    python3 examples/server/xmlrpc_server.py [--port N] [--keep-alive]

Methods:
    add(a, b, ...)      the sum of the numbers
    echo(value)         the value itself, of any kind
    describe(value)     the value's XML-RPC kind and the value
    everything()        a struct holding one member of every kind
    fail(code, text)    raises a fault with that code and faultString
    sleep(seconds)      answers 0 after that long, to try a client's time-outs
    headers()           the request's HTTP headers as a struct, to see what a
                        client sends (names in small letters)
    supervisor.getState()            the supervisor's state, a struct
    supervisor.getAllProcessInfo()   a struct for each process it runs
    supervisor.getProcessInfo(name)  one process's struct; fault 10 (BAD_NAME)
                                     for a name it does not know
    supervisor.readProcessStdoutLog(name, offset, length)
                                     the end of a process's log (offset < 0:
                                     that many bytes from its end)
    aria2.addUri(token, uris)        a download manager's calls, as aria2
    aria2.tellStatus(token, gid)     answers them; token must be
    aria2.remove(token, gid)         "token:SECRET", else fault 1
                                     (Unauthorized), and an unknown gid is
                                     fault 1 too
A request to the path /private is answered with 401 Unauthorized.
    system.multicall    several calls in one request
    system.listMethods  and the other introspection methods
"""
import argparse
import datetime
import signal
import sys
import threading
import time
import xmlrpc.client
from socketserver import ThreadingMixIn
from xmlrpc.server import SimpleXMLRPCRequestHandler, SimpleXMLRPCServer


# The headers of the request that the calling thread serves, for headers().
REQUEST = threading.local()


class Handler(SimpleXMLRPCRequestHandler):
    rpc_paths = ("/", "/RPC2", "/private")

    def do_POST(self):
        if self.path == "/private":
            self.send_response(401)
            self.send_header("WWW-Authenticate", 'Basic realm="private"')
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        super().do_POST()

    def decode_request_content(self, data):
        REQUEST.headers = {name.lower(): value for name, value in self.headers.items()}
        return super().decode_request_content(data)


class KeepAliveHandler(Handler):
    # HTTP/1.1 keeps the connection open between calls; the default handler
    # speaks HTTP/1.0 and closes it after every response.
    protocol_version = "HTTP/1.1"


class Server(ThreadingMixIn, SimpleXMLRPCServer):
    daemon_threads = True


def add(*numbers):
    return sum(numbers)


def echo(value):
    return value


def kind_of(value):
    if isinstance(value, bool):
        return "boolean"
    if isinstance(value, int):
        return "int"
    if isinstance(value, float):
        return "double"
    if isinstance(value, str):
        return "string"
    if isinstance(value, xmlrpc.client.DateTime):
        return "dateTime.iso8601"
    if isinstance(value, xmlrpc.client.Binary):
        return "base64"
    if isinstance(value, dict):
        return "struct"
    if isinstance(value, list):
        return "array"
    return type(value).__name__


def describe(value):
    return {"kind": kind_of(value), "value": value}


def everything():
    return {
        "int": 42,
        "boolean": True,
        "string": "Hello, world",
        "double": 2.5,
        "dateTime": xmlrpc.client.DateTime(datetime.datetime(1998, 7, 17, 14, 8, 55)),
        "base64": xmlrpc.client.Binary(b"Hello"),
        "struct": {"x": 1, "y": -2},
        "array": [1, "two", 3.0],
    }


def fail(code, text):
    raise xmlrpc.client.Fault(code, text)


def sleep(seconds):
    time.sleep(seconds)
    return 0


def headers():
    return REQUEST.headers


# What a process supervisor reports: name, state (its code and name), pid
# (0 when it is not running) and a description; fixed, for examples and
# tests to show.
PROCESSES = [
    {"name": "web", "group": "web", "state": 20, "statename": "RUNNING", "pid": 4711,
     "description": "pid 4711, uptime 1:02:03"},
    {"name": "worker", "group": "worker", "state": 20, "statename": "RUNNING", "pid": 4712,
     "description": "pid 4712, uptime 1:02:01"},
    {"name": "backup", "group": "backup", "state": 0, "statename": "STOPPED", "pid": 0,
     "description": "Not started"},
]


class Supervisor:
    """The supervisor.* methods, registered under the prefix "supervisor"."""

    def getState(self):
        return {"statecode": 1, "statename": "RUNNING"}

    def getAllProcessInfo(self):
        return PROCESSES

    def getProcessInfo(self, name):
        for process in PROCESSES:
            if process["name"] == name:
                return process
        raise xmlrpc.client.Fault(10, "BAD_NAME: " + name)


# What each process has written to its log, for readProcessStdoutLog.
LOGS = {"web": "GET / 200\nGET /health 200\n", "worker": "job 17 done\n", "backup": ""}


def read_process_stdout_log(name, offset, length):
    if name not in LOGS:
        raise xmlrpc.client.Fault(10, "BAD_NAME: " + name)
    log = LOGS[name]
    if offset < 0:
        return log[offset:]
    return log[offset:offset + length] if length > 0 else log[offset:]


class Aria2:
    """The aria2.* methods of a download manager, each taking the secret
    token first. Downloads are kept, never fetched."""

    SECRET = "token:SECRET"

    def __init__(self):
        self.downloads = {}
        self.lock = threading.Lock()

    def check(self, token):
        if token != self.SECRET:
            raise xmlrpc.client.Fault(1, "Unauthorized")

    def addUri(self, token, uris, options=None):
        self.check(token)
        with self.lock:
            gid = "%016x" % (0x2089b05ecca3d829 + len(self.downloads))
            paused = (options or {}).get("pause") == "true"
            self.downloads[gid] = {"gid": gid, "status": "paused" if paused else "active",
                                   "totalLength": "1048576",
                                   "completedLength": "524288", "files": [{"uris": [
                                       {"uri": uri, "status": "used"} for uri in uris]}]}
        return gid

    def find(self, token, gid):
        self.check(token)
        if gid not in self.downloads:
            raise xmlrpc.client.Fault(1, "GID %s is not found" % gid)
        return self.downloads[gid]

    def tellStatus(self, token, gid, keys=None):
        return self.find(token, gid)

    def remove(self, token, gid):
        self.find(token, gid)["status"] = "removed"
        return gid


def main():
    parser = argparse.ArgumentParser(description="Example XML-RPC server on 127.0.0.1.")
    parser.add_argument("--port", type=int, default=0, help="port to listen on (0: a free one)")
    parser.add_argument("--keep-alive", action="store_true",
                        help="keep connections open between calls (HTTP/1.1)")
    args = parser.parse_args()

    handler = KeepAliveHandler if args.keep_alive else Handler
    server = Server(("127.0.0.1", args.port), requestHandler=handler,
                    logRequests=False, allow_none=False)
    server.register_introspection_functions()
    server.register_multicall_functions()
    for function in (add, echo, describe, everything, fail, sleep, headers):
        server.register_function(function)
    supervisor = Supervisor()
    for name in ("getState", "getAllProcessInfo", "getProcessInfo"):
        server.register_function(getattr(supervisor, name), "supervisor." + name)
    server.register_function(read_process_stdout_log, "supervisor.readProcessStdoutLog")
    aria2 = Aria2()
    for name in ("addUri", "tellStatus", "remove"):
        server.register_function(getattr(aria2, name), "aria2." + name)

    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    print("port %d" % server.server_address[1], flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    finally:
        server.server_close()


if __name__ == "__main__":
    main()
