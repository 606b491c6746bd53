"""Small helpers shared by the lab's servers."""

import logging
import os
import secrets
import socket
import string
import subprocess
import time

TOOL_TIMEOUT = 30


class LabError(RuntimeError):
    """A failure to start the lab, with a message meant for the user."""


def run_tool(cmd, what, input=None, timeout=TOOL_TIMEOUT, **kwargs):
    """Run a command line tool; raise LabError with its stderr if it fails."""
    try:
        done = subprocess.run(cmd, input=input, capture_output=True,
                              timeout=timeout, **kwargs)
    except FileNotFoundError:
        raise LabError(f"cannot {what}: {cmd[0]} is not installed") from None
    except subprocess.TimeoutExpired:
        raise LabError(f"cannot {what}: {cmd[0]} did not finish "
                       f"within {timeout} s") from None
    if done.returncode != 0:
        err = done.stderr.decode(errors="replace").strip()
        raise LabError(f"cannot {what}: {cmd[0]} exited with "
                       f"{done.returncode}: {err}")
    return done.stdout.decode(errors="replace")


def password(length=16):
    alphabet = string.ascii_letters + string.digits
    return "".join(secrets.choice(alphabet) for _ in range(length))


def file_logger(name, path, level=logging.INFO):
    """A logger that writes to its own file only."""
    logger = logging.getLogger(name)
    logger.setLevel(level)
    logger.propagate = False
    for old in list(logger.handlers):
        logger.removeHandler(old)
        old.close()
    handler = logging.FileHandler(path, encoding="utf-8")
    handler.setFormatter(logging.Formatter("%(asctime)s %(levelname)s %(message)s"))
    logger.addHandler(handler)
    return logger


def wait_for_banner(port, prefix, deadline, host="127.0.0.1", tls=None):
    """Connect until the server greets with `prefix` (over TLS from the first
    byte with the client context `tls`); raise LabError at deadline."""
    last = "no answer"
    while True:
        remaining = deadline - time.monotonic()
        if remaining <= 0:
            raise LabError(f"port {port} did not answer in time ({last})")
        try:
            with socket.create_connection((host, port), timeout=min(2, remaining)) as plain:
                with tls.wrap_socket(plain, server_hostname=host) if tls else plain as s:
                    s.settimeout(min(2, remaining))
                    data = b""
                    while b"\n" not in data and len(data) < 512:
                        chunk = s.recv(512)
                        if not chunk:
                            break
                        data += chunk
                    if data.startswith(prefix):
                        return
                    last = f"unexpected greeting {data[:60]!r}"
        except OSError as e:
            last = str(e)
        time.sleep(0.05)


def ensure_dir(path, mode=0o755):
    os.makedirs(path, exist_ok=True)
    os.chmod(path, mode)
    return path
