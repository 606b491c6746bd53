"""One lab per test run: where a run's lab lives and how its tests find it.

A test run (one `ctest` process) starts its lab with
`lab.py start --runs-dir ROOT`: the lab's state dir is ROOT/run-PID, PID
being the process that started it (the ctest run), and the lab stops by
itself when that process is gone. A test finds its run's lab by going up
its own process tree to the first ancestor with a lab in ROOT, so two runs
in one build folder each see only their own.
"""

import os
import shutil

RUN_PREFIX = "run-"


def process_stat(pid):
    """(state, ppid, start time in clock ticks) of a process, or None."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            stat = f.read()
    except OSError:
        return None
    fields = stat[stat.rfind(")") + 2:].split()
    return fields[0], int(fields[1]), int(fields[19])


def identity(pid):
    """A process as "PID:START", which a recycled pid does not match."""
    stat = process_stat(pid)
    return f"{pid}:{stat[2]}" if stat else None


def is_alive(ident):
    """Whether the process named by identity() still runs."""
    pid, _, start = ident.partition(":")
    stat = process_stat(int(pid))
    return stat is not None and stat[0] not in ("Z", "X") and str(stat[2]) == start


def run_dir(runs_dir, owner_pid):
    return os.path.join(runs_dir, f"{RUN_PREFIX}{owner_pid}")


def ancestors(pid):
    """pid's parent, its parent, ... up to (not including) pid 1."""
    seen = set()
    while True:
        stat = process_stat(pid)
        if stat is None or stat[1] <= 1 or stat[1] in seen:
            return
        pid = stat[1]
        seen.add(pid)
        yield pid


def find_state_dir(runs_dir, pid=None):
    """The state dir of the lab that an ancestor of `pid` (default: this
    process) started in `runs_dir`, or None."""
    for ancestor in ancestors(os.getpid() if pid is None else pid):
        candidate = run_dir(runs_dir, ancestor)
        if os.path.exists(os.path.join(candidate, "lab.json")):
            return candidate
    return None


def ended_runs(runs_dir, running):
    """The run folders in `runs_dir` whose run has ended and whose lab no
    longer runs (`running(dir)` says whether a lab runs there)."""
    try:
        names = os.listdir(runs_dir)
    except OSError:
        return []
    ended = []
    for name in names:
        path = os.path.join(runs_dir, name)
        if not name.startswith(RUN_PREFIX) or not name[len(RUN_PREFIX):].isdigit():
            continue
        if os.path.islink(path) or not os.path.isdir(path):
            continue
        owner = read_owner(path)
        if owner is not None and is_alive(owner):
            continue
        if owner is None and process_stat(int(name[len(RUN_PREFIX):])) is not None:
            continue  # being set up by a run that still goes on
        if running(path):
            continue
        ended.append(path)
    return ended


OWNER_FILE = "owner"


def write_owner(state_dir, ident):
    with open(os.path.join(state_dir, OWNER_FILE), "w") as f:
        f.write(ident + "\n")


def read_owner(state_dir):
    try:
        with open(os.path.join(state_dir, OWNER_FILE)) as f:
            return f.read().strip() or None
    except OSError:
        return None


def remove_run(path):
    shutil.rmtree(path, ignore_errors=True)
