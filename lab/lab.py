#!/usr/bin/python3
"""Tessary Lumbrel's local lab: loopback servers standing in for a photo lab.

  lab.py start --state-dir DIR [--duration SECONDS]   start in the background
  lab.py stop  --state-dir DIR                        stop it again
  lab.py run   --state-dir DIR [--duration SECONDS]   run in the foreground
  lab.py bounce --state-dir DIR --server ftp|sftp|vsftpd|proftpd   restart one server
  (start and run take --sftp-delay MS: a relay in front of the SFTP server,
  --ftp-delay MS: an FTP server behind a relay, data connections too,
  --line-rate UP[,DOWN]: those relays no faster than a customer's line,
  and --keep: the same key, logins, ports and folders as the last kept start)
  lab.py start|stop --runs-dir ROOT    the lab of the calling process's run,
                                       in ROOT/run-PID (see labruns.py)
  (start and run take --linux-build FILE: the product page's Linux build)

See README.md beside this file for the servers and the state files.
Run it with Debian's /usr/bin/python3 (it needs python3-pyftpdlib and
python3-aiosmtpd).
"""

import argparse
import ctypes
import faulthandler
import hashlib
import json
import os
import select
import shutil
import signal
import socket
import ssl
import subprocess
import sys
import threading
import time
import traceback

sys.dont_write_bytecode = True  # keep the source tree clean
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

try:
    import labcipher
    import labruns
    import templating
    from servers import sftp as sftp_server
    from servers.ftp import LabFTP
    from servers.relay import DelayRelay, Line
    from servers.smtp import LabSMTP
    from servers.smtptrouble import TroubleSMTP
    from servers.tls import Certificates
    from servers.ports import IPV6_HOST, claim_block as claim_port_block, ipv6_loopback
    from servers.util import LabError, ensure_dir, password, wait_for_banner
    from servers.vsftpd import VSFTPD, LabVsftpd
    from servers.proftpd import PROFTPD, LabProftpd
    from servers.web import WebServers
except ImportError as e:
    sys.exit(f"lab: {e}\nlab: run the lab with /usr/bin/python3 (Debian's python3 "
             "with python3-pyftpdlib and python3-aiosmtpd)")

DATA_DIR = os.path.join(HERE, "data")
HOST = "127.0.0.1"
HOST_NAME = "localhost"
DEFAULT_DURATION = 3600.0
START_TIMEOUT = 30.0      # the lab itself gives up after this
FOREGROUND_WAIT = 45.0    # `start` gives up waiting for the lab after this
STOP_TIMEOUT = 20.0
KILL_TIMEOUT = 5.0
PR_SET_CHILD_SUBREAPER = 36
PR_SET_PDEATHSIG = 1
# The servers that run as programs of their own (the others are threads of
# the lab's process).
SERVER_PROGRAMS = (sftp_server.SSHD, VSFTPD, PROFTPD)

PID_FILE = "lab.pid"
BOUNCE_REQUEST = "bounce.request"
BOUNCE_DONE = "bounce.done"
BOUNCE_TIMEOUT = 30.0
KEEP_FILE = "kept.json"   # what a kept lab keeps from one start to the next
STATE_FILE = "lab.json"
CONFIG_FILE = "tessary-lumbrel.ini"
LAB_LOG = "lab.log"
END_FILE = "lab.end"      # how the last lab in the state dir ended (JSON)
RUN_STOPPED = "run.stopped"  # the run's own stop ended its lab (--runs-dir)
FTP_USER = "photolab"
SMTP_USER = "confirm@localhost"

# Everything a previous lab in the same state dir may have left, removed at start.
MANAGED = ["lab.json", "tessary-lumbrel.ini", "docroot", "mail", "ftp-home",
           "sftp-home", "tls", "ca.crt", "http.log", "ftp.log", "smtp.log",
           "sshd.log", "sshd_config", "sshd.pid", "known_hosts",
           "vsftpd-home", "vsftpd-empty", "vsftpd.conf", "vsftpd.users", "vsftpd.log", "vsftpd-xfer.log",
           "vsftpd-plain.conf", "vsftpd-plain.log", "vsftpd-plain-xfer.log",
           "vsftpd-ipv6.conf", "vsftpd-ipv6.log", "vsftpd-ipv6-xfer.log",
           "ssh_host_ed25519_key", "ssh_host_ed25519_key.pub",
           BOUNCE_REQUEST, BOUNCE_DONE, "proftpd-home", END_FILE, RUN_STOPPED]
MANAGED += [name + suffix for name in ("proftpd", "proftpd-tls13", "proftpd-tls13-noreuse")
            for suffix in (".conf", ".log", ".pid", ".scoreboard", ".delay", "-xfer.log", "-commands.log",
                           "-tls.log")]
# What a kept lab (--keep) takes over from its last start.
KEPT = ["mail", "ftp-home", "sftp-home", "tls", "ca.crt",
        "ssh_host_ed25519_key", "ssh_host_ed25519_key.pub"]


def ipv6_only_name():
    """A host name that resolves to ::1 and nothing else, or None."""
    for name in ("ip6-localhost", "ip6-loopback", "localhost6"):
        try:
            found = socket.getaddrinfo(name, None, type=socket.SOCK_STREAM)
        except OSError:
            continue
        if found and all(family == socket.AF_INET6 and address[0] == IPV6_HOST
                         for family, _, _, _, address in found):
            return name
    return None


def say(msg):
    print(f"{time.strftime('%H:%M:%S')} lab: {msg}", flush=True)


def note_in_log(state_dir, msg):
    """A line in the lab's log from another process (a stop): the log is
    opened for appending by every writer, so no line overwrites another."""
    try:
        with open(os.path.join(state_dir, LAB_LOG), "a", encoding="utf-8") as f:
            f.write(f"{time.strftime('%H:%M:%S')} lab: {msg}\n")
    except OSError:
        pass


def describe_process(pid):
    args = " ".join(cmdline(pid))
    return f"pid {pid} ({args[:200] or 'gone'})"


def write_atomic(path, text):
    tmp = path + ".part"
    with open(tmp, "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(tmp, path)


def remove_path(path):
    if os.path.isdir(path) and not os.path.islink(path):
        shutil.rmtree(path)
    elif os.path.lexists(path):
        os.remove(path)


# --- processes ------------------------------------------------------------------

def _proc_stat(pid):
    """(state, ppid) of a process, or None if it is gone."""
    stat = labruns.process_stat(pid)
    return stat and stat[:2]


def alive(pid):
    stat = _proc_stat(pid)
    return stat is not None and stat[0] not in ("Z", "X")


def descendants(root):
    children = {}
    for name in os.listdir("/proc"):
        if name.isdigit():
            stat = _proc_stat(int(name))
            if stat:
                children.setdefault(stat[1], []).append(int(name))
    found, todo = [], [root]
    while todo:
        for child in children.get(todo.pop(), []):
            found.append(child)
            todo.append(child)
    return found


def cmdline(pid):
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as f:
            return [a.decode(errors="replace") for a in f.read().split(b"\0") if a]
    except OSError:
        return []


def signal_all(pids, sig):
    for pid in pids:
        try:
            os.kill(pid, sig)
        except OSError:
            pass


def wait_gone(pids, timeout):
    deadline = time.monotonic() + timeout
    while True:
        left = [p for p in pids if alive(p)]
        if not left or time.monotonic() >= deadline:
            return left
        time.sleep(0.05)


def read_pid(path):
    try:
        with open(path) as f:
            return int(f.read().split()[0])
    except (OSError, ValueError, IndexError):
        return None


def running_lab(state_dir):
    """The pid of the lab running in `state_dir`, or None."""
    pid = read_pid(os.path.join(state_dir, PID_FILE))
    if pid is None or not alive(pid):
        return None
    args = cmdline(pid)
    if any(a.endswith("lab.py") for a in args) and state_dir in args:
        return pid
    return None  # the pid was recycled by some other process


def _names_path_under(pid, folder):
    """Whether a process names a path in `folder` in its command line (an
    sshd's title holds its command line in one string) or holds a file
    there open."""
    under = lambda path: path == folder or path.startswith(folder + "/")
    if any(under(word) for arg in cmdline(pid) for word in arg.split()):
        return True
    try:
        fds = os.listdir(f"/proc/{pid}/fd")
    except OSError:
        return False
    for fd in fds:
        try:
            if under(os.readlink(f"/proc/{pid}/fd/{fd}")):
                return True
        except OSError:
            pass
    return False


def servers_left(state_dir):
    """The server processes of `state_dir` still running: sshd, vsftpd and
    proftpd, their sessions too, that name the state dir's config or hold
    its logs open. Once the lab has ended these are what it left behind: a
    lab killed with its watcher, or one from before the watcher ended them
    (proftpd drops its privileges and with them the parent-death signal,
    so it outlives a lab that was killed)."""
    programs = {os.path.realpath(program) for program in SERVER_PROGRAMS}
    found = []
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            if os.readlink(f"/proc/{name}/exe") not in programs:
                continue
        except OSError:
            continue
        if alive(int(name)) and _names_path_under(int(name), state_dir):
            found.append(int(name))
    return found


def end_all(find, timeout):
    """Ends the processes that `find()` names, and those they start
    meanwhile (a server's new session): SIGTERM, then SIGKILL for what is
    still there after `timeout`, each time waiting for their end. Returns
    the descriptions of those it signalled and the pids that did not go."""
    ended = {}
    for sig in (signal.SIGTERM, signal.SIGKILL, signal.SIGKILL):
        pids = find()
        if not pids:
            return list(ended.values()), []
        for pid in pids:
            ended.setdefault(pid, describe_process(pid))
        signal_all(pids, sig)
        wait_gone(pids, timeout)
    return list(ended.values()), find()


def watcher_of(pid, state_dir):
    """The watcher of the lab `pid`: its parent, a lab.py of the same state
    dir (None: none, or gone already)."""
    stat = _proc_stat(pid)
    parent = stat[1] if stat else None
    if not parent or parent <= 1:
        return None
    args = cmdline(parent)
    return parent if any(a.endswith("lab.py") for a in args) and state_dir in args else None


def stop_lab(state_dir, quiet=False):
    """Stop the lab in `state_dir` and everything it started, and whatever
    a lab there that died left running. True if all is gone."""
    pid = running_lab(state_dir)
    left = []
    watcher = None
    if pid is not None:
        watcher = watcher_of(pid, state_dir)
        victims = [pid] + descendants(pid)
        # The lab's log names who stopped it, should the stop come early.
        note_in_log(state_dir, f"stop of pid {pid} asked by {describe_process(os.getppid())}")
        os.kill(pid, signal.SIGTERM)  # the lab stops its own servers
        left = wait_gone(victims, STOP_TIMEOUT)
        if left:
            print(f"lab: still running after {STOP_TIMEOUT:.0f} s, killing: {left}",
                  file=sys.stderr)
            note_in_log(state_dir, f"the stop kills {left} (SIGKILL): still running after "
                        f"{STOP_TIMEOUT:.0f} s")
            signal_all(left, signal.SIGKILL)
            left = wait_gone(left, KILL_TIMEOUT)
    strays, stray_left = end_all(lambda: servers_left(state_dir), KILL_TIMEOUT)
    if strays:
        note_in_log(state_dir, f"the stop ends what an earlier lab left running: {'; '.join(strays)}")
    left += stray_left
    # The watcher ends what the lab left and then itself: the stop returns
    # once it has, so that nothing of the lab runs after its stop.
    if watcher is not None:
        left += wait_gone([watcher], STOP_TIMEOUT)
    for note in sftp_server.cleanup_system(state_dir):
        print(f"lab: {note}", file=sys.stderr)
    if not left:
        for name in (PID_FILE, STATE_FILE, CONFIG_FILE):
            remove_path(os.path.join(state_dir, name))
    if not quiet:
        print("lab: stopped" if pid is not None or strays else "lab: none was running")
    if left:
        print(f"lab: could not stop processes {left}", file=sys.stderr)
        return False
    return True


# --- the running lab --------------------------------------------------------------

def own_loopback_address(state_dir):
    """A loopback address of this state dir's own, outside 127.0.0.0/16
    (which the lab's other servers use), so that labs of several state dirs
    can each have a server on one fixed port."""
    digest = hashlib.sha256(os.path.realpath(state_dir).encode()).digest()
    return f"127.{1 + digest[0] % 254}.{digest[1]}.{1 + digest[2] % 254}"


class Interrupted(Exception):
    pass


class Lab:
    def __init__(self, state_dir, duration, notify_fd=None, sftp_delay=0.0,
                 keep=False, owner=None, linux_build=None, ftp_delay=0.0, line_rate=(0, 0)):
        self.dir = state_dir
        self.duration = duration
        self.keep = keep
        self.owner = owner  # "PID:START" of the process whose run this lab serves
        self.linux_build = linux_build  # a build of the program for the product page
        self.notify_fd = notify_fd
        self.sftp_delay = sftp_delay  # seconds; 0: no relay
        self.relay = None
        self.port_block = None
        self.ftp_delay = ftp_delay  # seconds; 0: no FTP server behind a relay
        self.ftp_relayed = self.ftp_relay = None
        # bytes per second (up, down) that both relays share; 0: not limited
        self.line_rate = line_rate
        self.line = Line(*line_rate)
        self.stop_event = threading.Event()
        self.wake = threading.Event()  # a stop or a bounce request
        self.serving = False
        self.stopping = False
        self.end_reason = None  # why the lab ends, for its log and END_FILE
        self.owns_dir = False  # True once this lab has claimed the state dir
        self.web = self.ftp = self.ftps = self.smtp = self.sftp = None
        self.vsftpd = self.vsftpd_plain = self.vsftpd_ipv6 = None
        self.proftpds = []  # Debian's defaults first, then TLS 1.3 only with and without session reuse
        self.smtp_trouble = None
        signal.signal(signal.SIGUSR1, lambda *_: self.wake.set())
        self.path = lambda *names: os.path.join(self.dir, *names)

    # Messages to the `start` process waiting for us (if any).
    def notify(self, kind, text):
        if self.notify_fd is None:
            if kind != "ready":
                print(f"lab: {kind}: {text}", file=sys.stderr, flush=True)
            return
        try:
            os.write(self.notify_fd, f"{kind}: {text}\n".encode())
        except OSError:
            pass
        if kind in ("ready", "error"):
            os.close(self.notify_fd)
            self.notify_fd = None

    def on_signal(self, signum, frame):
        # Nothing is printed here: the main thread may be inside a print.
        if self.stopping:
            return
        self.end_reason = f"{signal.Signals(signum).name} received"
        if self.serving:
            self.stop_event.set()
            self.wake.set()
        else:
            self.stopping = True
            raise Interrupted(signal.Signals(signum).name)

    def setup(self):
        started = time.monotonic()
        deadline = started + START_TIMEOUT
        ensure_dir(self.dir)
        if running_lab(self.dir) not in (None, os.getpid()):
            raise LabError(f"a lab is already running in {self.dir}")
        for note in sftp_server.cleanup_system(self.dir):
            say(note)
        kept = self.load_kept() if self.keep else None
        for name in MANAGED:
            if kept is None or name not in KEPT:
                remove_path(self.path(name))
        if kept is None:
            remove_path(self.path(KEEP_FILE))
        else:
            say("keeping the key, logins, ports and folders of the last start")
        write_atomic(self.path(PID_FILE), f"{os.getpid()}\n")
        self.owns_dir = True
        # Orphaned sshd session processes come back to us, so none escapes stop.
        ctypes.CDLL(None).prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)

        kept = kept or {}
        ports = kept.get("ports", {})

        if self.keep:
            # Its ports come from a block that no fresh lab takes, and at the
            # next start from the same block again.
            self.port_block = claim_port_block(kept=True, wanted_first=kept.get("port_block"),
                                               set_aside=[p for p in ports.values() if p])

        def port(name):
            return ports.get(name) or 0
        self.certs = Certificates(self.path("tls"))
        if not (kept and self.certs.usable()):
            self.certs.create()
        self.ca_file = self.path("ca.crt")
        with open(self.certs.ca_file) as src:
            write_atomic(self.ca_file, src.read())
        self.key_text = kept.get("key_text") or labcipher.new_key_text()
        docroot = ensure_dir(self.path("docroot"))
        ftp_home = ensure_dir(self.path("ftp-home"))
        maildir = ensure_dir(self.path("mail"))

        # Bind every Python server first; nothing serves until the docroot is built.
        self.web = WebServers(docroot, self.path("http.log"), self.certs.server_context(),
                              port("https"), port("http"))
        self.ftp_password = kept.get("ftp_password") or password()
        self.ftp = LabFTP(ftp_home, FTP_USER, self.ftp_password, self.path("ftp.log"),
                          port=port("ftp"))
        # The same login and home again, over explicit TLS on a port of its own.
        self.ftps = LabFTP(ftp_home, FTP_USER, self.ftp_password, self.path("ftp.log"),
                           port=port("ftps"),
                           tls=(self.certs.cert_file, self.certs.key_file))
        if self.ftp_delay > 0:
            # The same login and home once more, TLS offered but not
            # required, behind a relay that delays each direction of the
            # control connection, announcing for each data connection a
            # relay of its own.
            self.ftp_relayed = LabFTP(ftp_home, FTP_USER, self.ftp_password, self.path("ftp.log"),
                                      tls=(self.certs.cert_file, self.certs.key_file),
                                      tls_required=False, data_delay=self.ftp_delay, line=self.line, ipv6=False)
            self.ftp_relay = DelayRelay(self.ftp_relayed.port, self.ftp_delay, line=self.line)
        self.smtp_password = kept.get("smtp_password") or password()
        implicit = own_loopback_address(self.dir) if os.geteuid() == 0 else None
        self.smtp = LabSMTP(maildir, SMTP_USER, self.smtp_password, self.path("smtp.log"),
                            self.certs.server_context(), port("smtp"), implicit,
                            self.certs.address_context(implicit) if implicit else None)
        if not implicit:
            self.notify("warning", "not running as root: no SMTP server on port 465 "
                        "(\"smtp.implicit_tls\": null in lab.json)")
        elif self.smtp.implicit_problem:
            self.notify("warning", self.smtp.implicit_problem)
        self.smtp_trouble = TroubleSMTP(self.certs.server_context(),
                                        self.certs.other_name_context(),
                                        self.smtp.log)

        # sshd is spawned before any thread exists (its pre-exec hook needs that).
        if os.geteuid() == 0:
            self.sftp = sftp_server.LabSFTP(self.dir, self.path("sshd.log"))
            if kept.get("sftp_password"):
                self.sftp.password = kept["sftp_password"]
            self.sftp.prepare(keep=bool(kept))
            self.sftp.start(deadline, port("sftp"))
            if self.sftp_delay > 0:
                self.relay = DelayRelay(self.sftp.port, self.sftp_delay, line=self.line)
                self.sftp.add_known_port(self.relay.port)
            # Debian's vsftpd for the lab's system user, TLS required, and
            # the same in plain text beside it.
            if LabVsftpd.installed():
                entry = sftp_server._lookup(self.sftp.user)
                self.vsftpd, self.vsftpd_plain = (
                    LabVsftpd(self.dir, self.sftp.user, self.sftp.password, entry.pw_uid,
                              entry.pw_gid, self.certs.cert_file, self.certs.key_file, tls,
                              home_root=os.path.dirname(self.sftp.home))
                    for tls in (True, False))
                for server in (self.vsftpd, self.vsftpd_plain):
                    server.prepare()
                    server.start(deadline)
                if ipv6_loopback():
                    # The one with TLS on ::1 too, on its port and with its home.
                    self.vsftpd_ipv6 = LabVsftpd(self.dir, self.sftp.user, self.sftp.password, entry.pw_uid,
                                                 entry.pw_gid, self.certs.cert_file, self.certs.key_file,
                                                 home_root=os.path.dirname(self.sftp.home), ipv6=True)
                    self.vsftpd_ipv6.prepare()
                    self.vsftpd_ipv6.start(deadline, self.vsftpd.port, only_port=True)
            else:
                self.notify("warning", "vsftpd is not installed: no vsftpd server (\"vsftpd\": null in lab.json)")
            # Debian's proftpd with Debian's defaults, TLS required, and the
            # same with TLS 1.3 only, with and without session reuse.
            if LabProftpd.installed():
                entry = sftp_server._lookup(self.sftp.user)
                self.proftpds = [
                    LabProftpd(self.dir, self.sftp.user, self.sftp.password, entry.pw_uid, entry.pw_gid,
                               self.certs.cert_file, self.certs.key_file, tls13, reuse,
                               home_root=os.path.dirname(self.sftp.home))
                    for tls13, reuse in ((False, True), (True, True), (True, False))]
                for server in self.proftpds:
                    server.prepare(keep=bool(kept))
                    server.start(deadline)
            else:
                self.notify("warning", "proftpd is not unpacked (scripts/deps.sh): no proftpd server "
                            "(\"proftpd\": null in lab.json)")
        else:
            self.notify("warning", "not running as root: no SFTP server "
                        "(\"sftp\": null in lab.json)")

        self.state = self.describe()
        templating.build_tree(DATA_DIR, docroot, self.template_values(), self.key_text)
        self.state["linux_build"] = self.publish_linux_build(docroot)

        self.web.start()
        self.ftp.start()
        self.ftps.start()
        if self.ftp_relayed:
            self.ftp_relayed.start()
            self.ftp_relay.start()
        self.smtp.start()
        self.smtp_trouble.start()
        if self.relay:
            self.relay.start()
        self.wait_until_ready(deadline)

        self.write_config()
        if self.keep:
            self.save_kept()
        self.state["expires"] = int(time.time() + self.duration)
        write_atomic(self.path(STATE_FILE), json.dumps(self.state, indent=2) + "\n")
        say(f"ready in {time.monotonic() - started:.1f} s: "
            f"https {self.web.https_port}, http {self.web.http_port}, "
            f"ftp {self.ftp.port}, sftp {self.sftp.port if self.sftp else '-'}, "
            f"smtp {self.smtp.port}; stops in {self.duration:.0f} s")

    def publish_linux_build(self, docroot):
        """The product page's Linux build is the program's own tarball where
        one was made (cpack), else the small sample. Returns its path or None."""
        build = self.linux_build
        if not build or not os.path.isfile(build):
            return None
        target = os.path.join(docroot, "Lumbrel", "Downloads", os.path.basename(build))
        shutil.copyfile(build, target)
        say(f"the product page serves {build}")
        return build

    def load_kept(self):
        """What the last kept start left in KEEP_FILE, or None (a fresh start)."""
        try:
            with open(self.path(KEEP_FILE), encoding="utf-8") as f:
                kept = json.load(f)
        except (OSError, ValueError):
            return None
        if not isinstance(kept, dict) or not kept.get("key_text"):
            return None
        return kept

    def save_kept(self):
        s = self.state
        kept = {
            "key_text": self.key_text,
            "ftp_password": self.ftp_password,
            "smtp_password": self.smtp_password,
            "sftp_password": self.sftp.password if self.sftp else None,
            "port_block": self.port_block,
            "ports": {"https": s["https_port"], "http": s["http_port"],
                      "ftp": s["ftp"]["port"], "ftps": self.ftps.port, "smtp": s["smtp"]["port"],
                      "sftp": self.sftp.port if self.sftp else None},
        }
        path = self.path(KEEP_FILE)
        write_atomic(path, json.dumps(kept, indent=2) + "\n")
        os.chmod(path, 0o600)

    def describe(self):
        https, http = self.web.https_port, self.web.http_port
        return {
            "host": HOST,
            "https_port": https,
            "http_port": http,
            "https_base": f"https://{HOST_NAME}:{https}",
            "http_base": f"http://{HOST_NAME}:{http}",
            "ca_file": self.ca_file,
            "docroot": self.path("docroot"),
            "key_text": self.key_text,
            "ftp": self.ftp_state(),
            "sftp": self.sftp_state(),
            "vsftpd": self.vsftpd_state(),
            "proftpd": self.proftpd_state(),
            "smtp": {"port": self.smtp.port, "user": SMTP_USER,
                     "password": self.smtp_password, "maildir": self.path("mail"),
                     "mechanism_ports": self.smtp.mechanism_ports,
                     "held_port": self.smtp.held_port,
                     "late_port": self.smtp.late_port,
                     "dropped_port": self.smtp.dropped_port,
                     "implicit_tls": self.smtp.implicit_state()},
            "smtp_trouble": self.smtp_trouble.ports,
            "ipv6": self.ipv6_state(),
            "config_file": self.path(CONFIG_FILE),
            "state_dir": self.dir,
            "kept": self.keep,
            "pid": os.getpid(),
        }

    def ipv6_state(self):
        """Where the machine has ::1, the FTP server (its "port" and
        "tls_port"), the SFTP server, vsftpd ("port") and the SMTP server
        ("port") listen there as well, on the same ports; "name" is a host
        name that resolves to ::1 alone, where the machine's hosts file
        gives one (Debian's names ip6-localhost), else null."""
        if not ipv6_loopback():
            return None
        return {"host": IPV6_HOST, "name": ipv6_only_name()}

    def ftp_state(self):
        state = {"port": self.ftp.port, "tls_port": self.ftps.port, "user": FTP_USER,
                 "password": self.ftp_password, "home": self.path("ftp-home")}
        if self.ftp_relay:
            state["relay_port"] = self.ftp_relay.port
            state["relay_delay_ms"] = round(self.ftp_delay * 1000)
            state["relay_line_rate"] = list(self.line_rate)
        return state

    def vsftpd_state(self):
        if not self.vsftpd:
            return None
        state = self.vsftpd.state()
        state["plain_port"] = self.vsftpd_plain.port
        state["plain_log"] = self.vsftpd_plain.log_path
        return state

    def proftpd_state(self):
        if not self.proftpds:
            return None
        state = self.proftpds[0].state()
        state["tls13_port"] = self.proftpds[1].port
        state["tls13_noreuse_port"] = self.proftpds[2].port
        # Each server's command and TLS logs, by the key of its port.
        keys = ("port", "tls13_port", "tls13_noreuse_port")
        state["logs"] = {key: server.logs() for key, server in zip(keys, self.proftpds)}
        return state

    def sftp_state(self):
        if not self.sftp:
            return None
        state = self.sftp.state()
        if self.relay:
            state["relay_port"] = self.relay.port
            state["relay_delay_ms"] = round(self.sftp_delay * 1000)
            state["relay_line_rate"] = list(self.line_rate)
        return state

    def template_values(self):
        s = self.state
        sftp = s["sftp"] or {"port": "", "user": "", "password": ""}
        return {
            "host": s["host"], "host_name": HOST_NAME,
            "https_port": s["https_port"], "http_port": s["http_port"],
            "https_base": s["https_base"], "http_base": s["http_base"],
            "ftp_port": s["ftp"]["port"], "ftp_user": s["ftp"]["user"],
            "ftp_password": s["ftp"]["password"],
            "sftp_port": sftp["port"], "sftp_user": sftp["user"],
            "sftp_password": sftp["password"],
            "vsftpd_port": (s["vsftpd"] or {}).get("port", ""),
            "vsftpd_user": (s["vsftpd"] or {}).get("user", ""),
            "vsftpd_password": (s["vsftpd"] or {}).get("password", ""),
            "proftpd_port": (s["proftpd"] or {}).get("port", ""),
            "proftpd_user": (s["proftpd"] or {}).get("user", ""),
            "proftpd_password": (s["proftpd"] or {}).get("password", ""),
            "smtp_port": s["smtp"]["port"], "smtp_user": s["smtp"]["user"],
            "smtp_password": s["smtp"]["password"],
            "smtp_held_port": s["smtp"]["held_port"],
        }

    def wait_until_ready(self, deadline):
        wait_for_banner(self.ftp.port, b"220", deadline)
        wait_for_banner(self.ftps.port, b"220", deadline)
        if self.ftp_relay:
            wait_for_banner(self.ftp_relay.port, b"220", deadline)
        for port in [self.smtp.port, *self.smtp.mechanism_ports.values(), self.smtp.held_port,
                     self.smtp.late_port, self.smtp.dropped_port]:
            wait_for_banner(port, b"220", deadline)
        implicit = self.smtp.implicit_state()
        if implicit:
            wait_for_banner(implicit["port"], b"220", deadline, host=implicit["host"],
                            tls=self.certs.client_context())
        self._check_web(self.web.http_port, None, deadline)
        self._check_web(self.web.https_port, self.certs.client_context(), deadline)

    def _check_web(self, port, tls, deadline):
        """HEAD / over the real path a client takes (TLS verified as localhost)."""
        last = "no answer"
        while time.monotonic() < deadline:
            try:
                with socket.create_connection((HOST, port), timeout=2) as raw:
                    conn = tls.wrap_socket(raw, server_hostname=HOST_NAME) if tls else raw
                    conn.sendall(b"HEAD / HTTP/1.0\r\nHost: localhost\r\n\r\n")
                    if conn.recv(64).startswith(b"HTTP/1."):
                        return
            except ssl.SSLCertVerificationError as e:
                raise LabError(f"the lab's own certificate does not verify: {e}") from None
            except OSError as e:
                last = str(e)
            time.sleep(0.05)
        raise LabError(f"web server on port {port} did not answer in time ({last})")

    def write_config(self):
        def quoted(value):
            return '"' + value.replace("\\", "\\\\").replace('"', '\\"') + '"'
        s = self.state
        lines = [
            "[Lab]",
            f"KeyText={quoted(self.key_text)}",
            f"Host={HOST_NAME}:{s['https_port']}",
            f"PlainHost={HOST_NAME}:{s['http_port']}",
            f"CABundle={quoted(self.ca_file)}",
            "AllowPlainHttp=false",
            # Numeric names resolve without a name server, so the program's
            # network check passes on a machine with no outside network.
            "NetworkCheckHosts=127.0.0.1,127.0.0.2",
        ]
        if s["sftp"]:
            # The SFTP server's host key, for the program's known hosts.
            lines.append(f"KnownHosts={quoted(s['sftp']['known_hosts'])}")
        write_atomic(self.path(CONFIG_FILE), "\n".join(lines) + "\n")

    def serve(self):
        self.serving = True
        self.notify("ready", str(os.getpid()))
        ends = time.monotonic() + self.duration
        while True:
            self.wake.wait(min(1.0, max(0.0, ends - time.monotonic())))
            self.wake.clear()
            if self.stop_event.is_set():
                say(f"stopping: {self.end_reason}")
                break
            if self.owner and not labruns.is_alive(self.owner):
                self.end_reason = "the run that started this lab has ended"
                say(self.end_reason)
                break
            self._bounce_if_asked()
            self._reap_orphans()
            if time.monotonic() >= ends:
                self.end_reason = f"duration of {self.duration:.0f} s is over"
                say(self.end_reason)
                break

    def _bounce_if_asked(self):
        """A `bounce` request: one server stops (dropping its connections, as
        when it goes away), stays down for a while and starts again on the
        same port with the same login."""
        try:
            with open(self.path(BOUNCE_REQUEST)) as f:
                request = json.load(f)
            os.remove(self.path(BOUNCE_REQUEST))
        except (OSError, ValueError):
            return
        result = {"id": request.get("id"), "ok": True}
        try:
            server, down = request.get("server"), float(request.get("down", 0))
            if server == "ftp":
                # The FTP server behind the relay goes with it.
                servers = [self.ftp] + ([self.ftp_relayed] if self.ftp_relayed else [])
                for ftp in servers:
                    ftp.stop()
                time.sleep(down)
                for ftp in servers:
                    ftp.serve_again()
            elif server == "vsftpd" and self.vsftpd:
                for twin in (self.vsftpd, self.vsftpd_plain, self.vsftpd_ipv6):
                    if twin is None:
                        continue
                    sessions = descendants(twin.process.pid) if twin.process else []
                    twin.restart(sessions, down if twin is self.vsftpd else 0, START_TIMEOUT)
            elif server == "proftpd" and self.proftpds:
                for daemon in self.proftpds:
                    sessions = descendants(daemon.process.pid) if daemon.process else []
                    daemon.restart(sessions, down if daemon is self.proftpds[0] else 0, START_TIMEOUT)
            elif server == "sftp" and self.sftp:
                # (no sshd after a restart that failed: it is started anew)
                sessions = descendants(self.sftp.process.pid) if self.sftp.process else []
                self.sftp.restart(sessions, down, START_TIMEOUT)
            else:
                raise LabError(f"no {server} server to bounce")
            say(f"{server} server restarted after {down:.1f} s down")
        except Exception as e:  # the lab keeps running; the caller is told
            result = {"id": request.get("id"), "ok": False, "error": str(e)}
        write_atomic(self.path(BOUNCE_DONE), json.dumps(result) + "\n")

    def _reap_orphans(self):
        # sshd session processes that outlive their parent are handed to us
        # (we are a subreaper); collect them when they end.
        own = {self.sftp.process.pid} if self.sftp and self.sftp.process else set()
        for pid in descendants(os.getpid()):
            stat = _proc_stat(pid)
            if stat and stat[0] == "Z" and stat[1] == os.getpid() and pid not in own:
                try:
                    os.waitpid(pid, os.WNOHANG)
                except ChildProcessError:
                    pass

    def shutdown(self):
        self.stopping = True
        if not self.owns_dir:
            return  # the state dir belongs to another lab: touch nothing
        for name in (STATE_FILE, CONFIG_FILE):
            remove_path(self.path(name))
        for server in (*self.proftpds, self.vsftpd_ipv6, self.vsftpd, self.vsftpd_plain, self.relay, self.sftp, self.smtp_trouble, self.smtp, self.ftp_relay, self.ftp_relayed,
                       self.ftps, self.ftp, self.web):
            if server is not None:
                try:
                    server.stop()
                except Exception as e:  # keep going: everything else must stop too
                    say(f"stopping {type(server).__name__}: {e}")
        self._end_children()
        for note in sftp_server.cleanup_system(self.dir):
            say(note)
        reason = self.end_reason or "stopped by itself"
        record_end(self.dir, os.getpid(), reason)
        if read_pid(self.path(PID_FILE)) == os.getpid():
            remove_path(self.path(PID_FILE))
        say(f"stopped ({reason})")

    def _end_children(self):
        left = descendants(os.getpid())
        if left:
            signal_all(left, signal.SIGTERM)
            left = wait_gone(left, KILL_TIMEOUT)
            signal_all(left, signal.SIGKILL)
            wait_gone(left, KILL_TIMEOUT)
        while True:  # reap whatever was handed to us
            try:
                if os.waitpid(-1, os.WNOHANG)[0] == 0:
                    break
            except ChildProcessError:
                break


def run_lab(state_dir, duration, notify_fd=None, sftp_delay=0.0, keep=False, owner=None,
            linux_build=None, ftp_delay=0.0, line_rate=(0, 0)):
    lab = Lab(state_dir, duration, notify_fd, sftp_delay, keep, owner, linux_build, ftp_delay,
              line_rate)
    for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
        signal.signal(sig, lab.on_signal)
    code = 0
    try:
        lab.setup()
        lab.serve()
    except (LabError, templating.TemplateError, labcipher.CipherError) as e:
        lab.end_reason = f"failed to start: {e}"
        lab.notify("error", str(e))
        code = 1
    except Interrupted as e:
        lab.end_reason = f"interrupted by {e} while starting"
        lab.notify("error", lab.end_reason)
        code = 1
    except Exception as e:
        traceback.print_exc(file=sys.stdout)
        lab.end_reason = f"unexpected {type(e).__name__}: {e}"
        lab.notify("error", lab.end_reason)
        code = 1
    finally:
        lab.shutdown()
    return code


# --- how the lab ends -------------------------------------------------------------
# The lab's log (stdout and stderr) says how it ended, every way it can: a
# stop (which names who asked for it), the end of its run or duration, a
# failure, an uncaught exception in a server's or relay's thread, a fatal
# signal (faulthandler's traceback), and a kill or crash, which the lab cannot
# tell itself: its parent process, the watcher, waits for it and tells.

def record_end(state_dir, pid, reason):
    write_atomic(os.path.join(state_dir, END_FILE),
                 json.dumps({"pid": pid, "reason": reason, "time": time.strftime("%H:%M:%S")}) + "\n")


def recorded_end(state_dir):
    try:
        with open(os.path.join(state_dir, END_FILE), encoding="utf-8") as f:
            end = json.load(f)
        return end if isinstance(end, dict) else None
    except (OSError, ValueError):
        return None


def _thread_died(args):
    if args.exc_type is SystemExit:
        return
    say(f"thread {args.thread.name if args.thread else '?'} ended by an uncaught "
        f"{args.exc_type.__name__}: {args.exc_value}")
    traceback.print_exception(args.exc_type, args.exc_value, args.exc_traceback, file=sys.stdout)
    sys.stdout.flush()


def log_every_end():
    """In the lab's process: threads that die and fatal signals are logged."""
    threading.excepthook = _thread_died
    faulthandler.enable(file=sys.stdout, all_threads=True)


def oom_killed(pid):
    """Whether the kernel's log says its out-of-memory killer took `pid`."""
    try:
        log = subprocess.run(["dmesg"], capture_output=True, text=True, timeout=5).stdout
    except (OSError, subprocess.SubprocessError):
        return False
    return f"Killed process {pid} (" in log


def run_watched(state_dir, run, notify_fd=None):
    """Runs the lab (`run()`, which returns the exit code) in a child process
    and waits for it, so that a lab killed or crashed, which writes nothing,
    is told in its log and END_FILE as well. Forked before any thread exists;
    the watcher passes SIGINT, SIGTERM and SIGHUP on to the lab."""
    sys.stdout.flush()
    sys.stderr.flush()
    # What the lab leaves running when it dies (its servers and their
    # sessions) is handed to the watcher, which ends it.
    ctypes.CDLL(None).prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)
    watcher = os.getpid()
    pid = os.fork()
    if pid == 0:
        # The lab stops its servers when its watcher dies (SIGTERM).
        ctypes.CDLL(None).prctl(PR_SET_PDEATHSIG, signal.SIGTERM, 0, 0, 0)
        if os.getppid() != watcher:
            os._exit(1)  # the watcher is gone already
        code = 1
        try:
            log_every_end()
            code = run()
        except BaseException:
            traceback.print_exc(file=sys.stdout)
        finally:
            sys.stdout.flush()
            sys.stderr.flush()
            os._exit(code)
    if notify_fd is not None:
        os.close(notify_fd)  # the lab's alone: its end tells `start` it failed

    def pass_on(signum, frame):
        try:
            os.kill(pid, signum)
        except OSError:
            pass
    for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
        signal.signal(sig, pass_on)
    _, status = os.waitpid(pid, 0)
    for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
        signal.signal(sig, signal.SIG_IGN)  # the lab is gone: nothing to pass on
    code = os.waitstatus_to_exitcode(status)
    end = recorded_end(state_dir)
    owned = read_pid(os.path.join(state_dir, PID_FILE)) == pid
    # (a lab that never owned the state dir, or told its end, is not told here)
    if owned and (end is None or end.get("pid") != pid):
        if code < 0:
            name = signal.Signals(-code).name
            how = f"killed by {name}"
            if -code == signal.SIGKILL and oom_killed(pid):
                how += " (the kernel's out-of-memory killer)"
        else:
            how = f"exited with code {code} without stopping its servers"
        say(f"the lab (pid {pid}) ended without stopping: {how}")
        record_end(state_dir, pid, how)
    # The servers of a state dir that another lab holds are not ours to end.
    end_leftovers(state_dir if owned or (end and end.get("pid") == pid) else None)
    return code if code >= 0 else 128 - code


def end_leftovers(state_dir):
    """In the watcher, once the lab has ended: the processes it left (handed
    to the watcher) and any server of its state dir (None: none) are ended
    and waited for, so that none outlives a lab that was killed or crashed."""
    def find():
        servers = servers_left(state_dir) if state_dir else []
        return [p for p in dict.fromkeys(descendants(os.getpid()) + servers) if alive(p)]
    ended, left = end_all(find, KILL_TIMEOUT)
    while True:  # reap those that were the watcher's own by then
        try:
            if os.waitpid(-1, os.WNOHANG)[0] == 0:
                break
        except ChildProcessError:
            break
    if ended:
        say(f"the watcher ended what the lab left running: {'; '.join(ended)}")
    if left:
        say(f"the watcher could not end {left}")


# --- the command line -------------------------------------------------------------

def line_rate(text):
    """UP[,DOWN] in bytes per second: (up, down)."""
    try:
        rates = [int(float(part)) for part in text.split(",")]
    except ValueError:
        raise argparse.ArgumentTypeError(f"not a rate in bytes per second: {text!r}")
    if len(rates) not in (1, 2) or min(rates) < 0:
        raise argparse.ArgumentTypeError(f"UP[,DOWN], bytes per second, not negative: {text!r}")
    return (rates[0], rates[-1])


def start_background(state_dir, duration, sftp_delay_ms=0.0, keep=False, owner=None,
                     linux_build=None, ftp_delay_ms=0.0, line_rate=(0, 0)):
    ensure_dir(state_dir)
    if running_lab(state_dir) or servers_left(state_dir):
        print(f"lab: a lab was running in {state_dir}; stopping it first", file=sys.stderr)
        if not stop_lab(state_dir, quiet=True):
            return 1
    log_path = os.path.join(state_dir, LAB_LOG)
    read_end, write_end = os.pipe()
    open(log_path, "w").close()
    with open(log_path, "a") as log:  # appended to by a stop as well
        child = subprocess.Popen(
            [sys.executable, os.path.abspath(__file__), "run", "--state-dir", state_dir,
             "--duration", repr(duration), "--sftp-delay", repr(sftp_delay_ms),
             "--ftp-delay", repr(ftp_delay_ms), "--line-rate", "%d,%d" % line_rate,
             "--notify-fd", str(write_end)]
            + (["--keep"] if keep else []) + (["--owner", owner] if owner else [])
            + (["--linux-build", linux_build] if linux_build else []),
            stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT,
            pass_fds=(write_end,), start_new_session=True, cwd="/")
    os.close(write_end)

    messages, ready = [], False
    buffer = b""
    deadline = time.monotonic() + FOREGROUND_WAIT
    with os.fdopen(read_end, "rb", buffering=0) as pipe:
        while not ready:
            remaining = deadline - time.monotonic()
            if remaining <= 0 or not select.select([pipe], [], [], remaining)[0]:
                messages.append(f"error: the lab did not get ready within "
                                f"{FOREGROUND_WAIT:.0f} s")
                break
            chunk = pipe.read(4096)
            if not chunk:
                break
            buffer += chunk
            *lines, buffer = buffer.split(b"\n")
            for line in lines:
                text = line.decode(errors="replace")
                if text.startswith("ready:"):
                    ready = True
                else:
                    messages.append(text)
    for text in messages:
        print(f"lab: {text}", file=sys.stderr)
    if ready:
        with open(os.path.join(state_dir, STATE_FILE)) as f:
            state = json.load(f)
        print(f"lab: running (pid {state['pid']}) in {state_dir}: {state['https_base']}, "
              f"ftp {state['ftp']['port']}, "
              f"sftp {state['sftp']['port'] if state['sftp'] else 'none'}, "
              f"smtp {state['smtp']['port']}")
        return 0
    # It failed: make sure nothing is left behind.
    if child.poll() is None:
        child.terminate()
        try:
            child.wait(STOP_TIMEOUT)
        except subprocess.TimeoutExpired:
            pass
    stop_lab(state_dir, quiet=True)
    if child.poll() is None:
        child.kill()
        child.wait(KILL_TIMEOUT)
    print(f"lab: failed to start; see {log_path}", file=sys.stderr)
    return 1


def bounce(state_dir, server, down):
    """Asks the lab running in `state_dir` to restart one server; returns
    once it serves again."""
    pid = running_lab(state_dir)
    if pid is None:
        print(f"lab: no lab is running in {state_dir}", file=sys.stderr)
        return 1
    request_id = f"{os.getpid()}-{time.monotonic_ns()}"
    done_path = os.path.join(state_dir, BOUNCE_DONE)
    remove_path(done_path)
    write_atomic(os.path.join(state_dir, BOUNCE_REQUEST),
                 json.dumps({"id": request_id, "server": server, "down": down}))
    os.kill(pid, signal.SIGUSR1)
    deadline = time.monotonic() + BOUNCE_TIMEOUT + down
    while time.monotonic() < deadline:
        try:
            with open(done_path) as f:
                result = json.load(f)
        except (OSError, ValueError):
            result = None
        if result and result.get("id") == request_id:
            if result.get("ok"):
                print(f"lab: {server} server restarted")
                return 0
            print(f"lab: {server} server not restarted: {result.get('error')}", file=sys.stderr)
            return 1
        time.sleep(0.05)
    print(f"lab: the lab did not restart the {server} server in time", file=sys.stderr)
    return 1


def start_run(runs_dir, duration, sftp_delay_ms, linux_build=None, ftp_delay_ms=0.0):
    """Starts the lab of the calling process's run (its parent: the ctest
    run), after clearing away the folders of runs that have ended."""
    ensure_dir(runs_dir)
    for ended in labruns.ended_runs(runs_dir, lambda d: running_lab(d) is not None):
        stop_lab(ended, quiet=True)  # a stray sshd, a system user
        labruns.remove_run(ended)
    owner = labruns.identity(os.getppid())
    state_dir = labruns.run_dir(runs_dir, os.getppid())
    ensure_dir(state_dir)
    remove_path(os.path.join(state_dir, RUN_STOPPED))
    labruns.write_owner(state_dir, owner)
    started = start_background(state_dir, duration, sftp_delay_ms, owner=owner,
                               linux_build=linux_build, ftp_delay_ms=ftp_delay_ms)
    gate = os.environ.get(START_GATE)
    if started == 0 and gate:
        return wait_at_gate(gate)
    return started


def stop_run(state_dir):
    """Stops the lab of the calling process's run, at the run's end. A lab
    that had ended before (killed, crashed, stopped by another) fails the
    stop, which says how it ended and names its log: the run's tests that
    needed it failed or were skipped for want of it. A lab the run's own
    stop ended is no such end: `ctest --repeat` runs the stop once more."""
    ended = None
    if running_lab(state_dir) is None and os.path.exists(os.path.join(state_dir, RUN_STOPPED)):
        print("lab: the run's lab was stopped already, by the run's own stop")
        return 0 if stop_lab(state_dir, quiet=True) else 1
    if running_lab(state_dir) is None:
        ended = recorded_end(state_dir)
        if ended is None and os.path.exists(os.path.join(state_dir, STATE_FILE)):
            ended = {"reason": "it ended without a word"}
    stopped = stop_lab(state_dir)
    if ended:
        when = f" at {ended['time']}" if ended.get("time") else ""
        print(f"lab: the run's lab had ended before the run did{when}: {ended.get('reason')}; "
              f"see {os.path.join(state_dir, LAB_LOG)}", file=sys.stderr)
        return 1
    if not stopped:
        return 1
    open(os.path.join(state_dir, RUN_STOPPED), "w").close()
    return 0


# A test that runs labs side by side names a file here: a lab started for a
# run returns only once that file exists, so that no run goes on before the
# others' labs are up as well.
START_GATE = "LUMBREL_LAB_START_GATE"
GATE_WAIT = 60


def wait_at_gate(path):
    print(f"lab: waiting for {path}", flush=True)
    deadline = time.monotonic() + GATE_WAIT
    while not os.path.exists(path):
        if time.monotonic() >= deadline:
            print(f"lab: {path} did not appear within {GATE_WAIT} s", file=sys.stderr)
            return 1
        time.sleep(0.05)
    return 0


def main(argv=None):
    parser = argparse.ArgumentParser(description="Tessary Lumbrel's local lab.")
    sub = parser.add_subparsers(dest="command", required=True)
    for name in ("start", "stop", "run", "bounce"):
        p = sub.add_parser(name)
        if name in ("start", "stop"):
            where = p.add_mutually_exclusive_group(required=True)
            where.add_argument("--state-dir")
            where.add_argument("--runs-dir", help="the lab of the calling process's run, "
                               "in a folder of its own below this one")
        else:
            p.add_argument("--state-dir", required=True)
        if name in ("start", "run"):
            p.add_argument("--keep", action="store_true",
                           help="keep the key text, logins, ports, server folders and "
                                "mail of the last start with --keep")
            p.add_argument("--linux-build", metavar="FILE",
                           help="the product page's Linux build, when FILE exists "
                                "(the tarball cpack makes); else the sample")
            p.add_argument("--duration", type=float, default=DEFAULT_DURATION,
                           help="stop by itself after this many seconds (default 3600)")
            p.add_argument("--sftp-delay", type=float, default=0.0, metavar="MS",
                           help="also a relay in front of the SFTP server that delays "
                                "each direction by MS milliseconds (default: none)")
            p.add_argument("--ftp-delay", type=float, default=0.0, metavar="MS",
                           help="also an FTP server behind a relay that delays each "
                                "direction of its control and data connections by MS "
                                "milliseconds (default: none)")
            p.add_argument("--line-rate", type=line_rate, default=(0, 0), metavar="UP[,DOWN]",
                           help="the relays of --sftp-delay and --ftp-delay pass no more "
                                "than UP bytes per second toward the servers and DOWN "
                                "back (default DOWN: UP), shared by all their connections "
                                "as one customer's line (default: not limited)")
        if name == "bounce":
            p.add_argument("--server", required=True, choices=("ftp", "sftp", "vsftpd", "proftpd"))
            p.add_argument("--down", type=float, default=0.5, metavar="SECONDS",
                           help="how long the server stays down (default 0.5)")
        if name == "run":
            p.add_argument("--notify-fd", type=int, help=argparse.SUPPRESS)
            p.add_argument("--owner", help=argparse.SUPPRESS)
    args = parser.parse_args(argv)
    linux_build = getattr(args, "linux_build", None)
    if linux_build:
        linux_build = os.path.abspath(linux_build)
    if getattr(args, "runs_dir", None):
        runs_dir = os.path.realpath(args.runs_dir)
        if getattr(args, "keep", False):
            parser.error("--keep goes with --state-dir")
        if args.command == "start":
            return start_run(runs_dir, args.duration, args.sftp_delay, linux_build, args.ftp_delay)
        return stop_run(labruns.run_dir(runs_dir, os.getppid()))
    state_dir = os.path.realpath(args.state_dir)
    if getattr(args, "duration", 1) <= 0:
        parser.error("--duration must be positive")
    if getattr(args, "sftp_delay", 0) < 0 or getattr(args, "ftp_delay", 0) < 0:
        parser.error("--sftp-delay and --ftp-delay must not be negative")
    if args.command == "start":
        return start_background(state_dir, args.duration, args.sftp_delay, args.keep,
                                linux_build=linux_build, ftp_delay_ms=args.ftp_delay,
                                line_rate=args.line_rate)
    if args.command == "stop":
        return 0 if stop_lab(state_dir) else 1
    if args.command == "bounce":
        return bounce(state_dir, args.server, max(0.0, args.down))
    if args.notify_fd is None and running_lab(state_dir):
        print(f"lab: a lab is already running in {state_dir}; "
              "stop it first", file=sys.stderr)
        return 1
    return run_watched(state_dir, lambda: run_lab(
        state_dir, args.duration, args.notify_fd, args.sftp_delay / 1000.0, args.keep, args.owner,
        linux_build, args.ftp_delay / 1000.0, args.line_rate), args.notify_fd)


if __name__ == "__main__":
    sys.exit(main())
