"""The loopback ports a lab's servers listen on.

A lab takes its ports from blocks of its own, below the kernel's range for
outgoing connections (ip_local_port_range, 32768-60999 on Debian), which
every client on the machine draws from. A process claims a block by
holding a lock on the block's file in a folder shared by every lab on the
machine; the lock goes with the process, however it ends (a lab killed
leaves its lock files, and their blocks are free). Within its blocks a
process hands out a port once until the server that had it gives it back
(a restarted server's passive ports), so that a lab that restarts its
servers again and again keeps to the blocks it has, and:
- no client connection and no other lab takes a port the lab holds, and a
  server that goes away for a while comes back on its own port;
- a kept lab records its block and claims it again at its next start,
  from blocks that fresh labs never claim, so its ports are still free.
A port that something else on the machine holds is passed over.
"""

import errno
import fcntl
import os
import random
import socket
import tempfile
import threading

from .util import LabError

FIRST_PORT = 20000
BLOCK_SIZE = 128
KEPT_BLOCKS = 16  # the first blocks: for kept labs only
KEPT_PORTS = (FIRST_PORT, FIRST_PORT + KEPT_BLOCKS * BLOCK_SIZE)
LOCK_DIR = os.path.join(tempfile.gettempdir(), "tessary-lumbrel-lab-ports")


def ephemeral_low():
    """The first port of the kernel's range for outgoing connections."""
    try:
        with open("/proc/sys/net/ipv4/ip_local_port_range") as f:
            return int(f.read().split()[0])
    except (OSError, ValueError, IndexError):
        return 32768


def _block_count():
    return max((ephemeral_low() - FIRST_PORT) // BLOCK_SIZE, KEPT_BLOCKS + 1)


def _lock_block(index):
    """The open, locked file of block `index`, or None if another process
    holds it (or it cannot be locked by this user)."""
    try:
        os.makedirs(LOCK_DIR, exist_ok=True)
        os.chmod(LOCK_DIR, 0o1777)  # labs of every user share it
    except PermissionError:
        pass  # another user's folder: usable as it is
    path = os.path.join(LOCK_DIR, f"{FIRST_PORT + index * BLOCK_SIZE}.lock")
    try:
        fd = os.open(path, os.O_RDONLY | os.O_CREAT | os.O_NOFOLLOW | os.O_CLOEXEC, 0o644)
    except OSError:
        return None
    try:
        fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
    except OSError:
        os.close(fd)
        return None
    return fd


def held_by_a_lab(port):
    """Whether a lab holds the block of `port` (a lock on the block's file,
    taken by any process, this one included)."""
    fd = _lock_block((port - FIRST_PORT) // BLOCK_SIZE)
    if fd is None:
        return True
    os.close(fd)
    return False


class _Blocks:
    def __init__(self):
        self.lock = threading.Lock()
        self.held = []      # (first port, lock fd), the oldest first
        self.given = set()  # ports handed out or set aside

    def claim(self, kept, wanted_first=None, set_aside=()):
        with self.lock:
            return self._claim(kept, wanted_first, set_aside)

    def _claim(self, kept, wanted_first=None, set_aside=()):
        count = _block_count()
        indices = list(range(KEPT_BLOCKS)) if kept else list(range(KEPT_BLOCKS, count))
        random.SystemRandom().shuffle(indices)
        if wanted_first is not None and (wanted_first - FIRST_PORT) % BLOCK_SIZE == 0:
            wanted = (wanted_first - FIRST_PORT) // BLOCK_SIZE
            if 0 <= wanted < count:
                indices = [wanted] + [i for i in indices if i != wanted]
        for index in indices:
            if any(first == FIRST_PORT + index * BLOCK_SIZE for first, _ in self.held):
                continue
            fd = _lock_block(index)
            if fd is not None:
                first = FIRST_PORT + index * BLOCK_SIZE
                self.held.append((first, fd))
                self.given.update(set_aside)
                return first
        raise LabError(f"no free block of {BLOCK_SIZE} loopback ports from {FIRST_PORT} "
                       f"(all are held by other labs; see {LOCK_DIR})")

    def take(self, count=1):
        """The first of `count` consecutive ports of this process's blocks
        that none holds (handed out and not given back); a new block when
        none of its blocks has them."""
        with self.lock:
            while True:
                for first, _ in self.held:
                    start = self._free_run(first, count)
                    if start is not None:
                        self.given.update(range(start, start + count))
                        return start
                self._claim(kept=False)

    def _free_run(self, first, count):
        run = 0
        for port in range(first, first + BLOCK_SIZE):
            run = 0 if port in self.given else run + 1
            if run == count:
                return port - count + 1
        return None

    def give_back(self, ports):
        with self.lock:
            self.given.difference_update(ports)

    def blocks(self):
        with self.lock:
            return [first for first, _ in self.held]


_blocks = _Blocks()


def claim_block(kept, wanted_first=None, set_aside=()):
    """Claims the block this lab's ports come from: for a kept lab, the
    block `wanted_first` of its last start when it is free (its ports
    `set_aside` are then not handed out to other servers); returns the
    block's first port."""
    return _blocks.claim(kept, wanted_first, set_aside)


def give_back(ports):
    """Ports handed out (take, free_ports) that their server no longer
    holds: this lab hands them out again."""
    _blocks.give_back(ports)


def held_blocks():
    """The first ports of the blocks this process holds."""
    return _blocks.blocks()


def _taken(error):
    # pyftpdlib raises an OSError around the OSError of its bind.
    cause = error.args[0] if error.args and isinstance(error.args[0], OSError) else error
    return cause.errno in (errno.EADDRINUSE, errno.EACCES)


def listen_on_free_port(bind, wanted=0):
    """Calls bind(port) with `wanted` (a kept lab's port, or the port a
    server had before it went away) and then with this lab's next ports
    until one is not taken; returns what bind returned. bind raises
    OSError for a taken port."""
    if wanted:
        try:
            return bind(wanted)
        except OSError as e:
            if not _taken(e):
                raise
    for _ in range(4 * BLOCK_SIZE):
        try:
            return bind(_blocks.take())
        except OSError as e:
            if not _taken(e):
                raise
    raise LabError("no free loopback port in this lab's blocks")


IPV6_HOST = "::1"
_ipv6 = None


def ipv6_loopback():
    """Whether the machine has the IPv6 loopback address, ::1 (a container
    or a kernel without IPv6 may not): the lab's FTP, SFTP, vsftpd and SMTP
    servers then listen there as well, on the same ports."""
    global _ipv6
    if _ipv6 is None:
        try:
            with socket.socket(socket.AF_INET6, socket.SOCK_STREAM) as s:
                s.bind((IPV6_HOST, 0))
            _ipv6 = True
        except OSError:
            _ipv6 = False
    return _ipv6


def loopback_hosts(ipv6=True):
    """The loopback addresses a server listens on: 127.0.0.1, and ::1 where
    the machine has it (and ipv6 is asked for), as (family, host)."""
    hosts = [(socket.AF_INET, "127.0.0.1")]
    if ipv6 and ipv6_loopback():
        hosts.append((socket.AF_INET6, IPV6_HOST))
    return hosts


def bind_loopback(port, ipv6=True, reuse=True):
    """Stream sockets bound (not listening yet) to `port` on each loopback
    address (loopback_hosts), the IPv4 one first; raises OSError, with none
    left open, when the port is taken on any of them. reuse: the port of a
    connection in TIME_WAIT counts as free (a kept lab's port again)."""
    sockets = []
    try:
        for family, host in loopback_hosts(ipv6):
            sock = socket.socket(family, socket.SOCK_STREAM)
            sockets.append(sock)
            if reuse:
                sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
            sock.bind((host, port))
    except OSError:
        for sock in sockets:
            sock.close()
        raise
    return sockets


def _binds(port):
    """Whether the port is free on every loopback address."""
    try:
        for sock in bind_loopback(port, reuse=False):
            sock.close()
        return True
    except OSError as e:
        if _taken(e):
            return False
        raise


def free_port():
    """One of this lab's ports, free now on every loopback address, for a
    server that binds by itself (sshd, vsftpd)."""
    return free_ports(1)


def free_ports(count):
    """The first of `count` consecutive ports of this lab's, free now on
    every loopback address (for vsftpd's passive mode). Ports passed over
    for being taken now (another program's, or in TIME_WAIT after a
    restarted server's connections) may be handed out later."""
    passed_over = []
    try:
        for _ in range(4 * BLOCK_SIZE):
            first = _blocks.take(count)
            if all(_binds(port) for port in range(first, first + count)):
                return first
            passed_over.append(first)
    finally:
        for first in passed_over:
            _blocks.give_back(range(first, first + count))
    raise LabError(f"no {count} free loopback ports in a row in this lab's blocks")
