#!/usr/bin/env bash
# Runs a test that starts long-lived processes (the program, an X, Wayland or sound server, a bus) with
# the mark of the ctest run that started it in its environment, which every process it starts inherits:
# processes_left_behind, the run's last test, ends those still running that carry it, and no others.
# usage: marked.sh COMMAND...   (ctest starts it, so its parent is the run's ctest)
set -u
source "$(dirname "${BASH_SOURCE[0]}")/run_mark.sh"
mark=$(run_mark "$PPID") || { echo "marked.sh: cannot read the mark of ctest ($PPID)" >&2; exit 1; }
export THUMPALOO_TEST_RUN=$mark
exec "$@"
