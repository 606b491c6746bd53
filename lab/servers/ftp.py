"""The lab's FTP server (pyftpdlib): one user with full rights in its home."""

import logging
import threading
import time

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import ThreadedFTPServer

from .util import file_logger

PERMISSIONS = "elradfmwMT"


class LabFTP:
    def __init__(self, home, user, password, log_path, port=0):
        # DEBUG makes pyftpdlib log every command and reply (PASS is masked).
        self.log = file_logger("pyftpdlib", log_path, logging.DEBUG)
        authorizer = DummyAuthorizer()
        authorizer.add_user(user, password, home, perm=PERMISSIONS)

        handler = type("LabFTPHandler", (FTPHandler,), {})
        handler.authorizer = authorizer
        handler.banner = "Tessary Lumbrel lab FTP server ready."
        handler.masquerade_address = None
        handler.permit_foreign_addresses = False
        handler.permit_privileged_ports = False
        handler.passive_ports = None  # any free port
        handler.timeout = 300
        handler.use_sendfile = False

        self.handler = handler
        self.port = port
        try:
            self._bind()
        except OSError:
            if not port:
                raise
            self.port = 0  # the wanted port is taken
            self._bind()

    def _bind(self):
        # The same port again after a restart (pyftpdlib reuses the address).
        # Each session is served by a thread of its own with an I/O loop of
        # its own: in one loop shared by every session, a session that closed
        # a socket could be handed an event meant for the socket of another
        # session that had just been given the same descriptor, which then
        # lost its data connection (the client waited for the server's
        # answer until it gave up).
        self.server = ThreadedFTPServer(("127.0.0.1", self.port), self.handler)
        self.server.max_cons = 64
        # The sessions' loops look at the stop every 0.2 s, and a restart
        # serves again (the stop event is shared by the class).
        self.server.poll_timeout = 0.2
        self.server._exit.clear()
        self.port = self.server.socket.getsockname()[1]
        self._stop = threading.Event()
        self._thread = None

    def _loop(self):
        # One poll at a time (serve_forever would log a start line per call),
        # so that stop() is noticed within a fraction of a second.
        self.log.info("FTP server on 127.0.0.1:%s", self.port)
        try:
            while not self._stop.is_set():
                self.server.ioloop.loop(timeout=0.2, blocking=False)
        finally:
            self.server.close_all()
            self.log.info("FTP server stopped")

    def start(self):
        self._thread = threading.Thread(target=self._loop, name="lab-ftp", daemon=True)
        self._thread.start()

    def stop(self):
        self._stop.set()
        if self._thread:
            self._thread.join(timeout=5)
        else:
            self.server.close_all()

    def restart(self, down):
        """Stops serving (every connection is dropped, as when the server
        goes away), waits `down` seconds and serves again on the same port."""
        self.stop()
        time.sleep(down)
        self._bind()
        self.start()
