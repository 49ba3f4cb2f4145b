#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets into corpus/<target>/.

Seeds are real texts: what the library writes, what Python's xmlrpc.client
writes, and the odd responses the client's tests use. Findings are kept in
the same folders as crash-*/regress-* files and are not touched here.

    fuzz/make_corpus.py
"""
import hashlib
import json
import os
import struct
import xmlrpc.client

HERE = os.path.dirname(os.path.abspath(__file__))


def put(target, data):
    if isinstance(data, str):
        data = data.encode("latin-1" if all(ord(c) < 256 for c in data) else "utf-8")
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    name = "seed-" + hashlib.sha1(data).hexdigest()[:16]
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def python_value(value):
    """The type element that xmlrpc.client writes for value, without <value>."""
    out = []
    m = xmlrpc.client.Marshaller()
    m._Marshaller__dump(value, out.append)
    text = "".join(out)
    assert text.startswith("<value>") and text.endswith("</value>\n")
    return text[len("<value>"):-len("</value>\n")]


PY_VALUES = [
    0, -7, 2**31 - 1, -2**31, True, False, "", "plain", " spaced \n text ",
    "a<b>&c", "caf\u00e9", 2.5, -0.0, 1e300, 1e-7,
    xmlrpc.client.DateTime("19980717T14:08:55"),
    xmlrpc.client.Binary(b""), xmlrpc.client.Binary(bytes(range(256))),
    [], [1, "two", 3.0], {}, {"b": 2, "a": 1, "A": [True, {"x": "y"}]},
    [[[[1]]]], {"faultCode": 4, "faultString": "Too many parameters"},
]

# What the library itself writes (compact, no white space).
LIBRARY_VALUES = [
    "<int>-7</int>", "<boolean>1</boolean>", "<boolean>0</boolean>",
    "<string>a &amp; b &lt;c&gt;</string>", "<string></string>",
    "<double>2.500000</double>", "<double>0.000000</double>", "<double>-nan</double>",
    "<dateTime.iso8601>19980717T14:08:55</dateTime.iso8601>",
    "<dateTime.iso8601>19980717</dateTime.iso8601>",
    "<dateTime.iso8601> 999-1-1T00:00:00</dateTime.iso8601>",
    "<base64>AAEC/w==</base64>", "<base64></base64>",
    "<struct></struct>",
    "<struct><member><name>a</name><value><int>1</int></value></member>"
    "<member><name>b</name><value></value></member></struct>",
    "<array><data></data></array>",
    "<array><data><value><struct><member><name>k</name><value><array><data>"
    "<value><i4>5</i4></value></data></array></value></member></struct></value>"
    "</data></array>",
]

# Texts from other writers and readers' corner cases.
ODD_VALUES = [
    "<?xml version=\"1.0\"?>\n<Int> 12abc </Int>", "<I4>3</I4>", "<int/>", "17",
    "<BOOLEAN> TRUE </BOOLEAN>", "<string> a\n b </string>", "<string>&#233;&#x1F600;</string>",
    "<double>1e3</double>", "<double>abc</double>",
    "<int>1e+300</int>", "<boolean>2</boolean>", "<double> -1.5E-3 </double>", "<double>1e400</double>",
    "<string>a&foo;b</string>", "<string>&#xD800;&#1;&#xFFFE;</string>",
    "<dateTime.iso8601>1998-07-17T14:08:55</dateTime.iso8601>",
    "<dateTime.iso8601>19980717t140855</dateTime.iso8601>",
    "<dateTime.iso8601>20240101T12:00:00.25+01:00</dateTime.iso8601>",
    "<dateTime.iso8601>00000000T00:00:00Z</dateTime.iso8601>",
    "<dateTime.iso8601> 1998 7 17T1:2:3-0530 </dateTime.iso8601>",
    "<dateTime.iso8601>19980717Z</dateTime.iso8601>",
    "<dateTime.iso8601>19980717T14:08:55Zjunk</dateTime.iso8601>",
    "<base64>AA\n EC</base64>", "<base64>!!!!</base64>",
    "<struct><member><name>x</name><value><int>1</int></value></member>"
    "<member><name>x</name><value><int>2</int></value></member><!-- c --><junk/></struct>",
    "<struct><member><name> a \n b </name><value><string>v</string></value></member></struct>",
    "<struct><member><value><int>1</int></value></member></struct>",
    "<array></array>", "<array><data><value><!-- c --><int>1</int></value></data></array>",
    "<array><data><value>plain</value><value></value></data></array>",
    "<value><int>1</int></value>", "<nil/>", "<!-- c --><int>1</int>", "", "   ",
    "<?xml version=\"1.0\"?>", "<int>1</int><string>x</string>", "<int>1</wrong>",
    "<!DOCTYPE x [<!ENTITY a \"aaaa\">]><string>&a;</string>",
    "<string attr=\"1\">x</string>", "<string><![CDATA[<raw>]]></string>",
    "\xef\xbb\xbf<int>1</int>", "<string>\xff\xfe invalid utf-8</string>",
    "<array><data><value><string>a\x01b\x1b</string></value></data></array>",
    "<struct><member><name>k\x01</name><value><string>\ufffe</string></value></member></struct>",
    "<array><data>" + "<value><array><data>" * 40 + "</data></array></value>" * 40 + "</data></array>",
]

for text in LIBRARY_VALUES + ODD_VALUES:
    put("xmlrpc_value", text)
for value in PY_VALUES:
    put("xmlrpc_value", python_value(value))

# Responses: one status byte (below 0xE0: 200; from 0xE0: the next two bytes
# less 0x100), then the body.
def response(body, status=None):
    head = b"\x00" if status is None else b"\xe0" + struct.pack(">H", status + 0x100)
    return head + (body.encode("utf-8") if isinstance(body, str) else body)


for value in PY_VALUES:
    put("client_response", response(xmlrpc.client.dumps((value,), methodresponse=True)))
for code, text in [(4, "Too many parameters"), (-32601, " spaced\n fault ")]:
    put("client_response", response(xmlrpc.client.dumps(xmlrpc.client.Fault(code, text))))
for body in [
    "", "plain text", "<html><body>Not RPC</body></html>",
    "<methodResponse></methodResponse>", "<methodResponse><params></params></methodResponse>",
    "<METHODRESPONSE><Params><PARAM><Value><INT>5</INT></Value></PARAM></Params></METHODRESPONSE>",
    "<methodResponse><params><param><value><int>1</int></value></param>"
    "<param><value><int>2</int></value></param></params></methodResponse>",
    "<methodResponse><params><param><value>plain</value></param></params></methodResponse>",
    "<methodResponse><params><param><value></value></param></params></methodResponse>",
    "<methodResponse><fault><value><int>3</int></value></fault></methodResponse>",
    "<methodResponse><fault><value><struct><member><name>faultCode</name>"
    "<value><int>1</int></value></member></struct></value></fault></methodResponse>",
    "<methodResponse><fault><value><struct><member><name>faultString</name>"
    "<value>bare</value></member></struct></value></fault><params><param><value>"
    "<int>1</int></value></param></params></methodResponse>",
    "<methodResponse><params><param><value><string>trunc",
    b"<methodResponse><params><param><value><string>a\x00b</string></value></param>"
    b"</params></methodResponse>",
]:
    put("client_response", response(body))
for status in [199, 204, 300, 404, 500, 999, -1]:
    put("client_response", response(xmlrpc.client.dumps((1,), methodresponse=True), status))
# Bodies in the other character sets that the client reads, as servers
# declare them, and one in a set that it does not read.
for encoding in ["iso-8859-1", "windows-1252", "us-ascii", "utf-16", "utf-16-be", "shift_jis"]:
    text = xmlrpc.client.dumps(({"Windm\u00fchle": "\u20ac 5"},), methodresponse=True,
                               encoding=encoding)
    put("client_response", response(text.encode(encoding, "xmlcharrefreplace")))
put("reader_diff", "\x00<?xml version='1.0' encoding='latin1'?><string>Windm\xfchle</string>")

for text in ["", "AA==", "AAEC/w==", "AAEC/w", "TWFu", " T W\nFu ", "====", "A", "AB=C",
             "////", "!@#$", "YWJj\x00ZGVm"]:
    put("base64", text)
for raw in [b"\x00\x01\x02\xff", bytes(range(256))]:
    put("base64", raw)

# Message formats: a byte of insert kinds (two bits each, the count in the
# top two bits), the inserts ending with NUL, then the format.
def fmt(kinds, inserts, text):
    out = bytes([kinds])
    for insert in inserts:
        out += insert + b"\x00"
    return out + text.encode("latin-1")


put("message_format", fmt(0, [], "no inserts at all"))
put("message_format", fmt(0x40, [b"file.xml"], "Reading failed: %1!S!"))
put("message_format", fmt(0x40 | 0x01, [b"wide"], "%1 and %1!s! and %1!-10s!|"))
put("message_format", fmt(0x80 | 0x02 | 0x04, [b"\x00\x00\x01\xf4", b"Internal"],
                          "HTTP %1!d! (%2!s!)"))
put("message_format", fmt(0xC0 | 0x2A, [b"\x7f\xff\xff\xff", b"\x80\x00\x00\x00",
                                       b"\x00\x00\x00\x2a"], "%1!x! %2!u! %3!08.3d! %%"))
put("message_format", fmt(0x40, [b"x"], "%n%t%r%! %. % %0 after end %99 %100 %1!"))
put("message_format", fmt(0x40, [b"x"], "%1!*d! %1!.*s! %1!n! %1!999999999d!"))

# Header blocks: flags, user, password, token, media type, then name/value
# pairs, each text ending with 0x1E.
def headers(flags, user, password, token, media, *pairs):
    parts = [user, password, token, media] + [p for pair in pairs for p in pair]
    return bytes([flags]) + b"".join(p.encode("latin-1") + b"\x1e" for p in parts)


put("request_headers", headers(0, "", "", "", ""))
put("request_headers", headers(4, "", "", "", "text/xml", ("Accept", "text/*"),
                               ("B", "2"), ("A", "1")))
put("request_headers", headers(1, "user", "p\xe4ss", "", "text/xml"))
put("request_headers", headers(5, "user", "pass", "tok123", "", ("Content-Length", "9")))
put("request_headers", headers(0x21, "u", "p", "", "", ("X-Evil", "a\r\nInjected: 1")))
put("request_headers", headers(1, "u", "p", "t\r\nX: y", "", ("Bad Name", "v"), ("", "e")))
put("request_headers", headers(4, "", "", "", "text/xml\nX: y", ("accept", "x/y")))
put("request_headers", bytes([1]) + b"\xf0\xd8\x00\x1e\x1e\x1e\x1e")  # a lone surrogate

# URLs as users write them, and the ways they go wrong.
for url in ["http://example.org", "https://user:p%40ss@rpc.example.org:8443/RPC2?x=1#f",
            "http://[::1]:9000/x", "http://[fe80::1%25eth0]/", "http://127.0.0.1:8080/",
            "HTTP://h?q", "http://me@h/", "http://u:secret@h:0/", "http://h/\u00fc%zz",
            "ftp://u:secret@h/", "http://h:65536", "http://256.1.1.1/", "http://h/a b"]:
    put("server_url", url)

# Deep and large texts, for the two readers: values near the nesting bound
# (256 value levels), and wide ones of 100 KB and more, with the features
# that the reparsing reader writes back and reads again at every level
# (attributes, comments, CDATA, references to white space, text beside a
# type element). Without such seeds a fuzzer's inputs stay a few KB long.
def nested(depth, leaf, feature=""):
    head, tail = "", ""
    for level in range(depth):
        if level % 2 == 0:
            head += "<struct><member><name>m%s</name><value%s>" % (feature, " a='1'" if feature else "")
            tail = "</value></member></struct>" + tail
        else:
            head += "<array><data><value>" + feature
            tail = "</value></data></array>" + tail
    return head + leaf + tail


def wide(count, feature=""):
    values = "".join("<value><string> text %d%s </string>%s</value>" % (i, feature, feature)
                     for i in range(count))
    return "<array><data>" + values + "</data></array>"


FEATURES = ["", "<!--c-->", "<![CDATA[ x ]]>", "&#10;"]
for depth in (255, 256, 257, 300):
    for feature in FEATURES:
        text = nested(depth, "<int>1</int>", feature)
        put("reader_diff", "\x00" + text)
        put("reader_diff", "\x01<methodResponse><params><param><value>" + text +
            "</value></param></params></methodResponse>")
for feature in FEATURES:
    put("reader_diff", "\x00" + nested(12, wide(3000, feature), feature))
    put("xmlrpc_value", nested(6, wide(2000, feature), feature))

# The extensions, read with the setting on (the first byte's second bit) and
# off: nil and i8 with and without the prefix, Python's other type names,
# numbers at and beyond 32 and 64 bits, empty values.
EXTENSIONS = ["<nil/>", "<ex:nil/>", "<i8>9223372036854775807</i8>",
              "<ex:i8>-9223372036854775809</ex:i8>", "<biginteger>5</biginteger>",
              "<i1>1</i1>", "<ex:i2>2147483648</ex:i2>", "<float>2.5</float>",
              "<ex:bigdecimal>1.25</ex:bigdecimal>", "<int>4294967296</int>", "<dom/>"]
for extension in EXTENSIONS:
    member = ("<struct><member><name>a</name><value>%s</value></member>"
              "<member><name>b</name><value></value></member></struct>" % extension)
    for flags in ("\x02", "\x00"):
        put("reader_diff", flags + extension)
    put("reader_diff", "\x03<methodResponse><params><param><value>" + member +
        "</value></param></params></methodResponse>")

# Texts that are read whole or refused, the references XML does not
# define, and a member name given twice (the last wins), as values and
# inside a response.
WHOLE = ["<int>1e+300</int>", "<i4> -12 </i4>", "<boolean>2</boolean>", "<boolean> FALSE </boolean>",
         "<double>.5e-3</double>", "<double>inf</double>", "<double>1e400</double>",
         "<string>a&foo;b</string>", "<string>&#xD800;</string>", "<string>&#x10FFFF;</string>"]
for text in WHOLE:
    member = ("<struct><member><name>a</name><value><int>1</int></value></member>"
              "<member><name>a</name><value>%s</value></member></struct>" % text)
    put("reader_diff", "\x00" + text)
    put("reader_diff", "\x01<methodResponse><params><param><value>" + member +
        "</value></param></params></methodResponse>")
# Faults as servers send them: codes of each kind, the struct without its
# <value>, and faults that hold no struct; with the extensions off and on.
FAULT_TEXT = "<member><name>faultString</name><value><string>no</string></value></member>"
for code in ["<string>E42</string>", "<i8>-506</i8>", "<int>4294967296</int>",
             "<int>99999999999999999999</int>", "<nil/>"]:
    fault = ("<struct><member><name>faultCode</name><value>%s</value></member>%s</struct>"
             % (code, FAULT_TEXT))
    for body in ["<methodResponse><fault><value>%s</value></fault></methodResponse>" % fault,
                 "<methodResponse><fault>%s</fault></methodResponse>" % fault]:
        for flags in ("\x01", "\x03"):
            put("reader_diff", flags + body)
        put("client_response", response(body))
for body in ["<methodResponse><fault/></methodResponse>",
             "<methodResponse><fault><int>1</int></fault></methodResponse>"]:
    put("reader_diff", "\x01" + body)

# orvnet-call's JSON: single values of every kind, what Python's json module
# writes, escapes and surrogate pairs, texts at and beyond the nesting bound,
# and --multicall lines in both parameter forms.
JSON_VALUES = [
    {"b": [1, "x"], "a": {}}, [], {}, True, False, 0, -0.0, 2**31, -2**63, 2**63, 0.1, 1e300,
    5e-324, "", "caf\u00e9 \U0001F600", "\"\\/\b\f\n\r\t\x01\x7f",
    [{"name": "web", "pid": 4711, "load": [0.25, 1e-7]}],
]
for value in JSON_VALUES:
    put("call_json", json.dumps(value))
    put("call_json", json.dumps(value, ensure_ascii=False, indent=2))
for text in ['"\\ud83d\\ude00"', '"\\ud83d"', '"\\ude00"', '"\\u00"', '01', '1.', '1e+',
             '{"a":1,"a":2}', '[1,]', '{"a\\u0000":1}', 'null', '"a\xff"', '1e400',
             '[' * 256 + ']' * 256, '[' * 257 + ']' * 257]:
    put("call_json", text)
put("call_json", "\n".join([
    '{"method": "add", "params": [2, 3]}', '',
    '{"method": "echo", "args": ["b64:SGVsbG8=", "t:19980717T14:08:55", "i8:5", "5", "x"]}',
    '{"method": "supervisor.getAllProcessInfo"}',
    '{"method": "a", "args": ["env:s:HOME", "json:[1]"]}',
]) + "\n")
put("call_json", '{"method": "a", "params": [], "args": []}\n{"method": 5}\n')
