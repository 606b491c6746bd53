"""The lab's SMTP server (aiosmtpd).

STARTTLS is required before anything else; then AUTH (PLAIN, LOGIN or
CRAM-MD5) with the one lab user; then mail is accepted and stored as
DIR/mail/NNNN.eml (the message bytes as received) beside NNNN.json (envelope).
Besides the main port, which offers all three mechanisms, one port per
mechanism offers that one alone (`mechanism_ports`), so that a client's
login with each can be tried. Three more ports store every message as the
main one does and then answer it otherwise: `held_port` never answers it (a
mail server that has the mail while the client has not yet heard so),
`late_port` answers its 250 only LATE_ANSWER_S seconds later (a slow mail
server), and `dropped_port` closes the connection instead of answering (a
mail server that goes away with the mail stored).
"""

import asyncio
import hashlib
import hmac
import itertools
import json
import logging
import os
import secrets
import socket
import threading
import time

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword

from .ports import bind_loopback, listen_on_free_port
from .util import LabError, file_logger

HOSTNAME = "localhost"
MECHANISMS = ("CRAM-MD5", "LOGIN", "PLAIN")
# How long the slow mail server (`late_port`) takes for its 250 to a
# message: longer than a client that waits less than its own reply time-out
# would wait, shorter than the 30 s such a time-out takes by default.
LATE_ANSWER_S = 20


class MailStore:
    """Writes each message and its envelope; the .eml appears last, whole."""

    def __init__(self, folder):
        self.folder = folder
        self._lock = threading.Lock()
        # After the messages already there (a lab that keeps its mail).
        numbers = [int(name[:-4]) for name in os.listdir(folder)
                   if name.endswith(".eml") and name[:-4].isdigit()]
        self._numbers = itertools.count(max(numbers, default=0) + 1)

    def save(self, envelope, session):
        with self._lock:
            number = next(self._numbers)
        base = os.path.join(self.folder, f"{number:04d}")
        meta = {
            "mail_from": envelope.mail_from,
            "rcpt_tos": list(envelope.rcpt_tos),
            "mail_options": list(envelope.mail_options),
            "peer": list(session.peer) if session.peer else None,
            "helo": session.host_name,
            "login": (session.login_data.decode(errors="replace")
                      if isinstance(session.login_data, bytes)
                      else session.login_data),
            "received": time.strftime("%Y-%m-%dT%H:%M:%S%z"),
            "size": len(envelope.original_content or b""),
        }
        self._write(base + ".json", json.dumps(meta, indent=2).encode("utf-8"))
        self._write(base + ".eml", envelope.original_content or b"")
        return base + ".eml"

    @staticmethod
    def _write(path, data):
        tmp = path + ".part"
        with open(tmp, "wb") as f:
            f.write(data)
        os.replace(tmp, path)


class _Handler:
    """aiosmtpd handler: stores mail and adds the CRAM-MD5 mechanism."""

    def __init__(self, user, password, store, log):
        self.user = user.encode("utf-8")
        self.password = password.encode("utf-8")
        self.store = store
        self.log = log

    async def handle_DATA(self, server, session, envelope):
        self.stored(envelope, session)
        return "250 2.0.0 Message accepted"

    def stored(self, envelope, session, then=""):
        """Stores the message and logs it, with what the server does then."""
        path = self.store.save(envelope, session)
        self.log.info("stored mail from %s to %s as %s%s",
                      envelope.mail_from, ", ".join(envelope.rcpt_tos),
                      os.path.basename(path), then)

    def authenticate(self, server, session, envelope, mechanism, auth_data):
        ok = (isinstance(auth_data, LoginPassword)
              and hmac.compare_digest(auth_data.login, self.user)
              and hmac.compare_digest(auth_data.password, self.password))
        self.log.info("AUTH %s for %r: %s", mechanism,
                      getattr(auth_data, "login", b"").decode(errors="replace"),
                      "accepted" if ok else "refused")
        return AuthResult(success=ok, handled=False,
                          auth_data=auth_data if ok else None)

    # aiosmtpd maps auth_CRAM__MD5 to the mechanism name "CRAM-MD5".
    async def auth_CRAM__MD5(self, server, args):
        if len(args) != 1:
            await server.push("501 5.5.4 CRAM-MD5 takes no initial response")
            return AuthResult(success=False, handled=True)
        challenge = f"<{secrets.randbelow(10**12)}.{int(time.time())}@{HOSTNAME}>"
        response = await server.challenge_auth(challenge.encode("ascii"))
        if not isinstance(response, bytes):
            return AuthResult(success=False, handled=True)  # aborted, already answered
        login, _, digest = response.rpartition(b" ")
        expected = hmac.new(self.password, challenge.encode("ascii"),
                            hashlib.md5).hexdigest().encode("ascii")
        ok = (hmac.compare_digest(login, self.user)
              and hmac.compare_digest(digest.lower(), expected))
        self.log.info("AUTH CRAM-MD5 for %r: %s", login.decode(errors="replace"),
                      "accepted" if ok else "refused")
        return AuthResult(success=ok, handled=False,
                          auth_data=LoginPassword(login, b"") if ok else None)


class _HeldHandler(_Handler):
    """Stores the message, then holds its 250 until the client goes."""

    async def handle_DATA(self, server, session, envelope):
        self.stored(envelope, session, " and holds its answer")
        await asyncio.get_running_loop().create_future()  # cancelled when the client goes


class _LateHandler(_Handler):
    """Stores the message, then answers its 250 LATE_ANSWER_S seconds later."""

    async def handle_DATA(self, server, session, envelope):
        self.stored(envelope, session, f" and answers in {LATE_ANSWER_S} s")
        await asyncio.sleep(LATE_ANSWER_S)  # cancelled when the client goes first
        return "250 2.0.0 Message accepted"


class _DroppedHandler(_Handler):
    """Stores the message, then closes the connection without an answer."""

    async def handle_DATA(self, server, session, envelope):
        self.stored(envelope, session, " and closes the connection")
        server.transport.close()
        await asyncio.get_running_loop().create_future()  # cancelled as the connection goes


IMPLICIT_TLS_PORT = 465


class LabSMTP:
    def __init__(self, maildir, user, password, log_path, tls_context, port=0,
                 implicit_address=None, implicit_context=None):
        self.log = file_logger("mail.log", log_path, logging.INFO)  # aiosmtpd's logger
        store = MailStore(maildir)
        self.handler = _Handler(user, password, store, self.log)
        # The ports after the main one and those of one mechanism each,
        # each storing every message and then answering it otherwise.
        self.answering = {"held": _HeldHandler(user, password, store, self.log),
                          "late": _LateHandler(user, password, store, self.log),
                          "dropped": _DroppedHandler(user, password, store, self.log)}
        self.tls_context = tls_context
        # The server that speaks TLS from the first byte, on port 465 of a
        # loopback address of this lab's own (a port below 1024 needs root).
        self.implicit_context = implicit_context
        self.implicit_sock = None
        self.implicit_problem = None
        if implicit_address:
            sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            try:
                sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
                sock.bind((implicit_address, IMPLICIT_TLS_PORT))
                sock.listen(32)
                self.implicit_sock = sock
            except OSError as e:
                sock.close()
                self.implicit_problem = (f"no SMTP server with TLS from the first byte on "
                                         f"{implicit_address}:{IMPLICIT_TLS_PORT}: {e}")
        # (socket, mechanisms left out, handler): the main port, one per
        # mechanism, then those that answer each message otherwise; the main
        # port on ::1 as well, where the machine has it.
        self.listeners = []
        try:
            for only in (None,) + MECHANISMS + tuple(self.answering):
                # A kept lab's port again when it is free, out of TIME_WAIT
                # (as the web servers).
                sockets = listen_on_free_port(lambda p, main=only is None: bind_loopback(p, ipv6=main),
                                              port if only is None else 0)
                for sock in sockets:
                    self.listeners.append(
                        (sock, [m for m in MECHANISMS if only in MECHANISMS and m != only],
                         self.answering.get(only, self.handler)))
                    sock.listen(32)
        except (OSError, LabError) as e:
            for sock, _, _ in self.listeners:
                sock.close()
            if self.implicit_sock:
                self.implicit_sock.close()
            raise LabError(f"SMTP server cannot listen on loopback: {e}") from None
        ipv4 = [entry for entry in self.listeners if entry[0].family == socket.AF_INET]
        self.sock = ipv4[0][0]
        self.port = self.sock.getsockname()[1]
        self.mechanism_ports = {m: sock.getsockname()[1]
                                for m, (sock, _, _) in zip(MECHANISMS, ipv4[1:])}
        answering = dict(zip(self.answering, ipv4[1 + len(MECHANISMS):]))
        self.held_port = answering["held"][0].getsockname()[1]
        self.late_port = answering["late"][0].getsockname()[1]
        self.dropped_port = answering["dropped"][0].getsockname()[1]
        self.loop = asyncio.new_event_loop()
        self._servers = []
        self._thread = None
        self._started = threading.Event()
        self._error = None

    def _factory(self, exclude, handler):
        return SMTP(handler,
                    hostname=HOSTNAME,
                    ident="Tessary Lumbrel lab ESMTP",
                    tls_context=self.tls_context,
                    require_starttls=True,
                    auth_required=True,
                    auth_require_tls=True,
                    authenticator=self.handler.authenticate,
                    enable_SMTPUTF8=True,
                    auth_exclude_mechanism=exclude,
                    timeout=120,
                    loop=self.loop)

    def implicit_state(self):
        if not self.implicit_sock:
            return None
        host, port = self.implicit_sock.getsockname()[:2]
        return {"host": host, "port": port}

    def _implicit_factory(self):
        # TLS is up before the greeting: no STARTTLS, AUTH offered at once.
        return SMTP(self.handler,
                    hostname=HOSTNAME,
                    ident="Tessary Lumbrel lab ESMTP (TLS)",
                    require_starttls=False,
                    auth_required=True,
                    auth_require_tls=False,
                    authenticator=self.handler.authenticate,
                    enable_SMTPUTF8=True,
                    timeout=120,
                    loop=self.loop)

    def _run(self):
        asyncio.set_event_loop(self.loop)
        try:
            for sock, exclude, handler in self.listeners:
                self._servers.append(self.loop.run_until_complete(self.loop.create_server(
                    lambda exclude=exclude, handler=handler: self._factory(exclude, handler), sock=sock)))
            if self.implicit_sock:
                self._servers.append(self.loop.run_until_complete(self.loop.create_server(
                    self._implicit_factory, sock=self.implicit_sock, ssl=self.implicit_context)))
        except Exception as e:  # reported to start()
            self._error = e
            self._started.set()
            return
        self._started.set()
        try:
            self.loop.run_forever()
        finally:
            for server in self._servers:
                server.close()
                self.loop.run_until_complete(server.wait_closed())
            tasks = [t for t in asyncio.all_tasks(self.loop) if not t.done()]
            for t in tasks:
                t.cancel()
            if tasks:
                self.loop.run_until_complete(
                    asyncio.wait(tasks, timeout=5))
            self.loop.close()

    def start(self):
        self._thread = threading.Thread(target=self._run, name="lab-smtp", daemon=True)
        self._thread.start()
        if not self._started.wait(10) or self._error:
            raise LabError(f"SMTP server did not start: {self._error or 'timeout'}")

    def stop(self):
        if self._thread and self._thread.is_alive():
            self.loop.call_soon_threadsafe(self.loop.stop)
            self._thread.join(timeout=10)
        elif not self._thread:
            for sock, _, _ in self.listeners:
                sock.close()
            if self.implicit_sock:
                self.implicit_sock.close()
