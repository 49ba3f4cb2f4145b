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
    system.listMethods  and the other introspection methods
"""
import argparse
import datetime
import signal
import sys
import xmlrpc.client
from socketserver import ThreadingMixIn
from xmlrpc.server import SimpleXMLRPCRequestHandler, SimpleXMLRPCServer


class KeepAliveHandler(SimpleXMLRPCRequestHandler):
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


def main():
    parser = argparse.ArgumentParser(description="Example XML-RPC server on 127.0.0.1.")
    parser.add_argument("--port", type=int, default=0, help="port to listen on (0: a free one)")
    parser.add_argument("--keep-alive", action="store_true",
                        help="keep connections open between calls (HTTP/1.1)")
    args = parser.parse_args()

    handler = KeepAliveHandler if args.keep_alive else SimpleXMLRPCRequestHandler
    server = Server(("127.0.0.1", args.port), requestHandler=handler,
                    logRequests=False, allow_none=False)
    server.register_introspection_functions()
    for function in (add, echo, describe, everything, fail):
        server.register_function(function)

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
