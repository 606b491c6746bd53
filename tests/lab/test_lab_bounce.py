#!/usr/bin/python3
"""The lab's `bounce` on a lab of its own: a server kept down for a long
while comes back on its port, and can be bounced again.

It starts and stops its own lab in a temporary state dir, so the breaks it
makes reach no other test's connections.
"""

import json
import os
import socket
import subprocess
import sys
import tempfile
import time
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
LAB = os.path.join(ROOT, "lab", "lab.py")
PYTHON = "/usr/bin/python3"
sys.dont_write_bytecode = True  # keep the source tree clean


def lab(*args, timeout=120):
    return subprocess.run([PYTHON, LAB, *args], capture_output=True, text=True, timeout=timeout)


def greeting(port, timeout=5):
    """The first line the server at `port` sends, or None when nothing listens."""
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=timeout) as s:
            data = b""
            while b"\n" not in data:
                chunk = s.recv(256)
                if not chunk:
                    break
                data += chunk
            return data
    except OSError:
        return None


class BounceTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory(prefix="lumbrel-bounce-")
        os.chmod(cls.tmp.name, 0o755)  # the lab's SFTP user reaches its home
        cls.state = os.path.join(cls.tmp.name, "lab")
        started = lab("start", "--state-dir", cls.state, "--duration", "600")
        if started.returncode != 0:
            cls.tmp.cleanup()
            raise RuntimeError(f"the lab did not start: {started.stderr}")
        with open(os.path.join(cls.state, "lab.json"), encoding="utf-8") as f:
            cls.json = json.load(f)

    @classmethod
    def tearDownClass(cls):
        lab("stop", "--state-dir", cls.state)
        cls.tmp.cleanup()

    def bounce(self, server, down):
        """Bounces a server; while it is down, nothing answers on its port."""
        port = self.json[server]["port"]
        started = time.monotonic()
        proc = subprocess.Popen([PYTHON, LAB, "bounce", "--state-dir", self.state,
                                 "--server", server, "--down", str(down)],
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        if down >= 5:
            # The server falls silent before the bounce is over (however long
            # the lab, on a busy machine, takes to begin it).
            silent = False
            while not silent and proc.poll() is None:
                silent = greeting(port, timeout=1) is None
                if not silent:
                    time.sleep(0.2)
            self.assertTrue(silent, f"{server} answered all through its bounce")
        output, _ = proc.communicate(timeout=down + 90)
        self.assertEqual(proc.returncode, 0, output)
        self.assertGreaterEqual(time.monotonic() - started, down)
        return port

    def test_sftp_comes_back_after_a_long_down_time_and_bounces_again(self):
        if not self.json.get("sftp"):
            self.skipTest("the lab runs no SFTP server (it needs root)")
        for down in (30, 0.5):
            with self.subTest(down=down):
                port = self.bounce("sftp", down)
                banner = greeting(port)
                self.assertIsNotNone(banner, "sshd does not listen again")
                self.assertTrue(banner.startswith(b"SSH-2.0-"), banner)

    def blocks_held(self):
        """The port blocks whose locks the lab's process holds."""
        sys.path.insert(0, os.path.join(ROOT, "lab"))
        from servers.ports import LOCK_DIR
        with open(os.path.join(self.state, "lab.pid"), encoding="utf-8") as f:
            pid = f.read().strip()
        inodes = {}
        for name in os.listdir(LOCK_DIR):
            inodes[os.stat(os.path.join(LOCK_DIR, name)).st_ino] = name
        held = set()
        with open("/proc/locks", encoding="utf-8") as f:
            for line in f:
                fields = line.split()
                # "1: FLOCK  ADVISORY  WRITE PID MAJOR:MINOR:INODE START END"
                if "->" in fields or len(fields) < 6 or fields[1] != "FLOCK" or fields[4] != pid:
                    continue
                inode = int(fields[5].rsplit(":", 1)[1])
                if inode in inodes:
                    held.add(inodes[inode])
        return held

    def test_servers_bounced_again_and_again_keep_to_the_labs_port_blocks(self):
        # Each start of vsftpd or proftpd takes a range of passive ports
        # (24 and 64); a whole run's bounces took a block after another
        # until every lab on the machine was out of them.
        for server in ("proftpd", "vsftpd"):
            if not self.json.get(server):
                continue
            with self.subTest(server=server):
                before = self.blocks_held()
                self.assertTrue(before, "the lab holds no port block")
                for _ in range(6):
                    port = self.bounce(server, 0)
                    self.assertTrue((greeting(port) or b"").startswith(b"220"), f"{server} does not answer")
                self.assertEqual(self.blocks_held(), before)

    def test_ftp_comes_back_after_a_down_time(self):
        port = self.bounce("ftp", 6)
        self.assertTrue((greeting(port) or b"").startswith(b"220"))


if __name__ == "__main__":
    unittest.main(verbosity=2)
