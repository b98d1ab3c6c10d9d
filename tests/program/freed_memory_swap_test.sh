#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs the freed-memory wipe's swap test where its blocks do go to swap:
#   freed_memory_swap_test.sh TEST-PROGRAM FOLDER
# It turns a swap file in a new folder under FOLDER on, makes a memory cgroup (a child of this process's own
# under cgroup v1, or one under the root of cgroup v2) and runs TEST-PROGRAM in it, naming the cgroup's limit
# file in FREED_MEMORY_SWAP_LIMIT: the program lowers the limit to push its memory out to swap. The swap file
# is turned off and removed, and the cgroup removed, on every way out. Where either cannot be made (no root, no
# memory controller, a file system that takes no swap file), it says why and exits 77, which CTest reports as
# a skip.
set -uo pipefail
program=$1 folder=$2
skip() {
    echo "SKIPPED: $*"
    exit 77
}

work= swapfile= cgroup= program_pid=
cleanup() {
    [ -z "$program_pid" ] || { kill "$program_pid" 2>/dev/null; wait "$program_pid" 2>/dev/null; }
    # The cgroup is empty once the program has ended; its removal can take the kernel a moment.
    if [ -n "$cgroup" ]; then
        for _ in $(seq 50); do rmdir "$cgroup" 2>/dev/null && break; sleep 0.1; done
    fi
    [ -z "$swapfile" ] || swapoff "$swapfile" 2>/dev/null
    [ -z "$work" ] || rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

[ "$(id -u)" -eq 0 ] || skip "a swap file and a memory cgroup take root"

work=$(mktemp -d "$folder/freed_memory_swap.XXXXXX") || skip "no folder could be made under $folder"
# fallocate is quick, but some file systems take a swap file only as written out in full.
for way in fallocate dd; do
    rm -f "$work/swap"
    case $way in
    fallocate) fallocate -l 1G "$work/swap" ;;
    dd) dd if=/dev/zero of="$work/swap" bs=1M count=1024 status=none ;;
    esac 2>/dev/null && chmod 600 "$work/swap" && mkswap "$work/swap" >/dev/null 2>&1 &&
        swapon "$work/swap" 2>/dev/null && { swapfile=$work/swap; break; }
done
[ -n "$swapfile" ] || skip "the file system of $folder takes no swap file"

v1_root=$(findmnt -rn -t cgroup -O memory -o TARGET | head -n 1)
v1_path=$(awk -F: '$2 ~ /(^|,)memory(,|$)/ {print $3; exit}' /proc/self/cgroup)
v2_root=$(findmnt -rn -t cgroup2 -o TARGET | head -n 1)
if [ -n "$v1_root" ] && [ -n "$v1_path" ] && mkdir "$v1_root$v1_path/freed_memory_swap.$$" 2>/dev/null; then
    cgroup=$v1_root$v1_path/freed_memory_swap.$$
    limit=$cgroup/memory.limit_in_bytes
    echo 100 >"$cgroup/memory.swappiness" || skip "the memory cgroup $cgroup takes no swappiness"
elif [ -n "$v2_root" ] && grep -qw memory "$v2_root/cgroup.subtree_control" 2>/dev/null &&
    mkdir "$v2_root/freed_memory_swap.$$" 2>/dev/null; then
    cgroup=$v2_root/freed_memory_swap.$$
    limit=$cgroup/memory.max
else
    skip "no memory cgroup can be made here (no memory controller in cgroup v1 or in the root of cgroup v2)"
fi
echo "swap file $swapfile, memory cgroup $cgroup"
echo 4G >"$limit" || skip "the memory cgroup $cgroup takes no limit"
export FREED_MEMORY_SWAP_LIMIT=$limit

# The program joins the cgroup before it starts: nothing of it is charged elsewhere.
sh -c 'echo $$ >"$1/cgroup.procs" && exec "$2"' sh "$cgroup" "$program" &
program_pid=$!
wait "$program_pid"
status=$?
program_pid=
exit "$status"
