#!/usr/bin/env python3
"""Refreshes tools/test-costs.txt, the seconds each ctest test took in a run of the test command,
from which ctest takes the order it starts the tests in (longest first, cmake/TestCosts.cmake).

    tools/test-costs.py [--release JUNIT] [--sanitizer JUNIT] [--table FILE]

The files default to ctest's --output-junit files where tools/test.sh leaves them
(build/test-logs/ctest-release.xml and ctest-asan.xml) and to tools/test-costs.txt. Take them from
a run like CI's (two cores), where the order decides how long the run ends with a core idle.

A build whose file is missing keeps its column. A test that passed takes its time; one that failed,
was skipped or did not run keeps the figure it had (a timeout is not what the test costs), or takes
its time when it had none. A test of neither run leaves the table; a test the table lacks starts
before those it holds.
"""

import os
import sys
import xml.etree.ElementTree as ElementTree

HEADER = """\
# The seconds each ctest test of the test command took in a measured run, in the release build and
# in the sanitizer build: ctest starts the longest first (cmake/TestCosts.cmake). Refreshed from a
# run's junit files by tools/test-costs.py; sorted by the sanitizer build's figure.
# release\tsanitizer\ttest
"""

COLUMNS = ("release", "sanitizer")


def read_table(path):
    """{test: [release s, sanitizer s]} of the table, empty when there is none."""
    table = {}
    if not os.path.exists(path):
        return table
    with open(path, encoding="utf-8") as f:
        for line in f:
            if not line.strip() or line.startswith("#"):
                continue
            release, sanitizer, name = line.rstrip("\n").split("\t", 2)
            table[name] = [float(release), float(sanitizer)]
    return table


def junit_times(path):
    """{test: (seconds, passed)} of ctest's junit file, its disabled cases left out."""
    times = {}
    for case in ElementTree.parse(path).getroot().iter("testcase"):
        status = case.get("status", "")
        if status == "disabled":
            continue
        passed = status == "run" and case.find("failure") is None and case.find("skipped") is None
        times[case.get("name")] = (float(case.get("time") or 0), passed)
    return times


def refresh(table, runs):
    """The table after the runs ({column index: junit times}); only the runs' tests stay."""
    names = set().union(*(times.keys() for times in runs.values()))
    fresh = {}
    for name in names:
        row = list(table.get(name, [0.0, 0.0]))
        for column, times in runs.items():
            if name not in times:
                continue
            seconds, passed = times[name]
            if passed or name not in table:
                row[column] = seconds
        fresh[name] = row
    return fresh


def write_table(path, table):
    rows = sorted(table.items(), key=lambda item: (-item[1][1], -item[1][0], item[0]))
    with open(path, "w", encoding="utf-8") as f:
        f.write(HEADER)
        for name, (release, sanitizer) in rows:
            f.write(f"{release:.1f}\t{sanitizer:.1f}\t{name}\n")


def main(argv):
    paths = {"--release": "build/test-logs/ctest-release.xml",
             "--sanitizer": "build/test-logs/ctest-asan.xml",
             "--table": "tools/test-costs.txt"}
    args = iter(argv)
    for arg in args:
        if arg not in paths:
            sys.exit(__doc__)
        paths[arg] = next(args, None) or sys.exit(__doc__)
    runs = {}
    for column, option in enumerate(("--release", "--sanitizer")):
        if os.path.exists(paths[option]):
            runs[column] = junit_times(paths[option])
        else:
            print(f"{paths[option]} not found: the {COLUMNS[column]} column stays as it was")
    if not runs:
        sys.exit("no junit file to read")
    table = read_table(paths["--table"])
    write_table(paths["--table"], refresh(table, runs))
    print(f"{paths['--table']}: {len(table)} tests before, written from "
          + " and ".join(COLUMNS[c] for c in runs))


if __name__ == "__main__":
    main(sys.argv[1:])
