#!/usr/bin/python3
"""Two ctest runs at once in one build folder, beside this test's own run:
each starts, uses and stops a lab of its own, both pass without a skipped
case, and the lab of the run this test belongs to is left running. Each
run's lab waits at a gate until both labs are up, so that the two are up
at the same time however the machine is loaded.

  two_runs.py CTEST BUILD_DIR RUNS_DIR
"""

import json
import os
import re
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(
    os.path.abspath(__file__)))), "lab"))
sys.dont_write_bytecode = True
import labruns  # noqa: E402

# Lab tests that fail (not skip) when their lab is gone half-way, and that
# take long enough to overlap.
RUNS = [r"^lab\.(selftest|LabSettingsTest\..*)$", r"^lab\.(selftest|LabSftpTest\..*)$"]


def main(ctest, build_dir, runs_dir):
    own = labruns.find_state_dir(runs_dir)
    if own is None:
        print("this test's own lab is not running")
        return 1
    with open(os.path.join(own, "lab.json")) as f:
        own_pid = json.load(f)["pid"]

    gate_dir = tempfile.TemporaryDirectory(prefix="two-runs-")
    gate = os.path.join(gate_dir.name, "both labs are up")
    env = dict(os.environ)
    env.pop("LUMBREL_LAB_STATE", None)
    env["LUMBREL_LAB_START_GATE"] = gate
    # The runs keep their records below tests/, so that this run's own
    # (Testing/ in the build folder) keeps what this test prints.
    runs = [subprocess.Popen([ctest, "-V", "--timeout", "300", "-R", regex,
                              "--test-dir", os.path.join(build_dir, "tests")], cwd=build_dir,
                             env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                             text=True) for regex in RUNS]
    outputs = [None] * len(runs)

    def collect(i):
        outputs[i] = runs[i].stdout.read()

    readers = [threading.Thread(target=collect, args=(i,)) for i in range(len(runs))]
    for r in readers:
        r.start()
    # Both runs' labs at the same time, each in its run's folder: the gate
    # opens once both are up (or a run has ended, which then fails).
    seen_together = False
    while any(p.poll() is None for p in runs):
        labs = {p.pid for p in runs
                if os.path.exists(os.path.join(labruns.run_dir(runs_dir, p.pid), "lab.json"))}
        seen_together = seen_together or len(labs) == len(runs)
        if not os.path.exists(gate) and (seen_together or any(p.poll() is not None for p in runs)):
            open(gate, "w").close()
        time.sleep(0.05)
    for r in readers:
        r.join()

    failed = False
    for p, regex, out in zip(runs, RUNS, outputs):
        where = re.findall(r"lab: running \(pid \d+\) in (\S+):", out)
        problems = []
        if p.returncode != 0:
            problems.append(f"exit status {p.returncode}")
        if where != [labruns.run_dir(runs_dir, p.pid)]:
            problems.append(f"its lab was in {where}, not in its own folder")
        if re.search(r"lab is not running|is not set", out):
            problems.append("a case was skipped for want of a lab")
        if not re.search(r"100% tests passed", out):
            problems.append("not every test passed")
        if problems:
            failed = True
            print(f"--- run {regex}: {'; '.join(problems)}\n{out[-6000:]}")
        else:
            print(f"run {regex}: passed with its lab in {where[0]}")
    if not seen_together:
        failed = True
        print("the two runs' labs never ran at the same time")
    if not os.path.exists(os.path.join(own, "lab.json")) or not labruns.is_alive(
            labruns.identity(own_pid) or "0:0"):
        failed = True
        print(f"this run's own lab in {own} was stopped by the others")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:4]))
