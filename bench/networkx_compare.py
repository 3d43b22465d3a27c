#!/usr/bin/python3
"""Clears one generated trade-credit ledger twice: with networkx's
network_simplex, an independent solver, and with the library (bench/clear_ledger,
the whole run from reading the file). The totals must be equal and the library
at least MIN_SPEEDUP times faster. Needs Debian's python3-networkx."""

import argparse
import os
import re
import signal
import subprocess
import sys
import tempfile
import time

import networkx as nx

MIN_SPEEDUP = 20

# One line of db.txt as saving writes it; names may hold escapes.
FACT = re.compile(rb'^db_dan\("((?:[^"\\]|\\.)*)",(-?\d+),"((?:[^"\\]|\\.)*)"\)$')
ESCAPES = {b"n": b"\n", b'"': b'"', b"\\": b"\\"}


def unescape(name):
    return re.sub(rb"\\(.)", lambda m: ESCAPES.get(m.group(1), m.group(1)), name)


def ledger_graph(path):
    """The debts taking part (positive, between two firms) as a multigraph:
    capacity the debt, cost -1 per unit cancelled."""
    graph = nx.MultiDiGraph()
    with open(path, "rb") as file:
        for number, line in enumerate(file.read().split(b"\r\n")[:-1], 1):
            fact = FACT.match(line)
            if not fact:
                sys.exit(f"networkx_compare: line {number} is not a plain fact line")
            debtor, creditor, amount = unescape(fact[1]), unescape(fact[3]), int(fact[2])
            if amount > 0 and debtor != creditor:
                graph.add_edge(debtor, creditor, capacity=amount, weight=-1)
    return graph


class TimedOut(Exception):
    pass


def time_networkx(graph, timeout):
    def give_up(signum, frame):
        raise TimedOut()

    signal.signal(signal.SIGALRM, give_up)
    signal.alarm(timeout)
    try:
        start = time.perf_counter()
        cost, _ = nx.network_simplex(graph)
        return -cost, time.perf_counter() - start
    finally:
        signal.alarm(0)


def time_library(clear_ledger, path, runs):
    best = None
    total = None
    for _ in range(runs):
        start = time.perf_counter()
        out = subprocess.run([clear_ledger, path], check=True, capture_output=True).stdout
        seconds = time.perf_counter() - start
        best = seconds if best is None else min(best, seconds)
        total = int(re.search(rb"^total cancelled: (\d+)", out, re.M)[1])
    return total, best


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--build", default="build/release", help="the build folder")
    parser.add_argument("--firms", type=int, default=2000)
    parser.add_argument("--debts", type=int, default=20000)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--timeout", type=int, default=300, help="seconds for networkx")
    args = parser.parse_args()
    bench = os.path.join(args.build, "bench")

    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "db.txt")
        with open(path, "wb") as file:
            subprocess.run([os.path.join(bench, "generate_ledger"), str(args.firms),
                            str(args.debts), str(args.seed)], check=True, stdout=file)
        graph = ledger_graph(path)
        print(f"ledger: {args.debts} debts among {args.firms} firms (seed {args.seed}); "
              f"{graph.number_of_edges()} taking part")
        ours, our_seconds = time_library(os.path.join(bench, "clear_ledger"), path, runs=3)
        print(f"zachet (clear_ledger, whole run, best of 3): {our_seconds:.3f} s, "
              f"total cancelled {ours}")
        try:
            theirs, their_seconds = time_networkx(graph, args.timeout)
        except TimedOut:
            sys.exit(f"networkx: no answer within {args.timeout} s")
        print(f"networkx {nx.__version__} network_simplex: {their_seconds:.3f} s, "
              f"total cancelled {theirs}")

    speedup = their_seconds / our_seconds
    print(f"speed-up: {speedup:.0f}x (at least {MIN_SPEEDUP}x wanted)")
    if theirs != ours:
        sys.exit("networkx_compare: the totals differ")
    if speedup < MIN_SPEEDUP:
        sys.exit("networkx_compare: zachet is not fast enough")
    print("networkx_compare: totals equal")


if __name__ == "__main__":
    main()
