"""The lab's vsftpd: Debian's own FTP server, as labs run it, TLS required.

A private vsftpd (/usr/sbin/vsftpd, Debian package vsftpd) started with a
config file the lab writes into its state dir; the system's vsftpd service
and /etc/vsftpd.conf are never used or changed.  It listens on a loopback
port of its own with passive ports of its own, and takes one login: the
lab's temporary system user (the SFTP server's, see sftp.py), whose FTP
folder is vsftpd-home beside its SFTP home (DIR/vsftpd-home, chrooted,
unless the user cannot reach DIR).  TLS is required for the login and
for every data connection, with vsftpd's defaults otherwise, among them
require_ssl_reuse=YES: a data connection must reuse the control
connection's TLS session.  vsftpd answers a data connection cut short
with 426, and logs every command and reply to DIR/vsftpd.log.

The login goes through PAM under a service name that has no file in
/etc/pam.d, so PAM's "other" service (pam_unix on Debian) checks the
password, without the shell check of /etc/pam.d/vsftpd.
"""

import contextlib
import ctypes
import os
import signal
import subprocess
import time

from .ports import IPV6_HOST, free_port, free_ports, give_back
from .util import LabError, ensure_dir, wait_for_banner

VSFTPD = "/usr/sbin/vsftpd"
PR_SET_PDEATHSIG = 1
PASSIVE_PORTS = 24
PAM_SERVICE = "tessary-lumbrel-lab-ftp"

CONFIG = """\
# vsftpd for the Tessary Lumbrel lab; nothing in /etc/vsftpd.conf applies.
{listen}
listen_port={port}
background=NO
anonymous_enable=NO
local_enable=YES
write_enable=YES
local_umask=077
userlist_enable=YES
userlist_deny=NO
userlist_file={userlist}
local_root={home}
chroot_local_user=YES
allow_writeable_chroot=YES
pam_service_name={pam}
secure_chroot_dir={empty}
seccomp_sandbox=NO
pasv_enable=YES
{pasv_address}pasv_min_port={pasv_min}
pasv_max_port={pasv_max}
port_enable=YES
connect_from_port_20=NO
{tls}
xferlog_enable=YES
dual_log_enable=YES
log_ftp_protocol=YES
vsftpd_log_file={log}
xferlog_file={xferlog}
idle_session_timeout=120
data_connection_timeout=60
max_per_ip=64
"""

LISTEN_IPV4 = """listen=YES
listen_ipv6=NO
listen_address=127.0.0.1"""
# vsftpd listens on one address: the lab's twin on ::1 is a process of its
# own. Over IPv6 a client asks for its data connections with EPSV, whose
# reply names no address.
LISTEN_IPV6 = """listen=NO
listen_ipv6=YES
listen_address6=::1"""

TLS_REQUIRED = """ssl_enable=YES
allow_anon_ssl=NO
force_local_logins_ssl=YES
force_local_data_ssl=YES
require_ssl_reuse=YES
rsa_cert_file={cert}
rsa_private_key_file={key}
ssl_ciphers=HIGH"""


def _set_parent_death_signal():
    # Between fork and exec: if the lab dies without stopping vsftpd, the
    # kernel ends it.
    libc = ctypes.CDLL(None, use_errno=True)
    libc.prctl(PR_SET_PDEATHSIG, signal.SIGTERM, 0, 0, 0)


class LabVsftpd:
    """tls: TLS required (the lab's "vsftpd"); without, the same server in
    plain text (its "plain_port"), for comparisons. ipv6: the twin of the
    one with TLS on ::1, on the same port (start it with that port)."""

    passive_ports = PASSIVE_PORTS

    def __init__(self, state_dir, user, password, uid, gid, cert_file, key_file, tls=True, home_root=None,
                 ipv6=False):
        self.state_dir = state_dir
        self.tls = tls
        self.ipv6 = ipv6
        self.name = ("vsftpd" if tls else "vsftpd-plain") + ("-ipv6" if ipv6 else "")
        self.user = user
        self.password = password
        self.uid, self.gid = uid, gid
        self.cert_file, self.key_file = cert_file, key_file
        # Beside the SFTP home, where the user can reach it (home_root).
        self.home = os.path.join(home_root or state_dir, "vsftpd-home")
        self.log_path = os.path.join(state_dir, self.name + ".log")
        self.config_file = os.path.join(state_dir, self.name + ".conf")
        self.port = None
        self.process = None

    @staticmethod
    def installed():
        return os.access(VSFTPD, os.X_OK)

    def prepare(self, keep=False):
        if not self.installed():
            raise LabError(f"{VSFTPD} is missing (Debian package vsftpd)")
        self.prepare_home(clear=not keep and self.tls and not self.ipv6)
        # vsftpd's empty folder for the unprivileged part of a session.
        empty = ensure_dir(os.path.join(self.state_dir, "vsftpd-empty"), 0o555)
        userlist = os.path.join(self.state_dir, "vsftpd.users")
        with open(userlist, "w") as f:
            f.write(self.user + "\n")
        tls = TLS_REQUIRED.format(cert=self.cert_file, key=self.key_file) if self.tls else "ssl_enable=NO"
        self._values = {"listen": LISTEN_IPV6 if self.ipv6 else LISTEN_IPV4,
                        "pasv_address": "" if self.ipv6 else "pasv_address=127.0.0.1\n",
                        "home": self.home, "empty": empty, "userlist": userlist, "pam": PAM_SERVICE,
                        "tls": tls, "log": self.log_path,
                        "xferlog": os.path.join(self.state_dir, self.name + "-xfer.log")}

    def prepare_home(self, clear):
        """The login's folder, owned by the user; emptied first with clear
        (the plain twin shares it and leaves it)."""
        if os.path.isdir(self.home) and clear:
            for folder, dirs, files in os.walk(self.home, topdown=False):
                for name in files:
                    os.remove(os.path.join(folder, name))
                for name in dirs:
                    os.rmdir(os.path.join(folder, name))
        os.makedirs(self.home, exist_ok=True)
        for folder, dirs, files in os.walk(self.home):
            for name in dirs + files:
                os.lchown(os.path.join(folder, name), self.uid, self.gid)
        os.chown(self.home, self.uid, self.gid)
        os.chmod(self.home, 0o755)

    def start(self, deadline, port=None, first_start=True, only_port=False):
        """port: the one to take when it is free (only_port: that one or
        none). Once the lab runs threads (a restart), no pre-exec hook."""
        last = ""
        for attempt in range(1 if only_port else 3):
            self.port = port if port and attempt == 0 else free_port()
            first = free_ports(self.passive_ports)
            self.passive = range(first, first + self.passive_ports)
            with open(self.config_file, "w") as f:
                f.write(self.config(first, first + self.passive_ports - 1))
            os.chmod(self.config_file, 0o600)
            with self.stderr_target() as stderr:
                self.process = subprocess.Popen(
                    self.command(), stdin=subprocess.DEVNULL,
                    stdout=subprocess.DEVNULL, stderr=stderr, close_fds=True,
                    start_new_session=True, preexec_fn=_set_parent_death_signal if first_start else None)
            try:
                self._wait_until_ready(deadline)
                return
            except LabError as e:
                last = str(e)
                self.stop()
                if time.monotonic() >= deadline:
                    break
        raise LabError(f"{self.name} did not start: {last}")

    def config(self, pasv_min, pasv_max):
        return CONFIG.format(port=self.port, pasv_min=pasv_min, pasv_max=pasv_max, **self._values)

    def command(self):
        return [VSFTPD, self.config_file]

    def stderr_target(self):
        """Where the server's stderr goes: vsftpd says there only why it
        did not start, which the lab reads (start_error)."""
        return contextlib.nullcontext(subprocess.PIPE)

    def start_error(self):
        return self.process.stderr.read().decode(errors="replace").strip()

    def _wait_until_ready(self, deadline):
        while self.process.poll() is None:
            try:
                wait_for_banner(self.port, b"220", min(deadline, time.monotonic() + 0.5),
                                host=IPV6_HOST if self.ipv6 else "127.0.0.1")
                return
            except LabError:
                if time.monotonic() >= deadline:
                    raise LabError(f"{self.name} did not answer in time")
        err = self.start_error()
        raise LabError(f"{self.name} exited with {self.process.returncode}: {err or 'no message'}")

    def stop(self):
        """Stops the listener and every session it forked (one process group)."""
        proc, self.process = self.process, None
        if proc is None:
            return
        # Its passive ports are the lab's again once it has gone (below).
        passive, self.passive = self.passive, range(0)
        try:
            os.killpg(proc.pid, signal.SIGTERM)
        except OSError:
            pass
        try:
            proc.wait(timeout=5)
        except subprocess.TimeoutExpired:
            os.killpg(proc.pid, signal.SIGKILL)
            proc.wait(timeout=5)
        # Sessions of the group that outlived the listener.
        try:
            os.killpg(proc.pid, signal.SIGKILL)
        except OSError:
            pass
        if proc.stderr:
            proc.stderr.close()
        give_back(passive)

    def restart(self, sessions, down, timeout):
        """Down for `down` seconds, its sessions (`sessions`: their pids,
        which the caller found; vsftpd's sessions leave its process group)
        ended, then again on the same port."""
        port = self.port
        self.stop()
        for pid in sessions:
            try:
                os.kill(pid, signal.SIGKILL)
            except OSError:
                pass
        time.sleep(down)
        self.start(time.monotonic() + timeout, port, first_start=False, only_port=self.ipv6)

    def state(self):
        return {"port": self.port, "user": self.user, "password": self.password, "home": self.home,
                "tls": "required", "log": self.log_path}
