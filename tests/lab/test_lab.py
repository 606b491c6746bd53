#!/usr/bin/python3
"""Self-test of the local lab (lab/).

The cipher and templating cases run on their own.  The server cases need a
running lab: LUMBREL_LAB_STATE names its state dir (lab.py start --state-dir),
or LUMBREL_LAB_RUNS the folder of the test run's lab (lab.py start --runs-dir).
"""

import base64
import configparser
import contextlib
import ftplib
import glob
import http.client
import io
import itertools
import json
import os
import secrets
import select
import smtplib
import socket
import ssl
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import urllib.error
import urllib.request

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
LAB_DIR = os.path.join(ROOT, "lab")
sys.path.insert(0, LAB_DIR)
sys.dont_write_bytecode = True  # keep the source tree clean

import labcipher  # noqa: E402
import labruns  # noqa: E402
import templating  # noqa: E402

STATE_DIR = os.environ.get("LUMBREL_LAB_STATE") or (
    os.environ.get("LUMBREL_LAB_RUNS") and labruns.find_state_dir(os.environ["LUMBREL_LAB_RUNS"]))
TIMEOUT = 10
needs_lab = unittest.skipUnless(STATE_DIR, "the local lab is not running")


def load_state():
    with open(os.path.join(STATE_DIR, "lab.json"), encoding="utf-8") as f:
        return json.load(f)


def at_once(count, session):
    """Runs session(k) for k in range(count) on threads of their own; the
    errors they raised, one line each."""
    errors = []

    def run(k):
        try:
            session(k)
        except Exception as e:  # noqa: BLE001 - returned to the caller
            errors.append(f"session {k}: {e!r}")

    threads = [threading.Thread(target=run, args=(k,)) for k in range(count)]
    for t in threads:
        t.start()
    for t in threads:
        t.join(120)
    return errors


def key_text_of(n):
    """A key text whose key bytes are 00 01 02 ... (n bytes)."""
    return base64.b64encode(bytes(range(n))).decode()


def openssl_ecb(data, key, decrypt=False):
    cmd = ["openssl", "enc", f"-aes-{len(key) * 8}-ecb", "-nopad", "-K", key.hex()]
    if decrypt:
        cmd.append("-d")
    return subprocess.run(cmd, input=data, capture_output=True, check=True,
                          timeout=TIMEOUT).stdout


def xor(a, b):
    return bytes(x ^ y for x, y in zip(a, b))


def in_padding_range(data):
    return all(65 <= c <= 94 for c in data)


# --- the cipher -------------------------------------------------------------------

class CipherTest(unittest.TestCase):
    FIPS_PLAIN = bytes.fromhex("00112233445566778899aabbccddeeff")
    FIPS_128 = "69c4e0d86a7b0430d8cdb78070b4c55a"
    FIPS_192 = "dda97ca4864cdfe06eaf70a0ec0d7191"
    FIPS_256 = "8ea2b7ca516745bfeafc49904b496089"

    def test_key_size_follows_key_byte_count(self):
        # FIPS-197 appendix C vectors; the key bytes are 00 01 02 ... so the
        # first 16/24/32 of them are exactly the standard's keys.
        cases = [(16, self.FIPS_128), (23, self.FIPS_128), (24, self.FIPS_192),
                 (31, self.FIPS_192), (32, self.FIPS_256), (34, self.FIPS_256),
                 (48, self.FIPS_256)]
        for n, expected in cases:
            with self.subTest(key_bytes=n):
                key = labcipher.key_bytes(key_text_of(n))
                self.assertEqual(labcipher.aes_cbc(self.FIPS_PLAIN, key).hex(), expected)

    def test_bad_key_texts_are_refused(self):
        for key_text in (key_text_of(15), "", "not base64!", key_text_of(20)[:-1]):
            with self.subTest(key_text=key_text):
                with self.assertRaises(labcipher.CipherError):
                    labcipher.encipher("x", key_text)

    def test_layout_is_cbc_with_zero_iv_and_plain_tail(self):
        # 40 text bytes + 15 padding = 55: three encrypted blocks, 7 bytes as they are.
        text = "Order 0815: 24 prints 10x15, matt! ok"
        text += "." * (40 - len(text))
        key = labcipher.key_bytes(key_text_of(16))
        data = base64.b64decode(labcipher.encipher(text, key_text_of(16)))
        self.assertEqual(len(data), 55)
        c1, c2, c3, tail = data[:16], data[16:32], data[32:48], data[48:]
        plain = text.encode()
        self.assertEqual(c1, openssl_ecb(plain[:16], key))
        self.assertEqual(c2, openssl_ecb(xor(c1, plain[16:32]), key))
        p3 = xor(openssl_ecb(c3, key, decrypt=True), c2)
        self.assertEqual(p3[:8], plain[32:40])
        self.assertTrue(in_padding_range(p3[8:]), p3)
        self.assertTrue(in_padding_range(tail), tail)

    def test_short_text_is_not_encrypted_at_all(self):
        # Nothing reaches a whole block: the bytes travel as they are.
        data = base64.b64decode(labcipher.encipher("", key_text_of(32)))
        self.assertEqual(len(data), 15)
        self.assertTrue(in_padding_range(data))

    def test_output_lines_are_76_characters(self):
        out = labcipher.encipher("x" * 300, key_text_of(34))
        lines = out.split("\n")
        self.assertGreater(len(lines), 2)
        self.assertTrue(all(len(line) == 76 for line in lines[:-1]), lines)
        self.assertTrue(0 < len(lines[-1]) <= 76)
        self.assertEqual(len(base64.b64decode("".join(lines))), 315)

    def test_round_trip(self):
        texts = ["", "a", "x" * 15, "y" * 16, "z" * 17, "Grüße aus Köln – 写真 📷",
                 "line one\nline two\r\n\ttab", "€" * 200]
        for text, n in itertools.product(texts, (16, 24, 34)):
            with self.subTest(text=text[:20], key_bytes=n):
                out = labcipher.encipher(text, key_text_of(n))
                self.assertEqual(labcipher.decipher(out, key_text_of(n)), text)
                # Line breaks of any kind are ignored on the way back.
                crlf = out.replace("\n", "\r\n")
                self.assertEqual(labcipher.decipher(crlf, key_text_of(n)), text)

    def test_padding_is_fresh_each_time(self):
        a = labcipher.encipher("same text", key_text_of(16))
        b = labcipher.encipher("same text", key_text_of(16))
        self.assertNotEqual(a, b)

    def test_wrong_key_does_not_give_the_text_back(self):
        out = labcipher.encipher("secret password 123", key_text_of(32))
        try:
            self.assertNotEqual(labcipher.decipher(out, key_text_of(16)),
                                "secret password 123")
        except labcipher.CipherError:
            pass

    def test_command_line(self):
        key = labcipher.new_key_text()
        self.assertEqual(len(key), 48)
        self.assertEqual(len(base64.b64decode(key)), 34)
        text = "Grüße\nzweite Zeile ✓"
        tool = [sys.executable, os.path.join(LAB_DIR, "labcipher.py")]
        enc = subprocess.run(tool + ["encrypt", "--key-text", key], capture_output=True,
                             input=text.encode(), check=True, timeout=TIMEOUT).stdout
        self.assertTrue(enc.endswith(b"\n"))
        dec = subprocess.run(tool + ["decrypt", "--key-text", key], capture_output=True,
                             input=enc, check=True, timeout=TIMEOUT).stdout
        self.assertEqual(dec.decode(), text)
        bad = subprocess.run(tool + ["decrypt", "--key-text", key_text_of(8)],
                             capture_output=True, input=enc, timeout=TIMEOUT)
        self.assertNotEqual(bad.returncode, 0)
        self.assertIn(b"labcipher:", bad.stderr)


# --- templating ---------------------------------------------------------------------

class TemplatingTest(unittest.TestCase):
    VALUES = {"ftp_user": "photolab", "ftp_port": 2121, "host": "127.0.0.1"}

    def test_build_tree(self):
        key = key_text_of(34)
        with tempfile.TemporaryDirectory() as tmp:
            src, out = os.path.join(tmp, "data"), os.path.join(tmp, "docroot")
            os.makedirs(os.path.join(src, "cards"))
            os.makedirs(out)
            with open(os.path.join(out, "stale.txt"), "w") as f:
                f.write("from the last start")
            files = {
                "conf.plist.in": "<host>{{host}}:{{ftp_port}}</host>\r\n"
                                 "<secret>{{enc:user={{ftp_user}} Grüße}}</secret>\r\n",
                "plain.txt": "{{host}} stays as it is",
                "cards/card.bin": bytes(range(256)) + b"{{ftp_user}}",
                "cards/notes.txt.in": "{{ftp_user}}",
            }
            for name, content in files.items():
                mode = "wb" if isinstance(content, bytes) else "w"
                with open(os.path.join(src, name), mode, newline="" if mode == "w" else None) as f:
                    f.write(content)
            templating.build_tree(src, out, self.VALUES, key)

            found = sorted(os.path.relpath(p, out) for p in
                           glob.glob(os.path.join(out, "**", "*"), recursive=True)
                           if os.path.isfile(p))
            self.assertEqual(found, ["cards/card.bin", "cards/notes.txt", "conf.plist",
                                     "plain.txt"])
            with open(os.path.join(out, "conf.plist"), newline="", encoding="utf-8") as f:
                conf = f.read()
            self.assertTrue(conf.startswith("<host>127.0.0.1:2121</host>\r\n<secret>"), conf)
            secret = conf.split("<secret>")[1].split("</secret>")[0]
            self.assertEqual(labcipher.decipher(secret, key), "user=photolab Grüße")
            for name in ("plain.txt", "cards/card.bin"):
                with open(os.path.join(src, name), "rb") as a, \
                        open(os.path.join(out, name), "rb") as b:
                    self.assertEqual(a.read(), b.read(), name)

    def test_unknown_or_broken_placeholders_are_errors(self):
        for text in ("{{no_such_value}}", "{{enc:{{no_such_value}}}}", "{{ftp_user}",
                     "{{ unspaced }}"):
            with self.subTest(text=text):
                with self.assertRaises(templating.TemplateError):
                    templating.render(text, self.VALUES, key_text_of(16))


# --- the running lab --------------------------------------------------------------------

@needs_lab
class StateFilesTest(unittest.TestCase):
    def test_lab_json_describes_a_running_lab(self):
        s = load_state()
        os.kill(s["pid"], 0)  # raises if the lab is gone
        self.assertEqual(s["host"], "127.0.0.1")
        self.assertEqual(s["https_base"], f"https://localhost:{s['https_port']}")
        self.assertEqual(s["http_base"], f"http://localhost:{s['http_port']}")
        self.assertTrue(os.path.isfile(s["ca_file"]))
        self.assertEqual(len(labcipher.key_bytes(s["key_text"])), 32)
        for server in ("ftp", "smtp") + (("sftp",) if os.geteuid() == 0 else ()):
            self.assertIsNotNone(s[server], server)
            self.assertTrue(s[server]["user"] and s[server]["password"], server)
        ports = [s["https_port"], s["http_port"], s["ftp"]["port"], s["smtp"]["port"]]
        if s["sftp"]:
            ports.append(s["sftp"]["port"])
        self.assertEqual(len(set(ports)), len(ports))

    def test_every_server_listens_below_the_ports_of_outgoing_connections(self):
        # Every client connection on the machine takes its own port from the
        # kernel's range: a lab port in it could be taken while a server is
        # down, or between a kept lab's stop and its next start.
        from servers.ports import FIRST_PORT, KEPT_PORTS, ephemeral_low, held_by_a_lab

        def ports(value, path=()):
            if isinstance(value, dict):
                for key, inner in value.items():
                    yield from ports(inner, path + (key,))
            elif type(value) is int and (any("port" in key for key in path)
                                         or path[0] == "smtp_trouble"):
                yield ".".join(path), value

        found = dict(ports(load_state()))
        self.assertGreater(len(found), 10, found)
        for name, port in found.items():
            if port == 465:  # the SMTP server with TLS from the first byte
                continue
            self.assertTrue(FIRST_PORT <= port < ephemeral_low(), f"{name}: port {port}")
            self.assertFalse(KEPT_PORTS[0] <= port < KEPT_PORTS[1], f"{name}: port {port} is a kept lab's")
            # ... in a block that the lab holds, which no other lab claims.
            self.assertTrue(held_by_a_lab(port), f"{name}: port {port}")

    def test_the_file_and_mail_servers_listen_on_the_ipv6_loopback_too(self):
        s = load_state()
        try:
            with socket.socket(socket.AF_INET6) as probe:
                probe.bind(("::1", 0))
        except OSError:
            self.assertIsNone(s["ipv6"])
            self.skipTest("the machine has no IPv6 loopback address (::1)")
        self.assertEqual(s["ipv6"]["host"], "::1")
        greetings = [("ftp", s["ftp"]["port"], b"220"), ("ftp over TLS", s["ftp"]["tls_port"], b"220"),
                     ("smtp", s["smtp"]["port"], b"220")]
        if s["sftp"]:
            greetings.append(("sftp", s["sftp"]["port"], b"SSH-2.0-"))
        if s["vsftpd"]:
            greetings.append(("vsftpd", s["vsftpd"]["port"], b"220"))
        for name, port, greeting in greetings:
            with self.subTest(server=name):
                with socket.create_connection(("::1", port), timeout=TIMEOUT) as conn:
                    self.assertTrue(conn.recv(64).startswith(greeting))
        # The certificate names ::1, and the name that resolves to it alone.
        ctx = ssl.create_default_context(cafile=s["ca_file"])
        for name in ["::1"] + ([s["ipv6"]["name"]] if s["ipv6"]["name"] else []):
            with self.subTest(name=name):
                ftp = ftplib.FTP_TLS(context=ctx, timeout=TIMEOUT)
                ftp.connect(name, s["ftp"]["tls_port"])
                ftp.auth()  # the handshake checks the name
                ftp.close()
        if s["ipv6"]["name"]:
            found = socket.getaddrinfo(s["ipv6"]["name"], None, type=socket.SOCK_STREAM)
            self.assertEqual({address[0] for *_, address in found}, {"::1"})

    def test_program_configuration(self):
        s = load_state()
        ini = configparser.ConfigParser(interpolation=None)
        ini.optionxform = str
        self.assertEqual(ini.read(s["config_file"]), [s["config_file"]])
        lab = {k: v.strip('"') for k, v in ini["Lab"].items()}
        expected = {"KeyText": s["key_text"],
                    "Host": f"localhost:{s['https_port']}",
                    "PlainHost": f"localhost:{s['http_port']}",
                    "CABundle": s["ca_file"],
                    "AllowPlainHttp": "false",
                    "NetworkCheckHosts": "127.0.0.1,127.0.0.2"}
        if s["sftp"]:
            expected["KnownHosts"] = s["sftp"]["known_hosts"]
        self.assertEqual(lab, expected)


# --- the delaying relay -------------------------------------------------------------

class LabLogTest(unittest.TestCase):
    """The lab's log tells a thread that died (a server's, a relay's): the
    lab runs on without it, and nothing else would say why it is gone."""

    def test_a_thread_that_dies_is_told_with_its_traceback(self):
        code = (f"import sys, threading; sys.path.insert(0, {LAB_DIR!r}); import lab; "
                "lab.log_every_end(); "
                "t = threading.Thread(target=lambda: 1 / 0, name='lab-relay'); t.start(); t.join()")
        out = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True,
                             timeout=60).stdout
        self.assertIn("lab: thread lab-relay ended by an uncaught ZeroDivisionError: division by zero", out)
        self.assertIn("Traceback (most recent call last)", out)


class RelayTest(unittest.TestCase):
    """The relay in front of a small echo server: bytes pass unchanged and in
    order, each direction a little late."""

    def setUp(self):
        from servers.relay import DelayRelay
        self.echo = socket.socket()
        self.echo.bind(("127.0.0.1", 0))
        self.echo.listen(4)
        threading.Thread(target=self._echo, daemon=True).start()
        self.relay = DelayRelay(self.echo.getsockname()[1], 0.05)
        self.relay.start()

    def tearDown(self):
        self.relay.stop()
        self.echo.close()

    def _echo(self):
        try:
            conn, _ = self.echo.accept()
        except OSError:
            return
        with conn:
            while data := conn.recv(65536):
                conn.sendall(data)

    def test_bytes_arrive_whole_and_a_round_trip_late(self):
        payload = secrets.token_bytes(3 * 1024 * 1024)
        with socket.create_connection(("127.0.0.1", self.relay.port), timeout=TIMEOUT) as c:
            started = time.monotonic()
            c.sendall(b"x")
            self.assertEqual(c.recv(1), b"x")
            self.assertGreaterEqual(time.monotonic() - started, 0.1)
            threading.Thread(target=c.sendall, args=(payload,), daemon=True).start()
            back = b""
            while len(back) < len(payload):
                chunk = c.recv(1 << 20)
                self.assertTrue(chunk)
                back += chunk
            self.assertEqual(back, payload)


class RelayLineTest(unittest.TestCase):
    """Two relays on one customer's line: together they pass no more than the
    line's rate toward the server, each byte whole and in order."""

    RATE = 4 * 1000 * 1000  # bytes per second up
    SIZE = 2 * 1024 * 1024  # sent through each relay

    def setUp(self):
        from servers.relay import DelayRelay, Line
        self.sink = socket.socket()
        self.sink.bind(("127.0.0.1", 0))
        self.sink.listen(4)
        self.received = {}
        self.done = threading.Semaphore(0)
        threading.Thread(target=self._accept, daemon=True).start()
        line = Line(self.RATE, 0)
        self.relays = [DelayRelay(self.sink.getsockname()[1], 0.01, line=line) for _ in range(2)]
        for relay in self.relays:
            relay.start()

    def tearDown(self):
        for relay in self.relays:
            relay.stop()
        self.sink.close()

    def _accept(self):
        for _ in range(2):
            try:
                conn, _ = self.sink.accept()
            except OSError:
                return
            threading.Thread(target=self._take, args=(conn,), daemon=True).start()

    def _take(self, conn):
        with conn:
            data = b""
            while chunk := conn.recv(1 << 20):
                data += chunk
            self.received[data[:16]] = data
        self.done.release()

    def test_connections_share_the_lines_rate(self):
        payloads = [secrets.token_bytes(self.SIZE) for _ in self.relays]
        clients = [socket.create_connection(("127.0.0.1", r.port), timeout=TIMEOUT) for r in self.relays]
        started = time.monotonic()
        for c, payload in zip(clients, payloads):
            threading.Thread(target=lambda c=c, p=payload: (c.sendall(p), c.shutdown(socket.SHUT_WR)),
                             daemon=True).start()
        for _ in clients:
            self.assertTrue(self.done.acquire(timeout=TIMEOUT))
        elapsed = time.monotonic() - started
        for c in clients:
            c.close()
        self.assertEqual(sorted(self.received.values()), sorted(payloads))
        from servers.relay import LINE_BURST
        # A lower bound only: no faster than the line, whatever the machine's load.
        self.assertGreaterEqual(elapsed, (2 * self.SIZE - LINE_BURST) / self.RATE)


def sent_whole(sock):
    """Waits until the kernel has sent every byte given to sock and the peer
    has acknowledged it (its send queue, SIOCOUTQ, is empty)."""
    import fcntl
    import termios
    while struct.unpack("i", fcntl.ioctl(sock.fileno(), termios.TIOCOUTQ, b"\0" * 4))[0]:
        time.sleep(0.001)


def reset_on_close(sock):
    """A close of sock then resets the connection (SO_LINGER 0)."""
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))


class RelayEndsTest(unittest.TestCase):
    """How the relay ends a connection, with a small server behind it."""

    def setUp(self):
        from servers.relay import DelayRelay
        self.server = socket.socket()
        # A small window: what the server has not read yet stays queued in
        # the relay's socket, where a close too early would lose it.
        self.server.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
        self.server.bind(("127.0.0.1", 0))
        self.server.listen(1)
        self.addCleanup(self.server.close)
        self.relay = DelayRelay(self.server.getsockname()[1], 0.05)
        self.relay.start()
        self.addCleanup(self.relay.stop)

    def serve(self, chatter=False):
        """Accepts one connection and reads it to its end, a little at a
        time (sending chatter the client never reads, if asked); the byte
        count and how the stream ended ("end" or "reset")."""
        result = {}

        def run():
            conn, _ = self.server.accept()
            with conn:
                conn.setblocking(False)
                total, reset = 0, False
                while True:
                    try:
                        if chatter:
                            conn.send(b"s" * 4096)
                    except BlockingIOError:
                        pass
                    except ConnectionResetError:  # reported once, to send or recv
                        reset = True
                    except OSError:
                        pass
                    try:
                        data = conn.recv(4096)
                    except BlockingIOError:
                        select.select([conn], [], [], 1)
                        continue
                    except ConnectionResetError:
                        reset, data = True, b""
                    if not data:
                        result.update(bytes=total, end="reset" if reset else "end")
                        return
                    total += len(data)
                    time.sleep(0.001)  # a slow reader

        thread = threading.Thread(target=run, daemon=True)
        thread.start()
        return thread, result

    def test_a_client_that_goes_after_its_data_loses_none_of_it(self):
        # A client that sends its data and goes while the server is still
        # sending it something (as a TLS data connection does at its end):
        # its close resets the connection (the server's bytes are unread),
        # and the relay still holds much of its data for the slow server.
        thread, result = self.serve(chatter=True)
        payload = secrets.token_bytes(1024 * 1024)
        with socket.create_connection(("127.0.0.1", self.relay.port), timeout=TIMEOUT) as c:
            c.sendall(payload)
            sent_whole(c)  # the relay has taken every byte
            select.select([c], [], [], TIMEOUT)  # the server's chatter came, unread
        thread.join(60)
        self.assertEqual(result, {"bytes": len(payload), "end": "reset"})

    def test_an_end_and_a_reset_are_passed_on_as_they_came(self):
        payload = secrets.token_bytes(300_000)
        for end in ("end", "reset"):
            with self.subTest(end=end):
                thread, result = self.serve()
                c = socket.create_connection(("127.0.0.1", self.relay.port), timeout=TIMEOUT)
                c.sendall(payload)
                sent_whole(c)
                if end == "reset":
                    reset_on_close(c)
                c.close()
                thread.join(60)
                self.assertEqual(result, {"bytes": len(payload), "end": end})


class RelayedFTPTest(unittest.TestCase):
    """An FTP server behind a relay, as the lab runs it with --ftp-delay:
    the control connection and every passive data connection (whose port
    the server announces as the relay's) arrive a little late each way, and
    files pass unchanged."""

    DELAY = 0.05

    def setUp(self):
        from servers.ftp import LabFTP
        from servers.relay import DelayRelay
        work = tempfile.TemporaryDirectory()
        self.addCleanup(work.cleanup)
        self.home = os.path.join(work.name, "home")
        os.mkdir(self.home)
        self.server = LabFTP(self.home, "photolab", "relayed", os.path.join(work.name, "ftp.log"),
                             data_delay=self.DELAY)
        self.server.start()
        self.addCleanup(self.server.stop)
        self.relay = DelayRelay(self.server.port, self.DELAY)
        self.relay.start()
        self.addCleanup(self.relay.stop)

    def connect(self, mode):
        ftp = _FTP(mode, timeout=TIMEOUT)
        ftp.connect("127.0.0.1", self.relay.port)
        ftp.login("photolab", "relayed")
        self.addCleanup(ftp.close)
        return ftp

    def test_control_and_data_connections_are_delayed_and_files_pass_whole(self):
        for mode in ("PASV", "EPSV"):
            with self.subTest(mode=mode):
                ftp = self.connect(mode)
                started = time.monotonic()
                ftp.voidcmd("NOOP")
                self.assertGreaterEqual(time.monotonic() - started, 2 * self.DELAY)
                ftp.voidcmd("TYPE I")
                data = secrets.token_bytes(3 * 1024 * 1024)
                # The server's reply to the end of the data comes a round trip
                # after the last byte left: the data went through a relay too.
                conn = ftp.transfercmd(f"STOR {mode}.bin")
                conn.sendall(data)
                conn.close()
                sent = time.monotonic()
                ftp.voidresp()
                self.assertGreaterEqual(time.monotonic() - sent, 1.8 * self.DELAY)
                with open(os.path.join(self.home, f"{mode}.bin"), "rb") as f:
                    self.assertEqual(f.read(), data)
                chunks = []
                ftp.retrbinary(f"RETR {mode}.bin", chunks.append)
                self.assertEqual(b"".join(chunks), data)


class FTPDataEndTest(unittest.TestCase):
    """How the lab's FTP servers answer the end of a data connection, as
    vsftpd and proftpd do: 226 for an upload that ended cleanly (over TLS:
    with the client's close_notify), 426 for one that was reset or ended
    without close_notify, and no reply at all for a data connection that
    carried no transfer command. Plain and over TLS, straight and through
    the relay of each data connection (which passes a reset on as one)."""

    @classmethod
    def setUpClass(cls):
        from servers.tls import Certificates
        cls.work = tempfile.TemporaryDirectory()
        cls.certs = Certificates(os.path.join(cls.work.name, "tls"))
        cls.certs.create()

    @classmethod
    def tearDownClass(cls):
        cls.work.cleanup()

    # The reply is the event waited for; a server that never answers fails
    # the test at this guard, which a busy machine never reaches.
    REPLY_TIMEOUT = 60

    def session(self, tls, relayed):
        """A session with a server of its own, which ends with the subtest."""
        from servers.ftp import LabFTP
        work = tempfile.mkdtemp(dir=self.work.name)
        home = os.path.join(work, "home")
        os.mkdir(home)
        self.log = os.path.join(work, "ftp.log")
        server = LabFTP(home, "photolab", "ends", self.log, data_delay=0.02 if relayed else 0.0,
                        tls=(self.certs.cert_file, self.certs.key_file) if tls else None)
        server.start()
        self.ends.callback(server.stop)
        if tls:
            ftp = ftplib.FTP_TLS(context=self.certs.client_context(), timeout=self.REPLY_TIMEOUT)
        else:
            ftp = ftplib.FTP(timeout=self.REPLY_TIMEOUT)
        ftp.connect("127.0.0.1", server.port)
        self.ends.callback(ftp.close)
        ftp.login("photolab", "ends")
        if tls:
            ftp.prot_p()
        ftp.voidcmd("TYPE I")
        return ftp

    def upload_reply(self, ftp, end):
        """The reply to an upload whose data connection ends so."""
        conn = ftp.transfercmd("STOR upload.bin")
        conn.sendall(secrets.token_bytes(300_000))
        sent_whole(conn)
        if end == "end without close_notify":
            conn.shutdown(socket.SHUT_WR)  # a TCP end, no TLS one
        else:
            if end == "close_notify":
                conn = conn.unwrap()
            elif end == "reset":
                reset_on_close(conn)
            conn.close()
        try:
            return ftp.getresp()
        except ftplib.Error as e:
            return str(e)
        finally:
            conn.close()

    def assert_answers_on(self, ftp):
        # The next command gets its own reply, and the server never went
        # round in its TLS shutdown.
        self.assertTrue(ftp.sendcmd("NOOP").startswith("200"))
        with open(self.log, encoding="utf-8", errors="replace") as f:
            self.assertLess(sum("_do_ssl_shutdown" in line for line in f), 10)

    def test_uploads_are_answered_by_how_their_stream_ended(self):
        cases = [(False, "end", "226"), (False, "reset", "426"),
                 (True, "close_notify", "226"), (True, "end without close_notify", "426"),
                 (True, "reset", "426")]
        for (tls, end, code), relayed in itertools.product(cases, (False, True)):
            with self.subTest(tls=tls, end=end, relayed=relayed), contextlib.ExitStack() as self.ends:
                ftp = self.session(tls, relayed)
                self.assertEqual(self.upload_reply(ftp, end)[:3], code)
                self.assert_answers_on(ftp)

    def test_a_data_connection_without_a_command_gets_no_reply(self):
        hello = b"\x16\x03\x01\x00\xc8\x01\x00\x00\xc4\x03\x03"  # the start of a ClientHello
        ends = {False: ["closed"], True: ["closed", "closed in its handshake", "closed after its handshake"]}
        for tls, relayed in itertools.product((False, True), (False, True)):
            for end in ends[tls]:
                with self.subTest(tls=tls, relayed=relayed, end=end), contextlib.ExitStack() as self.ends:
                    ftp = self.session(tls, relayed)
                    host, port = ftplib.parse229(ftp.sendcmd("EPSV"), ftp.sock.getpeername())
                    conn = socket.create_connection((host, port), timeout=TIMEOUT)
                    if end == "closed in its handshake":
                        conn.sendall(hello)
                    elif end == "closed after its handshake":
                        conn = self.certs.client_context().wrap_socket(conn, server_hostname="localhost")
                    # the server has seen the connection end when it closes its side
                    conn.shutdown(socket.SHUT_WR)
                    while conn.recv(65536):
                        pass
                    conn.close()
                    self.assert_answers_on(ftp)


@needs_lab
class WebTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.s = load_state()
        cls.ctx = ssl.create_default_context(cafile=cls.s["ca_file"])

    def get(self, url, method="GET"):
        req = urllib.request.Request(url, method=method)
        with urllib.request.urlopen(req, timeout=TIMEOUT, context=self.ctx) as r:
            return r.status, dict(r.headers), r.read()

    def test_https_index_is_rendered(self):
        status, _, body = self.get(self.s["https_base"] + "/index.html")
        self.assertEqual(status, 200)
        page = body.decode()
        self.assertIn(f'id="https-port">{self.s["https_port"]}<', page)
        self.assertIn(f'id="ftp-port">{self.s["ftp"]["port"]}<', page)
        self.assertNotIn("{{", page)

    def test_certificate_names(self):
        for name, valid in (("localhost", True), ("127.0.0.1", True), ("lab.invalid", False)):
            with self.subTest(name=name):
                with socket.create_connection(("127.0.0.1", self.s["https_port"]),
                                              timeout=TIMEOUT) as raw:
                    if valid:
                        self.ctx.wrap_socket(raw, server_hostname=name).close()
                    else:
                        with self.assertRaises(ssl.SSLCertVerificationError):
                            self.ctx.wrap_socket(raw, server_hostname=name)

    def test_plain_http_serves_the_same_root(self):
        _, _, secure = self.get(self.s["https_base"] + "/index.html")
        status, _, plain = self.get(self.s["http_base"] + "/index.html")
        self.assertEqual(status, 200)
        self.assertEqual(plain, secure)

    def test_head_and_missing_files(self):
        size = os.path.getsize(os.path.join(self.s["docroot"], "index.html"))
        for base in (self.s["https_base"], self.s["http_base"]):
            with self.subTest(base=base):
                status, headers, body = self.get(base + "/index.html", "HEAD")
                self.assertEqual((status, body), (200, b""))
                self.assertEqual(int(headers["Content-Length"]), size)
                with self.assertRaises(urllib.error.HTTPError) as err:
                    self.get(base + "/no-such-file.txt")
                self.assertEqual(err.exception.code, 404)

    def test_keep_alive_connection_serves_several_requests(self):
        conn = http.client.HTTPSConnection("localhost", self.s["https_port"],
                                           timeout=TIMEOUT, context=self.ctx)
        try:
            for path, status in (("/index.html", 200), ("/nothing", 404), ("/", 200)):
                conn.request("GET", path)
                r = conn.getresponse()
                r.read()
                self.assertEqual(r.status, status, path)
        finally:
            conn.close()

    def test_docroot_holds_every_template_file(self):
        data = os.path.join(LAB_DIR, "data")
        for folder, _, files in os.walk(data):
            for name in files:
                rel = os.path.relpath(os.path.join(folder, name), data)
                with self.subTest(file=rel):
                    if name.endswith(".in"):
                        with open(os.path.join(self.s["docroot"], rel[:-3]),
                                  encoding="utf-8") as f:
                            self.assertNotIn("{{", f.read())
                    else:
                        # The program's own tarball, where one was made,
                        # stands in for the sample Linux build.
                        build = self.s.get("linux_build")
                        source = (build if build and os.path.basename(build) == name
                                  and rel.startswith("Lumbrel/Downloads/")
                                  else os.path.join(data, rel))
                        with open(source, "rb") as a, \
                                open(os.path.join(self.s["docroot"], rel), "rb") as b:
                            self.assertEqual(a.read(), b.read())

    def test_truncated_downloads_stop_half_way(self):
        path = "/Lumbrel/Downloads/TessaryLumbrelClient-3.8.5-Linux64.tar.gz"
        with open(self.s["docroot"] + path, "rb") as f:
            whole = f.read()
        conn = http.client.HTTPSConnection("localhost", self.s["https_port"],
                                           timeout=TIMEOUT, context=self.ctx)
        try:
            conn.request("GET", "/lab/truncated" + path)
            r = conn.getresponse()
            self.assertEqual((r.status, int(r.headers["Content-Length"])), (200, len(whole)))
            with self.assertRaises(http.client.IncompleteRead) as cut:
                r.read()
            self.assertEqual(cut.exception.partial, whole[:len(whole) // 2])
        finally:
            conn.close()
    def test_streams_answer_slowly_or_in_size(self):
        base = self.s["https_base"] + "/_lab/stream"
        status, headers, body = self.get(base + "?bytes=70000")
        self.assertEqual((status, body), (200, b"x" * 70000))
        self.assertEqual(int(headers["Content-Length"]), 70000)
        _, headers, body = self.get(self.s["http_base"] + "/_lab/stream?bytes=5&length=no")
        self.assertNotIn("Content-Length", headers)
        self.assertEqual(body, b"xxxxx")
        start = time.monotonic()
        _, _, body = self.get(base + "?bytes=3&every=0.3")
        self.assertEqual(body, b"xxx")
        self.assertGreaterEqual(time.monotonic() - start, 0.6)
        # A delayed answer keeps the client waiting.
        with self.assertRaises(OSError):
            with urllib.request.urlopen(base + "?delay=600", timeout=0.5, context=self.ctx) as r:
                r.read()

    def test_requests_are_logged(self):
        path = f"/log-check-{secrets.token_hex(4)}"
        with self.assertRaises(urllib.error.HTTPError):
            self.get(self.s["http_base"] + path)
        deadline = time.monotonic() + 5
        while time.monotonic() < deadline:
            with open(os.path.join(STATE_DIR, "http.log"), encoding="utf-8") as f:
                if any(path in line and "404" in line for line in f):
                    return
            time.sleep(0.05)
        self.fail(f"{path} not in http.log")


class _FTP(ftplib.FTP):
    """ftplib with a chosen data connection command: PASV, EPSV, PORT or EPRT."""

    def __init__(self, mode="PASV", **kwargs):
        self.mode = mode
        super().__init__(**kwargs)
        self.set_pasv(mode in ("PASV", "EPSV"))

    def makepasv(self):
        if self.mode == "EPSV":
            return ftplib.parse229(self.sendcmd("EPSV"), self.sock.getpeername())
        return super().makepasv()

    def makeport(self):
        # Like ftplib's, but listening on loopback only.
        sock = socket.create_server(("127.0.0.1", 0), backlog=1)
        port = sock.getsockname()[1]
        if self.mode == "EPRT":
            self.sendeprt("127.0.0.1", port)
        else:
            self.sendport("127.0.0.1", port)
        sock.settimeout(TIMEOUT)
        return sock


@needs_lab
class FTPTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.s = load_state()["ftp"]

    def connect(self, mode="PASV"):
        ftp = _FTP(mode, timeout=TIMEOUT)
        ftp.connect("127.0.0.1", self.s["port"])
        ftp.login(self.s["user"], self.s["password"])
        self.addCleanup(ftp.close)
        return ftp

    def upload(self, ftp, name, data, cmd="STOR", rest=None):
        ftp.storbinary(f"{cmd} {name}", io.BytesIO(data), rest=rest)

    def download(self, ftp, name, rest=None):
        chunks = []
        ftp.retrbinary(f"RETR {name}", chunks.append, rest=rest)
        return b"".join(chunks)

    def on_disk(self, name):
        with open(os.path.join(self.s["home"], name), "rb") as f:
            return f.read()

    def test_wrong_password_is_refused(self):
        ftp = _FTP(timeout=TIMEOUT)
        ftp.connect("127.0.0.1", self.s["port"])
        self.addCleanup(ftp.close)
        with self.assertRaises(ftplib.error_perm) as err:
            ftp.login(self.s["user"], self.s["password"] + "x")
        self.assertTrue(str(err.exception).startswith("530"))

    def test_passive_replies_name_loopback(self):
        ftp = self.connect()
        host, _ = ftplib.parse227(ftp.sendcmd("PASV"))
        self.assertEqual(host, "127.0.0.1")
        self.assertTrue(ftp.sendcmd("EPSV").startswith("229"))

    def test_transfers_in_every_data_mode(self):
        for mode in ("PASV", "EPSV", "PORT", "EPRT"):
            with self.subTest(mode=mode):
                ftp = self.connect(mode)
                name = f"mode-{mode}.bin"
                data = secrets.token_bytes(200_000)
                self.upload(ftp, name, data)
                self.assertEqual(self.on_disk(name), data)
                self.assertEqual(self.download(ftp, name), data)
                self.assertIn(name, ftp.nlst())
                self.assertIn(name, [n for n, _ in ftp.mlsd()])
                lines = []
                ftp.retrlines("LIST", lines.append)
                self.assertTrue(any(line.endswith(" " + name) for line in lines), lines)
                ftp.delete(name)

    def test_resumed_and_appended_transfers(self):
        ftp = self.connect()
        ftp.voidcmd("TYPE I")
        data = secrets.token_bytes(50_000)
        self.upload(ftp, "resume.bin", data[:20_000])
        self.assertEqual(ftp.size("resume.bin"), 20_000)
        self.upload(ftp, "resume.bin", data[20_000:40_000], rest=20_000)
        self.upload(ftp, "resume.bin", data[40_000:], cmd="APPE")
        self.assertEqual(ftp.size("resume.bin"), len(data))
        self.assertEqual(self.on_disk("resume.bin"), data)
        self.assertEqual(self.download(ftp, "resume.bin", rest=33_333), data[33_333:])
        ftp.delete("resume.bin")

    def test_folders(self):
        ftp = self.connect()
        folder = f"order-{secrets.token_hex(3)}"
        self.assertTrue(ftp.mkd(folder).endswith(folder))
        ftp.cwd(folder)
        self.upload(ftp, "photo.jpg", b"\xff\xd8 not really a jpeg")
        facts = dict(ftp.mlsd(facts=["type", "size"]))
        self.assertEqual(facts["photo.jpg"]["type"], "file")
        self.assertEqual(facts["photo.jpg"]["size"], "20")
        with self.assertRaises(ftplib.error_perm):
            ftp.rmd(f"../{folder}")  # not empty
        ftp.delete("photo.jpg")
        ftp.cwd("..")
        ftp.rmd(folder)
        self.assertFalse(os.path.exists(os.path.join(self.s["home"], folder)))

    def test_a_missing_folder_is_not_found_and_a_file_is_no_folder(self):
        ftp = self.connect()
        for path, code in ((f"missing-{secrets.token_hex(3)}", "550"), ("not-a-folder.bin", "501")):
            if code == "501":
                self.upload(ftp, path, b"x")
                self.addCleanup(lambda: os.remove(os.path.join(self.s["home"], "not-a-folder.bin")))
            with self.subTest(path=path), self.assertRaises(ftplib.error_perm) as err:
                list(ftp.mlsd(path))
            self.assertTrue(str(err.exception).startswith(code), err.exception)

    def test_changing_folders_never_moves_the_server_process(self):
        # Sessions are served by threads of one process: a CWD that moved the
        # process's own folder could leave it in a session's folder, which,
        # once removed, failed every CWD after it.
        pid = load_state()["pid"]
        before = os.readlink(f"/proc/{pid}/cwd")
        base = f"cwd-{secrets.token_hex(3)}"
        errors, seen, running = [], set(), threading.Event()
        running.set()

        def session(k):
            try:
                ftp = self.connect()
                ftp.mkd(f"{base}-{k}")
                for _ in range(40):
                    ftp.cwd(f"/{base}-{k}")
                    ftp.cwd("/")
                ftp.rmd(f"{base}-{k}")
                ftp.quit()
            except Exception as e:  # noqa: BLE001 - reported below
                errors.append(f"session {k}: {e!r}")

        threads = [threading.Thread(target=session, args=(k,)) for k in range(6)]
        for t in threads:
            t.start()
        while any(t.is_alive() for t in threads):
            seen.add(os.readlink(f"/proc/{pid}/cwd"))
        for t in threads:
            t.join(60)
        self.assertEqual(errors, [])
        self.assertEqual(seen | {before}, {before})
        ftp = self.connect()
        ftp.mkd(base)
        ftp.cwd(base)
        ftp.cwd("/")
        ftp.rmd(base)

    def test_eight_sessions_at_once_all_finish(self):
        # Like a transfer client with several sessions, run twice: each
        # session asks for sizes, sends files over EPSV and lists them; half
        # say QUIT, half just go. The server keeps answering throughout.
        sessions, files = 8, 25
        data = secrets.token_bytes(40_000)
        for run in range(2):
            base = f"sessions-{secrets.token_hex(3)}"
            done = []

            def session(k):
                ftp = self.connect("EPSV")
                folder = f"{base}-{k}"
                ftp.mkd(folder)
                ftp.voidcmd("TYPE I")
                for i in range(files):
                    with self.assertRaises(ftplib.error_perm):
                        ftp.size(f"{folder}/{i}.jpg")
                    self.upload(ftp, f"{folder}/{i}.jpg", data)
                    self.assertEqual(ftp.size(f"{folder}/{i}.jpg"), len(data))
                self.assertEqual(len(list(ftp.mlsd(folder))), files)
                if k % 2:
                    ftp.quit()
                else:
                    ftp.close()
                done.append(k)

            errors = at_once(sessions, session)
            with self.subTest(run=run):
                self.assertEqual(errors, [])
                self.assertEqual(sorted(done), list(range(sessions)))
                for k in range(sessions):
                    folder = os.path.join(self.s["home"], f"{base}-{k}")
                    self.assertEqual(len(os.listdir(folder)), files)
                # and the next session is served at once
                ftp = self.connect("EPSV")
                self.assertTrue(ftp.sendcmd("NOOP").startswith("200"))


class LabServerTest(unittest.TestCase):
    """A test of one of the lab's servers: `s` is its part of lab.json (the
    class's `server`), `ctx` a client context that trusts the lab's CA."""

    server = None

    @classmethod
    def setUpClass(cls):
        state = load_state()
        cls.s = state[cls.server]
        cls.ctx = ssl.create_default_context(cafile=state["ca_file"])


@needs_lab
class FTPOverTLSTest(LabServerTest):
    server = "ftp"

    def test_no_login_without_tls(self):
        ftp = ftplib.FTP(timeout=TIMEOUT)
        ftp.connect("127.0.0.1", self.s["tls_port"])
        self.addCleanup(ftp.close)
        with self.assertRaises(ftplib.error_perm):
            ftp.login(self.s["user"], self.s["password"])

    def test_protected_transfers(self):
        ftp = ftplib.FTP_TLS(context=self.ctx, timeout=TIMEOUT)
        ftp.connect("127.0.0.1", self.s["tls_port"])
        self.addCleanup(ftp.close)
        ftp.login(self.s["user"], self.s["password"])
        with self.assertRaises(ftplib.error_perm):
            ftp.storbinary("STOR clear.bin", io.BytesIO(b"x"))  # data in the clear
        ftp.prot_p()
        data = secrets.token_bytes(100_000)
        ftp.storbinary("STOR tls.bin", io.BytesIO(data))
        with open(os.path.join(self.s["home"], "tls.bin"), "rb") as f:
            self.assertEqual(f.read(), data)
        chunks = []
        ftp.retrbinary("RETR tls.bin", chunks.append)
        self.assertEqual(b"".join(chunks), data)
        ftp.delete("tls.bin")


@needs_lab
class ProftpdLogTest(LabServerTest):
    """proftpd in the foreground writes its log to stderr: the lab keeps it
    in the server's log, and no session waits on it, however many the lab
    has had."""
    server = "proftpd"

    # More sessions than an unread pipe (64 KiB) holds the two lines of.
    SESSIONS = 400

    def closed(self):
        with open(self.s["log"], encoding="utf-8", errors="replace") as f:
            return sum(line.rstrip().endswith("FTP session closed.") for line in f)

    def greet_and_quit(self, _k=None):
        with socket.create_connection(("127.0.0.1", self.s["port"]), timeout=TIMEOUT) as conn:
            reply = conn.makefile("rb")
            self.assertTrue(reply.readline().startswith(b"220 "))
            conn.sendall(b"QUIT\r\n")
            self.assertTrue(reply.readline().startswith(b"221 "))

    def wait_for_closed(self, count):
        # The line comes as the session ends, just after its 221; the bound
        # only catches a log that never gets it.
        deadline = time.monotonic() + 120
        while self.closed() < count and time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertGreaterEqual(self.closed(), count)

    def test_every_session_is_in_the_servers_log(self):
        before = self.closed()
        self.greet_and_quit()
        self.wait_for_closed(before + 1)
        for k in range(0, self.SESSIONS, 8):
            self.assertEqual(at_once(8, self.greet_and_quit), [])
        self.wait_for_closed(before + 1 + self.SESSIONS)


@needs_lab
class SMTPTest(LabServerTest):
    server = "smtp"

    def connect(self, tls=True, port=None):
        smtp = smtplib.SMTP("localhost", port or self.s["port"], timeout=TIMEOUT)
        self.addCleanup(smtp.close)
        smtp.ehlo("client.localhost")
        if tls:
            smtp.starttls(context=self.ctx)
            smtp.ehlo("client.localhost")
        return smtp

    def test_port_465_speaks_tls_from_the_first_byte(self):
        implicit = self.s["implicit_tls"]
        if not implicit:
            self.skipTest("no server on port 465 (not root)")
        self.assertEqual(implicit["port"], 465)
        with smtplib.SMTP_SSL(implicit["host"], 465, context=self.ctx, timeout=TIMEOUT) as smtp:
            smtp.ehlo("client.example")
            self.assertFalse(smtp.has_extn("starttls"))
            self.assertTrue(smtp.has_extn("auth"))
            smtp.login(self.s["user"], self.s["password"])

    def login(self, smtp, mechanism, password, initial_response=True):
        smtp.user, smtp.password = self.s["user"], password
        method = {"PLAIN": smtp.auth_plain, "LOGIN": smtp.auth_login,
                  "CRAM-MD5": smtp.auth_cram_md5}[mechanism]
        return smtp.auth(mechanism, method, initial_response_ok=initial_response)

    def test_nothing_before_starttls(self):
        smtp = self.connect(tls=False)
        self.assertTrue(smtp.has_extn("starttls"))
        self.assertFalse(smtp.has_extn("auth"))
        plain = base64.b64encode(f"\0{self.s['user']}\0{self.s['password']}".encode())
        self.assertEqual(smtp.docmd("AUTH", "PLAIN " + plain.decode())[0], 530)
        self.assertEqual(smtp.docmd("MAIL", "FROM:<a@localhost>")[0], 530)

    def test_mail_needs_auth(self):
        smtp = self.connect()
        self.assertEqual(smtp.docmd("MAIL", "FROM:<a@localhost>")[0], 530)

    def test_mechanisms(self):
        smtp = self.connect()
        self.assertEqual(set(smtp.esmtp_features["auth"].split()),
                         {"PLAIN", "LOGIN", "CRAM-MD5"})
        cases = [("PLAIN", True), ("PLAIN", False), ("LOGIN", True), ("LOGIN", False),
                 ("CRAM-MD5", False)]
        for mechanism, initial in cases:
            with self.subTest(mechanism=mechanism, initial_response=initial):
                code, _ = self.login(self.connect(), mechanism, self.s["password"], initial)
                self.assertEqual(code, 235)
                with self.assertRaises(smtplib.SMTPAuthenticationError) as err:
                    self.login(self.connect(), mechanism, self.s["password"] + "x", initial)
                self.assertEqual(err.exception.smtp_code, 535)

    def test_a_port_per_mechanism_offers_that_one_alone(self):
        for mechanism, port in self.s["mechanism_ports"].items():
            with self.subTest(mechanism=mechanism):
                smtp = self.connect(port=port)
                self.assertEqual(smtp.esmtp_features["auth"].split(), [mechanism])
                self.assertEqual(self.login(smtp, mechanism, self.s["password"])[0], 235)

    def test_the_answering_ports_store_the_mail_and_then_answer_it_otherwise(self):
        # (port, the client's wait for the answer, what the answer is: a
        # code, or the exception that stands for none)
        cases = [("held_port", 2, (smtplib.SMTPServerDisconnected, socket.timeout)),
                 ("late_port", 60, 250),
                 ("dropped_port", 60, smtplib.SMTPServerDisconnected)]
        for key, wait, answer in cases:
            with self.subTest(port=key):
                smtp = self.connect(port=self.s[key])
                self.login(smtp, "PLAIN", self.s["password"])
                token = secrets.token_hex(8)
                before = set(glob.glob(os.path.join(self.s["maildir"], "*.eml")))
                smtp.mail("customer@localhost")
                smtp.rcpt("orders@localhost")
                smtp.sock.settimeout(wait)
                message = f"Subject: Answered {token}\r\n\r\nx\r\n".encode()
                if isinstance(answer, int):
                    started = time.monotonic()
                    self.assertEqual(smtp.data(message)[0], answer)
                    self.assertGreaterEqual(time.monotonic() - started, 19)
                else:
                    with self.assertRaises(answer):
                        smtp.data(message)
                new = set(glob.glob(os.path.join(self.s["maildir"], "*.eml"))) - before
                stored = []
                for path in new:
                    with open(path, "rb") as f:
                        if token.encode() in f.read():
                            stored.append(path)
                self.assertEqual(len(stored), 1, new)

    def test_mail_is_stored_as_sent(self):
        smtp = self.connect()
        self.login(smtp, "CRAM-MD5", self.s["password"])
        token = secrets.token_hex(8)
        message = (f"From: Customer <customer@localhost>\r\n"
                   f"To: Lab <orders@localhost>\r\n"
                   f"Subject: Order {token}\r\n"
                   f"Message-ID: <{token}@localhost>\r\n"
                   f"Content-Type: text/plain; charset=utf-8\r\n"
                   f"Content-Transfer-Encoding: 8bit\r\n\r\n"
                   f"Grüße – 20 Abzüge bitte.\r\n"
                   f".a line starting with a dot\r\n").encode()
        before = set(glob.glob(os.path.join(self.s["maildir"], "*.eml")))
        refused = smtp.sendmail("customer@localhost", ["orders@localhost", "copy@localhost"],
                                message, mail_options=["BODY=8BITMIME"])
        self.assertEqual(refused, {})
        new = set(glob.glob(os.path.join(self.s["maildir"], "*.eml"))) - before
        stored = {}
        for path in new:
            with open(path, "rb") as f:
                stored[path] = f.read()
        mine = [p for p, content in stored.items() if token.encode() in content]
        self.assertEqual(len(mine), 1, new)
        self.assertEqual(stored[mine[0]], message)
        with open(mine[0][:-4] + ".json", encoding="utf-8") as f:
            envelope = json.load(f)
        self.assertEqual(envelope["mail_from"], "customer@localhost")
        self.assertEqual(envelope["rcpt_tos"], ["orders@localhost", "copy@localhost"])
        self.assertEqual(envelope["login"], self.s["user"])


@needs_lab
class TroubleSMTPTest(LabServerTest):
    """The misbehaving servers: a look at each one's fault (`s`: their ports)."""

    server = "smtp_trouble"

    def connect(self, behaviour, timeout=TIMEOUT):
        smtp = smtplib.SMTP("localhost", self.s[behaviour], timeout=timeout)
        self.addCleanup(smtp.close)
        return smtp

    def test_silent_server_says_nothing(self):
        with socket.create_connection(("127.0.0.1", self.s["silent"]), timeout=1) as s:
            with self.assertRaises(socket.timeout):
                s.recv(1)

    def test_faults_before_the_login(self):
        with self.assertRaises(smtplib.SMTPServerDisconnected):
            self.connect("close").ehlo()
        smtp = self.connect("out_of_turn")
        self.assertEqual(smtp.ehlo()[1], b"localhost a reply nobody asked for")
        self.assertEqual(self.connect("wrong_code").ehlo()[0], 354)
        smtp = self.connect("no_starttls")
        smtp.ehlo()
        self.assertFalse(smtp.has_extn("starttls"))
        self.assertTrue(smtp.has_extn("auth"))
        with self.assertRaises(ssl.SSLCertVerificationError):
            self.connect("wrong_name").starttls(context=self.ctx)

    def test_faults_after_the_message(self):
        def send(behaviour):
            smtp = self.connect(behaviour, timeout=2)
            smtp.starttls(context=self.ctx)
            smtp.login("anyone", "anything")
            return smtp.sendmail("a@localhost", ["b@localhost"], b"Subject: x\r\n\r\nx\r\n")
        for behaviour in ("close_after_data", "stall_after_data"):
            with self.subTest(behaviour=behaviour), self.assertRaises(
                    (smtplib.SMTPServerDisconnected, socket.timeout)):
                send(behaviour)
        self.assertEqual(send("no_quit_reply"), {})
        self.assertEqual(send("stall_at_quit"), {})
        self.assertEqual(send("trickle"), {})


if __name__ == "__main__":
    unittest.main(verbosity=2)
