"""A throw-away CA and a server certificate for localhost, made with openssl."""

import os
import secrets
import ssl
import subprocess

from .util import LabError, run_tool

DAYS = "30"
CURVE = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1"]

SERVER_EXTENSIONS = """\
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature, keyEncipherment
extendedKeyUsage = serverAuth
subjectAltName = {names}
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
"""


# The names of the lab's servers: localhost on both loopback addresses, and
# the names that Debian's /etc/hosts gives ::1 alone.
SERVER_NAMES = "DNS:localhost, DNS:localhost6, DNS:ip6-localhost, DNS:ip6-loopback, IP:127.0.0.1, IP:::1"


class Certificates:
    def __init__(self, folder):
        self.folder = folder
        self.ca_file = os.path.join(folder, "ca.crt")
        self.ca_key = os.path.join(folder, "ca.key")
        self.cert_file = os.path.join(folder, "server.crt")
        self.key_file = os.path.join(folder, "server.key")

    def usable(self):
        """Whether the CA and server certificate made before are there and
        good for another day."""
        for path in (self.ca_file, self.ca_key, self.cert_file, self.key_file):
            if not os.path.exists(path):
                return False
        for cert in (self.ca_file, self.cert_file):
            if subprocess.run(["openssl", "x509", "-checkend", "86400", "-noout", "-in", cert],
                              capture_output=True, timeout=30).returncode != 0:
                return False
        # A kept lab's certificate from before it named ::1 is made anew.
        names = subprocess.run(["openssl", "x509", "-noout", "-ext", "subjectAltName", "-in", self.cert_file],
                               capture_output=True, timeout=30, text=True).stdout
        return "IP Address:0:0:0:0:0:0:0:1" in names

    def create(self):
        os.makedirs(self.folder, exist_ok=True)
        csr = os.path.join(self.folder, "server.csr")
        ext = os.path.join(self.folder, "server.ext")
        with open(ext, "w") as f:
            f.write(SERVER_EXTENSIONS.format(names=SERVER_NAMES))
        run_tool(["openssl", "req", "-x509", *CURVE, "-nodes",
                  "-keyout", self.ca_key, "-out", self.ca_file, "-days", DAYS,
                  "-subj", "/O=Tessary Lumbrel lab/CN=Tessary Lumbrel lab CA",
                  "-addext", "basicConstraints=critical,CA:TRUE",
                  "-addext", "keyUsage=critical,keyCertSign,cRLSign"],
                 "make the lab CA")
        run_tool(["openssl", "req", "-new", *CURVE, "-nodes",
                  "-keyout", self.key_file, "-out", csr,
                  "-subj", "/O=Tessary Lumbrel lab/CN=localhost"],
                 "make the server key")
        run_tool(["openssl", "x509", "-req", "-in", csr,
                  "-CA", self.ca_file, "-CAkey", self.ca_key,
                  "-set_serial", "0x" + secrets.token_hex(12),
                  "-days", DAYS, "-extfile", ext, "-out", self.cert_file],
                 "sign the server certificate")
        for path in (self.ca_key, self.key_file):
            os.chmod(path, 0o600)
        os.remove(csr)
        os.remove(ext)

    def server_context(self, cert_file=None, key_file=None):
        ctx = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        ctx.minimum_version = ssl.TLSVersion.TLSv1_2
        try:
            ctx.load_cert_chain(cert_file or self.cert_file, key_file or self.key_file)
        except (ssl.SSLError, OSError) as e:
            raise LabError(f"cannot load the server certificate: {e}") from None
        return ctx

    def other_name_context(self, name="elsewhere.invalid"):
        """A server context whose certificate, signed by the lab CA, names
        another host (for clients that must refuse it)."""
        return self._signed_context("other", name, f"DNS:{name}")

    def address_context(self, address):
        """A server context whose certificate, signed by the lab CA, names
        the IP address given (for a server on another loopback address)."""
        return self._signed_context("address", address, f"IP:{address}")

    def _signed_context(self, stem, name, alt_names):
        cert, key = (os.path.join(self.folder, f"{stem}.{ext}") for ext in ("crt", "key"))
        csr, ext = os.path.join(self.folder, f"{stem}.csr"), os.path.join(self.folder, f"{stem}.ext")
        with open(ext, "w") as f:
            f.write(SERVER_EXTENSIONS.format(names=alt_names))
        run_tool(["openssl", "req", "-new", *CURVE, "-nodes", "-keyout", key, "-out", csr,
                  "-subj", f"/O=Tessary Lumbrel lab/CN={name}"], f"make the {stem} key")
        run_tool(["openssl", "x509", "-req", "-in", csr, "-CA", self.ca_file,
                  "-CAkey", self.ca_key, "-set_serial", "0x" + secrets.token_hex(12),
                  "-days", DAYS, "-extfile", ext, "-out", cert],
                 f"sign the {stem} certificate")
        os.chmod(key, 0o600)
        os.remove(csr)
        os.remove(ext)
        return self.server_context(cert, key)

    def client_context(self):
        return ssl.create_default_context(cafile=self.ca_file)
