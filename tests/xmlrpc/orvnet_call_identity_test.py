#!/usr/bin/env python3
"""orvnet-call's TLS, proxy, cookie and Digest options against servers of
the test's own on 127.0.0.1: a TLS server that requires a client
certificate (certificates made with the openssl command), a forwarding
proxy that may ask for credentials, a server that sets a cookie and checks
it, and one that asks for Digest. --verbose never shows the key's
passphrase or the proxy's password.

    orvnet_call_identity_test.py ORVNET_CALL
"""
import base64
import hashlib
import http.server
import os
import shutil
import ssl
import subprocess
import sys
import tempfile
import threading
import urllib.request

TIMEOUT = 30
PASSPHRASE = "open sesame"
PROXY_PASSWORD = "pr0xy:s3cret"

RESPONSE = (b"<?xml version='1.0'?><methodResponse><params><param><value>"
            b"<string>%s</string></value></param></params></methodResponse>")


def make_certificates(folder):
    """A CA, a server certificate for 127.0.0.1 and a client certificate
    signed by it, the client's key also encrypted."""
    def openssl(*args):
        subprocess.run(("openssl",) + args, check=True, capture_output=True, timeout=TIMEOUT)

    def path(name):
        return os.path.join(folder, name)

    key = ("-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes")
    openssl("req", "-x509", *key, "-keyout", path("ca.key"), "-out", path("ca.pem"), "-days",
            "2", "-subj", "/CN=orvnet-call test CA", "-addext",
            "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign")
    for name, extensions in (("server", "subjectAltName=IP:127.0.0.1\n"
                                        "extendedKeyUsage=serverAuth\n"),
                             ("client", "extendedKeyUsage=clientAuth\n")):
        openssl("req", *key, "-keyout", path(name + ".key"), "-out", path(name + ".csr"),
                "-subj", "/CN=" + name)
        with open(path(name + ".ext"), "w") as ext:
            ext.write("basicConstraints=CA:FALSE\n" + extensions)
        openssl("x509", "-req", "-in", path(name + ".csr"), "-CA", path("ca.pem"), "-CAkey",
                path("ca.key"), "-CAcreateserial", "-out", path(name + ".pem"), "-days", "2",
                "-extfile", path(name + ".ext"))
    openssl("pkey", "-in", path("client.key"), "-aes256", "-passout", "pass:" + PASSPHRASE,
            "-out", path("client-encrypted.key"))
    public = subprocess.run(("openssl", "x509", "-in", path("server.pem"), "-pubkey", "-noout"),
                            check=True, capture_output=True, timeout=TIMEOUT).stdout
    der = subprocess.run(("openssl", "pkey", "-pubin", "-outform", "der"), input=public,
                         check=True, capture_output=True, timeout=TIMEOUT).stdout
    return "sha256//" + base64.b64encode(hashlib.sha256(der).digest()).decode()


class Handler(http.server.BaseHTTPRequestHandler):
    """Answers every call with a string that tells what it saw: "ok", the
    Cookie header, or, as a proxy, the request line's target. A request to
    /login sets a cookie; with DIGEST set, a request without the right
    Digest answer for ann:secret is challenged."""
    protocol_version = "HTTP/1.1"
    digest = False
    proxy_credentials = None

    def log_message(self, *args):
        pass

    def reply(self, status, body, extra=()):
        self.send_response(status)
        for name, value in extra:
            self.send_header(name, value)
        self.send_header("Content-Type", "text/xml")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def digest_answered(self):
        answer = self.headers.get("Authorization", "")
        if not answer.startswith("Digest "):
            return False
        fields = {}
        for part in answer[7:].split(","):
            name, _, value = part.strip().partition("=")
            fields[name] = value.strip('"')

        def md5(text):
            return hashlib.md5(text.encode()).hexdigest()
        ha1 = md5("ann:orvnet:secret")
        ha2 = md5("POST:" + fields.get("uri", ""))
        expected = md5(":".join((ha1, "nonce1", fields.get("nc", ""), fields.get("cnonce", ""),
                                 "auth", ha2)))
        return fields.get("response") == expected

    def do_POST(self):
        self.rfile.read(int(self.headers.get("Content-Length", "0")))
        if self.proxy_credentials is not None:
            expected = "Basic " + base64.b64encode(self.proxy_credentials.encode()).decode()
            if self.headers.get("Proxy-Authorization") != expected:
                self.reply(407, b"", [("Proxy-Authenticate", 'Basic realm="proxy"')])
                return
            self.reply(200, RESPONSE % ("via proxy " + self.path).encode())
            return
        if self.digest and not self.digest_answered():
            self.reply(401, b"who are you", [(
                "WWW-Authenticate",
                'Digest realm="orvnet", qop="auth", nonce="nonce1", opaque="o"')])
            return
        extra = [("Set-Cookie", "session=abc123; Path=/")] if self.path == "/login" else []
        cookie = self.headers.get("Cookie", "")
        self.reply(200, RESPONSE % ("cookie=" + cookie if cookie else "ok").encode(), extra)


def serve(handler, context=None):
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    if context is not None:
        server.socket = context.wrap_socket(server.socket, server_side=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def main():
    tool = sys.argv[1]
    folder = tempfile.mkdtemp(prefix="orvnet-call-identity-")
    failures = []
    servers = []
    try:
        pin = make_certificates(folder)

        def path(name):
            return os.path.join(folder, name)

        env = {name: value for name, value in os.environ.items()
               if name.lower() not in ("http_proxy", "https_proxy", "all_proxy", "no_proxy",
                                       "ssl_cert_file", "ssl_cert_dir")}
        env.update(LC_ALL="C.UTF-8", KEY_PASS=PASSPHRASE, PROXY_PASS=PROXY_PASSWORD,
                   WRONG="wrong", ORV_PASSWORD="secret")

        def run(*args):
            return subprocess.run((tool,) + args, capture_output=True, text=True, env=env,
                                  timeout=TIMEOUT)

        def check(name, result, status, out=None, err=None, hidden=()):
            problems = []
            if result.returncode != status:
                problems.append("exit %d, not %d" % (result.returncode, status))
            if out is not None and out not in result.stdout:
                problems.append("no %r in the output" % out)
            if err is not None and err not in result.stderr:
                problems.append("no %r on standard error" % err)
            for secret in hidden:
                if secret in result.stdout + result.stderr:
                    problems.append("%r is shown" % secret)
            if problems:
                failures.append("%s: %s\n  stdout: %s\n  stderr: %s" %
                                (name, "; ".join(problems), result.stdout, result.stderr))

        # TLS: a server that requires a client certificate of the CA.
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(path("server.pem"), path("server.key"))
        context.load_verify_locations(path("ca.pem"))
        context.verify_mode = ssl.CERT_REQUIRED
        secure = serve(Handler, context)
        servers.append(secure)
        url = "https://127.0.0.1:%d/RPC2" % secure.server_address[1]
        cert = ("--cert", path("client.pem"))
        check("no client certificate", run("--cacert", path("ca.pem"), url, "m"), 2,
              err="error 12811")
        check("the system's store alone", run(*cert, "--key", path("client.key"), url, "m"), 2,
              err="error 12811")
        check("client certificate", run("--cacert", path("ca.pem"), *cert, "--key",
                                        path("client.key"), url, "m"), 0, out="ok")
        check("encrypted key", run("--cacert", path("ca.pem"), *cert, "--key",
                                   path("client-encrypted.key"), "--pass-env", "KEY_PASS",
                                   "--verbose", url, "m"), 0, out="ok", hidden=[PASSPHRASE])
        check("encrypted key, wrong passphrase",
              run("--cacert", path("ca.pem"), *cert, "--key", path("client-encrypted.key"),
                  "--pass-env", "WRONG", url, "m"), 2, err="error 12811", hidden=["wrong"])
        check("the passphrase's variable not set",
              run("--cacert", path("ca.pem"), *cert, "--key", path("client-encrypted.key"),
                  "--pass-env", "NOT_SET_ANYWHERE", url, "m"), 2, err="NOT_SET_ANYWHERE")
        check("--pass-env without a key", run("--pass-env", "KEY_PASS", url, "m"), 2,
              err="--pass-env needs --key or --cert")
        mutual = ("--cacert", path("ca.pem"), *cert, "--key", path("client.key"))
        check("a pin that matches", run(*mutual, "--pinnedpubkey", pin, url, "m"), 0, out="ok")
        other = "sha256//" + base64.b64encode(b"\0" * 32).decode()
        check("a pin that does not", run(*mutual, "--pinnedpubkey", other, url, "m"), 2,
              err="error 12811")
        check("a pin that is none", run(*mutual, "--pinnedpubkey", "x", url, "m"), 2,
              err="error 13173")

        # Cookies: read from a file, and written to a jar.
        plain = serve(Handler)
        servers.append(plain)
        base = "http://127.0.0.1:%d" % plain.server_address[1]
        jar = path("jar.txt")
        check("cookie jar", run("--cookie-jar", jar, base + "/login", "m"), 0, out="ok")
        with open(jar) as written:
            cookies = written.read()
        if "\tsession\tabc123" not in cookies:
            failures.append("the jar holds %r" % cookies)
        check("cookie file", run("--cookie", jar, base + "/next", "m"), 0,
              out="cookie=session=abc123")
        check("no cookie file", run(base + "/next", "m"), 0, out="ok")
        check("a cookie file that is not there", run("--cookie", path("none"), base, "m"), 2,
              err="cannot be read")

        # Proxies: the call goes to the proxy, with its credentials.
        class Proxy(Handler):
            proxy_credentials = "ann:" + PROXY_PASSWORD
        proxy = serve(Proxy)
        servers.append(proxy)
        proxy_url = "http://ann@127.0.0.1:%d" % proxy.server_address[1]
        origin = "http://origin.invalid:8080/RPC2"
        check("proxy with credentials",
              run("--proxy", proxy_url, "--proxy-pass-env", "PROXY_PASS", "--noproxy",
                  "example.invalid", "--verbose", origin, "m"), 0,
              out="via proxy " + origin, hidden=[PROXY_PASSWORD, "pr0xy"])
        check("proxy without credentials",
              run("--proxy", "http://127.0.0.1:%d" % proxy.server_address[1], "--noproxy",
                  "example.invalid", origin, "m"), 2, err="407")
        check("a password in the proxy URL",
              run("--proxy", "http://ann:pw@127.0.0.1:1", origin, "m"), 2,
              err="--proxy-pass-env")
        check("no proxy for the host",
              run("--proxy", proxy_url, "--proxy-pass-env", "PROXY_PASS", "--noproxy",
                  "127.0.0.1", base, "m"), 0, out="ok")

        # Digest.
        class Digest(Handler):
            digest = True
        digest = serve(Digest)
        servers.append(digest)
        digest_url = "http://127.0.0.1:%d/RPC2" % digest.server_address[1]
        check("digest", run("--digest", "-u", "ann", "--password-env", "ORV_PASSWORD",
                            "--verbose", digest_url, "m"), 0, out="ok", hidden=["secret"])
        check("basic where digest is asked for",
              run("-u", "ann", "--password-env", "ORV_PASSWORD", digest_url, "m"), 2,
              err="401")
        check("--digest without --user", run("--digest", digest_url, "m"), 2,
              err="--digest needs --user")
    finally:
        for server in servers:
            server.shutdown()
        shutil.rmtree(folder, ignore_errors=True)
    if failures:
        sys.exit("\n".join(failures))


if __name__ == "__main__":
    main()
