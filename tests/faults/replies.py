"""What the fault checkers make of the panel host's replies: the one line
and exit status a case wants, and the tally of cases that prints each
verdict and ends the run with the cases that failed.

check_host_input.py and check_host_files.py import it from beside them.
"""
import re
import sys


def reply_problem(got, status, lines, pattern, more=False, line_problem=None):
    """What is wrong with a reply that should end in exit `status` and
    print one line that says /pattern/ (with `more`, the first line of
    several; for a pattern of None, no line), or None.  `line_problem`,
    when given, says what else is wrong with the one line before the
    pattern is looked for."""
    if got != status:
        return "exit status %d, not %d" % (got, status)
    if pattern is None:
        return "it printed %d lines" % len(lines) if lines else None
    if len(lines) != 1 and not (more and lines):
        return "%d lines, not one" % len(lines)
    problem = line_problem(lines[0]) if line_problem else None
    if problem is None and not re.search(pattern, lines[0]):
        problem = "the line does not say /%s/" % pattern
    return problem


class Tally:
    """The cases so far: each verdict printed under its label, `width`
    wide, with the first `shown` lines of what the host printed."""

    def __init__(self, width, shown):
        self.width, self.shown = width, shown
        self.cases = 0
        self.failures = []

    def verdict(self, label, problem, output=""):
        self.cases += 1
        print("%-*s %s" % (self.width, label, "ok" if problem is None else "FAILED: " + problem))
        for line in output.splitlines()[:self.shown]:
            print("    " + (line if len(line) <= 200 else line[:200] + "..."))
        if problem is not None:
            self.failures.append(label)

    def end(self, held):
        """The run's end: exit with the cases that failed, or print that all
        of them `held`."""
        if self.failures:
            sys.exit("%d of the %d cases failed: %s" % (len(self.failures), self.cases, ", ".join(self.failures)))
        print("all %d cases %s" % (self.cases, held))
