#!/usr/bin/env python3
"""Host-side checks of the test service's own routes: the pattern, ranges,
chunked replies, dropped connections and the request record."""

import argparse
import base64
import http.client
import json
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import service  # noqa: E402

CERT_DIR = None


class ServiceRoutes(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.svc = service.Service(CERT_DIR).start()
        cls.port = cls.svc.http.server_address[1]

    @classmethod
    def tearDownClass(cls):
        cls.svc.stop()

    def get(self, target, headers=None):
        conn = http.client.HTTPConnection("127.0.0.1", self.port, timeout=10)
        conn.request("GET", target, headers=headers or {})
        resp = conn.getresponse()
        try:
            body = resp.read()
        except http.client.IncompleteRead as e:
            body = e.partial
        conn.close()
        return resp, body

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


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--cert-dir", required=True)
    args, rest = parser.parse_known_args()
    CERT_DIR = args.cert_dir
    unittest.main(argv=[sys.argv[0]] + rest)
