"""A TCP relay that delays each direction, standing in for a distant server.

Every connection to the relay's port is forwarded to the target port; each
chunk of bytes, in either direction, is passed on `delay` seconds after it
arrived, in order: the latency of a long network path (a delay of 25 ms
makes a round trip of 50 ms). A relay given a `Line` also passes each
direction's bytes no faster than the line's rate that way, the rate shared
by every connection of every relay on that line, as a customer's uplink is
one pipe whatever the number of sessions over it.
"""

import collections
import fcntl
import socket
import struct
import sys
import termios
import threading
import time

from .ports import listen_on_free_port

CHUNK = 256 * 1024
# What one read takes in on a line of limited rate: small enough that the
# connections sharing the line take turns at it.
LINE_PIECE = 16 * 1024
# How many bytes a line lets pass at once after a pause (its bucket's size).
LINE_BURST = 64 * 1024
# How long a socket that is to be closed may take to send what it still
# holds (a peer that has stopped reading never takes it).
DRAIN_BOUND = 30.0
END, RESET = "end", "reset"  # how a direction ended
TCP_CLOSE = 7  # the state of a connection that was reset (tcp_states.h)


class TokenBucket:
    """Bytes at `rate` per second, at most LINE_BURST at once. A taker
    reserves its bytes at once, in the order the takers come, and waits
    until they are earned: the bucket may owe, which keeps the turns fair."""

    def __init__(self, rate):
        self.rate = float(rate)
        self._lock = threading.Lock()
        self._tokens = float(LINE_BURST)
        self._at = time.monotonic()

    def take(self, n):
        with self._lock:
            now = time.monotonic()
            self._tokens = min(float(LINE_BURST), self._tokens + (now - self._at) * self.rate)
            self._at = now
            self._tokens -= n
            wait = -self._tokens / self.rate if self._tokens < 0 else 0.0
        if wait > 0:
            time.sleep(wait)


class Line:
    """A customer's line: `up` bytes per second toward the servers, `down`
    bytes per second back (0: that way is not limited)."""

    def __init__(self, up=0, down=0):
        self.up = TokenBucket(up) if up > 0 else None
        self.down = TokenBucket(down) if down > 0 else None


class DelayRelay:
    def __init__(self, target_port, delay, host="127.0.0.1", once=False, wait=60, line=None):
        """once: relay a single connection, then stop listening (and stop
        listening after `wait` seconds without one): for an FTP data
        connection. line: the `Line` whose rates this relay's connections
        share."""
        self.target = (host, target_port)
        self.delay = delay
        self.line = line or Line()
        self.once = once
        self.wait = wait
        self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        if once:
            self.listener.bind((host, 0))  # a data connection's: any port
        else:
            listen_on_free_port(lambda p: self.listener.bind((host, p)))
        self.listener.listen(64)
        self.port = self.listener.getsockname()[1]
        self._stopped = threading.Event()
        self._lock = threading.Lock()
        self._sockets = set()
        self._thread = None

    def start(self):
        self._thread = threading.Thread(target=self._accept, name="lab-relay", daemon=True)
        self._thread.start()

    def stop(self):
        self._stopped.set()
        try:
            self.listener.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        self.listener.close()
        with self._lock:
            for s in list(self._sockets):
                _close(s)
            self._sockets.clear()
        if self._thread:
            self._thread.join(timeout=5)

    def _accept(self):
        if self.once:
            self.listener.settimeout(self.wait)
        while not self._stopped.is_set():
            try:
                client, _ = self.listener.accept()
            except OSError as e:  # stopped, no connection in time, or a passing fault
                if self.once or self._stopped.is_set():
                    if self.once:
                        self.listener.close()
                    return
                # One connection that went before it was taken, or no
                # descriptor free for a moment: the relay serves on.
                print(f"relay on port {self.port}: a connection was not taken: {e}",
                      file=sys.stderr, flush=True)
                time.sleep(0.05)
                continue
            if self.once:
                self.listener.close()
                self._stopped.set()
                client.settimeout(None)
            self._relay(client)

    def _relay(self, client):
        upstream = None
        try:
            upstream = socket.create_connection(self.target, timeout=5)
            upstream.settimeout(None)
            for s in (client, upstream):
                s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        except OSError:  # the server or the client is gone already
            for s in (client, upstream):
                if s is not None:
                    _close(s)
            return
        with self._lock:
            self._sockets.update((client, upstream))
        ends = _Ends((client, upstream), self._forget)
        for src, dst, bucket in ((client, upstream, self.line.up), (upstream, client, self.line.down)):
            _Direction(src, dst, self.delay, ends, bucket).start()

    def _forget(self, ends):
        with self._lock:
            self._sockets.difference_update(ends.sockets)
        for s in ends.sockets:
            if s in ends.reset:
                _reset(s)
            else:
                _drain(s)
                _close(s)


class _Ends:
    """The two sockets of one connection, closed once both directions have
    ended. A direction whose receiver is gone ends at once, dropping what it
    still held; the other still delivers every byte it took (a client that
    closes while the server is still sending it something must not cut off
    the end of its own data on the way to the server). A socket is closed
    only once the kernel has sent all it took: a close while bytes are
    queued and the peer's are unread resets the connection and loses them."""

    def __init__(self, sockets, forget):
        self.sockets, self.forget = sockets, forget
        self.lock = threading.Lock()
        self.open_directions = 2
        self.reset = set()  # sockets to close with a reset (their linger is 0)
        self.were_reset = set()  # sockets whose peer reset them (told to one call only)
        self.shut = set()  # sockets whose sending side this relay has ended

    def was_reset(self, s):
        """Whether the peer of s reset the connection (the kernel reports a
        reset to one call only, which may have been the other direction's
        send: then it is noted here, or the connection is closed without
        this relay having ended its side)."""
        with self.lock:
            if s in self.were_reset:
                return True
            if s in self.shut:
                return False
        try:
            return s.getsockopt(socket.IPPROTO_TCP, socket.TCP_INFO, 1)[0] == TCP_CLOSE
        except OSError:
            return False

    def direction_done(self):
        with self.lock:
            self.open_directions -= 1
            last = self.open_directions == 0
        if last:
            self.forget(self)


class _Direction:
    """One direction of one connection: a reader that stamps each chunk and
    a writer that sends it once its time has come. On a line of limited
    rate the reader takes in no more than the line lets through, so the
    sender is held back as by a slow link, not by the relay's memory."""

    def __init__(self, src, dst, delay, ends, bucket=None):
        self.src, self.dst, self.delay, self.ends = src, dst, delay, ends
        self.bucket = bucket
        self.queue = collections.deque()
        self.ready = threading.Condition()
        self.broken = False  # the receiver is gone: what arrives is dropped

    def start(self):
        for target in (self._read, self._write):
            threading.Thread(target=target, name="lab-relay-pipe", daemon=True).start()

    def _put(self, data):
        with self.ready:
            if not self.broken:
                self.queue.append((time.monotonic() + self.delay, data))
                self.ready.notify()

    def _read(self):
        end = END
        size = LINE_PIECE if self.bucket else CHUNK
        try:
            while True:
                data = self.src.recv(size)
                if not data:
                    break
                if self.bucket:
                    self.bucket.take(len(data))
                self._put(data)
        except ConnectionResetError:
            end = RESET
        except OSError:
            pass
        if end is END and self.ends.was_reset(self.src):
            end = RESET
        self._put(end)  # end of this direction

    def _write(self):
        try:
            while True:
                with self.ready:
                    while not self.queue:
                        self.ready.wait()
                    due, data = self.queue.popleft()
                wait = due - time.monotonic()
                if wait > 0:
                    time.sleep(wait)
                if data is END:
                    with self.ends.lock:
                        self.ends.shut.add(self.dst)
                    self.dst.shutdown(socket.SHUT_WR)
                    self.ends.direction_done()
                    return
                if data is RESET:
                    # The receiver gets what came before the reset, then the
                    # reset (not an end it would take for a clean one).
                    _drain(self.dst)
                    self.dst.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
                    with self.ends.lock:
                        self.ends.reset.add(self.dst)
                    # Wakes the other direction's reader, sending nothing.
                    self.dst.shutdown(socket.SHUT_RD)
                    self.ends.direction_done()
                    return
                self.dst.sendall(data)
        except OSError as e:
            if isinstance(e, ConnectionResetError):
                with self.ends.lock:
                    self.ends.were_reset.add(self.dst)
            # The receiver is gone: this direction ends here.
            with self.ready:
                self.broken = True
                self.queue.clear()
            self.ends.direction_done()


def _drain(s):
    """Waits until the kernel has sent every byte s took and the peer has
    acknowledged it (SIOCOUTQ), at most DRAIN_BOUND seconds."""
    deadline = time.monotonic() + DRAIN_BOUND
    while time.monotonic() < deadline:
        try:
            queued = struct.unpack("i", fcntl.ioctl(s.fileno(), termios.TIOCOUTQ, b"\0" * 4))[0]
        except (OSError, ValueError):  # closed already (the relay stopped)
            return
        if queued == 0:
            return
        time.sleep(0.005)


def _reset(s):
    try:
        s.close()  # its linger is 0: the peer gets a reset
    except OSError:
        pass


def _close(s):
    try:
        s.shutdown(socket.SHUT_RDWR)
    except OSError:
        pass
    try:
        s.close()
    except OSError:
        pass
