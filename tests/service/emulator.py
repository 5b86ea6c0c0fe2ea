"""Emulator of the maker's web services, served by service.py.

One path prefix per outside host, so that one service.ini aims every base URL
at this process:

  /web/   Index/Winre/getMirrorList, Index/Driver/toolList, Index/Ad/videoAd,
          Index/Driver/list
  /res/   Index/Winre/getOtherSourceV2
  /app/   XunLeiOpen/getLoginToken, XunLeiOpen/getDownloadToken
  /log/   logs/resource/downloadlogs, DoLoadLog.php (the log sink)
  /mgmt/  standin/config (server settings for the account-module stand-in)
  /acct/, /fb/, /cms/, /ad/, /page/   plain pages
  /files/ files made from (seed, size), one byte range per request honoured
          (206 with Content-Range); "/downs-win-*" segments are dropped
  /probe/ the network portal (status from the fixture, 404 by default)

Double slashes are collapsed; nothing redirects.

The fixture (JSON) holds the secrets and the data:
  strict        refuse what fails verification with {"code":401,"msg":"sign error"}
  salt, key     the signing salt (28) and the application key (20)
  downloadUA, downloadToken, app_id_xl, ThunderDownloadSpeed, and any further
  "server" entries: the server settings served at /mgmt/standin/config
  catalogue     the "result" array of the catalogue; an image with "file": NAME
                gets mirror_size, mirror_md5 and (unless given) mirror_url of
                that file
  tools         the "result" object of the tool list
  drivers       hardware id -> package list; "file": NAME fills url, md5, size
  resources     name -> {"file": NAME} or explicit file_name/file_size/file_md5/url
  files         NAME -> {"seed": N, "size": N}, or {"fake": FILE}: the bytes of
                FILE in the fakes folder (build/fakes: the tiny test programs
                and the small WinPE image), or {"standin": FILE}: the bytes of
                FILE in the stand-in programs' folder (build/standin-programs:
                the tool the toolbox starts); a file not built there is not
                served
  engine        {"login_token": T, "task_token": T}
  probe         {"status": N}
  pages         path -> HTML of the pages under /acct/, /fb/, /cms/, /ad/, /page/
                (any other path there: 404)
  pictures      path -> {"colour": "#RRGGBB", "mark": M} under the same
                prefixes: a 64 x 64 PNG drawn here, a rounded square of the
                colour with a white mark M ("panes", "ring", "bars" or "box";
                none when missing): the logos of the catalogue's systems and
                of the toolbox's tools
  oem           the client's OEM code page, in which it hashes the JSON form
                of the query signature ("cp936" unless given)

"{base}" in any text of a reply becomes scheme://host of the request.

Every request is verified (signatures, nonce and m_id shapes, User-Agent,
token; the resource route also wants the token header over https and none
over plain http) and its record gets "route", "verdict" ("ok" or "refused") and
"problems". Faults: /__control/fault?json=FAULT (or POST FAULT) with
  {"route": R, "kind": K, "skip": calls to let pass first (0),
   "times": calls it applies to (1; 0 = all), ...}
kinds: status (+"status"), non_json, code_text, missing (+"member", a dotted
path), set (+"member", "value"; a member of another type), body (+"body"),
stall (+"ms", default 30000; with "after_bytes": N bytes of the body first,
then silence until "ms" have passed or the client has closed the connection,
then the connection drops; the request's record has "silent": true from the
start of the silence on), cut (+"bytes"), flip (+"offset"),
wrong_md5, rate (+"bytes_per_s"), no_length (no Content-Length; the body ends
with the connection), whole (a file is sent whole with 200, its Range
ignored, as by a server without byte ranges), pad (+"bytes": that many blanks
after the reply, which stays the same JSON however long it grows; with
"after_bytes" and "ms" it stalls there as stall does).
"""

import copy
import hashlib
import json
import os
import random
import re
import struct
import threading
import time
import urllib.parse
import zlib

UA_PREFIX = ("Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
             "Chrome/58.0.3029.110 Safari/537.3 ")
NONCE = re.compile(r"^[A-Za-z0-9]{32}$")
MACHINE_CODE = re.compile(r"^[0-9a-f]{8}(-[0-9a-f]{8}){3}$")
CDN_SEGMENT = re.compile(r"^/downs-win-[0-9a-z]+(?=/)", re.I)

ROUTES = {
    "/web/Index/Winre/getMirrorList": "catalogue",
    "/web/Index/Driver/toolList": "tools",
    "/web/Index/Ad/videoAd": "video_ad",
    "/web/Index/Driver/list": "drivers",
    "/res/Index/Winre/getOtherSourceV2": "resource",
    "/app/XunLeiOpen/getLoginToken": "login_token",
    "/app/XunLeiOpen/getDownloadToken": "download_token",
    "/log/logs/resource/downloadlogs": "download_log",
    "/log/DoLoadLog.php": "crash_log",
    "/mgmt/standin/config": "config",
}
PAGE_PREFIXES = ("/acct/", "/fb/", "/cms/", "/ad/", "/page/")
SERVER_KEYS = ("downloadUA", "downloadToken", "app_id_xl", "ThunderDownloadSpeed")


def json_sign_text(params):
    """The compact JSON the JSON-form signature covers (jsoncpp's output)."""
    return json.dumps({k: params[k] for k in sorted(params)}, ensure_ascii=False, separators=(",", ":"))


def md5_upper(data):
    return hashlib.md5(data).hexdigest().upper()


def decode_query(text):
    """Pairs of a query or form body, percent-decoded, "+" kept as "+"."""
    out = {}
    for part in text.split("&") if text else []:
        key, _, value = part.partition("=")
        out[urllib.parse.unquote(key)] = urllib.parse.unquote(value)
    return out


def _inside_mark(mark, x, y):
    """Whether the point (0..1 across the square in both directions) lies on
    the mark."""
    cx, cy = x - 0.5, y - 0.5
    if mark == "panes":
        # Four panes with a gap between them.
        return abs(cx) > 0.04 and abs(cy) > 0.04 and abs(cx) < 0.36 and abs(cy) < 0.36
    if mark == "ring":
        r = (cx * cx + cy * cy) ** 0.5
        return 0.2 < r < 0.34
    if mark == "bars":
        return abs(cx) < 0.32 and any(abs(cy - c) < 0.06 for c in (-0.22, 0.0, 0.22))
    if mark == "box":
        return abs(cx) < 0.3 and abs(cy) < 0.3 and not (abs(cx) < 0.2 and abs(cy) < 0.2)
    return False


def logo_png(colour, mark, size=64):
    """A logo as a PNG (RGBA): a rounded square of the colour, transparent
    outside, with a white mark."""
    red, green, blue = (int(colour[i:i + 2], 16) for i in (1, 3, 5))
    radius = size * 0.2
    rows = []
    for py in range(size):
        row = bytearray(b"\0")  # filter type 0
        for px in range(size):
            x, y = px + 0.5, py + 0.5
            # Distance outside the rounded square's corner arcs.
            dx = max(radius - x, 0.0, x - (size - radius))
            dy = max(radius - y, 0.0, y - (size - radius))
            inside = dx * dx + dy * dy <= radius * radius
            if not inside:
                row += b"\0\0\0\0"
            elif _inside_mark(mark, x / size, y / size):
                row += b"\xff\xff\xff\xff"
            else:
                row += bytes((red, green, blue, 255))
        rows.append(bytes(row))

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data
                + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(b"".join(rows), 9))
            + chunk(b"IEND", b""))


class Emulator:
    def __init__(self, fixture, fakes_dir=None, standins_dir=None):
        self.fixture = fixture
        self.strict = bool(fixture.get("strict", True))
        self._lock = threading.Lock()
        self._faults = []
        self._calls = {}
        self.files = {}
        for name, entry in fixture.get("files", {}).items():
            if "fake" in entry or "standin" in entry:
                folder = fakes_dir if "fake" in entry else standins_dir
                path = os.path.join(folder, entry.get("fake") or entry["standin"]) if folder else None
                if not path or not os.path.isfile(path):
                    continue
                with open(path, "rb") as f:
                    data = f.read()
            else:
                data = random.Random(int(entry.get("seed", 0))).randbytes(int(entry.get("size", 0)))
            self.files[name] = {"data": data, "md5": hashlib.md5(data).hexdigest(), "size": len(data)}
        self.pictures = {path: logo_png(p.get("colour", "#2786DF"), p.get("mark"))
                         for path, p in fixture.get("pictures", {}).items()}

    # --- control -------------------------------------------------------------

    def add_fault(self, fault):
        fault = dict(fault)
        fault.setdefault("skip", 0)
        fault.setdefault("times", 1)
        with self._lock:
            self._faults.append(fault)

    def reset(self):
        with self._lock:
            self._faults.clear()
            self._calls.clear()
            self.strict = bool(self.fixture.get("strict", True))

    def describe(self):
        """The fixture as tests see it: with each file's md5 and size."""
        out = copy.deepcopy(self.fixture)
        for name, f in self.files.items():
            out.setdefault("files", {}).setdefault(name, {}).update({"md5": f["md5"], "size": f["size"]})
        return out

    def _take_fault(self, route):
        with self._lock:
            self._calls[route] = self._calls.get(route, 0) + 1
            for fault in self._faults:
                if fault.get("route") != route:
                    continue
                if fault["skip"] > 0:
                    fault["skip"] -= 1
                    continue
                if fault["times"] == 0:
                    return fault
                if fault["times"] > 0:
                    fault["times"] -= 1
                    if fault["times"] == 0:
                        fault["times"] = -1
                    return fault
        return None

    # --- routing -------------------------------------------------------------

    @staticmethod
    def normalise(path):
        return re.sub(r"/{2,}", "/", path)

    def route_of(self, path):
        path = self.normalise(path)
        if path in ROUTES:
            return ROUTES[path]
        if path.startswith("/files/"):
            return "files"
        if path.startswith("/probe/") or path == "/probe":
            return "probe"
        if path.startswith(PAGE_PREFIXES):
            return "page"
        return None

    def serve(self, handler, route, url, body, record):
        problems = []
        record["route"] = route
        base = "%s://%s" % (handler.server.scheme, handler.headers.get("Host", "127.0.0.1"))
        fault = self._take_fault(route)
        if fault and fault.get("kind") == "stall" and "after_bytes" not in fault:
            handler._wait(fault.get("ms", 30000) / 1000.0)
            handler.close_connection = True
            self._finish(record, route, problems, fault)
            return
        handler._whole_file = bool(fault and fault.get("kind") == "whole")
        status, ctype, reply = getattr(self, "_r_" + route)(handler, url, body, problems, base)
        refused = self.strict and problems and route not in ("page", "probe", "config", "crash_log")
        if refused:
            status, ctype = 200, "application/json"
            reply = {"code": 401, "msg": "sign error"}
        if isinstance(reply, (dict, list)):
            reply = self._apply_json_fault(reply, fault) if fault else reply
            data = json.dumps(reply, ensure_ascii=False, separators=(",", ":"))
            data = data.replace("{base}", base).encode("utf-8")
        elif isinstance(reply, str):
            data = reply.replace("{base}", base).encode("utf-8")
        else:
            data = reply
        status, data = self._apply_raw_fault(status, data, fault)
        self._finish(record, route, problems, fault, refused)
        extra = []
        if route == "files" and not getattr(handler, "_whole_file", False):
            extra.append(("Accept-Ranges", "bytes"))
            if status in (206, 416) and getattr(handler, "_range_header", None):
                extra.append(("Content-Range", handler._range_header))
        self._send(handler, status, ctype, data, fault, extra, record)

    def _finish(self, record, route, problems, fault, refused=False):
        record["route"] = route
        record["problems"] = problems
        record["verdict"] = "refused" if refused else ("ok" if not problems else "bad")
        if fault:
            record["fault"] = fault.get("kind")

    # --- faults --------------------------------------------------------------

    @staticmethod
    def _walk(obj, path):
        parts = path.split(".")
        for p in parts[:-1]:
            obj = obj[int(p)] if isinstance(obj, list) else obj[p]
        last = parts[-1]
        return obj, (int(last) if isinstance(obj, list) else last)

    def _apply_json_fault(self, reply, fault):
        kind = fault.get("kind")
        reply = copy.deepcopy(reply)
        if kind == "code_text" and isinstance(reply, dict):
            reply["code"] = str(reply.get("code", 200))
        elif kind == "missing":
            parent, key = self._walk(reply, fault["member"])
            del parent[key]
        elif kind == "set":
            parent, key = self._walk(reply, fault["member"])
            parent[key] = fault.get("value")
        elif kind == "wrong_md5":
            def spoil(o):
                if isinstance(o, dict):
                    for k, v in o.items():
                        if k in ("file_md5", "mirror_md5", "md5") and isinstance(v, str):
                            o[k] = v[:-1] + ("0" if v[-1:] != "0" else "1")
                        else:
                            spoil(v)
                elif isinstance(o, list):
                    for v in o:
                        spoil(v)
            spoil(reply)
        return reply

    @staticmethod
    def _apply_raw_fault(status, data, fault):
        if not fault:
            return status, data
        kind = fault.get("kind")
        if kind == "status":
            return int(fault.get("status", 500)), ("status %s" % fault.get("status", 500)).encode()
        if kind == "non_json":
            return status, b"<html><body>service unavailable</body></html>"
        if kind == "body":
            return status, fault.get("body", "").encode("utf-8")
        if kind == "pad":
            return status, data + b" " * int(fault.get("bytes", 0))
        if kind == "flip" and data:
            i = int(fault.get("offset", 0)) % len(data)
            return status, data[:i] + bytes([data[i] ^ 0xFF]) + data[i + 1:]
        return status, data

    def _send(self, handler, status, ctype, data, fault, extra=(), record=None):
        handler.send_response(status)
        handler.send_header("Content-Type", ctype)
        for k, v in extra:
            handler.send_header(k, v)
        kind = fault.get("kind") if fault else None
        if kind == "no_length":
            # The body runs until the connection closes.
            handler.send_header("Connection", "close")
            handler.end_headers()
            if handler.command != "HEAD":
                handler.wfile.write(data)
                handler.wfile.flush()
            handler.close_connection = True
            return
        handler.send_header("Content-Length", str(len(data)))
        stall = kind == "stall" or (kind == "pad" and "after_bytes" in fault)
        cut = fault.get("bytes") if kind == "cut" else fault.get("after_bytes") if stall else None
        if cut is not None:
            handler.send_header("Connection", "close")
        handler.end_headers()
        if handler.command == "HEAD":
            return
        if kind == "rate":
            self._send_throttled(handler, data, max(1, int(fault.get("bytes_per_s", 65536))))
            return
        if cut is None:
            handler.wfile.write(data)
            return
        handler.wfile.write(data[:int(cut)])
        handler.wfile.flush()
        if stall:
            # A test sees the silence begin, and moves its program's clock
            # on while it lasts.
            if record is not None:
                record["silent"] = True
            handler._wait_while_connected(fault.get("ms", 30000) / 1000.0)
        handler.close_connection = True
        try:
            import socket
            handler.connection.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass

    @staticmethod
    def _send_throttled(handler, data, rate):
        step = max(1, rate // 20)
        began = time.monotonic()
        for sent in range(0, len(data), step):
            handler.wfile.write(data[sent:sent + step])
            handler.wfile.flush()
            ahead = (sent + step) / rate - (time.monotonic() - began)
            if ahead > 0 and not handler._wait(ahead):
                handler.close_connection = True
                return

    # --- verification --------------------------------------------------------

    def _check_headers(self, handler, problems, required, token_rule=False):
        ua = handler.headers.get_all("User-Agent") or []
        want = UA_PREFIX + self.fixture.get("downloadUA", "")
        if ua or required:
            if ua != [want]:
                problems.append("user-agent")
        tokens = handler.headers.get_all("X-Korrin-Token")
        if tokens and tokens != [self.fixture.get("downloadToken", "")]:
            problems.append("token")
        # The token rule of a service host the program lists: over https the
        # header is there (empty when the setting is), over plain http never.
        if token_rule:
            if handler.server.scheme == "https" and tokens is None:
                problems.append("token missing")
            elif handler.server.scheme != "https" and tokens is not None:
                problems.append("token over http")

    def _check_json_signed(self, params, problems, machine_code):
        # The program hashes this form in its OEM code page (the same bytes
        # as UTF-8 for ASCII text); "oem" in the fixture names it.
        sign = params.pop("sign", None)
        text = json_sign_text(params) + self.fixture.get("salt", "")
        try:
            signed_bytes = text.encode(self.fixture.get("oem", "cp936"))
        except UnicodeEncodeError:
            signed_bytes = None
        if signed_bytes is None or sign != md5_upper(signed_bytes):
            problems.append("sign")
        if not NONCE.match(params.get("nonce_str", "")):
            problems.append("nonce_str")
        m_id = params.get("m_id", "")
        if (machine_code and not MACHINE_CODE.match(m_id)) or not m_id:
            problems.append("m_id")

    def _check_query_signed(self, fields, problems):
        sign = fields.pop("sign", None)
        text = "&".join("%s=%s" % (k, fields[k]) for k in sorted(fields)) + "&key=" + self.fixture.get("key", "")
        if sign != md5_upper(text.encode("utf-8")):
            problems.append("sign")
        if not NONCE.match(fields.get("nonce_str", "")):
            problems.append("nonce_str")
        if not fields.get("m_id"):
            problems.append("m_id")

    def _file_facts(self, name):
        f = self.files.get(name)
        if f is None:
            return None
        return {"size": f["size"], "md5": f["md5"], "url": "{base}/files/" + urllib.parse.quote(name)}

    # --- routes --------------------------------------------------------------

    def _r_catalogue(self, handler, url, body, problems, base):
        self._check_json_signed(decode_query(url.query), problems, True)
        self._check_headers(handler, problems, False)
        groups = copy.deepcopy(self.fixture.get("catalogue", []))
        for group in groups:
            for image in group.get("data", []) if isinstance(group, dict) else []:
                facts = self._file_facts(image.pop("file", "")) if isinstance(image, dict) else None
                if facts:
                    image.setdefault("mirror_size", facts["size"])
                    image.setdefault("mirror_md5", facts["md5"])
                    image.setdefault("mirror_url", facts["url"])
        return 200, "application/json", {"code": 200, "msg": "success", "result": groups}

    def _r_tools(self, handler, url, body, problems, base):
        self._check_json_signed(decode_query(url.query), problems, True)
        self._check_headers(handler, problems, True)
        return 200, "application/json", {"code": 200, "msg": "success",
                                         "result": self.fixture.get("tools", {"types": [], "tools": []})}

    def _r_video_ad(self, handler, url, body, problems, base):
        self._check_json_signed(decode_query(url.query), problems, True)
        return 200, "text/html; charset=utf-8", "<html><body>video advert</body></html>"

    def _r_drivers(self, handler, url, body, problems, base):
        if handler.command != "POST":
            problems.append("method")
        try:
            request = json.loads(body.decode("utf-8"))
            signed = {k: request[k] for k in ("m_id", "nonce_str", "system", "version_information")}
            if request.get("sign") != md5_upper((json_sign_text(signed) + self.fixture.get("salt", "")).encode()):
                problems.append("sign")
            if not NONCE.match(signed["nonce_str"]):
                problems.append("nonce_str")
            if signed["system"] not in ("10.0x64", "10.0x86", "6.1x64", "6.1x86"):
                problems.append("system")
            ids = request["device_arr"][0]["hardware_ids"]
        except (ValueError, KeyError, IndexError, TypeError):
            problems.append("body")
            ids = []
        data = {}
        for hid in ids:
            if hid in self.fixture.get("drivers", {}):
                packages = copy.deepcopy(self.fixture["drivers"][hid])
                for p in packages:
                    facts = self._file_facts(p.pop("file", ""))
                    if facts:
                        p.setdefault("url", facts["url"])
                        p.setdefault("md5", facts["md5"])
                        p.setdefault("size", facts["size"])
                data[hid] = packages
        return 200, "application/json", {"code": 200, "msg": "success", "result": [{"data": data}]}

    def _r_resource(self, handler, url, body, problems, base):
        params = decode_query(url.query)
        name = params.get("val", "")
        self._check_json_signed(params, problems, False)
        self._check_headers(handler, problems, True, token_rule=True)
        resource = self.fixture.get("resources", {}).get(name)
        if resource is None:
            return 200, "application/json", {"code": 404, "msg": "no such resource"}
        result = {k: v for k, v in resource.items() if k != "file"}
        facts = self._file_facts(resource.get("file", ""))
        if facts:
            result.setdefault("file_name", resource["file"])
            result.setdefault("file_size", facts["size"])
            result.setdefault("file_md5", facts["md5"])
            result.setdefault("url", facts["url"])
        return 200, "application/json", {"code": 200, "msg": "success", "result": result}

    def _token(self, handler, body, problems, extra_fields, member):
        if handler.command != "POST":
            problems.append("method")
        fields = decode_query(body.decode("utf-8", "replace"))
        for f in extra_fields:
            if f not in fields:
                problems.append(f)
        self._check_query_signed(fields, problems)
        return 200, "application/json", {member: self.fixture.get("engine", {}).get(member, "")}

    def _r_login_token(self, handler, url, body, problems, base):
        return self._token(handler, body, problems, ("version_information",), "login_token")

    def _r_download_token(self, handler, url, body, problems, base):
        return self._token(handler, body, problems, ("url", "session", "version_information"), "task_token")

    def _r_download_log(self, handler, url, body, problems, base):
        self._check_headers(handler, problems, True)
        try:
            outer = json.loads(body.decode("utf-8"))
            data_text = outer["data"]
            if outer.get("sign") != md5_upper((data_text + self.fixture.get("key", "")).encode("utf-8")):
                problems.append("sign")
            inner = json.loads(data_text)
            if not NONCE.match(inner.get("nonce_str", "")):
                problems.append("nonce_str")
            if not all(isinstance(v, str) for v in inner.values()):
                problems.append("types")
        except (ValueError, KeyError, TypeError, AttributeError):
            problems.append("body")
        return 200, "application/json", {"code": 200, "msg": "success"}

    def _r_crash_log(self, handler, url, body, problems, base):
        return 200, "text/plain; charset=utf-8", "ok"

    def _r_config(self, handler, url, body, problems, base):
        keys = dict(self.fixture.get("server", {}))
        for k in SERVER_KEYS:
            if k in self.fixture:
                keys[k] = self.fixture[k]
        return 200, "text/plain; charset=utf-8", "".join("%s=%s\n" % kv for kv in keys.items())

    def _r_page(self, handler, url, body, problems, base):
        path = self.normalise(url.path)
        if path in self.pictures:
            return 200, "image/png", self.pictures[path]
        page = self.fixture.get("pages", {}).get(path)
        if page is None:
            return 404, "text/plain; charset=utf-8", "no such page"
        return 200, "text/html; charset=utf-8", page

    def _r_probe(self, handler, url, body, problems, base):
        status = int(self.fixture.get("probe", {}).get("status", 404))
        return status, "text/html; charset=utf-8", "<html><body>portal</body></html>"

    def _r_files(self, handler, url, body, problems, base):
        path = self.normalise(url.path)[len("/files"):]
        path = CDN_SEGMENT.sub("", path)
        name = urllib.parse.unquote(path.lstrip("/"))
        self._check_headers(handler, problems, False)
        f = self.files.get(name)
        if f is None:
            return 404, "text/plain", b"no such file"
        data = f["data"]
        handler._range_header = None
        rng = handler.headers.get("Range")
        if rng and rng.startswith("bytes=") and not getattr(handler, "_whole_file", False):
            # One range, as a resuming client ("N-") and the download engine
            # ("N-M", "-N") ask for it.
            first, _, last = rng[len("bytes="):].partition("-")
            size = len(data)
            if not first:
                first, last = max(0, size - int(last or 0)), size - 1
            else:
                first = int(first)
                last = min(int(last), size - 1) if last else size - 1
            if first >= size or last < first:
                handler._range_header = "bytes */%d" % size
                return 416, "text/plain", b""
            handler._range_header = "bytes %d-%d/%d" % (first, last, size)
            return 206, "application/octet-stream", data[first:last + 1]
        return 200, "application/octet-stream", data
