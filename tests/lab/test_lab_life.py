#!/usr/bin/python3
"""The local lab's life across starts: a kept lab (--keep) comes back with
its key, logins, ports and folders; the labs of two runs (--runs-dir) live
side by side, each stopped alone, and one whose run has ended goes away.

Each case starts labs of its own in a temporary folder.
"""

import ftplib
import io
import json
import os
import select
import shutil
import signal
import smtplib
import socket
import ssl
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.request

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
LAB = os.path.join(ROOT, "lab", "lab.py")
PYTHON = "/usr/bin/python3"
sys.path.insert(0, os.path.join(ROOT, "lab"))
sys.dont_write_bytecode = True

import labruns  # noqa: E402

TIMEOUT = 60


def lab(*args, check=True):
    result = subprocess.run([PYTHON, LAB, *args], capture_output=True, text=True, timeout=120)
    if check and result.returncode != 0:
        raise AssertionError(f"lab.py {' '.join(args)}: {result.stderr}")
    return result


def state_of(state_dir):
    with open(os.path.join(state_dir, "lab.json"), encoding="utf-8") as f:
        return json.load(f)


def ftp_put(state, name, data):
    ftp = ftplib.FTP(timeout=TIMEOUT)
    ftp.connect("127.0.0.1", state["ftp"]["port"])
    ftp.login(state["ftp"]["user"], state["ftp"]["password"])
    ftp.storbinary(f"STOR {name}", io.BytesIO(data))
    ftp.quit()


def send_mail(state, subject):
    ctx = ssl.create_default_context(cafile=state["ca_file"])
    with smtplib.SMTP("localhost", state["smtp"]["port"], timeout=TIMEOUT) as smtp:
        smtp.starttls(context=ctx)
        smtp.login(state["smtp"]["user"], state["smtp"]["password"])
        smtp.sendmail("a@localhost", ["b@localhost"], f"Subject: {subject}\r\n\r\nx\r\n")


def own_lab_dir(test, prefix):
    """A state dir for the test's own labs, stopped and removed after it."""
    base = tempfile.mkdtemp(prefix=prefix)
    test.addCleanup(shutil.rmtree, base, ignore_errors=True)
    state_dir = os.path.join(base, "lab")
    test.addCleanup(lab, "stop", "--state-dir", state_dir, check=False)
    return state_dir


def lab_answers(state):
    try:
        with ftplib.FTP(timeout=5) as ftp:
            ftp.connect("127.0.0.1", state["ftp"]["port"])
            return True
    except OSError:
        return False


class KeptLabTest(unittest.TestCase):
    def setUp(self):
        self.dir = own_lab_dir(self, "lab-kept-")

    def test_a_kept_lab_comes_back_as_it_was(self):
        lab("start", "--state-dir", self.dir, "--keep", "--duration", "600")
        first = state_of(self.dir)
        # Its ports come from a room that no client connection on the
        # machine and no other lab's server draws from, so they are still
        # free at the next start.
        from servers.ports import KEPT_PORTS
        kept_ports = {"https": first["https_port"], "http": first["http_port"],
                      "ftp": first["ftp"]["port"], "ftps": first["ftp"]["tls_port"],
                      "smtp": first["smtp"]["port"]}
        if first["sftp"]:
            kept_ports["sftp"] = first["sftp"]["port"]
        for name, port in kept_ports.items():
            self.assertTrue(KEPT_PORTS[0] <= port < KEPT_PORTS[1], f"{name}: port {port}")
        ftp_put(first, "order.part", b"first half")
        send_mail(first, "one")
        with open(first["config_file"]) as f:
            config = f.read()
        lab("stop", "--state-dir", self.dir)

        lab("start", "--state-dir", self.dir, "--keep", "--duration", "600")
        again = state_of(self.dir)
        for key in ("key_text", "https_port", "http_port", "ca_file"):
            self.assertEqual(again[key], first[key], key)
        self.assertEqual(again["ftp"], first["ftp"])
        self.assertEqual(again["sftp"], first["sftp"])  # its host key too
        for key in ("port", "user", "password", "maildir"):
            self.assertEqual(again["smtp"][key], first["smtp"][key], key)
        with open(again["config_file"]) as f:
            self.assertEqual(f.read(), config)
        with open(os.path.join(again["ftp"]["home"], "order.part"), "rb") as f:
            self.assertEqual(f.read(), b"first half")
        # The mail of the last start stays, and the next one comes after it.
        send_mail(again, "two")
        mails = sorted(n for n in os.listdir(again["smtp"]["maildir"]) if n.endswith(".eml"))
        self.assertEqual(mails, ["0001.eml", "0002.eml"])
        with open(os.path.join(again["smtp"]["maildir"], "0001.eml"), "rb") as f:
            self.assertIn(b"Subject: one", f.read())

    def test_a_start_without_keep_is_fresh(self):
        lab("start", "--state-dir", self.dir, "--keep", "--duration", "600")
        first = state_of(self.dir)
        ftp_put(first, "order.part", b"x")
        lab("stop", "--state-dir", self.dir)
        lab("start", "--state-dir", self.dir, "--duration", "600")
        fresh = state_of(self.dir)
        self.assertNotEqual(fresh["key_text"], first["key_text"])
        self.assertEqual(os.listdir(fresh["ftp"]["home"]), [])
        self.assertFalse(os.path.exists(os.path.join(self.dir, "kept.json")))
        # ... and a kept start after it keeps nothing from before.
        lab("stop", "--state-dir", self.dir)
        lab("start", "--state-dir", self.dir, "--keep", "--duration", "600")
        self.assertNotEqual(state_of(self.dir)["key_text"], first["key_text"])

    def test_a_kept_port_taken_meanwhile_gives_way_to_another(self):
        lab("start", "--state-dir", self.dir, "--keep", "--duration", "600")
        first = state_of(self.dir)
        lab("stop", "--state-dir", self.dir)
        import socket
        with socket.socket() as squatter:
            # As servers bind: past the port's closed connections of an
            # earlier lab (TIME_WAIT), never beside a server listening there.
            squatter.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
            squatter.bind(("127.0.0.1", first["ftp"]["port"]))
            squatter.listen(1)
            lab("start", "--state-dir", self.dir, "--keep", "--duration", "600")
            again = state_of(self.dir)
        self.assertNotEqual(again["ftp"]["port"], first["ftp"]["port"])
        self.assertEqual(again["key_text"], first["key_text"])
        self.assertTrue(lab_answers(again))


def wait_until_gone(pid):
    """Returns once process `pid` has ended (the bound only catches a hang)."""
    try:
        fd = os.pidfd_open(pid)
    except ProcessLookupError:
        return
    try:
        if not select.select([fd], [], [], 180)[0]:
            raise AssertionError(f"process {pid} did not end")
    finally:
        os.close(fd)


def watcher_of(pid):
    """The process that waits for the lab `pid` and tells how it ended (its
    parent), or the lab itself where it has none."""
    with open(f"/proc/{pid}/stat") as f:
        parent = int(f.read().rsplit(")", 1)[1].split()[1])
    with open(f"/proc/{parent}/cmdline", "rb") as f:
        return parent if LAB.encode() in f.read() else pid


def log_of(state_dir):
    with open(os.path.join(state_dir, "lab.log"), encoding="utf-8") as f:
        return f.read()


class LabEndTest(unittest.TestCase):
    """However a lab ends, its log and lab.end say how: a stop names who
    asked for it, and a kill or a crash, which the lab cannot tell itself,
    is told for it."""

    def setUp(self):
        self.dir = own_lab_dir(self, "lab-end-")

    def test_every_end_is_told(self):
        def stop():
            lab("stop", "--state-dir", self.dir)
        cases = [
            # (how it ends, what its log says, the reason in lab.end)
            ("a stop", stop, [f"asked by pid {os.getpid()} (", "stopped (SIGTERM received)"],
             "SIGTERM received"),
            ("SIGTERM from elsewhere", signal.SIGTERM, ["stopping: SIGTERM received"], "SIGTERM received"),
            ("SIGKILL", signal.SIGKILL, ["ended without stopping: killed by SIGKILL"], "killed by SIGKILL"),
            ("a crash", signal.SIGSEGV, ["Fatal Python error: Segmentation fault",
                                         "ended without stopping: killed by SIGSEGV"], "killed by SIGSEGV"),
            ("a signal it does not take", signal.SIGUSR2,
             ["ended without stopping: killed by SIGUSR2"], "killed by SIGUSR2"),
        ]
        for what, end, said, reason in cases:
            with self.subTest(what):
                lab("start", "--state-dir", self.dir, "--duration", "600")
                pid = state_of(self.dir)["pid"]
                watcher = watcher_of(pid)
                if callable(end):
                    end()
                else:
                    os.kill(pid, end)
                wait_until_gone(watcher)
                log = log_of(self.dir)
                for text in said:
                    self.assertIn(text, log)
                with open(os.path.join(self.dir, "lab.end"), encoding="utf-8") as f:
                    ended = json.load(f)
                self.assertEqual((ended["pid"], ended["reason"]), (pid, reason))
                lab("stop", "--state-dir", self.dir)


def processes_naming(folder):
    """Every other process that names a path in `folder` in its command line
    (words of it, as an sshd's title holds its command line in one) or holds
    a file there open, with its pidfd: {pid: (pidfd, command line)}."""
    under = lambda path: path == folder or path.startswith(folder + "/")
    found = {}
    for name in os.listdir("/proc"):
        if not name.isdigit() or int(name) == os.getpid():
            continue
        try:
            with open(f"/proc/{name}/cmdline", "rb") as f:
                args = f.read().decode(errors="replace").replace("\0", " ")
            paths = args.split()
            for fd in os.listdir(f"/proc/{name}/fd"):
                try:
                    paths.append(os.readlink(f"/proc/{name}/fd/{fd}"))
                except OSError:
                    pass
            if any(under(path) for path in paths):
                found[int(name)] = (os.pidfd_open(int(name)), args.strip())
        except OSError:  # it has just ended
            pass
    return found


def program_of(pid):
    try:
        return os.path.basename(os.readlink(f"/proc/{pid}/exe"))
    except OSError:
        return None


def ended(pidfd):
    """Whether the process of `pidfd` has ended (a zombie has)."""
    return bool(select.select([pidfd], [], [], 0)[0])


class NothingOutlivesTheLabTest(unittest.TestCase):
    """However a lab ends, no process of it outlives it: its servers, their
    sessions with a client still connected, the lab and its watcher."""

    def sessions(self, state):
        """A connection to every server that serves it from a process of its
        own, each greeted, so that its session runs; open until the test ends."""
        ports = []
        if state["sftp"]:
            ports.append(state["sftp"]["port"])
        if state["vsftpd"]:
            ports += [state["vsftpd"]["port"], state["vsftpd"]["plain_port"]]
        if state["proftpd"]:
            ports += [state["proftpd"][key] for key in ("port", "tls13_port", "tls13_noreuse_port")]
        for port in ports:
            client = socket.create_connection(("127.0.0.1", port), timeout=TIMEOUT)
            self.addCleanup(client.close)
            self.assertTrue(client.recv(64), f"port {port} said nothing")
        return ports

    def test_no_process_of_a_lab_outlives_it(self):
        base = tempfile.mkdtemp(prefix="lab-gone-")
        self.addCleanup(shutil.rmtree, base, ignore_errors=True)
        runs = os.path.join(base, "runs")

        def by_hand(case):
            state_dir = os.path.join(base, case.replace(" ", "-"))
            self.addCleanup(lab, "stop", "--state-dir", state_dir, check=False)
            lab("start", "--state-dir", state_dir, "--duration", "600")
            return state_dir, None

        def for_a_run(case):
            # A run (a shell standing in for ctest) that ends when told.
            runner = subprocess.Popen(
                ["/bin/sh", "-c", f'{PYTHON} {LAB} start --runs-dir "$1" --duration 600 >&2 '
                 '&& echo started && read -r _', "sh", runs],
                stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
            self.addCleanup(runner.wait, TIMEOUT)
            self.addCleanup(runner.stdout.close)
            self.addCleanup(lambda: runner.stdin.closed or runner.stdin.close())
            self.assertEqual(runner.stdout.readline().strip(), "started")
            state_dir = labruns.run_dir(runs, runner.pid)
            self.addCleanup(lab, "stop", "--state-dir", state_dir, check=False)
            return state_dir, runner

        def stop(state_dir, lab_pid, watcher, runner):
            lab("stop", "--state-dir", state_dir)

        def kill_lab(state_dir, lab_pid, watcher, runner):
            os.kill(lab_pid, signal.SIGKILL)
            wait_until_gone(watcher)  # it ends what the lab left

        def kill_watcher(state_dir, lab_pid, watcher, runner):
            os.kill(watcher, signal.SIGKILL)
            wait_until_gone(lab_pid)  # the lab stops by itself

        def kill_both_then_stop(state_dir, lab_pid, watcher, runner):
            # As a kill of the lab's process group: nobody is left to tell,
            # and the next stop in the state dir ends what they left.
            os.killpg(os.getpgid(watcher), signal.SIGKILL)
            wait_until_gone(watcher)
            wait_until_gone(lab_pid)
            lab("stop", "--state-dir", state_dir)

        def end_the_run(state_dir, lab_pid, watcher, runner):
            runner.stdin.close()
            wait_until_gone(watcher)  # the lab sees its run gone and stops

        cases = [
            # (how the lab ends, how it was started, the end, after which nothing is left)
            ("a stop", by_hand, stop),
            ("the lab killed", by_hand, kill_lab),
            ("its watcher killed", by_hand, kill_watcher),
            ("the lab and its watcher killed, then a stop", by_hand, kill_both_then_stop),
            ("the end of its run", for_a_run, end_the_run),
        ]
        for case, start, end in cases:
            with self.subTest(case):
                state_dir, runner = start(case)
                state = state_of(state_dir)
                lab_pid = state["pid"]
                watcher = watcher_of(lab_pid)
                ports = self.sessions(state)
                before = processes_naming(state_dir)
                for fd, _ in before.values():
                    self.addCleanup(os.close, fd)
                if state["proftpd"]:
                    # Three servers, each with the session it forked.
                    proftpds = [pid for pid in before if program_of(pid) == "proftpd"]
                    self.assertGreaterEqual(len(proftpds), 6, [args for _, args in before.values()])
                self.assertIn(lab_pid, before)
                end(state_dir, lab_pid, watcher, runner)
                after = processes_naming(state_dir)
                for fd, _ in after.values():
                    os.close(fd)
                left = [args for fd, args in before.values() if not ended(fd)]
                left += [args for pid, (_, args) in after.items() if pid not in before]
                self.assertEqual(left, [], f"still running after {case}, sessions open on {ports}")


class LinuxBuildTest(unittest.TestCase):
    """The product page's Linux build: the program's tarball where one was
    made, else the sample."""

    NAME = "TessaryLumbrelClient-3.8.5-Linux64.tar.gz"

    def setUp(self):
        self.dir = own_lab_dir(self, "lab-build-")
        self.base = os.path.dirname(self.dir)

    def fetch(self, state):
        ctx = ssl.create_default_context(cafile=state["ca_file"])
        url = f"{state['https_base']}/Lumbrel/Downloads/{self.NAME}"
        with urllib.request.urlopen(url, context=ctx, timeout=TIMEOUT) as r:
            return r.read()

    def test_the_product_page_serves_the_build_where_one_exists(self):
        build = os.path.join(self.base, self.NAME)
        with open(build, "wb") as f:
            f.write(b"the program's own tarball \x00\x01\x02" * 1000)
        lab("start", "--state-dir", self.dir, "--linux-build", build, "--duration", "600")
        state = state_of(self.dir)
        self.assertEqual(state["linux_build"], build)
        with open(build, "rb") as f:
            self.assertEqual(self.fetch(state), f.read())
        lab("stop", "--state-dir", self.dir)

        os.remove(build)
        lab("start", "--state-dir", self.dir, "--linux-build", build, "--duration", "600")
        state = state_of(self.dir)
        self.assertIsNone(state["linux_build"])
        with open(os.path.join(ROOT, "lab", "data", "Lumbrel", "Downloads", self.NAME), "rb") as f:
            self.assertEqual(self.fetch(state), f.read())


class RunLabsTest(unittest.TestCase):
    """`start --runs-dir` from a run (here a shell standing in for ctest)."""

    def setUp(self):
        self.runs = tempfile.mkdtemp(prefix="lab-runs-")
        self.runners = []

    def tearDown(self):
        for runner in self.runners:
            if runner.poll() is None:
                runner.stdin.close()
                runner.wait(TIMEOUT)
            runner.stdout.close()
        for name in os.listdir(self.runs):
            if name.startswith(labruns.RUN_PREFIX):
                lab("stop", "--state-dir", os.path.join(self.runs, name), check=False)
        shutil.rmtree(self.runs, ignore_errors=True)

    def run_(self):
        """A run: a shell that starts its lab, then reads commands."""
        runner = subprocess.Popen(
            ["/bin/sh", "-c", f'{PYTHON} {LAB} start --runs-dir "$1" --duration 600 >&2 '
             '&& echo started; while read -r cmd; do eval "$cmd" >&2; echo done; done',
             "sh", self.runs],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self.runners.append(runner)
        self.assertEqual(runner.stdout.readline().strip(), "started")
        return runner

    def ask(self, runner, command):
        runner.stdin.write(command + "\n")
        runner.stdin.flush()
        self.assertEqual(runner.stdout.readline().strip(), "done")

    def test_two_runs_each_have_their_own_lab(self):
        a, b = self.run_(), self.run_()
        dir_a, dir_b = labruns.run_dir(self.runs, a.pid), labruns.run_dir(self.runs, b.pid)
        state_a, state_b = state_of(dir_a), state_of(dir_b)
        self.assertNotEqual(state_a["ftp"]["port"], state_b["ftp"]["port"])
        # A test started by a run, or by a wrapper of it, finds that run's lab.
        for runner, expected in ((a, dir_a), (b, dir_b)):
            self.ask(runner, f'{PYTHON} -c "import sys; sys.path.insert(0, \'{ROOT}/lab\'); '
                     f'import labruns; print(labruns.find_state_dir(\'{self.runs}\'))" '
                     f'> {self.runs}/found-{runner.pid}')
            with open(f"{self.runs}/found-{runner.pid}") as f:
                self.assertEqual(f.read().strip(), expected)
        # The first run's stop leaves the second's lab running.
        self.ask(a, f'{PYTHON} {LAB} stop --runs-dir "{self.runs}"')
        self.assertFalse(os.path.exists(os.path.join(dir_a, "lab.json")))
        self.assertFalse(lab_answers(state_a))
        self.assertTrue(lab_answers(state_b))
        self.assertEqual(state_of(dir_b)["pid"], state_b["pid"])

    def test_a_run_whose_lab_died_fails_its_stop_naming_the_log(self):
        a = self.run_()
        dir_a = labruns.run_dir(self.runs, a.pid)
        pid = state_of(dir_a)["pid"]
        watcher = watcher_of(pid)
        os.kill(pid, signal.SIGKILL)
        wait_until_gone(watcher)
        out = os.path.join(self.runs, "stop.out")
        self.ask(a, f'{PYTHON} {LAB} stop --runs-dir "{self.runs}" > {out} 2>&1; echo "exit $?" >> {out}')
        with open(out) as f:
            said = f.read()
        self.assertIn("had ended before the run did", said)
        self.assertIn("killed by SIGKILL", said)
        self.assertIn(os.path.join(dir_a, "lab.log"), said)
        self.assertTrue(said.rstrip().endswith("exit 1"), said)
        # A run whose lab lived to its stop stops as before.
        b = self.run_()
        self.ask(b, f'{PYTHON} {LAB} stop --runs-dir "{self.runs}" > {out} 2>&1; echo "exit $?" >> {out}')
        with open(out) as f:
            self.assertTrue(f.read().rstrip().endswith("exit 0"))

    def test_a_runs_stop_once_more_passes_only_after_its_own(self):
        # `ctest --repeat until-fail:N` runs the fixture's stop N times: after
        # the run's own stop that is no lab that ended early; after a stop
        # from outside the run it is.
        out = os.path.join(self.runs, "stop.out")
        stop = f'{PYTHON} {LAB} stop --runs-dir "{self.runs}" > {out} 2>&1; echo "exit $?" >> {out}'
        for first_stop, said_then, exit_then in (
                ("run", "stopped already, by the run's own stop", "exit 0"),
                ("outside", "had ended before the run did", "exit 1")):
            with self.subTest(first_stop=first_stop):
                a = self.run_()
                if first_stop == "run":
                    self.ask(a, stop)
                    with open(out) as f:
                        self.assertTrue(f.read().rstrip().endswith("exit 0"))
                else:
                    lab("stop", "--state-dir", labruns.run_dir(self.runs, a.pid))
                self.ask(a, stop)
                with open(out) as f:
                    said = f.read()
                self.assertIn(said_then, said)
                self.assertTrue(said.rstrip().endswith(exit_then), said)

    def test_a_lab_whose_run_has_ended_goes_away(self):
        a = self.run_()
        dir_a = labruns.run_dir(self.runs, a.pid)
        state_a = state_of(dir_a)
        a.stdin.close()
        a.wait(TIMEOUT)  # the run ends without stopping its lab
        # The lab notices within seconds; the bound only catches one that
        # never goes, however busy the machine.
        deadline = time.monotonic() + 180
        while os.path.exists(f"/proc/{state_a['pid']}") and time.monotonic() < deadline:
            time.sleep(0.2)
        self.assertFalse(os.path.exists(f"/proc/{state_a['pid']}"), "the lab outlived its run")
        self.assertFalse(lab_answers(state_a))
        # The next run clears the ended run's folder away.
        b = self.run_()
        self.assertFalse(os.path.exists(dir_a))
        self.assertTrue(os.path.exists(labruns.run_dir(self.runs, b.pid)))


if __name__ == "__main__":
    unittest.main(verbosity=2)
