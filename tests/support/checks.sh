# SPDX-License-Identifier: MIT
# The checks of a test script; sourced, then:
#   run=NAME                 names the case that the next checks belong to
#   pass TEXT                reports a check that held
#   fail TEXT                reports one that did not, and counts it
#   arrived LABEL SENT GOT   passes when file GOT holds the bytes of file SENT, else fails showing both
#   end_checks               ends the script: status 1 after saying how many checks failed, else 0
failures=0
run=
pass() { echo "ok   [$run] $*"; }
fail() {
    echo "FAIL [$run] $*"
    failures=$((failures + 1))
}
arrived() {
    if cmp -s "$2" "$3"; then
        pass "$1: the $(wc -c <"$2" | tr -d ' ') bytes arrive"
    else
        fail "$1: $(od -An -tx1 "$2" | tr -d '\n') in, $(od -An -tx1 "$3" | tr -d '\n') out"
    fi
}
end_checks() {
    [ "$failures" -eq 0 ] || { echo "$failures checks failed"; exit 1; }
    echo "all checks passed"
    exit 0
}
