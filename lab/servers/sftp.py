"""The lab's SFTP server: a private OpenSSH sshd for one temporary system user.

The sshd runs with its own config, host key, pid file and log in the state
dir; the Debian ssh service and /etc/ssh are never touched.  The system user
is created (and marked as the lab's in its GECOS field) when missing, gets a
fresh password at each start and is deleted again when the lab stops.  What
the lab added to the system is recorded in DIR/system.json so that a lab that
died without cleaning up is cleaned up by the next stop or start.
"""

import base64
import ctypes
import hashlib
import json
import os
import pwd
import shutil
import signal
import subprocess
import time

from .ports import free_port, loopback_hosts
from .util import LabError, ensure_dir, password, run_tool, wait_for_banner

SSHD = "/usr/sbin/sshd"
PRIVSEP_DIR = "/run/sshd"
USER_MARK = "Tessary Lumbrel lab (temporary)"
NOLOGIN = "/usr/sbin/nologin"
FALLBACK_ROOT = "/var/tmp/tessary-lumbrel-lab"
SYSTEM_RECORD = "system.json"
PR_SET_PDEATHSIG = 1

SSHD_CONFIG = """\
# sshd for the Tessary Lumbrel lab; started with -f, so nothing in /etc/ssh applies.
Port {port}
{listen}HostKey {host_key}
PidFile {pid_file}
UsePAM no
PasswordAuthentication yes
KbdInteractiveAuthentication no
PubkeyAuthentication no
PermitEmptyPasswords no
PermitRootLogin no
AllowUsers {user}
AuthorizedKeysFile none
UseDNS no
LoginGraceTime 30
MaxAuthTries 6
AllowTcpForwarding no
AllowStreamLocalForwarding no
AllowAgentForwarding no
X11Forwarding no
PermitTTY no
PermitTunnel no
PermitUserEnvironment no
PrintMotd no
LogLevel VERBOSE
Subsystem sftp internal-sftp
ForceCommand internal-sftp
"""


def user_name_for(state_dir):
    """One account per state dir, so that two labs never share a password."""
    digest = hashlib.sha1(os.path.realpath(state_dir).encode()).hexdigest()[:6]
    return f"lumbrellab-{digest}"


def _set_parent_death_signal():
    # Runs in the child between fork and exec: if the lab dies without
    # stopping sshd, the kernel sends sshd SIGTERM.
    libc = ctypes.CDLL(None, use_errno=True)
    libc.prctl(PR_SET_PDEATHSIG, signal.SIGTERM, 0, 0, 0)


def _lookup(user):
    try:
        return pwd.getpwnam(user)
    except KeyError:
        return None


# --- what the lab added to the system ---------------------------------------

def _record_path(state_dir):
    return os.path.join(state_dir, SYSTEM_RECORD)


def _load_record(state_dir):
    try:
        with open(_record_path(state_dir)) as f:
            return json.load(f)
    except (OSError, ValueError):
        return None


def _save_record(state_dir, record):
    tmp = _record_path(state_dir) + ".part"
    with open(tmp, "w") as f:
        json.dump(record, f, indent=2)
    os.replace(tmp, _record_path(state_dir))


def cleanup_system(state_dir):
    """Undo what a lab in `state_dir` added to the system; returns messages."""
    record = _load_record(state_dir)
    if record is None:
        return []
    notes = []
    user = record.get("user")
    entry = _lookup(user) if user else None
    if entry is not None:
        if entry.pw_gecos == USER_MARK:
            try:
                run_tool(["userdel", user], f"remove the user {user}")
            except LabError as e:
                notes.append(str(e))
                # At least the password must not outlive the lab.
                subprocess.run(["usermod", "-L", user], capture_output=True, timeout=30)
        else:
            notes.append(f"user {user} is not the lab's; left alone")
    fallback = record.get("fallback_home_root")
    if fallback and fallback.startswith(FALLBACK_ROOT + "/"):
        shutil.rmtree(fallback, ignore_errors=True)
    try:
        os.remove(_record_path(state_dir))
    except OSError:
        pass
    return notes


# --- the server ---------------------------------------------------------------

class LabSFTP:
    START_ATTEMPTS = 3

    def __init__(self, state_dir, log_path):
        self.state_dir = state_dir
        self.log_path = log_path
        self.user = user_name_for(state_dir)
        self.password = password()
        self.host_key = os.path.join(state_dir, "ssh_host_ed25519_key")
        self.config_file = os.path.join(state_dir, "sshd_config")
        self.pid_file = os.path.join(state_dir, "sshd.pid")
        self.known_hosts = os.path.join(state_dir, "known_hosts")
        self.home = None
        self.port = None
        self.process = None
        self.host_key_md5 = None
        self.host_key_sha256 = None

    # Preparation: user, home, keys. Nothing is listening yet.
    def prepare(self, keep=False):
        """keep: the home's files and the host key of the last start stay."""
        if not os.access(SSHD, os.X_OK):
            raise LabError(f"{SSHD} is missing (Debian package openssh-server)")
        _save_record(self.state_dir, {"user": self.user})
        entry = _lookup(self.user)
        if entry is not None and entry.pw_gecos != USER_MARK:
            raise LabError(f"a user {self.user} exists that the lab did not make; "
                           "remove it or use another state dir")
        home = os.path.join(self.state_dir, "sftp-home")
        if entry is None:
            run_tool(["useradd", "--system", "--no-create-home", "--home-dir", home,
                      "--shell", NOLOGIN, "--comment", USER_MARK, self.user],
                     f"create the user {self.user}")
            entry = _lookup(self.user)
            if entry is None:
                raise LabError(f"useradd did not create {self.user}")
        self.home = self._make_home(home, entry, keep)
        if self.home != home:
            _save_record(self.state_dir, {"user": self.user,
                                          "fallback_home_root": os.path.dirname(self.home)})
        if entry.pw_dir != self.home:
            run_tool(["usermod", "--home", self.home, self.user],
                     f"set the home of {self.user}")
        run_tool(["chpasswd"], f"set the password of {self.user}",
                 input=f"{self.user}:{self.password}\n".encode())

        os.makedirs(PRIVSEP_DIR, mode=0o755, exist_ok=True)
        if not (keep and os.path.exists(self.host_key) and os.path.exists(self.host_key + ".pub")):
            for path in (self.host_key, self.host_key + ".pub"):
                if os.path.exists(path):
                    os.remove(path)
            run_tool(["ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-C", "tessary-lumbrel-lab",
                      "-f", self.host_key], "make the SSH host key")
        self._read_host_key()

    def _make_home(self, home, entry, keep=False):
        """The user's home, in the state dir if the user can reach it there.
        keep: what is in it stays, handed to the user (made afresh at every
        start, so perhaps with another uid)."""
        for candidate in (home, os.path.join(FALLBACK_ROOT, self.user, "sftp-home")):
            if os.path.isdir(candidate) and not keep:
                shutil.rmtree(candidate)
            if candidate.startswith(FALLBACK_ROOT):
                ensure_dir(FALLBACK_ROOT)
                ensure_dir(os.path.dirname(candidate))
            os.makedirs(candidate, exist_ok=True)
            for folder, dirs, files in os.walk(candidate):
                for name in dirs + files:
                    os.lchown(os.path.join(folder, name), entry.pw_uid, entry.pw_gid)
            os.chown(candidate, entry.pw_uid, entry.pw_gid)
            os.chmod(candidate, 0o755)
            reachable = subprocess.run(["test", "-w", candidate, "-a", "-x", candidate],
                                       user=entry.pw_uid, group=entry.pw_gid,
                                       extra_groups=[], timeout=10).returncode == 0
            if reachable:
                return candidate
            try:
                os.rmdir(candidate)
            except OSError:
                pass  # a kept home's files stay where they are
        raise LabError(f"no folder is writable for {self.user}")

    def _read_host_key(self):
        with open(self.host_key + ".pub") as f:
            kind, blob_b64 = f.read().split()[:2]
        blob = base64.b64decode(blob_b64)
        self.host_key_md5 = hashlib.md5(blob).hexdigest()
        self.host_key_sha256 = base64.b64encode(hashlib.sha256(blob).digest()).decode().rstrip("=")
        self._host_key_line = f"{kind} {blob_b64}"

    def _write_config(self):
        with open(self.config_file, "w") as f:
            f.write(SSHD_CONFIG.format(port=self.port, listen=self._listen_lines(), host_key=self.host_key,
                                       pid_file=self.pid_file, user=self.user))
        run_tool([SSHD, "-t", "-f", self.config_file], "check the sshd configuration")

    @staticmethod
    def _listen_lines():
        """127.0.0.1, and ::1 where the machine has it."""
        hosts = loopback_hosts()
        lines = [f"ListenAddress {host}" for _, host in hosts]
        lines.append("AddressFamily " + ("any" if len(hosts) > 1 else "inet"))
        return "\n".join(lines) + "\n"

    def start(self, deadline, port=None):
        """port: the one to take when it is free (a kept lab's)."""
        last_error = ""
        for attempt in range(self.START_ATTEMPTS):
            self.port = port if port and attempt == 0 else free_port()
            self._write_config()
            with open(self.log_path, "ab") as log:
                log.write(f"--- lab: sshd on port {self.port}\n".encode())
            if os.path.exists(self.pid_file):
                os.remove(self.pid_file)
            self.process = subprocess.Popen(
                [SSHD, "-D", "-f", self.config_file, "-E", self.log_path],
                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                stderr=subprocess.DEVNULL, close_fds=True,
                preexec_fn=_set_parent_death_signal)
            try:
                self._wait_until_ready(deadline)
                break
            except LabError as e:
                last_error = str(e)
                self.stop()
                if time.monotonic() >= deadline:
                    break
        if self.process is None:
            raise LabError(f"sshd did not start: {last_error}; see {self.log_path}")
        with open(self.known_hosts, "w") as f:
            f.write("")
        self.add_known_port(self.port)

    def add_known_port(self, port):
        """Records the host key for another port that reaches this server."""
        with open(self.known_hosts, "a") as f:
            for host in ("127.0.0.1", "localhost"):
                f.write(f"[{host}]:{port} {self._host_key_line}\n")

    def restart(self, sessions, down, timeout):
        """Stops sshd and its sessions (`sessions`: their pids, which the
        caller found), waits `down` seconds and starts sshd again on the same
        port, with the same key and login, giving it `timeout` seconds from
        then to answer. Threads run by now, so no pre-exec hook; the lab's
        stop ends this sshd like the first one."""
        self.stop()
        for pid in sessions:
            try:
                os.kill(pid, signal.SIGTERM)
            except OSError:
                pass
        time.sleep(down)
        self.process = subprocess.Popen(
            [SSHD, "-D", "-f", self.config_file, "-E", self.log_path],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL, close_fds=True)
        try:
            self._wait_until_ready(time.monotonic() + timeout)
        except LabError:
            self.stop()
            raise

    def _wait_until_ready(self, deadline):
        # sshd answers with its banner once it listens; it exits at once
        # if it cannot bind the port.
        while self.process.poll() is None:
            try:
                wait_for_banner(self.port, b"SSH-2.0-",
                                min(deadline, time.monotonic() + 0.5))
                return
            except LabError:
                if time.monotonic() >= deadline:
                    raise LabError("sshd did not answer in time")
        raise LabError(f"sshd exited with {self.process.returncode}: "
                       + self._log_tail())

    def _log_tail(self):
        try:
            with open(self.log_path, errors="replace") as f:
                lines = [l.strip() for l in f if l.strip() and not l.startswith("--- lab")]
            return " | ".join(lines[-3:]) or "no log"
        except OSError:
            return "no log"

    def stop(self):
        proc, self.process = self.process, None
        if proc is None:
            return
        if proc.poll() is None:
            proc.terminate()
            try:
                proc.wait(timeout=5)
            except subprocess.TimeoutExpired:
                proc.kill()
                proc.wait(timeout=5)

    def state(self):
        return {"port": self.port, "user": self.user, "password": self.password,
                "home": self.home, "host_key_md5": self.host_key_md5,
                "host_key_sha256": self.host_key_sha256,
                "known_hosts": self.known_hosts}
