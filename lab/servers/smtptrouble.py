"""SMTP servers that misbehave, for the mail client's failure tests.

Each behaviour listens on a port of its own (lab.json "smtp_trouble", keyed
by the names below). Apart from its fault, each speaks a small, lenient
SMTP: STARTTLS with the lab's certificate, then AUTH PLAIN or LOGIN with any
credentials, MAIL, RCPT, DATA, QUIT. It stores no mail.
"""

import socket
import ssl
import threading
import time

from .ports import listen_on_free_port
from .util import LabError

BEHAVIOURS = {
    "silent": "accepts the connection and never says anything",
    "close": "greets, then closes the connection at the first command",
    "out_of_turn": "sends a second reply nobody asked for with its greeting, in one write",
    "wrong_code": "answers EHLO with 354",
    "no_starttls": "offers AUTH but no STARTTLS, and refuses every command with 530",
    "wrong_name": "offers STARTTLS with a certificate for elsewhere.invalid",
    "stall_after_data": "takes the whole message, then never answers",
    "close_after_data": "takes the whole message, then closes without answering",
    "no_quit_reply": "accepts the message, then closes at QUIT without answering",
    "stall_at_quit": "accepts the message, then never answers QUIT",
    "trickle": "sends every reply a few bytes at a time, lines split in the middle",
}

CONNECTION_TIMEOUT = 120  # a connection nobody speaks on ends after this
TRICKLE_BYTES = 4
TRICKLE_PAUSE = 0.01


class _Connection:
    """Lines in and out of one client socket (plain, later TLS)."""

    def __init__(self, sock, trickle):
        self.sock = sock
        self.trickle = trickle
        self.buffer = b""

    def send(self, *lines):
        data = "".join(line + "\r\n" for line in lines).encode()
        if not self.trickle:
            self.sock.sendall(data)
            return
        for i in range(0, len(data), TRICKLE_BYTES):
            self.sock.sendall(data[i:i + TRICKLE_BYTES])
            time.sleep(TRICKLE_PAUSE)

    def readline(self):
        """The next line without its line end; None when the client has gone."""
        while b"\n" not in self.buffer:
            try:
                chunk = self.sock.recv(65536)
            except (OSError, ssl.SSLError):
                return None
            if not chunk:
                return None
            self.buffer += chunk
        line, _, self.buffer = self.buffer.partition(b"\n")
        return line.rstrip(b"\r").decode("utf-8", errors="replace")

    def read_message(self):
        """The message lines up to the "." line; False when the client has gone."""
        while True:
            line = self.readline()
            if line is None:
                return False
            if line == ".":
                return True

    def wait_gone(self):
        while self.readline() is not None:
            pass


class TroubleSMTP:
    def __init__(self, tls_context, other_name_context, log):
        self.contexts = {"": tls_context, "wrong_name": other_name_context}
        self.log = log
        self.listeners = {}
        self.open = set()
        self.lock = threading.Lock()
        self.stopping = False
        try:
            for name in BEHAVIOURS:
                sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
                self.listeners[name] = sock
                listen_on_free_port(lambda p, s=sock: s.bind(("127.0.0.1", p)))
                sock.listen(16)
        except (OSError, LabError) as e:
            self.stop()
            raise LabError(f"trouble SMTP servers cannot listen on loopback: {e}") from None
        self.ports = {name: sock.getsockname()[1] for name, sock in self.listeners.items()}

    def start(self):
        for name, sock in self.listeners.items():
            threading.Thread(target=self._accept, args=(name, sock),
                             name=f"lab-smtp-{name}", daemon=True).start()

    def stop(self):
        self.stopping = True
        with self.lock:
            socks = list(self.listeners.values()) + list(self.open)
        for sock in socks:
            try:
                sock.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            sock.close()

    def _accept(self, name, listener):
        while not self.stopping:
            try:
                sock, _ = listener.accept()
            except OSError:
                return
            sock.settimeout(CONNECTION_TIMEOUT)
            sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            with self.lock:
                self.open.add(sock)
            threading.Thread(target=self._serve, args=(name, sock), daemon=True).start()

    def _serve(self, name, sock):
        conn = _Connection(sock, trickle=(name == "trickle"))
        try:
            self._dialogue(name, conn)
        except (OSError, ssl.SSLError) as e:
            self.log.info("%s: connection ended: %s", name, e)
        finally:
            with self.lock:
                self.open.discard(sock)
                self.open.discard(conn.sock)
            conn.sock.close()

    def _dialogue(self, name, conn):
        self.log.info("%s: client connected", name)
        if name == "silent":
            return conn.wait_gone()
        if name == "out_of_turn":
            # In the greeting's own write, so that the client has both before
            # it could have asked anything: sent apart, the second line may
            # come after the client's EHLO and pass for its reply.
            conn.send("220 localhost trouble ESMTP", "250 localhost a reply nobody asked for")
        else:
            conn.send("220 localhost trouble ESMTP")
        secure = False
        while True:
            line = conn.readline()
            if line is None:
                return
            self.log.info("%s: got %s", name, line.split(" ")[0])
            verb = line.split(" ", 1)[0].upper()
            if name == "close":
                return
            if verb in ("EHLO", "HELO"):
                if name == "wrong_code":
                    conn.send("354 Start mail input")
                    continue
                offers = ["localhost", "8BITMIME"]
                if not secure and name != "no_starttls":
                    offers.append("STARTTLS")
                if secure or name == "no_starttls":
                    offers.append("AUTH PLAIN LOGIN")
                conn.send(*[f"250-{o}" for o in offers[:-1]], f"250 {offers[-1]}")
            elif name == "no_starttls":
                conn.send("530 5.7.0 Must issue a STARTTLS command first")
            elif verb == "STARTTLS" and not secure:
                conn.send("220 2.0.0 Ready to start TLS")
                context = self.contexts.get(name, self.contexts[""])
                tls = context.wrap_socket(conn.sock, server_side=True)
                with self.lock:
                    self.open.add(tls)
                conn.sock, conn.buffer, secure = tls, b"", True
            elif verb == "AUTH":
                words = line.split()
                mechanism = words[1].upper() if len(words) > 1 else ""
                prompts = {"PLAIN": ["334 "] if len(words) < 3 else [],
                           "LOGIN": ["334 VXNlcm5hbWU6", "334 UGFzc3dvcmQ6"]}.get(mechanism)
                if prompts is None:
                    conn.send("504 5.5.4 Unrecognized authentication type")
                    continue
                for prompt in prompts:
                    conn.send(prompt)
                    if conn.readline() is None:
                        return
                conn.send("235 2.7.0 Authentication successful")
            elif verb in ("MAIL", "RCPT"):
                conn.send("250 OK")
            elif verb == "DATA":
                conn.send("354 End data with <CR><LF>.<CR><LF>")
                if not conn.read_message():
                    return
                if name == "stall_after_data":
                    return conn.wait_gone()
                if name == "close_after_data":
                    return
                conn.send("250 2.0.0 Message accepted")
            elif verb == "QUIT":
                if name == "stall_at_quit":
                    return conn.wait_gone()
                if name != "no_quit_reply":
                    conn.send("221 Bye")
                return
            else:
                conn.send("500 5.5.2 Command not recognized")
