"""The lab's web servers: HTTPS and plain HTTP on one document root."""

import functools
import http.server
import os
import select
import socket
import ssl
import threading
import time
import urllib.parse

from .ports import listen_on_free_port

HANDSHAKE_TIMEOUT = 10
IDLE_TIMEOUT = 30
# A GET whose path holds this segment stalls: the headers and a first few
# bytes, then nothing until the client gives up (or STALL_SECONDS pass).
STALL_MARKER = "/stall/"
STALL_SECONDS = 60
STREAM_PATH = "/_lab/stream"
STREAM_LIMIT = 600  # a stream never holds its connection longer than this


class _Handler(http.server.SimpleHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "TessaryLumbrelLab/1.0"
    sys_version = ""
    timeout = IDLE_TIMEOUT
    extensions_map = {
        **http.server.SimpleHTTPRequestHandler.extensions_map,
        ".plist": "application/xml",
        ".xml": "application/xml",
        ".txt": "text/plain; charset=utf-8",
        ".html": "text/html; charset=utf-8",
        ".json": "application/json",
    }

    def log_message(self, fmt, *args):
        self.server.lab_log(f"{self.server.scheme} {self.client_address[0]} "
                            f"{fmt % args}")

    TRUNCATED = "/lab/truncated/"
    SLOW = "/lab/slow/"

    def do_GET(self):
        if self.path.split("?")[0] == STREAM_PATH:
            return self._stream()
        if STALL_MARKER in self.path:
            return self._stall()
        if self.path.startswith(self.TRUNCATED):
            return self._send_truncated(self.path[len(self.TRUNCATED) - 1:])
        if self.path.startswith(self.SLOW):
            return self._send_slowly(self.path[len(self.SLOW) - 1:])
        return super().do_GET()

    def _stall(self):
        self.send_response(200)
        self.send_header("Content-Type", "text/html; charset=utf-8")
        self.send_header("Content-Length", "1000000")
        self.end_headers()
        self.close_connection = True
        try:
            self.wfile.write(b"<html><body><ul>")
            self.wfile.flush()
            deadline = time.monotonic() + STALL_SECONDS
            while time.monotonic() < deadline:
                readable, _, _ = select.select([self.connection], [], [], 0.5)
                if readable and not self.connection.recv(1):
                    break  # the client has closed the connection
        except (OSError, ValueError):
            pass

    def end_headers(self):
        # The lab's files change at every start: never let a client cache them.
        self.send_header("Cache-Control", "no-store")
        super().end_headers()

    def _start_file(self, path):
        """The file at `path`, its headers sent (its full length announced);
        None, after a 404, where there is none."""
        local = self.translate_path(path)
        if not os.path.isfile(local):
            self.send_error(404)
            return None
        with open(local, "rb") as f:
            data = f.read()
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        return data

    def _send_slowly(self, path):
        # The whole file in pieces of 64 KiB with a short pause after each,
        # so a client sees its download progress in several steps.
        data = self._start_file(path)
        if data is None:
            return
        for start in range(0, len(data), 65536):
            self.wfile.write(data[start:start + 65536])
            self.wfile.flush()
            time.sleep(0.01)

    def _send_truncated(self, path):
        # A download cut off mid-way: the file's full length is announced,
        # its first half sent, then the connection closed.
        data = self._start_file(path)
        if data is None:
            return
        self.wfile.write(data[:len(data) // 2])
        self.wfile.flush()
        self.close_connection = True
    def _stream(self):
        """A slow or endless answer, for the clients' time limits and size caps:
        GET /_lab/stream?bytes=N&every=S&delay=D waits D seconds, then sends the
        headers of an N-byte answer (default 1000000) and its bytes ("x"), one
        byte every S seconds when S is given, else all at once; with
        length=no the headers do not announce the length. It stops when the
        client goes, and after STREAM_LIMIT seconds at most."""
        query = urllib.parse.parse_qs(urllib.parse.urlsplit(self.path).query)

        def number(name, default):
            try:
                return float(query[name][0])
            except (KeyError, ValueError):
                return default

        size, every, delay = int(number("bytes", 1000000)), number("every", 0), number("delay", 0)
        end = time.monotonic() + STREAM_LIMIT
        self.close_connection = True
        if not self._client_stays(min(delay, STREAM_LIMIT)):
            return
        self.send_response(200)
        self.send_header("Content-Type", "application/xml")
        if query.get("length", [""])[0] != "no":
            self.send_header("Content-Length", str(size))
        self.end_headers()
        try:
            if every <= 0:
                chunk = b"x" * 65536
                for start in range(0, size, len(chunk)):
                    self.wfile.write(chunk[:size - start])
                return
            for _ in range(size):
                self.wfile.write(b"x")
                self.wfile.flush()
                if time.monotonic() >= end or not self._client_stays(every):
                    return
        except OSError:
            pass  # the client went away

    def _client_stays(self, seconds):
        """Waits that long; False as soon as the client closes its side."""
        end = time.monotonic() + seconds
        while (left := end - time.monotonic()) > 0:
            readable, _, _ = select.select([self.connection], [], [], min(left, 0.5))
            if readable:
                # The request has been read: what comes now is either the
                # end of the connection or bytes the stream ignores.
                try:
                    if not self.connection.recv(4096):
                        return False
                except ssl.SSLWantReadError:
                    pass
                except OSError:
                    return False
        return True


class _Server(http.server.ThreadingHTTPServer):
    daemon_threads = True
    # A kept lab takes its ports of the last start again, still in TIME_WAIT
    # from its last connections; Linux allows that only when both the old
    # and the new socket asked for it (and never lets two servers listen on
    # one port all the same).
    allow_reuse_address = True

    def __init__(self, scheme, docroot, log_line, tls_context=None, port=0):
        handler = functools.partial(_Handler, directory=docroot)
        # The wanted port (a kept lab's) when it is free, else another.
        listen_on_free_port(lambda p: http.server.ThreadingHTTPServer.__init__(
            self, ("127.0.0.1", p), handler), port)
        self.scheme = scheme
        self.lab_log = log_line
        self.tls_context = tls_context

    def finish_request(self, request, client_address):
        if self.tls_context is None:
            return super().finish_request(request, client_address)
        # The handshake happens here, in the connection's own thread, so a
        # slow or broken client never holds up the accept loop.
        request.settimeout(HANDSHAKE_TIMEOUT)
        try:
            tls = self.tls_context.wrap_socket(request, server_side=True)
        except (ssl.SSLError, OSError) as e:
            self.lab_log(f"{self.scheme} {client_address[0]} TLS handshake failed: {e}")
            return
        try:
            self.RequestHandlerClass(tls, client_address, self)
        finally:
            try:
                tls.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            tls.close()


class WebServers:
    """HTTPS and HTTP servers on free loopback ports (the given ones when
    they are free), serving `docroot`."""

    def __init__(self, docroot, log_path, tls_context, https_port=0, http_port=0):
        self._log_file = open(log_path, "a", encoding="utf-8", buffering=1)
        self._lock = threading.Lock()
        self.https = _Server("https", docroot, self._log, tls_context, https_port)
        self.http = _Server("http", docroot, self._log, port=http_port)
        self._threads = []

    @property
    def https_port(self):
        return self.https.server_address[1]

    @property
    def http_port(self):
        return self.http.server_address[1]

    def _log(self, line):
        stamp = time.strftime("%Y-%m-%d %H:%M:%S")
        with self._lock:
            if not self._log_file.closed:
                self._log_file.write(f"{stamp} {line}\n")

    def start(self):
        for server in (self.https, self.http):
            t = threading.Thread(target=server.serve_forever,
                                 kwargs={"poll_interval": 0.2},
                                 name=f"lab-{server.scheme}", daemon=True)
            t.start()
            self._threads.append(t)

    def stop(self):
        for server in (self.https, self.http):
            if self._threads:
                server.shutdown()
            server.server_close()
        for t in self._threads:
            t.join(timeout=5)
        with self._lock:
            self._log_file.close()
