#!/usr/bin/env python3
"""The XML-RPC server of the client's tests: Python's own xmlrpc.server on
127.0.0.1 and a free port, printed as "port N" once it listens.

    rpc_test_server.py [--keep-alive] [--allow-none] [--system-methods]
                       [--encoding NAME]

--keep-alive answers in HTTP/1.1 and keeps connections open; without it the
server speaks HTTP/1.0 and closes every connection after its response.
--allow-none lets the server read and write <nil/> (Python's None).
--system-methods offers system.multicall and the introspection methods
(system.listMethods, system.methodHelp, system.methodSignature); without
it the server has none of them. --encoding writes the responses in that
character set (Python's own default is UTF-8), with a declaration naming it.

Methods: echo(value), fail(code, text) raises that fault, connections()
counts the connections accepted so far, describe(value) the Python type and
repr of what arrived, with_none() a struct holding None and an int. A POST to /status/N answers with
status N and a small HTML page instead of calling anything; other paths
than / and /RPC2 get Python's 404.
"""
import argparse
import signal
import sys
import threading
import xmlrpc.client
from socketserver import ThreadingMixIn
from xmlrpc.server import SimpleXMLRPCRequestHandler, SimpleXMLRPCServer

accepted = 0
accepted_lock = threading.Lock()


class Handler(SimpleXMLRPCRequestHandler):
    def setup(self):
        global accepted
        with accepted_lock:
            accepted += 1
        super().setup()

    def do_POST(self):
        if self.path.startswith("/status/"):
            length = int(self.headers.get("Content-Length", "0"))
            self.rfile.read(length)
            body = b"<html><body><h1>status</h1></body></html>"
            self.send_response(int(self.path[len("/status/"):]))
            self.send_header("Content-Type", "text/html")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
            return
        super().do_POST()


class KeepAliveHandler(Handler):
    protocol_version = "HTTP/1.1"


class Server(ThreadingMixIn, SimpleXMLRPCServer):
    daemon_threads = True


def echo(value):
    """Returns its argument."""
    return value


def fail(code, text):
    raise xmlrpc.client.Fault(code, text)


def connections():
    with accepted_lock:
        return accepted


def describe(value):
    return "%s %r" % (type(value).__name__, value)


def with_none():
    return {"missing": None, "count": 3}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--keep-alive", action="store_true")
    parser.add_argument("--allow-none", action="store_true")
    parser.add_argument("--system-methods", action="store_true")
    parser.add_argument("--encoding", default=None)
    args = parser.parse_args()
    server = Server(("127.0.0.1", 0),
                    requestHandler=KeepAliveHandler if args.keep_alive else Handler,
                    logRequests=False, allow_none=args.allow_none,
                    encoding=args.encoding)
    for function in (echo, fail, connections, describe, with_none):
        server.register_function(function)
    if args.system_methods:
        server.register_multicall_functions()
        server.register_introspection_functions()
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    print("port %d" % server.server_address[1], flush=True)
    try:
        server.serve_forever()
    finally:
        server.server_close()


if __name__ == "__main__":
    main()
