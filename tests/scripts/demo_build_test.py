#!/usr/bin/python3
"""scripts/demo.sh builds what the demo runs, the program and its resources
folder, and nothing else: in a freshly configured build folder, the targets
that its build targets need (the make rules' dependencies, link and order
alike) are all the program's, none a test, benchmark or fuzz driver.

  demo_build_test.py SOURCE_DIR
"""

import os
import re
import subprocess
import sys
import tempfile


def main(root):
    targets = subprocess.run([os.path.join(root, "scripts", "demo.sh"), "--targets"],
                             capture_output=True, text=True, check=True).stdout.split()
    with tempfile.TemporaryDirectory() as work:
        subprocess.run(["cmake", "-S", root, "-B", work, "-G", "Unix Makefiles",
                        "-DCMAKE_BUILD_TYPE=RelWithDebInfo"],
                       stdout=subprocess.DEVNULL, check=True)
        needs = {}
        with open(os.path.join(work, "CMakeFiles", "Makefile2")) as f:
            for line in f:
                m = re.match(r"^(\S+)/CMakeFiles/([^/\s]+)\.dir/all: (\S+)/CMakeFiles/([^/\s]+)\.dir/all$",
                             line.strip())
                if m:
                    needs.setdefault(m.group(2), set()).add(m.group(4))
                    folders[m.group(2)] = m.group(1)
                    folders[m.group(4)] = m.group(3)
    built, todo = set(), list(targets)
    while todo:
        t = todo.pop()
        if t not in built:
            built.add(t)
            todo.extend(needs.get(t, ()))
    strangers = sorted(t for t in built
                       if folders.get(t, "").split("/")[0] in ("tests", "bench", "fuzz")
                       or re.search(r"_test|_bench|_fuzz|gtest|gmock", t))
    print(f"the demo builds {' '.join(targets)}: {len(built)} targets: {' '.join(sorted(built))}")
    failed = False
    if strangers:
        print(f"FAIL: it also builds {' '.join(strangers)}")
        failed = True
    for wanted in ("tessary-lumbrel-client", "lumbrel_resources", "lumbrel_bootstrap"):
        if wanted not in built:
            print(f"FAIL: it does not build {wanted}")
            failed = True
    return 1 if failed else 0


folders = {}

if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
