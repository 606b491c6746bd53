"""An FTP server that misbehaves as a test asks: name listings (NLST) that
are not lists of names, for the failure tests of a client that decides from
a listing what to delete; sessions refused; TLS offered and then refused;
uploads cut and answered as whole, or given up.

Started per test, in the foreground, on a free loopback port:

    /usr/bin/python3 lab/servers/hostileftp.py --home DIR --mode MODE \
        [--user USER --password PASSWORD] [--sessions N --refusal 421|close] [--delay MS] \
        [--tls CERT KEY [--tls13-once | --tls13-lifetime S]] [--refuse-from FILE] [--cut BYTES --cuts N] [--give-up BYTES --then 451|reset|oops]
        [--log FILE]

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

--tls CERT KEY: explicit FTP over TLS is offered (AUTH TLS, PROT P), not
required.

--tls13-once (with --tls): TLS 1.3 only, required for the login and on
every data connection, and each data connection must resume the login's
TLS session, as vsftpd and proftpd require; but the login's tickets are
the only ones (a data connection gets none), and a ticket resumes one
connection only (the server keeps its tickets single use, as one that
guards early data against replay does), so a data connection that offers
a ticket already used is refused: "522 SSL connection failed: session
reuse required." (vsftpd's words), after its transfer command.

--tls13-lifetime S (with --tls): the same, but a ticket resumes any number
of connections, for S seconds after the server gave it; a data connection
that offers one older is refused alike.

--refuse-from FILE: at each AUTH and PROT command the server reads FILE
(when it exists): a word "AUTH" in it refuses AUTH with "502 Command not
implemented." (as a server without TLS, or a man in the middle, answers),
a word "PROT" refuses PROT with "536 Requested PROT level not supported.".
The test writes and removes the file while the server runs.

--cut BYTES --cuts N: the first N uploads (STOR, APPE) that bring more than
BYTES are cut: the server keeps their first BYTES bytes only, throws the
rest away, and answers "226 Transfer complete." all the same, as a server
does whose data connection was reset under it.

--give-up BYTES --then 451|reset|oops: the first upload that brings more
than BYTES is given up: the server resets its data connection under the
client still sending, as vsftpd does when it cannot write the file, and
then either answers "451 Failure writing to local file." on the control
connection (451), as vsftpd does, or resets the control connection too
without a word (reset), as a server does that goes away, or answers
"500 OOPS: priv_sock_get_int" and closes the control connection (oops), as
vsftpd does when it is stopped under a session.

--no-mlsd: MLSD is refused with "500 Command not understood." (as vsftpd
answers), so a client lists a folder with LIST.

--listing STYLE: the long listings give no size that a client reading
the Unix format finds: "dos" answers LIST with DOS/Windows lines
("12-01-24  10:00AM      123456 photo 1.jpg", "<DIR>" for a folder),
"seven" with seven fields, the group left out ("-rw-r--r-- 1 owner 123456
Jan 12 10:00 name"), "iso" with ISO dates ("-rw-r--r-- 1 owner group
123456 2024-01-12 10:00 name"); each of these refuses MLSD with 500.
"mlsd-nosize" answers MLSD without the size fact (LIST as usual).
SIZE answers as usual.

--refuse-rmd: RMD is refused with "550 Permission denied." (a lab that
lets its customers remove files but not folders); the folder stays.

--log FILE: every command the server receives, one line each ("<- USER
photolab"; PASS's argument masked), written as it arrives.
"""

import argparse
import ctypes
import logging
import os
import socket
import stat
import struct
import sys
import threading
import time

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.filesystems import AbstractedFS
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


class CutFile:
    """A file being received that keeps only its first `keep` bytes when
    `take_cut()`, asked once more bytes come than that, allows it."""

    def __init__(self, file_obj, keep, take_cut):
        self._file = file_obj
        self._room = keep
        self._take_cut = take_cut
        self._cutting = None

    def write(self, chunk):
        if self._cutting is None and len(chunk) > self._room:
            self._cutting = self._take_cut()
        if not self._cutting:
            self._room -= len(chunk)
            return self._file.write(chunk)
        kept = chunk[:max(self._room, 0)]
        self._room -= len(kept)
        if kept:
            self._file.write(kept)
        return len(chunk)

    def __getattr__(self, name):
        return getattr(self._file, name)


class GivingUpFile:
    """A file being received whose server gives up, once more than `keep`
    bytes come, when `give_up()` (asked then) says so."""

    def __init__(self, file_obj, keep, give_up):
        self._file = file_obj
        self._room = keep
        self._give_up = give_up
        self._asked = False

    def write(self, chunk):
        if not self._asked and len(chunk) > self._room:
            self._asked = True
            if self._give_up():
                return len(chunk)
        self._room -= len(chunk)
        return self._file.write(chunk)

    def __getattr__(self, name):
        return getattr(self._file, name)


def _reset_on_close(sock):
    # Closed with a zero linger, a TCP connection is reset, not ended.
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))


def _tls_base():
    sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    from servers.ftp import _tls_handlers
    return _tls_handlers()


def listing_line(style, name, st):
    """One LIST line of the style for an entry (its os.stat)."""
    stamp = time.localtime(st.st_mtime)
    folder = stat.S_ISDIR(st.st_mode)
    if style == "dos":
        size = "<DIR>" if folder else str(st.st_size)
        return "%s  %s %14s %s\r\n" % (time.strftime("%m-%d-%y", stamp), time.strftime("%I:%M%p", stamp),
                                       size, name)
    mode = stat.filemode(st.st_mode)
    if style == "seven":
        return "%s 1 owner %d %s %s\r\n" % (mode, st.st_size, time.strftime("%b %d %H:%M", stamp), name)
    return "%s 1 owner group %d %s %s\r\n" % (mode, st.st_size, time.strftime("%Y-%m-%d %H:%M", stamp), name)


def _tls13_only(base, once, lifetime):
    """The TLS handler taking TLS 1.3 only, each data connection refused
    unless it resumed the login's session: once, with a ticket of the login
    never used before (a data connection gets none); else with a ticket
    given less than `lifetime` seconds before."""
    from OpenSSL import SSL
    from OpenSSL.SSL import _ffi, _lib

    context = SSL.Context(SSL.TLS_SERVER_METHOD)
    context.use_certificate_chain_file(base.certfile)
    context.use_privatekey_file(base.keyfile)
    context.set_min_proto_version(SSL.TLS1_3_VERSION)
    context.set_session_id(b"hostileftp")
    if once:
        # With early data allowed, OpenSSL guards against replay by taking
        # every ticket out of its cache once it resumed a connection.
        _lib.SSL_CTX_set_max_early_data(context._context, 16384)
    if lifetime:
        context.set_timeout(lifetime)

    libssl = ctypes.CDLL("libssl.so.3")  # the library pyOpenSSL's binding uses
    libssl.SSL_set_num_tickets.argtypes = (ctypes.c_void_p, ctypes.c_size_t)

    class TLS13DTPHandler(base.dtp_handler):
        refused = False  # the connection did not resume the login's session

        def secure_connection(self, ssl_context):
            super().secure_connection(ssl_context)
            if once:
                libssl.SSL_set_num_tickets(int(_ffi.cast("uintptr_t", self.socket._ssl)), 0)

        def handle_ssl_established(self):
            self.refused = not _lib.SSL_session_reused(self.socket._ssl)
            if not self.refused:
                return super().handle_ssl_established()
            if self._initialized:  # else at its transfer command
                self.refuse()
            return None

        def refuse(self):
            self.cmd_channel.respond("522 SSL connection failed: session reuse required.")
            self.close()

        def enable_receiving(self, type, cmd):
            return self.refuse() if self.refused else super().enable_receiving(type, cmd)

        def push(self, data):
            return self.refuse() if self.refused else super().push(data)

        def push_with_producer(self, producer):
            return self.refuse() if self.refused else super().push_with_producer(producer)

    handler = type("TLS13Handler", (base,), {"ssl_context": context, "dtp_handler": TLS13DTPHandler})
    handler.tls_control_required = handler.tls_data_required = True
    return handler


def handler_for(mode, sessions=0, refusal="421", tls=None, refuse_from=None, cut=0, cuts=0, log=None,
                mlsd=True, listing=None, refuse_rmd=False, give_up_at=0, then="451", tls13_once=False,
                tls13_lifetime=0):
    lock = threading.Lock()
    style = listing  # the long listings' format, or None
    open_sessions = [0]
    cuts_left = [cuts]
    give_ups_left = [1 if give_up_at else 0]
    base = FTPHandler
    if tls:
        base = _tls_base()
        base.certfile, base.keyfile = tls
        base.tls_control_required = False
        base.tls_data_required = False
        if tls13_once or tls13_lifetime:
            base = _tls13_only(base, tls13_once, tls13_lifetime)

    def take_cut():
        with lock:
            if cuts_left[0] <= 0:
                return False
            cuts_left[0] -= 1
            return True

    def give_up(cmd):
        with lock:
            if give_ups_left[0] <= 0:
                return False
            give_ups_left[0] -= 1
        dtp = cmd.data_channel
        _reset_on_close(dtp.socket)
        dtp.transfer_finished = False
        last_words = {"451": "451 Failure writing to local file.", "oops": "500 OOPS: priv_sock_get_int"}
        dtp._resp = ((last_words[then], logging.getLogger("pyftpdlib").info) if then in last_words else ())
        if then == "reset":
            _reset_on_close(cmd.socket)
        dtp.close()
        if then == "reset":
            cmd.close()
        elif then == "oops":
            cmd.close_when_done()
        return True

    class CuttingFS(AbstractedFS):
        def open(self, filename, mode):
            f = AbstractedFS.open(self, filename, mode)
            if cut and any(m in mode for m in "wa+"):
                return CutFile(f, cut, take_cut)
            if give_up_at and any(m in mode for m in "wa+"):
                cmd = self.cmd_channel
                return GivingUpFile(f, give_up_at, lambda: give_up(cmd))
            return f

        def format_list(self, basedir, listing, ignore_err=True):
            if style not in ("dos", "seven", "iso"):
                yield from AbstractedFS.format_list(self, basedir, listing, ignore_err)
                return
            for name in listing:
                try:
                    st = self.lstat(os.path.join(basedir, name))
                except OSError:
                    continue
                yield listing_line(style, name, st).encode("utf8", self.cmd_channel.unicode_errors)

        def format_mlsx(self, basedir, listing, perms, facts, ignore_err=True):
            if style == "mlsd-nosize":
                facts = [f for f in facts if f != "size"]
            return AbstractedFS.format_mlsx(self, basedir, listing, perms, facts, ignore_err)

    def refused(word):
        try:
            with open(refuse_from) as f:
                return word in f.read().split()
        except (OSError, TypeError):
            return False

    class HostileHandler(base):
        counted = False

        def pre_process_command(self, line, cmd, arg):
            if log:
                shown = "PASS ******" if cmd == "PASS" else line
                with lock, open(log, "a") as f:
                    f.write("<- %s\n" % shown)
            return base.pre_process_command(self, line, cmd, arg)

        def ftp_RMD(self, path):
            if refuse_rmd:
                return self.respond("550 Permission denied.")
            return base.ftp_RMD(self, path)

        def ftp_MLSD(self, path):
            if not mlsd or style in ("dos", "seven", "iso"):
                return self.respond("500 Command not understood.")
            return base.ftp_MLSD(self, path)

        def ftp_AUTH(self, arg):
            if refused("AUTH"):
                return self.respond("502 Command not implemented.")
            return base.ftp_AUTH(self, arg)

        def ftp_PROT(self, arg):
            if refused("PROT"):
                return self.respond("536 Requested PROT level not supported.")
            return base.ftp_PROT(self, arg)

        def handle(self):
            with lock:
                refused = sessions and open_sessions[0] >= sessions
                if not refused:
                    open_sessions[0] += 1
                    self.counted = True
            if not refused:
                return base.handle(self)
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
            return base.close(self)

        def ftp_NLST(self, path):
            if mode == "plain":
                return base.ftp_NLST(self, path)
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

    HostileHandler.abstracted_fs = CuttingFS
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
    parser.add_argument("--tls", nargs=2, metavar=("CERT", "KEY"))
    parser.add_argument("--tls13-once", action="store_true")
    parser.add_argument("--tls13-lifetime", type=int, default=0)
    parser.add_argument("--refuse-from")
    parser.add_argument("--cut", type=int, default=0)
    parser.add_argument("--cuts", type=int, default=0)
    parser.add_argument("--log")
    parser.add_argument("--no-mlsd", action="store_true")
    parser.add_argument("--listing", choices=("dos", "seven", "iso", "mlsd-nosize"))
    parser.add_argument("--refuse-rmd", action="store_true")
    parser.add_argument("--give-up", type=int, default=0)
    parser.add_argument("--then", choices=("451", "reset", "oops"), default="451")
    args = parser.parse_args(argv)

    authorizer = DummyAuthorizer()
    authorizer.add_user(args.user, args.password, os.path.abspath(args.home), perm="elradfmwMT")
    handler = handler_for(args.mode, args.sessions, args.refusal, args.tls, args.refuse_from, args.cut,
                          args.cuts, args.log, not args.no_mlsd, args.listing, args.refuse_rmd, args.give_up,
                          args.then, args.tls13_once, args.tls13_lifetime)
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
