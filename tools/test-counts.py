#!/usr/bin/env python3
"""Counts the test cases of the test command's runs from GoogleTest's own results.

    tools/test-counts.py [--total] NAME=RESULTS_FOLDER:CTEST_JUNIT ...

RESULTS_FOLDER holds the JSON results the test program writes when DDD_TEST_RESULTS names it
(one file per filter, those of the ordinary-user runs under "user/"); CTEST_JUNIT is ctest's
--output-junit file of the same run. Every case GoogleTest ran counts once: passed, failed or
skipped. A ctest test without results of its own (not a GoogleTest run, or one that crashed or
timed out) counts as one case with ctest's verdict, and one whose cases all passed but that ctest
calls failed (a leak found at exit) counts one failure more. Prints per run
"NAME: N passed, M failed, K skipped", the skipped and failed ones by name; with --total only the
sum over all runs, "N passed, M failed" with ", K skipped" when there are any.
"""

import json
import os
import re
import sys
import xml.etree.ElementTree as ElementTree

USER_PREFIX = "ordinary user: "
BATCH_PREFIX = "suites "
SHARD = re.compile(r" shard [0-9]+ of [0-9]+$")


def results_file(folder, ctest_name):
    """The results file of a ctest test, named after its filter as the test program names it."""
    sub = ""
    if ctest_name.startswith(USER_PREFIX):
        ctest_name = ctest_name[len(USER_PREFIX):]
        sub = "user"
    # A suite's test runs "Suite.*"; a test of its own (a parameterised case) its name; a batch of
    # suites ("suites A") and a shard of a long suite ("Suite shard 1 of 4", cmake/SuiteTests.cmake)
    # write under their own names.
    if ctest_name.startswith(BATCH_PREFIX) or SHARD.search(ctest_name) or "." in ctest_name:
        gtest_filter = ctest_name
    else:
        gtest_filter = ctest_name + ".*"
    name = re.sub(r"[^A-Za-z0-9._-]", "_", gtest_filter)
    return os.path.join(folder, sub, name + ".json")


def gtest_cases(path):
    """(passed, failed, skipped) lists of "Suite.Test" names in one results file."""
    passed, failed, skipped = [], [], []
    with open(path, encoding="utf-8") as f:
        data = json.load(f)
    for suite in data.get("testsuites", []):
        for case in suite.get("testsuite", []):
            if case.get("status") != "RUN":
                continue
            name = suite["name"] + "." + case["name"]
            if case.get("failures"):
                failed.append(name)
            elif case.get("result") == "SKIPPED":
                skipped.append(name)
            else:
                passed.append(name)
    return passed, failed, skipped


def ctest_verdicts(junit):
    """{ctest test name: "passed" | "failed" | "skipped" | "notrun"} from ctest's JUnit file."""
    verdicts = {}
    for case in ElementTree.parse(junit).getroot().iter("testcase"):
        status = case.get("status", "")
        if status == "disabled":
            # A disabled GoogleTest case is a second process's role, run by name from its test:
            # no test of its own, neither run nor skipped.
            continue
        if case.find("skipped") is not None:
            verdicts[case.get("name")] = "skipped"
        elif case.find("failure") is not None or status == "fail":
            verdicts[case.get("name")] = "failed"
        elif status == "run":
            verdicts[case.get("name")] = "passed"
        else:
            verdicts[case.get("name")] = "notrun"
    return verdicts


def count(folder, junit):
    passed, failed, skipped = [], [], []
    for test, verdict in sorted(ctest_verdicts(junit).items()):
        path = results_file(folder, test)
        if os.path.exists(path):
            p, f, s = gtest_cases(path)
            passed += p
            failed += f
            skipped += s
            if verdict == "failed" and not f:
                failed.append(test + " (failed outside its cases)")
        elif verdict == "passed":
            passed.append(test)
        elif verdict == "skipped":
            skipped.append(test)
        else:
            failed.append(test + " (" + ("did not run" if verdict == "notrun" else "no results") + ")")
    return passed, failed, skipped


def main(argv):
    total_only = "--total" in argv
    runs = [a for a in argv if a != "--total"]
    sums = [0, 0, 0]
    for run in runs:
        name, _, paths = run.partition("=")
        folder, _, junit = paths.rpartition(":")
        if not os.path.exists(junit):
            print(f"{name}: no ctest results ({junit})")
            sums[1] += 1
            continue
        passed, failed, skipped = count(folder, junit)
        sums = [sums[0] + len(passed), sums[1] + len(failed), sums[2] + len(skipped)]
        if total_only:
            continue
        print(f"{name}: {len(passed)} passed, {len(failed)} failed, {len(skipped)} skipped")
        for test in skipped:
            print(f"    skipped: {test}")
        for test in failed:
            print(f"    failed: {test}")
    if total_only:
        line = f"{sums[0]} passed, {sums[1]} failed"
        if sums[2]:
            line += f", {sums[2]} skipped"
        print(line)


if __name__ == "__main__":
    main(sys.argv[1:])
