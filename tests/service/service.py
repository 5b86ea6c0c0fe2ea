#!/usr/bin/env python3
"""Loopback HTTP and HTTPS server for the tests (Python standard library only).

It listens on 127.0.0.1 only, on ports the system picks, and serves:

  /echo               any method: a JSON description of the request as received
                      (method, target, path, query, headers in order with
                      duplicates, body as Latin-1 text and its length)
  /status/<code>      a reply with that status and a short body
  /bytes/<size>       <size> bytes of the test pattern (see pattern_byte), with
                      Content-Length, Accept-Ranges and Range/206 for resume.
                      Query options, combinable:
                        delay_ms=N  wait before the status line
                        rate=N      send at about N bytes per second: a rate of
                                    the connection over time, kept across the
                                    requests it carries, with no burst at the
                                    start of a response (so that clients that
                                    split a file into more requests get no more)
                        cut=N       send N bytes of the body, then drop the
                                    connection (Content-Length stays the full size)
                        chunked=N   chunked transfer encoding, N-byte chunks,
                                    no Content-Length
                        ranges=0    ignore Range requests (always 200)
                        hold=N&gate=NAME  send N bytes of the body, then wait
                                    until /__control/release?gate=NAME (or 30 s)
  /body?b64=<data>&type=<mime>
                      a 200 reply whose body is the URL-safe Base64 data (for
                      binary bodies such as pictures, which an address cannot
                      carry verbatim through every client), of that type
  /raw?r=<text>       sends the percent-decoded text verbatim as the whole reply
                      and closes the connection (for header-parsing cases)
  /__control/requests every request received so far, as JSON lines
  /__control/reset    (POST) forgets the record, the pages and the faults, puts
                      strict mode back as the fixture has it, releases every gate
  /__control/release?gate=NAME  lets held bodies of that gate go on
  /__control/page?path=P&html=TEXT[&status=N][&set_cookie=C...][&gate=NAME]
                      serves TEXT as an HTML page at path P from then on, for
                      any query, with that status and a Set-Cookie header
                      per set_cookie value; with a gate, each answer waits
                      until /__control/release?gate=NAME (or 30 s)

Paths under the prefixes of the maker's hosts (/web/, /res/, /app/, /log/,
/mgmt/, /files/, /probe/ and the page prefixes) go to the emulator of those
services (emulator.py), with the data and secrets of a fixture file
(fixtures/demo.json unless another is named); its control routes:
  /__control/fault?json=FAULT (or POST FAULT) a fault for coming calls of a route
  /__control/fixture          the fixture with each file's md5 and size
  /__control/strict?on=0|1    refuse (1) or only record (0) what fails checks
  /__control/service-ini      a service.ini that aims the program at the emulator
Run on its own (python3 service.py --service-ini FILE), it serves until
stopped and writes that service.ini, for a person running the program.

Every request (and every TLS handshake that failed) is recorded. HTTPS uses a
certificate for the DNS name "localhost" issued by a test CA; the files are
generated with openssl (see make_certificates). A TLS connection ends with the
server's close_notify, unless a route drops it on purpose (cut, stall).

Besides the two servers it holds two ports that no server answers:
a refused port (bound, never listening: connections are refused at once) and a
black-hole port (listening with a full accept queue: connection attempts hang,
so a connect time-out can be tested on loopback).
"""

import base64
import json
import os
import select
import socket
import ssl
import subprocess
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

from emulator import Emulator

DEMO_FIXTURE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixtures", "demo.json")

# The test pattern: byte k of every /bytes body is (k%251)^(k%241)^(k%239),
# so it repeats only every 251*241*239 bytes and a body resumed at a wrong
# offset does not match. Tests compute the same formula.
PATTERN_PERIOD = 251 * 241 * 239
_PIECE = 1 << 20
_pieces = {}
_pieces_lock = threading.Lock()


def pattern_byte(k):
    return (k % 251) ^ (k % 241) ^ (k % 239)


def _rotated(m, start, n):
    base = bytes(range(m))
    r = start % m
    rot = base[r:] + base[:r]
    return (rot * (n // m + 1))[:n]


def _piece(j):
    with _pieces_lock:
        data = _pieces.get(j)
        if data is None:
            start = j * _PIECE
            n = min(_PIECE, PATTERN_PERIOD - start)
            x = (int.from_bytes(_rotated(251, start, n), "little")
                 ^ int.from_bytes(_rotated(241, start, n), "little")
                 ^ int.from_bytes(_rotated(239, start, n), "little"))
            data = memoryview(x.to_bytes(n, "little"))
            _pieces[j] = data
        return data


def pattern_slices(offset, length):
    """Yields memoryviews that together hold pattern bytes [offset, offset+length)."""
    while length > 0:
        p = offset % PATTERN_PERIOD
        j, within = divmod(p, _PIECE)
        view = _piece(j)[within:within + length]
        yield view
        offset += len(view)
        length -= len(view)


def pattern_bytes(offset, length):
    return b"".join(bytes(v) for v in pattern_slices(offset, length))


def make_certificates(folder):
    """Creates (once) a test CA, a server certificate for "localhost" that it
    issued, and a second, unrelated CA. Returns a dict of the file paths.
    Safe to call from parallel processes: the files appear atomically."""
    os.makedirs(folder, exist_ok=True)
    files = {
        "ca": os.path.join(folder, "ca.pem"),
        "cert": os.path.join(folder, "server.pem"),
        "key": os.path.join(folder, "server.key"),
        "other_ca": os.path.join(folder, "other-ca.pem"),
    }
    stamp = os.path.join(folder, ".complete")
    # Regenerate well before the certificates expire.
    if os.path.exists(stamp) and time.time() - os.path.getmtime(stamp) < 10 * 86400:
        return files
    import fcntl
    with open(os.path.join(folder, ".lock"), "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        if os.path.exists(stamp) and time.time() - os.path.getmtime(stamp) < 10 * 86400:
            return files
        tmp = os.path.join(folder, "tmp.%d" % os.getpid())
        os.makedirs(tmp, exist_ok=True)

        def run(*args):
            subprocess.run(["openssl", *args], cwd=tmp, check=True,
                           stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)

        for name, cn in (("ca", "OVSysRefit Test CA"), ("other-ca", "OVSysRefit Other CA")):
            run("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-sha256", "-days", "30",
                "-keyout", name + ".key", "-out", name + ".pem", "-subj", "/CN=" + cn,
                "-addext", "basicConstraints=critical,CA:TRUE",
                "-addext", "keyUsage=critical,keyCertSign,cRLSign")
        with open(os.path.join(tmp, "server.ext"), "w") as ext:
            ext.write("basicConstraints=CA:FALSE\n"
                      "keyUsage=critical,digitalSignature,keyEncipherment\n"
                      "extendedKeyUsage=serverAuth\n"
                      "subjectAltName=DNS:localhost\n")
        run("req", "-newkey", "rsa:2048", "-nodes", "-sha256", "-keyout", "server.key",
            "-out", "server.csr", "-subj", "/CN=localhost")
        run("x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
            "-CAcreateserial", "-sha256", "-days", "30", "-extfile", "server.ext",
            "-out", "server.pem")
        for key, name in (("ca", "ca.pem"), ("cert", "server.pem"), ("key", "server.key"),
                          ("other_ca", "other-ca.pem")):
            os.replace(os.path.join(tmp, name), files[key])
        subprocess.run(["rm", "-rf", tmp], check=False)
        with open(stamp, "w"):
            pass
    return files


class _Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    # A reply goes out in two writes, its head and then its body: with
    # Nagle's algorithm the body waits for the client's delayed ACK of the
    # head, 40 ms on every small reply.
    disable_nagle_algorithm = True
    # A stuck client must not keep a server thread forever.
    timeout = 60

    def log_message(self, fmt, *args):
        self.server.service.log("%s %s" % (self.address_string(), fmt % args))

    def do_GET(self):
        self._dispatch()

    do_POST = do_PUT = do_DELETE = do_HEAD = do_GET

    # --- helpers -------------------------------------------------------------

    def _read_body(self):
        length = self.headers.get("Content-Length")
        if length is not None:
            return self.rfile.read(int(length))
        if "chunked" in self.headers.get("Transfer-Encoding", "").lower():
            parts = []
            while True:
                size = int(self.rfile.readline().split(b";")[0].strip() or b"0", 16)
                if size == 0:
                    while self.rfile.readline() not in (b"\r\n", b"\n", b""):
                        pass
                    return b"".join(parts)
                parts.append(self.rfile.read(size))
                self.rfile.readline()
        return b""

    def _reply(self, status, body, content_type="text/plain; charset=utf-8", headers=()):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        for name, value in headers:
            self.send_header(name, value)
        no_body = self.command == "HEAD" or status in (204, 304) or 100 <= status < 200
        if not no_body:
            self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if not no_body:
            self.wfile.write(body)

    def _wait(self, seconds):
        """Sleeps, but wakes at once when the service stops."""
        return not self.server.service.stopping.wait(seconds)

    def _wait_while_connected(self, seconds):
        """Sleeps as _wait does, and wakes as well once the client has closed
        the connection (or sent anything more, which a client waiting for
        the rest of a body only does to end the connection)."""
        end = time.monotonic() + seconds
        while not self.server.service.stopping.is_set():
            left = end - time.monotonic()
            if left <= 0:
                return
            try:
                readable, _, _ = select.select([self.connection], [], [], min(left, 0.25))
            except (OSError, ValueError):
                return
            if readable:
                return

    def _pace(self, size, rate):
        """Waits until the connection may send `size` more bytes at `rate`
        bytes per second. The connection's clock runs on across its requests;
        an idle connection earns no credit, so a response starts at the rate
        rather than with a burst. False when the service stops."""
        now = time.monotonic()
        due = max(getattr(self, "_paced_until", 0.0), now) + size / rate
        self._paced_until = due
        return due <= now or self._wait(due - now)

    # --- routing -------------------------------------------------------------

    def _dispatch(self):
        url = urllib.parse.urlsplit(self.path)
        body = self._read_body()
        query = urllib.parse.parse_qs(url.query, keep_blank_values=True)
        service = self.server.service
        self._record_entry = {}
        if not url.path.startswith("/__control/"):
            self._record_entry = service.record({
                "scheme": self.server.scheme,
                "method": self.command,
                "target": self.path,
                "path": url.path,
                "query": url.query,
                "version": self.request_version,
                "headers": [[k, v] for k, v in self.headers.items()],
                "body_length": len(body),
                "body_b64": base64.b64encode(body[:65536]).decode("ascii"),
                "client_port": self.client_address[1],
            })
        try:
            self._route(url, query, body)
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError, socket.timeout):
            self.close_connection = True

    def _route(self, url, query, body):
        path = url.path
        service = self.server.service
        if path == "/__control/requests":
            text = "".join(json.dumps(r, ensure_ascii=False) + "\n" for r in service.requests())
            self._reply(200, text.encode("utf-8"), "application/x-ndjson")
        elif path == "/__control/reset":
            service.reset()
            self._reply(200, b"{}", "application/json")
        elif path == "/__control/fault":
            fault = query.get("json", [""])[0] or body.decode("utf-8")
            service.emulator.add_fault(json.loads(fault))
            self._reply(200, b"{}", "application/json")
        elif path == "/__control/fixture":
            text = json.dumps(service.emulator.describe(), ensure_ascii=False)
            self._reply(200, text.encode("utf-8"), "application/json")
        elif path == "/__control/service-ini":
            self._reply(200, service.service_ini_text().encode("utf-8"), "text/plain; charset=utf-8")
        elif path == "/__control/strict":
            service.emulator.strict = query.get("on", ["1"])[0] != "0"
            self._reply(200, b"{}", "application/json")
        elif path == "/__control/release":
            service.gate(query.get("gate", [""])[0]).set()
            self._reply(200, b"{}", "application/json")
        elif path == "/__control/page":
            service.set_page(query.get("path", [""])[0], {
                "html": query.get("html", [""])[0].encode("utf-8"),
                "status": int(query.get("status", ["200"])[0]),
                "cookies": query.get("set_cookie", []),
                "gate": query.get("gate", [""])[0],
            })
            self._reply(200, b"{}", "application/json")
        elif service.page(path) is not None:
            page = service.page(path)
            if page["gate"]:
                service.gate(page["gate"]).wait(30)
            self._reply(page["status"], page["html"], "text/html; charset=utf-8",
                        [("Set-Cookie", c) for c in page["cookies"]])
        elif path == "/echo":
            desc = {
                "method": self.command,
                "target": self.path,
                "path": path,
                "query": url.query,
                "headers": [[k, v] for k, v in self.headers.items()],
                "body": body.decode("latin-1"),
                "body_length": len(body),
            }
            self._reply(200, json.dumps(desc).encode("ascii"), "application/json")
        elif path.startswith("/status/"):
            code = int(path[len("/status/"):])
            self._reply(code, ("status %d" % code).encode("ascii"))
        elif path.startswith("/bytes/"):
            self._bytes(int(path[len("/bytes/"):]), query)
        elif path == "/body":
            data = query.get("b64", [""])[0]
            body = base64.urlsafe_b64decode(data + "=" * (-len(data) % 4))
            self._reply(200, body, query.get("type", ["application/octet-stream"])[0])
        elif service.emulator.route_of(path) is not None:
            service.emulator.serve(self, service.emulator.route_of(path), url, body, self._record_entry)
        elif path == "/raw":
            raw = urllib.parse.unquote_to_bytes(url.query[2:] if url.query.startswith("r=") else "")
            self.wfile.write(raw)
            self.wfile.flush()
            self.close_connection = True
        else:
            self._reply(404, b"no such route")

    def _bytes(self, size, query):
        def opt(name, default=None):
            values = query.get(name)
            return int(values[0]) if values else default

        delay_ms = opt("delay_ms", 0)
        rate = opt("rate")
        cut = opt("cut")
        chunked = opt("chunked")
        honour_ranges = opt("ranges", 1) != 0
        hold = opt("hold")
        gate = self.server.service.gate(query.get("gate", [""])[0]) if hold is not None else None

        if delay_ms and not self._wait(delay_ms / 1000.0):
            self.close_connection = True
            return

        start, end = 0, size  # [start, end)
        status = 200
        extra = [("Accept-Ranges", "bytes")]
        rng = self.headers.get("Range")
        if rng and honour_ranges and rng.startswith("bytes="):
            first, _, last = rng[len("bytes="):].partition("-")
            first = int(first) if first else None
            last = int(last) if last else None
            if first is None and last is not None:       # suffix: the last N bytes
                first = max(0, size - last)
                last = size - 1
            if first is None or first >= size:
                self._reply(416, b"", headers=[("Content-Range", "bytes */%d" % size)])
                return
            if last is None or last >= size:
                last = size - 1
            start, end = first, last + 1
            status = 206
            extra.append(("Content-Range", "bytes %d-%d/%d" % (start, end - 1, size)))

        self.send_response(status)
        self.send_header("Content-Type", "application/octet-stream")
        for name, value in extra:
            self.send_header(name, value)
        if chunked:
            self.send_header("Transfer-Encoding", "chunked")
        else:
            self.send_header("Content-Length", str(end - start))
        if cut is not None:
            self.send_header("Connection", "close")
        self.end_headers()
        if self.command == "HEAD":
            return

        to_send = end - start if cut is None else min(cut, end - start)
        sock = self.connection
        sent = 0
        step = min(max(1, rate // 50), 1 << 16) if rate else (chunked or (1 << 20))
        for view in pattern_slices(start, to_send):
            while len(view):
                if hold is not None and sent == hold:
                    gate.wait(30)
                    hold = None
                piece = view[:step if hold is None else min(step, hold - sent)]
                view = view[len(piece):]
                if rate and not self._pace(len(piece), rate):
                    self.close_connection = True
                    return
                if chunked:
                    sock.sendall(b"%x\r\n" % len(piece))
                    sock.sendall(piece)
                    sock.sendall(b"\r\n")
                else:
                    sock.sendall(piece)
                sent += len(piece)
        if cut is not None:
            # Drop the connection in the middle of the body.
            self.close_connection = True
            try:
                sock.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            return
        if chunked:
            sock.sendall(b"0\r\n\r\n")


class _Server(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = False
    request_queue_size = 64

    def __init__(self, service, scheme, ssl_context=None):
        self.service = service
        self.scheme = scheme
        self.ssl_context = ssl_context
        super().__init__(("127.0.0.1", 0), _Handler)

    def finish_request(self, request, client_address):
        if self.ssl_context is None:
            return super().finish_request(request, client_address)
        # The handshake runs on the connection's own thread, so a client that
        # never completes it cannot stall the accept loop.
        request.settimeout(30)
        try:
            tls = self.ssl_context.wrap_socket(request, server_side=True)
        except (ssl.SSLError, OSError) as e:
            self.service.record({"scheme": "https", "tls_error": str(e),
                                 "client_port": client_address[1]})
            return
        try:
            super().finish_request(tls, client_address)
            # A connection that ends as HTTP meant it ends with close_notify:
            # a body without Content-Length ends here, and without the alert
            # a TLS client takes the end for a truncation. One that a route
            # dropped on purpose (shut down mid-body) has no TLS left to end.
            # The alert needs room in the send buffer; the peer's own alert
            # is waited for only briefly (some clients never send it).
            select.select([], [tls], [], 10)
            tls.settimeout(0.25)
            tls.unwrap()
        except (ssl.SSLError, OSError, ValueError):
            pass
        finally:
            try:
                tls.close()
            except OSError:
                pass


class Service:
    """The servers and the request record; start() before use, stop() after."""

    def __init__(self, cert_dir, log_file=None, fixture=None, fakes_dir=None, standins_dir=None):
        self.cert_dir = cert_dir
        with open(fixture or DEMO_FIXTURE, encoding="utf-8") as f:
            self.emulator = Emulator(json.load(f), fakes_dir, standins_dir)
        self.stopping = threading.Event()
        self._records = []
        self._gates = {}
        self._pages = {}
        self._lock = threading.Lock()
        self._log = open(log_file, "a", buffering=1) if log_file else None
        self._servers = []
        self._threads = []
        self._holders = []

    def log(self, line):
        if self._log:
            self._log.write("%.3f %s\n" % (time.time(), line))

    def record(self, entry):
        with self._lock:
            entry["seq"] = len(self._records) + 1
            self._records.append(entry)
        return entry

    def requests(self):
        with self._lock:
            return list(self._records)

    def reset(self):
        """Back to a fresh service: no record, no pages, no held bodies."""
        with self._lock:
            self._records.clear()
            self._pages.clear()
            for gate in self._gates.values():
                gate.set()
            self._gates.clear()
        self.emulator.reset()

    def set_page(self, path, page):
        with self._lock:
            self._pages[path] = page

    def page(self, path):
        with self._lock:
            return self._pages.get(path)

    def gate(self, name):
        with self._lock:
            return self._gates.setdefault(name, threading.Event())

    def start(self):
        self.certs = make_certificates(self.cert_dir)
        ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        ctx.load_cert_chain(self.certs["cert"], self.certs["key"])
        self.http = _Server(self, "http")
        self.https = _Server(self, "https", ctx)
        for server in (self.http, self.https):
            t = threading.Thread(target=server.serve_forever, kwargs={"poll_interval": 0.1},
                                 daemon=True)
            t.start()
            self._servers.append(server)
            self._threads.append(t)

        refused = socket.socket()
        refused.bind(("127.0.0.1", 0))
        self.refused_port = refused.getsockname()[1]
        self._holders.append(refused)

        # A listener whose accept queue is kept full: further SYNs are dropped
        # and a client's connect attempt hangs until its own time-out.
        hole = socket.socket()
        hole.bind(("127.0.0.1", 0))
        hole.listen(0)
        self.blackhole_port = hole.getsockname()[1]
        self._holders.append(hole)
        for _ in range(4):
            filler = socket.socket()
            filler.setblocking(False)
            try:
                filler.connect(("127.0.0.1", self.blackhole_port))
            except (BlockingIOError, OSError):
                pass
            self._holders.append(filler)
        return self

    def env(self):
        def windows_path(p):
            return "Z:" + os.path.abspath(p).replace("/", "\\")
        return {
            "OV_TEST_HTTP_URL": "http://127.0.0.1:%d" % self.http.server_address[1],
            "OV_TEST_HTTPS_URL": "https://localhost:%d" % self.https.server_address[1],
            "OV_TEST_HTTPS_IP_URL": "https://127.0.0.1:%d" % self.https.server_address[1],
            "OV_TEST_REFUSED_URL": "http://127.0.0.1:%d" % self.refused_port,
            "OV_TEST_BLACKHOLE_URL": "http://127.0.0.1:%d" % self.blackhole_port,
            "OV_TEST_CA_FILE": windows_path(self.certs["ca"]),
            "OV_TEST_OTHER_CA_FILE": windows_path(self.certs["other_ca"]),
            "OV_TEST_CA_FILE_HOST": os.path.abspath(self.certs["ca"]),
        }

    def stop(self):
        self.stopping.set()
        for server in self._servers:
            server.shutdown()
            server.server_close()
        for s in self._holders:
            s.close()
        if self._log:
            self._log.close()
            self._log = None

    def service_ini_text(self, standin_sites_over_http=False):
        """A service.ini that aims every setting of the program at this emulator:
        the services over HTTPS by the name "localhost" (trusted through the test
        CA), the probe over plain HTTP, the secrets of the fixture.
        standin_sites_over_http: the sites that only the stand-ins fetch (the
        account module's server settings, the web engine's pages, the hot-plug
        module's CMS) over plain HTTP, since their WinHTTP client under Wine
        does not trust the test CA; the program's own requests stay on HTTPS."""
        https = "https://localhost:%d" % self.https.server_address[1]
        http = "http://127.0.0.1:%d" % self.http.server_address[1]
        standin = http if standin_sites_over_http else https
        fx = self.emulator.fixture
        lines = [
            "[Service]",
            "WebService=%s/web/" % https,
            "ResourceService=%s/res/" % https,
            "AppService=%s/app/" % https,
            "LogService=%s/log/" % https,
            "AccountSite=%s/acct/" % standin,
            "ManageSite=%s/mgmt/" % standin,
            "FeedbackSite=%s/fb/" % standin,
            "CmsService=%s/cms/" % standin,
            "AdvertService=%s/ad/" % standin,
            "ProductPage=%s/page/product/" % https,
            "TutorialPage=%s/page/tutorial/" % https,
            "SigningSalt=%s" % fx.get("salt", ""),
            "ApplicationKey=%s" % fx.get("key", ""),
            "TokenHosts=localhost",
            "ProbeUrl=%s/probe/" % http,
            "CaFile=%s" % self.env()["OV_TEST_CA_FILE"],
        ]
        return "\r\n".join(lines) + "\r\n"


def main():
    """Serves the emulator until stopped (Ctrl+C or SIGTERM), for a person
    running the program against it; writes a service.ini aimed at it."""
    import argparse
    import signal
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--fixture", default=DEMO_FIXTURE)
    parser.add_argument("--cert-dir", default=os.path.join(os.environ.get("TMPDIR", "/tmp"),
                                                           "ovsysrefit-test-certs"))
    parser.add_argument("--service-ini", help="where to write the service.ini (UTF-16LE)")
    parser.add_argument("--log")
    parser.add_argument("--fakes-dir", help="the built test programs that fixture files name (build/fakes)")
    parser.add_argument("--standins-dir",
                        help="the built stand-in programs that fixture files name (build/standin-programs)")
    args = parser.parse_args()
    service = Service(args.cert_dir, args.log, args.fixture, args.fakes_dir, args.standins_dir).start()
    if args.service_ini:
        with open(args.service_ini, "wb") as f:
            f.write(b"\xff\xfe" + service.service_ini_text(standin_sites_over_http=True).encode("utf-16-le"))
    for key, value in service.env().items():
        print("%s=%s" % (key, value), flush=True)
    done = threading.Event()
    signal.signal(signal.SIGTERM, lambda *_: done.set())
    signal.signal(signal.SIGINT, lambda *_: done.set())
    while not done.wait(0.5):
        pass
    service.stop()


if __name__ == "__main__":
    main()
