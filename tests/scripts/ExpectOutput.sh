#!/usr/bin/env bash
# Runs a test's command and passes only when it exits as expected (0 unless --status says
# otherwise) and its output (stdout and stderr together, shown as it is) has a line matching
# each pattern (grep -E, whole line), in the order given. With --whole there are no other lines.
# A test's own exit status counts: CTest's PASS_REGULAR_EXPRESSION would pass a command that
# printed the lines and failed after them.
#   tests/scripts/ExpectOutput.sh [--status N] [--whole] <pattern>... -- <command> [<argument>]...
set -u
status=0 whole=0 patterns=()
while [[ $# -gt 0 && $1 != -- ]]; do
    case "$1" in
    --status) status=$2; shift ;;
    --whole) whole=1 ;;
    *) patterns+=("$1") ;;
    esac
    shift
done
shift
out=$(mktemp)
trap 'rm -f "$out"' EXIT
"$@" >"$out" 2>&1
rc=$?
cat "$out"
if [[ $rc != "$status" ]]; then
    echo "ExpectOutput: exit $rc, expected $status"
    exit 1
fi
# The patterns in order, each matched by a later line than the one before.
missing=$(awk -v whole="$whole" 'BEGIN {n = ARGC - 2; for (i = 1; i <= n; i++) p[i] = ARGV[i + 1]; ARGC = 2; k = 1}
    {if (k <= n && $0 ~ ("^(" p[k] ")$")) k++; else if (whole) {print "a line no pattern expects: " $0; exit}}
    END {if (k <= n) print "no line matching: " p[k]}' "$out" "${patterns[@]}")
if [[ -n $missing ]]; then
    echo "ExpectOutput: $missing"
    exit 1
fi
