#!/usr/bin/env python3
"""Host-side checks of the test service's own routes: the pattern, ranges,
chunked replies, dropped connections and the request record."""

import argparse
import base64
import http.client
import json
import os
import sys
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import emulator  # noqa: E402
import service  # noqa: E402

CERT_DIR = None


def request(port, method, target, body=None, headers=None):
    """One request on a fresh connection; the body read so far when the
    server drops the connection."""
    conn = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
    conn.request(method, target, body=body, headers=headers or {})
    resp = conn.getresponse()
    try:
        data = resp.read()
    except http.client.IncompleteRead as e:
        data = e.partial
    conn.close()
    return resp, data


class ServiceRoutes(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.svc = service.Service(CERT_DIR).start()
        cls.port = cls.svc.http.server_address[1]

    @classmethod
    def tearDownClass(cls):
        cls.svc.stop()

    def get(self, target, headers=None):
        return request(self.port, "GET", target, headers=headers)

    def test_pattern_matches_formula_across_pieces(self):
        start = (1 << 20) - 5      # crosses the first internal piece boundary
        got = service.pattern_bytes(start, 10)
        self.assertEqual(list(got), [service.pattern_byte(start + i) for i in range(10)])
        p = service.PATTERN_PERIOD
        # ... and across the end of the period, where it starts over.
        self.assertEqual(service.pattern_bytes(p - 3, 6),
                         bytes(service.pattern_byte(p - 3 + i) for i in range(6)))
        self.assertEqual(service.pattern_bytes(p, 4), service.pattern_bytes(0, 4))

    def test_ranges(self):
        cases = [  # (Range header, status, Content-Range, first byte offset, length)
            ("bytes=100-", 206, "bytes 100-999/1000", 100, 900),
            ("bytes=10-19", 206, "bytes 10-19/1000", 10, 10),
            ("bytes=-5", 206, "bytes 995-999/1000", 995, 5),
            ("bytes=1000-", 416, "bytes */1000", 0, 0),
        ]
        for rng, status, content_range, first, length in cases:
            with self.subTest(rng=rng):
                resp, body = self.get("/bytes/1000", {"Range": rng})
                self.assertEqual(resp.status, status)
                self.assertEqual(resp.getheader("Content-Range"), content_range)
                self.assertEqual(body, service.pattern_bytes(first, length))

    def test_range_ignored_on_request(self):
        resp, body = self.get("/bytes/1000?ranges=0", {"Range": "bytes=100-"})
        self.assertEqual((resp.status, len(body)), (200, 1000))

    def test_chunked_and_cut(self):
        resp, body = self.get("/bytes/50000?chunked=3000")
        self.assertEqual(resp.getheader("Transfer-Encoding"), "chunked")
        self.assertEqual(body, service.pattern_bytes(0, 50000))
        resp, body = self.get("/bytes/50000?cut=1234")
        self.assertEqual(resp.getheader("Content-Length"), "50000")
        self.assertEqual(body, service.pattern_bytes(0, 1234))

    def test_rate_holds_per_connection_over_its_requests(self):
        # Two ranges of one file on one connection take as long as the file
        # at the rate would, and the first bytes of neither come as a burst:
        # splitting a download into more requests buys no speed.
        rate, half = 400000, 40000
        conn = http.client.HTTPConnection("127.0.0.1", self.port, timeout=10)
        began = time.monotonic()
        firsts = []
        for first in (0, half):
            conn.request("GET", "/bytes/%d?rate=%d" % (2 * half, rate),
                         headers={"Range": "bytes=%d-%d" % (first, first + half - 1)})
            resp = conn.getresponse()
            sent = time.monotonic()
            resp.read(1)
            firsts.append(time.monotonic() - sent)
            self.assertEqual(len(resp.read()) + 1, half)
        took = time.monotonic() - began
        conn.close()
        self.assertGreaterEqual(took, 2 * half / rate * 0.95)
        self.assertLess(took, 2 * half / rate + 1.0)
        piece = rate // 50
        for delay in firsts:
            self.assertGreaterEqual(delay, piece / rate * 0.8)

    def test_tls_ends_with_close_notify_unless_the_body_is_cut(self):
        """Over HTTPS a body that ends with the connection ends with the
        server's close_notify; one cut short on purpose ends without it."""
        import socket
        import ssl
        ctx = ssl.create_default_context(cafile=self.svc.certs["ca"])
        https = self.svc.https.server_address[1]
        size = self.svc.emulator.describe()["files"]["boot.sdi"]["size"]
        cases = [  # (fault, body length, ends with close_notify)
            ({"kind": "no_length"}, size, True),
            ({"kind": "cut", "bytes": 1000}, 1000, False),
        ]
        for fault, length, notified in cases:
            with self.subTest(fault=fault["kind"]):
                self.svc.emulator.add_fault(dict(fault, route="files"))
                raw = socket.create_connection(("127.0.0.1", https), timeout=10)
                tls = ctx.wrap_socket(raw, server_hostname="localhost", suppress_ragged_eofs=False)
                tls.sendall(b"GET /files/boot.sdi HTTP/1.1\r\nHost: localhost\r\n\r\n")
                reply, clean = b"", False
                try:
                    while True:
                        data = tls.recv(65536)
                        if not data:
                            clean = True
                            break
                        reply += data
                except (ssl.SSLEOFError, ConnectionResetError):
                    pass
                tls.close()
                head, _, body = reply.partition(b"\r\n\r\n")
                self.assertEqual(len(body), length)
                self.assertEqual(clean, notified)

    def test_hold_until_released(self):
        import threading
        conn = http.client.HTTPConnection("127.0.0.1", self.port, timeout=10)
        conn.request("GET", "/bytes/1000?hold=300&gate=g1")
        resp = conn.getresponse()
        first = resp.read(300)
        threading.Timer(0.2, lambda: self.get("/__control/release?gate=g1")).start()
        rest = resp.read()
        conn.close()
        self.assertEqual(first + rest, service.pattern_bytes(0, 1000))

    def test_body_from_base64(self):
        data = bytes(range(256))
        b64 = base64.urlsafe_b64encode(data).decode().rstrip("=")
        resp, body = self.get("/body?type=image/png&b64=" + b64)
        self.assertEqual(resp.status, 200)
        self.assertEqual(resp.getheader("Content-Type"), "image/png")
        self.assertEqual(body, data)

    def test_record_and_reset(self):
        self.get("/echo?x=1", {"X-Probe": "a"})
        _, text = self.get("/__control/requests")
        records = [json.loads(line) for line in text.decode().splitlines()]
        probe = [r for r in records if r["path"] == "/echo"][-1]
        self.assertEqual(probe["query"], "x=1")
        self.assertIn(["X-Probe", "a"], probe["headers"])
        conn = http.client.HTTPConnection("127.0.0.1", self.port, timeout=10)
        conn.request("POST", "/__control/reset")
        conn.getresponse().read()
        _, text = self.get("/__control/requests")
        self.assertEqual(text, b"")


class EmulatorRoutes(unittest.TestCase):
    """The emulator's verification, data and faults, with the demo fixture."""

    @classmethod
    def setUpClass(cls):
        cls.svc = service.Service(CERT_DIR).start()
        cls.port = cls.svc.http.server_address[1]
        cls.fx = cls.svc.emulator.describe()

    @classmethod
    def tearDownClass(cls):
        cls.svc.stop()

    def setUp(self):
        self.svc.reset()

    def call(self, method, target, body=None, headers=None):
        return request(self.port, method, target, body, headers)

    def last(self, route):
        return [r for r in self.svc.requests() if r.get("route") == route][-1]

    def signed_query(self, fields, salt=None, encoding="utf-8"):
        import hashlib
        import urllib.parse
        text = json.dumps(dict(sorted(fields.items())), separators=(",", ":"), ensure_ascii=False)
        text += salt or self.fx["salt"]
        fields = dict(fields, sign=hashlib.md5(text.encode(encoding)).hexdigest().upper())
        return "&".join("%s=%s" % (k, urllib.parse.quote(v, safe="")) for k, v in sorted(fields.items()))

    def token_form(self, fields, key=None):
        import hashlib
        import urllib.parse
        text = "&".join("%s=%s" % (k, fields[k]) for k in sorted(fields)) + "&key=" + (key or self.fx["key"])
        fields = dict(fields, sign=hashlib.md5(text.encode()).hexdigest().upper())
        return "&".join("%s=%s" % (k, urllib.parse.quote(v, safe="")) for k, v in sorted(fields.items()))

    def test_resource_request_verified_and_its_file_served_with_ranges(self):
        ua = {"User-Agent": emulator.UA_PREFIX + self.fx["downloadUA"]}
        q = self.signed_query({"val": "boot", "m_id": "anything", "nonce_str": "A" * 32,
                               "version_information": "3.5.0.0_198"})
        resp, body = self.call("GET", "/res/Index/Winre/getOtherSourceV2?" + q, headers=ua)
        result = json.loads(body)["result"]
        self.assertEqual(self.last("resource")["verdict"], "ok")
        self.assertEqual(result["file_md5"], self.fx["files"]["boot.sdi"]["md5"])
        self.assertEqual(result["url"], "http://127.0.0.1:%d/files/boot.sdi" % self.port)
        _, whole = self.call("GET", "/files/downs-win-ue30xd/boot.sdi")
        self.assertEqual(hashlib_md5(whole), result["file_md5"])
        size = len(whole)
        for rng, status, content_range, body in (
                ("bytes=1000-", 206, "bytes 1000-%d/%d" % (size - 1, size), whole[1000:]),
                ("bytes=10-19", 206, "bytes 10-19/%d" % size, whole[10:20]),
                ("bytes=-5", 206, "bytes %d-%d/%d" % (size - 5, size - 1, size), whole[-5:]),
                ("bytes=0-%d" % (size + 9), 206, "bytes 0-%d/%d" % (size - 1, size), whole),
                ("bytes=%d-" % size, 416, "bytes */%d" % size, b"")):
            with self.subTest(rng=rng):
                resp, got = self.call("GET", "//files//boot.sdi", headers={"Range": rng})
                self.assertEqual((resp.status, resp.getheader("Content-Range"), got), (status, content_range, body))
        # Without the User-Agent, strict mode refuses.
        _, body = self.call("GET", "/res/Index/Winre/getOtherSourceV2?" + q)
        self.assertEqual(json.loads(body), {"code": 401, "msg": "sign error"})
        self.assertEqual(self.last("resource")["problems"], ["user-agent"])
        # The token never goes over plain http, not even the right one.
        self.call("GET", "/res/Index/Winre/getOtherSourceV2?" + q,
                  headers=dict(ua, **{"X-Korrin-Token": self.fx["downloadToken"]}))
        self.assertEqual(self.last("resource")["problems"], ["token over http"])

    def test_json_form_of_non_ascii_values_is_checked_in_the_oem_code_page(self):
        ua = {"User-Agent": emulator.UA_PREFIX + self.fx["downloadUA"]}
        fields = {"val": "boot", "m_id": "m", "nonce_str": "E" * 32, "version_information": "版本"}
        for encoding, verdict in (("gbk", "ok"), ("utf-8", "refused")):
            self.call("GET", "/res/Index/Winre/getOtherSourceV2?" + self.signed_query(fields, encoding=encoding),
                      headers=ua)
            self.assertEqual(self.last("resource")["verdict"], verdict, encoding)

    def test_token_requests_signed_over_raw_values(self):
        fields = {"m_id": "m", "nonce_str": "B" * 32, "version_information": "v",
                  "url": "http://127.0.0.1/files/a.esd?x=1&y=2", "session": "s=1"}
        _, body = self.call("POST", "/app/XunLeiOpen/getDownloadToken", self.token_form(fields),
                            {"Content-Type": "application/x-www-form-urlencoded"})
        self.assertEqual(json.loads(body), {"task_token": self.fx["engine"]["task_token"]})
        self.assertEqual(self.last("download_token")["verdict"], "ok")
        _, body = self.call("POST", "/app/XunLeiOpen/getDownloadToken", self.token_form(fields, "K" * 20))
        self.assertEqual(json.loads(body)["code"], 401)
        self.assertEqual(self.last("download_token")["problems"], ["sign"])

    def test_faults_apply_to_their_calls_only(self):
        q = self.signed_query({"dev": "soui", "theme": "default", "m_id": "0f1e2d3c-4b5a6978-8796a5b4-c3d2e1f0",
                               "nonce_str": "C" * 32, "version_information": "198350001"})
        self.svc.emulator.add_fault({"route": "catalogue", "kind": "code_text", "skip": 1})
        self.svc.emulator.add_fault({"route": "files", "kind": "flip", "offset": 3})
        self.svc.emulator.add_fault({"route": "resource", "kind": "wrong_md5", "times": 0})
        codes = [json.loads(self.call("GET", "/web/Index/Winre/getMirrorList?" + q)[1])["code"] for _ in range(3)]
        self.assertEqual(codes, [200, "200", 200])
        _, flipped = self.call("GET", "/files/boot.sdi")
        _, whole = self.call("GET", "/files/boot.sdi")
        self.assertEqual(flipped[3], whole[3] ^ 0xFF)
        self.assertEqual(flipped[:3] + flipped[4:], whole[:3] + whole[4:])
        ua = {"User-Agent": emulator.UA_PREFIX + self.fx["downloadUA"]}
        for _ in range(2):
            q2 = self.signed_query({"val": "boot", "m_id": "m", "nonce_str": "D" * 32, "version_information": "v"})
            _, body = self.call("GET", "/res/Index/Winre/getOtherSourceV2?" + q2, headers=ua)
            self.assertNotEqual(json.loads(body)["result"]["file_md5"], self.fx["files"]["boot.sdi"]["md5"])
        self.svc.emulator.add_fault({"route": "files", "kind": "cut", "bytes": 10})
        resp, cut = self.call("GET", "/files/boot.sdi")
        self.assertEqual(cut, whole[:10])
        self.svc.emulator.add_fault({"route": "files", "kind": "stall", "after_bytes": 20, "ms": 300})
        began = time.monotonic()
        resp, held = self.call("GET", "/files/boot.sdi")
        self.assertEqual(held, whole[:20])
        self.assertGreaterEqual(time.monotonic() - began, 0.25)
        self.svc.emulator.add_fault({"route": "files", "kind": "rate", "bytes_per_s": 2 * len(whole)})
        began = time.monotonic()
        resp, slow = self.call("GET", "/files/boot.sdi")
        self.assertEqual(slow, whole)
        self.assertGreaterEqual(time.monotonic() - began, 0.4)

    def test_a_silence_in_a_body_is_marked_in_the_record_and_ends_with_the_client(self):
        _, whole = self.call("GET", "/files/boot.sdi")
        self.svc.emulator.add_fault({"route": "files", "kind": "stall", "after_bytes": 20, "ms": 60000})
        before = set(threading.enumerate())
        conn = http.client.HTTPConnection("127.0.0.1", self.port, timeout=10)
        conn.request("GET", "/files/boot.sdi")
        resp = conn.getresponse()
        self.assertEqual(resp.read(20), whole[:20])
        deadline = time.monotonic() + 10
        while not self.last("files").get("silent") and time.monotonic() < deadline:
            time.sleep(0.01)
        self.assertTrue(self.last("files").get("silent"))
        serving = [t for t in threading.enumerate() if t not in before]
        self.assertTrue(serving)
        resp.close()
        conn.close()
        # The connection's thread ends with the client, not after the minute.
        for thread in serving:
            thread.join(10)
        self.assertEqual([t for t in serving if t.is_alive()], [])

    def test_tool_list_needs_the_headers_and_names_this_server(self):
        q = self.signed_query({"dev": "soui", "theme": "default", "m_id": "0f1e2d3c-4b5a6978-8796a5b4-c3d2e1f0",
                               "nonce_str": "F" * 32, "version_information": "198350001"})
        headers = {"User-Agent": emulator.UA_PREFIX + self.fx["downloadUA"], "X-Korrin-Token": "stolen"}
        _, body = self.call("GET", "/web/Index/Driver/toolList?" + q, headers=headers)
        self.assertEqual(json.loads(body)["code"], 401)
        self.assertEqual(self.last("tools")["problems"], ["token"])
        headers["X-Korrin-Token"] = self.fx["downloadToken"]
        _, body = self.call("GET", "/web/Index/Driver/toolList?" + q, headers=headers)
        tool = json.loads(body)["result"]["tools"][0]
        self.assertEqual(tool["click_url"], "http://127.0.0.1:%d/files/ovdemo-disk-cleaner.exe" % self.port)
        # A machine code of the wrong shape is refused too.
        q = self.signed_query({"dev": "soui", "theme": "default", "m_id": "0F1E2D3C4B5A6978",
                               "nonce_str": "F" * 32, "version_information": "198350001"})
        self.call("GET", "/web/Index/Driver/toolList?" + q, headers=headers)
        self.assertEqual(self.last("tools")["problems"], ["m_id"])

    def test_logos_are_pngs_drawn_from_the_fixture(self):
        import struct
        import zlib
        resp, body = self.call("GET", "/page/logo/disk-cleaner.png")
        self.assertEqual((resp.status, resp.getheader("Content-Type")), (200, "image/png"))
        self.assertEqual(body[:8], b"\x89PNG\r\n\x1a\n")
        width, height, depth, kind = struct.unpack(">IIBB", body[16:26])
        self.assertEqual((width, height, depth, kind), (64, 64, 8, 6))
        start = body.index(b"IDAT") + 4
        length = struct.unpack(">I", body[start - 8:start - 4])[0]
        rows = zlib.decompress(body[start:start + length])
        self.assertEqual(len(rows), 64 * (1 + 64 * 4))

        def at(x, y):
            i = y * (1 + 64 * 4) + 1 + x * 4
            return tuple(rows[i:i + 4])
        self.assertEqual(at(0, 0)[3], 0, "the rounded corner is transparent")
        self.assertEqual(at(8, 32), (0xF5, 0x9E, 0x0B, 255), "the fixture's colour")
        self.assertEqual(at(32, 12), (255, 255, 255, 255), "the ring mark")
        resp, _ = self.call("GET", "/page/logo/none.png")
        self.assertEqual(resp.status, 404)

    def test_server_settings_for_the_account_stand_in(self):
        _, body = self.call("GET", "/mgmt/standin/config")
        lines = dict(line.split("=", 1) for line in body.decode().splitlines())
        for key in ("downloadUA", "downloadToken", "app_id_xl", "ThunderDownloadSpeed"):
            self.assertEqual(lines[key], self.fx[key])


class EmulatorFakeFiles(unittest.TestCase):
    """Fixture files made from the test programs in the fakes folder and the
    stand-in programs in theirs."""

    def test_a_built_fake_is_served_whole_and_a_missing_one_not_at_all(self):
        import tempfile
        with tempfile.TemporaryDirectory() as fakes:
            program = b"MZ" + bytes(range(256)) * 8
            with open(os.path.join(fakes, "fake_tool_program.exe"), "wb") as f:
                f.write(program)
            svc = service.Service(CERT_DIR, fakes_dir=fakes).start()
            try:
                port = svc.http.server_address[1]
                files = svc.emulator.describe()["files"]
                self.assertEqual(files["tool-program.exe"]["size"], len(program))
                self.assertEqual(files["tool-program.exe"]["md5"], hashlib_md5(program))
                resp, body = request(port, "GET", "/files/tool-program.exe")
                self.assertEqual((resp.status, body), (200, program))
                self.assertEqual(resp.getheader("Content-Length"), str(len(program)))
                resp, _ = request(port, "GET", "/files/tool-installer.exe")
                self.assertEqual(resp.status, 404)
                resp, _ = request(port, "GET", "/files/ovdemo-disk-cleaner.exe")
                self.assertEqual(resp.status, 404, "no stand-in programs' folder")
            finally:
                svc.stop()

    def test_the_stand_in_tool_is_served_from_the_stand_in_programs(self):
        import tempfile
        with tempfile.TemporaryDirectory() as standins:
            program = b"MZ" + bytes(range(7)) * 100
            with open(os.path.join(standins, "OVDemoTool.exe"), "wb") as f:
                f.write(program)
            svc = service.Service(CERT_DIR, standins_dir=standins).start()
            try:
                port = svc.http.server_address[1]
                for name in ("ovdemo-disk-cleaner.exe", "ovdemo-driver-manager.exe", "ovdemo-data-backup.exe"):
                    resp, body = request(port, "GET", "/files/" + name)
                    self.assertEqual((resp.status, body), (200, program), name)
            finally:
                svc.stop()


def hashlib_md5(data):
    import hashlib
    return hashlib.md5(data).hexdigest()


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--cert-dir", required=True)
    args, rest = parser.parse_known_args()
    CERT_DIR = args.cert_dir
    unittest.main(argv=[sys.argv[0]] + rest)
