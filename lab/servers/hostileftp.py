"""An FTP server whose name listings (NLST) are not lists of names, for the
failure tests of a client that decides from a listing what to delete.

Started per test, in the foreground, on a free loopback port:

    /usr/bin/python3 lab/servers/hostileftp.py --home DIR --mode MODE \
        [--user USER --password PASSWORD] [--sessions N --refusal 421|close] [--delay MS]

It prints one line "PORT <n>" once it accepts connections and serves until
it is ended (SIGTERM), its standard input closes, or 600 s have passed.
Apart from NLST it is the lab's ordinary FTP server on DIR (every right),
so the files a client leaves or deletes can be looked at on disk.

Modes (the answer to every NLST):
  garbage   binary noise: control characters, bytes that are not UTF-8
  long      the long format of LIST ("-rw-r--r-- 1 owner group ... name")
            instead of bare names
  endless   names without end, as fast as the client takes them
  plain     the ordinary answer

--delay MS: the port printed is that of a relay in front of the server's
control connection that delays each direction by MS milliseconds (data
connections go to the server directly).

--sessions N: at most N sessions at once; a further one is refused, with
"421 Too many connections" (--refusal 421, the default) or by closing the
connection before the greeting (--refusal close).
"""

import argparse
import os
import sys
import threading
import time

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import BufferedIteratorProducer, FTPHandler
from pyftpdlib.servers import ThreadedFTPServer

LIFETIME = 600
GARBAGE = (b"\x00\x01\x02\xff\xfe garbage \x1b[2J\x80\x81\r\n"
           b"\xc3\x28\xa0\xa1 \x07\x08\x7f\r\n" * 8)


class EndlessNames:
    """A producer for the data channel that never runs out."""

    def __init__(self):
        self.n = 0
        self.started = time.monotonic()

    def more(self):
        if time.monotonic() - self.started > LIFETIME:
            return b""
        self.n += 1
        return b"".join(b"name-%d-%d.jpg\r\n" % (self.n, i) for i in range(2048))


def handler_for(mode, sessions=0, refusal="421"):
    lock = threading.Lock()
    open_sessions = [0]

    class HostileHandler(FTPHandler):
        counted = False

        def handle(self):
            with lock:
                refused = sessions and open_sessions[0] >= sessions
                if not refused:
                    open_sessions[0] += 1
                    self.counted = True
            if not refused:
                return FTPHandler.handle(self)
            if refusal == "421":
                self.respond("421 Too many connections. Service temporarily unavailable.")
                self.close_when_done()
            else:
                self.close()
            return None

        def close(self):
            with lock:
                if self.counted:
                    self.counted = False
                    open_sessions[0] -= 1
            return FTPHandler.close(self)

        def ftp_NLST(self, path):
            if mode == "plain":
                return FTPHandler.ftp_NLST(self, path)
            try:
                if self.fs.isdir(path):
                    listing = sorted(self.run_as_current_user(self.fs.listdir, path))
                    basedir = path
                else:
                    self.fs.lstat(path)
                    listing = [os.path.basename(path)]
                    basedir = os.path.dirname(path)
            except OSError as err:
                self.respond("550 %s." % os.strerror(err.errno or 0))
                return None
            if mode == "garbage":
                self.push_dtp_data(GARBAGE, cmd="NLST")
            elif mode == "long":
                lines = self.fs.format_list(basedir, listing)
                self.push_dtp_data(BufferedIteratorProducer(lines), isproducer=True, cmd="NLST")
            else:
                self.push_dtp_data(EndlessNames(), isproducer=True, cmd="NLST")
            return path

    return HostileHandler


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--home", required=True)
    parser.add_argument("--mode", required=True, choices=("garbage", "long", "endless", "plain"))
    parser.add_argument("--user", default="photolab")
    parser.add_argument("--password", default="hostile")
    parser.add_argument("--sessions", type=int, default=0)
    parser.add_argument("--refusal", choices=("421", "close"), default="421")
    parser.add_argument("--delay", type=float, default=0.0)
    args = parser.parse_args(argv)

    authorizer = DummyAuthorizer()
    authorizer.add_user(args.user, args.password, os.path.abspath(args.home), perm="elradfmwMT")
    handler = handler_for(args.mode, args.sessions, args.refusal)
    handler.authorizer = authorizer
    handler.banner = "Tessary Lumbrel hostile FTP server ready."
    handler.permit_foreign_addresses = False
    handler.timeout = 120
    handler.use_sendfile = False
    server = ThreadedFTPServer(("127.0.0.1", 0), handler)
    server.max_cons = 16

    def watch_stdin():
        # The test that started the server closes it, or goes.
        try:
            while sys.stdin.buffer.read(4096):
                pass
        finally:
            server.close_all()
            os._exit(0)

    threading.Thread(target=watch_stdin, daemon=True).start()
    port = server.socket.getsockname()[1]
    if args.delay > 0:
        sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
        from servers.relay import DelayRelay
        relay = DelayRelay(port, args.delay / 1000.0)
        relay.start()
        port = relay.port
    print("PORT %d" % port, flush=True)
    ends = time.monotonic() + LIFETIME
    try:
        while time.monotonic() < ends:
            server.ioloop.loop(timeout=0.2, blocking=False)
    finally:
        server.close_all()
    return 0


if __name__ == "__main__":
    sys.exit(main())
