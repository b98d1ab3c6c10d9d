#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# How far a replay of the fuzz corpus went into the parallel paths. For every split of work over threads (each
# instance of parallel::RunWorkers, named by the work it was handed) and for the Blowfish decryption in
# parts: the calls, the threads started and the source lines run.
#   parallel_coverage.py LLVM-COV PROGRAM PROFDATA
import json
import re
import subprocess
import sys

llvm_cov, program, profile = sys.argv[1:]


def run(command, given=None):
    return subprocess.run(command, input=given, check=True, capture_output=True, text=True).stdout


def llvm(command, *arguments):
    return run([llvm_cov, command, program, f"-instr-profile={profile}", *arguments])


def without_arguments(name):
    name = name.replace("(anonymous namespace)::", "")
    while (shorter := re.sub(r"\([^()]*\)", "()", name)) != name:
        name = shorter
    return name


# What a demangled "void parallel::RunWorkers<WORK>(...)" was handed: the function that splits, and its lambda.
def work_of(name):
    inner = name[name.index("<") + 1:]
    depth = 0
    for i, c in enumerate(inner):
        depth += c in "<("
        depth -= c in ">)"
        if depth < 0:
            return without_arguments(inner[:i])
    return without_arguments(inner)


functions = json.loads(llvm("export", "-format=text"))["data"][0]["functions"]
names = run(["c++filt"], "\n".join(re.sub(r"^[^:]*:", "", f["name"]) for f in functions)).splitlines()
chosen = [(f, n) for f, n in zip(functions, names) if n.startswith("void parallel::RunWorkers<")
          or without_arguments(n) == "basVeltrix::DecryptCbcInParts()"]

# The lines that each function ran and has, from llvm-cov's own report on the files that hold them.
lines = {}
for row in llvm("report", "-show-functions", *sorted({f["filenames"][0] for f, _ in chosen})).splitlines():
    cells = row.split()
    if len(cells) >= 7 and cells[4].isdigit() and cells[5].isdigit():
        lines[cells[0]] = f"{int(cells[4]) - int(cells[5])}/{cells[4]}"

print(f"{'calls':>9} {'threads':>9} {'lines':>7}  work split over threads (calls and threads over the replay)")
for function, name in chosen:
    started = ""
    if name.startswith("void parallel::RunWorkers<"):
        label = work_of(name)
        if label.startswith("parallel::RunInParts<"):  # the work that RunInParts cut into parts
            label = work_of(label)
        # A thread is started by the statement in the loop of RunWorkers that adds one to those started.
        with open(function["filenames"][0], encoding="utf-8") as source:
            start = next(n for n, text in enumerate(source, 1) if "started.emplace_back" in text)
        started = sum(r[4] for r in function["regions"] if r[0] == start and r[2] == start and r[5] == 0)
    else:
        label = without_arguments(name)
    print(f"{function['count']:>9} {started:>9} {lines.get(function['name'], '?'):>7}  {label}")
