"""The lab's FTP server (pyftpdlib): one user with full rights in its home."""

import errno
import logging
import os
import re
import threading
import time

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.filesystems import AbstractedFS
from pyftpdlib.handlers import DTPHandler, FTPHandler, PassiveDTP, _FileReadWriteError

try:  # needs Debian's python3-openssl
    from OpenSSL import SSL
    from pyftpdlib.handlers import TLS_DTPHandler, TLS_FTPHandler
except ImportError:  # pragma: no cover - reported by the lab
    TLS_FTPHandler = TLS_DTPHandler = SSL = None
from pyftpdlib.ioloop import _ERRNOS_DISCONNECTED, _ERRNOS_RETRY, IOLoop, RetryError
from pyftpdlib.servers import ThreadedFTPServer

from .relay import DelayRelay
from .ports import bind_loopback, listen_on_free_port
from .util import LabError, file_logger

PERMISSIONS = "elradfmwMT"


class _StrictDataEnd:
    """How a data connection ends, as vsftpd and proftpd see it (pyftpdlib
    answers 226 to all of these):
    - an upload whose stream was reset, or over TLS ended without the
      client's close_notify, was cut short: 426, and the file is not taken
      as whole;
    - a data connection that carried no transfer command (a client that
      opened one and closed it again, during its TLS handshake or after)
      gets no reply at all: an unasked-for reply would be read as the
      answer to the client's next command.
    Mixed in before pyftpdlib's data handler, plain or TLS."""

    _cut = False  # the upload's stream ended without a clean end

    def _tls(self):
        return SSL is not None and isinstance(self.socket, SSL.Connection)

    def recv(self, buffer_size):
        try:
            data = self.socket.recv(buffer_size)
        except OSError as err:
            if err.errno in _ERRNOS_RETRY:
                raise RetryError from None
            if err.errno not in _ERRNOS_DISCONNECTED:
                raise
            return self._stream_cut()
        except Exception as err:  # noqa: BLE001 - TLS errors, sorted below
            if not self._tls():
                raise
            if isinstance(err, SSL.WantReadError):
                self._ssl_want_read = True
                raise RetryError from None
            if isinstance(err, SSL.WantWriteError):
                self._ssl_want_write = True
                raise RetryError from None
            if isinstance(err, SSL.ZeroReturnError):  # close_notify: the clean end
                self.handle_close()
                return b""
            if isinstance(err, SSL.Error):  # an end without close_notify, a reset
                return self._stream_cut()
            raise
        if not data:  # a plain end of the stream (TLS reports it above)
            if self._tls():
                return self._stream_cut()
            self.handle_close()
        return data

    def _stream_cut(self):
        self._cut = True
        # No TLS shutdown on a stream that broke: OpenSSL refuses it for good.
        self._error = True
        self.handle_close()
        return b""

    def close(self):
        # pyftpdlib closes the file before it replies, and a file whose last
        # bytes cannot be written (a full disk) raises there: the reply was
        # never sent, and the client waited for it in vain. The file is
        # closed here first; its failure is the transfer's, told as
        # pyftpdlib tells a write that failed.
        f = self.file_obj
        if not self._closed and f is not None and not f.closed:
            try:
                f.close()
            except OSError as err:
                self.transfer_finished = False
                self._resp = ("426 %s; transfer aborted." % os.strerror(err.errno),
                              logging.getLogger("pyftpdlib").warning)
                if not f.closed:
                    f.raw.close()
        super().close()

    def handle_error(self):
        # A write into the file that failed (a full disk) is told with the
        # system's words: pyftpdlib wraps the error in one without an errno
        # and answers "426 None; transfer aborted.".
        try:
            raise
        except _FileReadWriteError as err:
            cause = err.args[0] if err.args and isinstance(err.args[0], OSError) else err
            if cause.errno is None:
                return super().handle_error()
            self._resp = ("426 %s; transfer aborted." % os.strerror(cause.errno),
                          logging.getLogger("pyftpdlib").warning)
            self.close()
        except Exception:  # noqa: BLE001 - pyftpdlib's own handling
            super().handle_error()

    def handle_close(self):
        if self._closed:
            return
        if not self._initialized:  # no transfer command: nothing to answer
            self._resp = ()
            self.close()
        elif self.receive and self._cut:
            self.transfer_finished = False
            self._resp = ("426 Failure reading network stream.", logging.getLogger("pyftpdlib").info)
            self.close()
        else:
            super().handle_close()


class _TLSShutdownOnce:
    """One try at the TLS shutdown, then the channel is closed, as real
    servers do. pyftpdlib tries again on every turn of its loop while
    OpenSSL refuses ("shutdown while in init" after a stream broke), which
    never ends: the transfer is never answered and the log grows without
    bound."""

    def _do_ssl_shutdown(self):
        super()._do_ssl_shutdown()
        if self._ssl_closing and not self._closed and not (self._ssl_want_read or self._ssl_want_write):
            self._ssl_closing = self._ssl_established = False
            self.handle_ssl_shutdown()  # closes the socket


def _tls_handlers():
    """The TLS control handler, with a data handler that stays readable
    while its TLS handshake is under way (pyftpdlib 1.5.7 closes a data
    connection that becomes readable before its transfer command, which
    cuts the handshake of recent clients short)."""
    class LabTLSDTPHandler(_StrictDataEnd, _TLSShutdownOnce, TLS_DTPHandler):
        def readable(self):
            return self._ssl_accepting or super().readable()

        def handle_failed_ssl_handshake(self):
            if self._initialized:
                super().handle_failed_ssl_handshake()  # 522 to the transfer command
            else:
                self.close()

    handler = type("LabFTPTLSHandler", (_TLSShutdownOnce, TLS_FTPHandler), {})
    handler.dtp_handler = LabTLSDTPHandler
    return handler


PASSIVE_REPLY = re.compile(r"^(227 [^(]*\()(\d+),(\d+),(\d+),(\d+),(\d+),(\d+)(\).*)$")
EXTENDED_PASSIVE_REPLY = re.compile(r"^(229 [^(]*\(\|\|\|)(\d+)(\|\).*)$")


def _relayed_handler(base, delay, line):
    """A handler that announces, for every passive data connection, the port
    of a relay of its own that delays each direction by `delay` seconds, on
    the `Line` of the control connection's relay (which comes through a
    relay as well)."""
    def relayed_port(port):
        relay = DelayRelay(port, delay, once=True, line=line)
        relay.start()
        return relay.port

    class RelayedHandler(base):
        def respond(self, resp, *args, **kwargs):
            m = EXTENDED_PASSIVE_REPLY.match(resp)
            if m:
                resp = "%s%d%s" % (m.group(1), relayed_port(int(m.group(2))), m.group(3))
            m = PASSIVE_REPLY.match(resp)
            if m:
                port = relayed_port(int(m.group(6)) * 256 + int(m.group(7)))
                resp = "%s%s,%s,%s,%s,%d,%d%s" % (m.group(1), *m.group(2, 3, 4, 5), port // 256, port % 256,
                                                 m.group(8))
            return base.respond(self, resp, *args, **kwargs)

    return RelayedHandler


class LabFS(AbstractedFS):
    """pyftpdlib's file system without the process-wide working folder: its
    CWD changes the process's folder to try the new one and changes back,
    which sessions served by threads of their own do at the same time, so
    the process could be left in a folder that was then removed, after which
    every CWD failed. The folder is tried without changing into it."""

    def chdir(self, path):
        if not os.path.isdir(path):
            raise OSError(errno.ENOENT, os.strerror(errno.ENOENT), path)
        if not os.access(path, os.X_OK):
            raise OSError(errno.EACCES, os.strerror(errno.EACCES), path)
        self.cwd = self.fs2ftp(path)


class _PassiveDTP(PassiveDTP):
    """A passive data connection's listener on ::1. pyftpdlib closes the
    socket it first bound there before it takes it out of the session's
    loop: a session thread that opens a file meanwhile gets the same
    number, and the loop's unregister fails on that file (EPERM), which
    ends the session. Taken out first, the number is no longer the loop's."""

    def bind_af_unspecified(self, addr):
        family = super().bind_af_unspecified(addr)
        self.del_channel()
        return family


def _listing_handler(base):
    """MLSD of a path that does not exist answers 550, as most servers do
    (pyftpdlib answers 501, meant for a path that is no folder, which some
    clients take for a failure rather than a missing folder)."""
    class ListingHandler(base):
        passive_dtp = _PassiveDTP

        def ftp_MLSD(self, path):
            if not self.fs.lexists(path):
                self.respond("550 No such file or directory.")
                return None
            return base.ftp_MLSD(self, path)

    return ListingHandler


class LabFTP:
    def __init__(self, home, user, password, log_path, port=0, tls=None, data_delay=0.0,
                 tls_required=True, line=None, ipv6=True):
        """port: the port to listen on (0, any free one), on 127.0.0.1 and,
        with ipv6 where the machine has it, on ::1 as well; tls: (certificate
        file, key file) for explicit FTP over TLS (AUTH TLS), required on the
        control and on every data connection unless tls_required is False
        (then only offered); data_delay (seconds): every
        passive data connection goes through a relay that delays each
        direction by this much, whose port the server announces (for a
        server behind a relay of the control connection), sharing the rates
        of `line` (a relay.Line) with it."""
        # DEBUG makes pyftpdlib log every command and reply (PASS is masked).
        self.log = file_logger("pyftpdlib", log_path, logging.DEBUG)
        authorizer = DummyAuthorizer()
        authorizer.add_user(user, password, home, perm=PERMISSIONS)

        if tls:
            if TLS_FTPHandler is None:
                raise LabError("FTP over TLS needs python3-openssl (PyOpenSSL)")
            handler = _tls_handlers()
            handler.certfile, handler.keyfile = tls
            handler.tls_control_required = tls_required
            handler.tls_data_required = tls_required
        else:
            handler = type("LabFTPHandler", (FTPHandler,), {})
            handler.dtp_handler = type("LabDTPHandler", (_StrictDataEnd, DTPHandler), {})
        handler = _listing_handler(handler)
        handler.abstracted_fs = LabFS
        if data_delay > 0:
            handler = _relayed_handler(handler, data_delay, line)
        handler.authorizer = authorizer
        handler.banner = ("Tessary Lumbrel lab FTP server ready (TLS required)." if tls and tls_required
                          else "Tessary Lumbrel lab FTP server ready.")
        handler.masquerade_address = None
        handler.permit_foreign_addresses = False
        handler.permit_privileged_ports = False
        handler.passive_ports = None  # any free port
        handler.timeout = 300
        handler.use_sendfile = False

        self.handler = handler
        self.ipv6 = ipv6
        # The wanted port (a kept lab's) when it is free, else another.
        self.port = listen_on_free_port(self._listen, port)
        self._stop = threading.Event()
        self._thread = None

    def _listen(self, port):
        # The same port again after a restart (pyftpdlib reuses the address).
        # Each session is served by a thread of its own with an I/O loop of
        # its own: in one loop shared by every session, a session that closed
        # a socket could be handed an event meant for the socket of another
        # session that had just been given the same descriptor, which then
        # lost its data connection (the client waited for the server's
        # answer until it gave up).
        # An I/O loop of its own: pyftpdlib's default is one per process,
        # which the lab's two FTP servers would poll from two threads.
        # The server on ::1 shares the loop of the one on 127.0.0.1.
        sockets = bind_loopback(port, self.ipv6)
        ioloop = IOLoop()
        self.servers = [ThreadedFTPServer(sock, self.handler, ioloop=ioloop) for sock in sockets]
        self.server = self.servers[0]
        for server in self.servers:
            server.max_cons = 64
            # The sessions' loops look at the stop every 0.2 s, and a restart
            # serves again (the stop event is shared by the class).
            server.poll_timeout = 0.2
        self.server._exit.clear()
        return port

    def _close_all(self):
        for server in self.servers:
            server.close_all()

    def addresses(self):
        return ", ".join("[%s]:%s" % s.address if ":" in s.address[0] else "%s:%s" % s.address
                         for s in self.servers)

    def _loop(self):
        # One poll at a time (serve_forever would log a start line per call),
        # so that stop() is noticed within a fraction of a second.
        self.log.info("FTP server on %s", self.addresses())
        try:
            while not self._stop.is_set():
                self.server.ioloop.loop(timeout=0.2, blocking=False)
        finally:
            self._close_all()
            self.log.info("FTP server stopped")

    def start(self):
        self._thread = threading.Thread(target=self._loop, name="lab-ftp", daemon=True)
        self._thread.start()

    def stop(self):
        self._stop.set()
        if self._thread:
            self._thread.join(timeout=5)
        else:
            self._close_all()

    def restart(self, down):
        """Stops serving (every connection is dropped, as when the server
        goes away), waits `down` seconds and serves again on the same port."""
        self.stop()
        time.sleep(down)
        self.serve_again()

    def serve_again(self):
        """After stop(): serves again on the same port."""
        self._listen(self.port)
        self._stop = threading.Event()
        self._thread = None
        self.start()
