"""The lab's proftpd: Debian's ProFTPD with the configuration Debian installs.

proftpd's Debian package conflicts with vsftpd's (both are an
"ftp-server"), so scripts/deps.sh unpacks proftpd-core and
proftpd-mod-crypto (dpkg -x) into PROFTPD_ROOT; the lab runs the server
from there with a config it writes into its state dir, and no system
service or /etc/proftpd file is used or changed.

The config is Debian's /etc/proftpd/proftpd.conf and modules.conf as
installed, with only what the lab needs changed: the loopback address and
port, passive ports of its own, the logs, pid and scoreboard files in the
state dir, the login (the lab's temporary system user, chrooted to
DIR/proftpd-home, checked by PAM's "other" service like the lab's vsftpd,
so the user's shell is not checked), and TLS as Debian's tls.conf offers
it once uncommented: mod_tls with the lab's certificate, required for the
login and the data connections. Everything else is Debian's and
proftpd's own default, among them:
- AllowStoreRestart off: APPE and REST before STOR are refused, so a
  client cannot continue a part-sent file; AllowOverwrite on: it may
  send the file again whole;
- mod_tls requires a data connection to reuse the control connection's
  TLS session (no NoSessionReuseRequired), and takes TLS 1.2 and 1.3.

tls13: TLSProtocol TLSv1.3 only (a lab that has dropped TLS 1.2), with
session reuse required (reuse=True, the default) or not.
"""

import os

from .util import LabError
from .vsftpd import LabVsftpd

PROFTPD_ROOT = os.environ.get("LUMBREL_PROFTPD_ROOT", "/opt/tessary-lumbrel-lab/proftpd")
PROFTPD = os.path.join(PROFTPD_ROOT, "usr/sbin/proftpd")
MODULES = os.path.join(PROFTPD_ROOT, "usr/lib/proftpd")
PAM_SERVICE = "tessary-lumbrel-lab-ftp"

# Debian's modules.conf, LoadModule lines as installed, and mod_tls, which
# Debian's comment there says to load for TLS.
MODULES_CONF = """\
ModulePath {modules}
ModuleControlsACLs insmod,rmmod allow user root
ModuleControlsACLs lsmod allow user *
LoadModule mod_ctrls_admin.c
LoadModule mod_tls.c
LoadModule mod_radius.c
LoadModule mod_quotatab.c
LoadModule mod_quotatab_file.c
LoadModule mod_quotatab_radius.c
LoadModule mod_rewrite.c
LoadModule mod_load.c
LoadModule mod_ban.c
LoadModule mod_wrap2.c
LoadModule mod_wrap2_file.c
LoadModule mod_dynmasq.c
LoadModule mod_exec.c
LoadModule mod_shaper.c
LoadModule mod_ratio.c
LoadModule mod_site_misc.c
LoadModule mod_facl.c
LoadModule mod_unique_id.c
LoadModule mod_copy.c
LoadModule mod_deflate.c
LoadModule mod_ifversion.c
LoadModule mod_memcache.c
LoadModule mod_readme.c
LoadModule mod_ifsession.c
"""

# Debian's proftpd.conf as installed (its directives, comments left out);
# the lab's changes are marked "lab:".
CONFIG = """\
# proftpd for the Tessary Lumbrel lab; nothing in /etc/proftpd applies.
{modules_conf}
UseIPv6 on
<IfModule mod_ident.c>
  IdentLookups off
</IfModule>
ServerName "Debian"
ServerType standalone
DeferWelcome off
DefaultServer on
ShowSymlinks on
TimeoutNoTransfer 600
TimeoutStalled 600
TimeoutIdle 1200
DisplayLogin welcome.msg
DisplayChdir .message true
ListOptions "-l"
DenyFilter \\*.*/
# lab: the address and port, passive ports, processes, logs
DefaultAddress 127.0.0.1
Port {port}
PassivePorts {pasv_min} {pasv_max}
MaxInstances 30
User nobody
Group nogroup
Umask 022 022
AllowOverwrite on
PidFile {pid}
ScoreboardFile {scoreboard}
TransferLog {xferlog}
SystemLog {log}
LogFormat lab "%h %u [%P] \\"%r\\" %s %b"
ExtendedLog {commands} ALL lab
<IfModule mod_delay.c>
DelayEngine on
DelayTable {delay}
</IfModule>
<IfModule mod_quotatab.c>
QuotaEngine off
</IfModule>
<IfModule mod_ratio.c>
Ratios off
</IfModule>
<IfModule mod_ctrls.c>
ControlsEngine off
</IfModule>
<IfModule mod_ctrls_admin.c>
AdminControlsEngine off
</IfModule>
# lab: one login, the lab's system user, chrooted to its folder
AuthPAMConfig {pam}
RequireValidShell off
DefaultRoot {home}
<Limit LOGIN>
  AllowUser {user}
  DenyAll
</Limit>
# lab: TLS as Debian's tls.conf has it, uncommented
<IfModule mod_tls.c>
TLSEngine on
TLSLog {tlslog}
TLSECCertificateFile {cert}
TLSECCertificateKeyFile {key}
TLSVerifyClient off
TLSRequired on
{tls_extra}
</IfModule>
"""


class LabProftpd(LabVsftpd):
    """name: "proftpd" (TLS 1.2 and 1.3, Debian's defaults), or with tls13
    "proftpd-tls13" (TLS 1.3 only, session reuse required) and, without
    reuse, "proftpd-tls13-noreuse". Its home is shared by all three."""

    # An order of a thousand small files over TLS opens hundreds of data
    # connections a second, and one that the server ends first holds its
    # passive port for a minute (TIME_WAIT): 24 ports ran out, and proftpd
    # answered PASV with "425 PASV: Address already in use".
    passive_ports = 64

    def __init__(self, state_dir, user, password, uid, gid, cert_file, key_file, tls13=False, reuse=True,
                 home_root=None):
        super().__init__(state_dir, user, password, uid, gid, cert_file, key_file, True, home_root)
        self.tls13, self.reuse = tls13, reuse
        self.name = "proftpd" + ("-tls13" if tls13 else "") + ("" if reuse else "-noreuse")
        self.home = os.path.join(home_root or state_dir, "proftpd-home")
        self.log_path = os.path.join(state_dir, self.name + ".log")
        self.config_file = os.path.join(state_dir, self.name + ".conf")
        self.primary = not tls13 and reuse

    @staticmethod
    def installed():
        return os.access(PROFTPD, os.X_OK) and os.path.exists(os.path.join(MODULES, "mod_tls.so"))

    def prepare(self, keep=False):
        if not self.installed():
            raise LabError(f"{PROFTPD} is missing (scripts/deps.sh unpacks proftpd-core and proftpd-mod-crypto)")
        self.prepare_home(clear=self.primary and not keep)
        extra = []
        if self.tls13:
            extra.append("TLSProtocol TLSv1.3")
        if not self.reuse:
            extra.append("TLSOptions NoSessionReuseRequired")
        path = lambda suffix: os.path.join(self.state_dir, self.name + suffix)
        self._values = {"modules_conf": MODULES_CONF.format(modules=MODULES), "home": self.home,
                        "user": self.user, "pam": PAM_SERVICE, "cert": self.cert_file, "key": self.key_file,
                        "tls_extra": "\n".join(extra), "log": self.log_path, "pid": path(".pid"),
                        "scoreboard": path(".scoreboard"), "delay": path(".delay"),
                        "xferlog": path("-xfer.log"), "commands": path("-commands.log"),
                        "tlslog": path("-tls.log")}

    def config(self, pasv_min, pasv_max):
        return CONFIG.format(port=self.port, pasv_min=pasv_min, pasv_max=pasv_max, **self._values)

    def command(self):
        # -n: in the foreground, so that the lab holds its process group.
        return [PROFTPD, "-n", "-c", self.config_file]

    def stderr_target(self):
        """In the foreground proftpd writes its whole log to stderr, a line
        or more for each session, in place of its SystemLog: into that log
        file, where a pipe the lab does not read filled up and held every
        session for the seconds of a timer at each line from then on."""
        self._log_from = os.path.getsize(self.log_path) if os.path.exists(self.log_path) else 0
        return open(self.log_path, "ab")

    def start_error(self):
        with open(self.log_path, "rb") as f:
            f.seek(self._log_from)
            return f.read().decode(errors="replace").strip()

    def logs(self):
        return {"commands": self._values["commands"], "tls": self._values["tlslog"]}

    def state(self):
        return {"port": self.port, "user": self.user, "password": self.password, "home": self.home,
                "tls": "required", "log": self.log_path,
                "commands_log": self._values["commands"], "xfer_log": self._values["xferlog"]}
