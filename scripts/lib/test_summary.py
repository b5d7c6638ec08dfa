#!/usr/bin/env python3
"""One line over the test runs of every build, from the JUnit files that
`ctest --output-junit` writes:

    talvex: N passed, M failed[, K skipped]

then one line for each failed test (BUILD/NAME) and each build that failed
or left no results.

usage: test_summary.py BUILD=RESULTS.xml|BUILD=build-failed ...
Exits 1 when anything failed."""
import sys
import xml.etree.ElementTree as ET


def outcomes(path):
    """(name, "passed" | "failed" | "skipped") for every test of one run."""
    for case in ET.parse(path).getroot().iter("testcase"):
        status = case.get("status")
        if status == "run":
            yield case.get("name"), "passed"
        elif status == "disabled":
            yield case.get("name"), "skipped"
        elif status == "notrun":
            # Skipped by its own word (SKIP_RETURN_CODE, SKIP_REGULAR_EXPRESSION);
            # otherwise it could not run (no executable, a fixture failed).
            skipped = case.find("skipped")
            why = skipped.get("message", "") if skipped is not None else ""
            yield case.get("name"), "skipped" if why.startswith("SKIP") else "failed"
        else:
            yield case.get("name"), "failed"


def main(args):
    counts = {"passed": 0, "failed": 0, "skipped": 0}
    failed = []
    for arg in args:
        build, _, results = arg.partition("=")
        if results == "build-failed":
            counts["failed"] += 1
            failed.append("%s: the build failed, its tests did not run" % build)
            continue
        try:
            for name, outcome in outcomes(results):
                counts[outcome] += 1
                if outcome == "failed":
                    failed.append("%s/%s" % (build, name))
        except (OSError, ET.ParseError) as e:
            counts["failed"] += 1
            failed.append("%s: no test results (%s)" % (build, e))
    line = "talvex: %d passed, %d failed" % (counts["passed"], counts["failed"])
    if counts["skipped"]:
        line += ", %d skipped" % counts["skipped"]
    print(line)
    for name in failed:
        print("failed: %s" % name)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
