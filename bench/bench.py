#!/usr/bin/env python3
"""Runs the benchmark and prints its tables.

Every row is a server and a client on 127.0.0.1, both pinned to one CPU, making synchronous calls
for a fixed time and checking every reply. The rows take turns within each round, in an order of
their own each round, and each figure is the median of the rounds, so that what else the machine
does falls on all of them alike.

usage: bench.py BUILD_DIR TOOLS_DIR [--smoke] [--cpu N] [--rounds N] [--seconds S]
"""

import argparse
import os
import random
import statistics
import subprocess
import sys
import tempfile
import time

SMALL, BYTES, ENTRIES = "small", "bytes", "entries"
BYTES_SIZE, ENTRIES_COUNT = 65536, 1000
# What one entry takes in XDR: two integers, a real and a counted 8-character name.
ENTRY_WIRE_SIZE = 4 + 4 + 8 + 4 + 8
OMNI_OPTIONS = ["-ORBmaxGIOPVersion", "1.0"]
TCP, UDP = "tcp_127.0.0.1_0", "udp_127.0.0.1_0"


class Row:
    """One system measured: how to start its server and its client, and what it can carry."""

    def __init__(self, name, server, client, workloads=(SMALL, BYTES, ENTRIES), env=None,
                 client_tail=()):
        self.name, self.server, self.client = name, server, client
        self.workloads, self.env, self.client_tail = workloads, env or {}, list(client_tail)


def rows(build):
    def b(program):
        return os.path.join(build, program)

    threads = {"BENCH_THREADS": "1"}
    return [
        Row("TCP ping-pong", [b("pingpong"), "server"], [b("pingpong"), "client"]),
        Row("libtirpc (rpcgen)", [b("rpcgen_server")], [b("rpcgen_client")]),
        Row("omniORB (GIOP 1.0)",
            [b("omni_server"), *OMNI_OPTIONS, "-ORBendPoint", "giop:tcp:127.0.0.1:"],
            [b("omni_client")], client_tail=OMNI_OPTIONS),
        Row("TEV Sun RPC, C", [b("tev_server"), "move", "sunrpc", "sunrpcrm", TCP],
            [b("tev_client")]),
        Row("TEV IIOP, C", [b("tev_server"), "copy", "iiop", TCP], [b("tev_client")]),
        # Copying as the C++ server must, for the comparison of the two runtimes.
        Row("TEV Sun RPC, C, copying", [b("tev_server"), "copy", "sunrpc", "sunrpcrm", TCP],
            [b("tev_client")]),
        Row("TEV Sun RPC, C++", [b("tev_server_cxx"), "sunrpc", "sunrpcrm", TCP],
            [b("tev_client_cxx")]),
        Row("TEV IIOP, C++", [b("tev_server_cxx"), "iiop", TCP], [b("tev_client_cxx")]),
        Row("TEV Sun RPC, C, threads", [b("tev_server"), "move", "sunrpc", "sunrpcrm", TCP],
            [b("tev_client")], env=threads),
        Row("TEV IIOP, C, threads", [b("tev_server"), "copy", "iiop", TCP], [b("tev_client")],
            env=threads),
        Row("TEV brantle, C", [b("tev_server"), "move", "brantle", "sunrpcrm", TCP],
            [b("tev_client")]),
        Row("TEV Sun RPC over UDP, C", [b("tev_server"), "move", "sunrpc", UDP],
            [b("tev_client")], workloads=(SMALL,)),
        Row("TEV HTTP, C", [b("tev_server"), "move", "http", TCP], [b("tev_client")]),
    ]


def size_of(row, workload):
    """The value that a call carries; the ping-pong carries as many bytes as XDR would."""
    ping_pong = row.name == "TCP ping-pong"
    if workload == SMALL:
        return 8
    if workload == BYTES:
        return BYTES_SIZE + 4 if ping_pong else BYTES_SIZE
    return ENTRIES_COUNT * ENTRY_WIRE_SIZE + 4 if ping_pong else ENTRIES_COUNT


class Server:
    """A server started pinned; its first line of output is the address clients use."""

    def __init__(self, row, pin):
        env = dict(os.environ, **row.env)
        self.process = subprocess.Popen(pin + row.server, stdout=subprocess.PIPE,
                                        stderr=subprocess.DEVNULL, env=env, text=True)
        self.address = self.process.stdout.readline().strip()
        if not self.address:
            self.stop()
            raise RuntimeError(f"{row.name}: the server printed no address")

    def resident_kib(self):
        with open(f"/proc/{self.process.pid}/status") as status:
            for line in status:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
        return None

    def stop(self):
        self.process.kill()
        self.process.wait()


def run_client(row, pin, address, workload, size, seconds):
    """Calls per second, or None when the client failed."""
    env = dict(os.environ, **row.env)
    command = pin + row.client + [address, workload, str(size), str(seconds)] + row.client_tail
    timeout = 60 + 20 * seconds
    try:
        done = subprocess.run(command, capture_output=True, text=True, env=env, timeout=timeout)
    except subprocess.TimeoutExpired:
        print(f"{row.name} {workload}: timed out", file=sys.stderr)
        return None
    if done.returncode != 0:
        print(f"{row.name} {workload} {size}: status {done.returncode} {done.stderr.strip()}",
              file=sys.stderr)
        return None
    return float(done.stdout.split()[0])


def measure(all_rows, pin, rounds, seconds):
    """{(row name, workload): [calls per second of each round]} and the servers' peak RSS."""
    figures, resident = {}, {}
    for number in range(rounds):
        # A fresh order each round, so that no row always follows the same neighbour.
        order = list(all_rows)
        random.Random(number).shuffle(order)
        for row in order:
            server = Server(row, pin)
            try:
                for workload in row.workloads:
                    rate = run_client(row, pin, server.address, workload, size_of(row, workload),
                                      seconds)
                    figures.setdefault((row.name, workload), []).append(rate)
                    if workload == SMALL:
                        kib = server.resident_kib()
                        resident[row.name] = max(resident.get(row.name, 0), kib or 0)
            finally:
                server.stop()
    return figures, resident


def median(values):
    good = [v for v in values if v is not None]
    return statistics.median(good) if good and len(good) == len(values) else None


def ratio(a, b):
    return a / b if a and b else None


def cell(value, form):
    return form.format(value) if value is not None else "failed"


TARGETS = {  # workload: (Sun RPC against libtirpc, IIOP against omniORB)
    SMALL: (1.1, 0.85),
    BYTES: (1.5, 1.5),
    ENTRIES: (1.35, 1.5),
}


def print_main_table(all_rows, figures, resident):
    medians = {key: median(values) for key, values in figures.items()}
    base = {w: medians.get(("TCP ping-pong", w)) for w in (SMALL, BYTES, ENTRIES)}
    print("| row | ping/add calls/s | share | 64 KiB calls/s | share "
          "| 1000 entries calls/s | share | server peak RSS |")
    print("|---|---:|---:|---:|---:|---:|---:|---:|")
    for row in all_rows:
        cells = []
        for w in (SMALL, BYTES, ENTRIES):
            if w not in row.workloads:
                cells += ["-", "-"]
                continue
            m = medians.get((row.name, w))
            cells += [cell(m, "{:,.0f}"), cell(ratio(m, base[w]), "{:.2f}")]
        kib = resident.get(row.name)
        rss = f"{kib / 1024:.1f} MiB" if kib else "-"
        print(f"| {row.name} | " + " | ".join(cells) + f" | {rss} |")

    print()
    print("| target | ping/add | 64 KiB | 1000 entries |")
    print("|---|---:|---:|---:|")

    def against(name, other, which):
        cells = []
        for w in (SMALL, BYTES, ENTRIES):
            r = ratio(medians.get((name, w)), medians.get((other, w)))
            goal = TARGETS[w][which] if which is not None else None
            text = cell(r, "{:.2f}")
            if goal is not None and r is not None:
                text += f" (needs {goal}: {'met' if r >= goal else 'missed'})"
            cells.append(text)
        return " | ".join(cells)

    print(f"| TEV Sun RPC, C against libtirpc | {against('TEV Sun RPC, C', 'libtirpc (rpcgen)', 0)} |")
    print(f"| TEV IIOP, C against omniORB | {against('TEV IIOP, C', 'omniORB (GIOP 1.0)', 1)} |")
    print(f"| TEV Sun RPC, C++ against C, both copying | "
          f"{against('TEV Sun RPC, C++', 'TEV Sun RPC, C, copying', None)} |")
    print(f"| TEV IIOP, C++ against C, both copying | "
          f"{against('TEV IIOP, C++', 'TEV IIOP, C', None)} |")


def print_scaling(build, pin, smoke):
    """What a byte and an entry cost as values grow, over Sun RPC from C."""
    row = next(r for r in rows(build) if r.name == "TEV Sun RPC, C")
    server = Server(row, pin)
    try:
        print()
        print("| bytes per call | calls/s | ns per byte |")
        print("|---:|---:|---:|")
        sizes = [1 << 10, 1 << 16] if smoke else [1 << k for k in range(10, 25, 2)]
        for size in sizes:
            rate = run_client(row, pin, server.address, BYTES, size, 0.02 if smoke else 0.25)
            per = 1e9 / (rate * size) if rate else None
            print(f"| {size:,} | {cell(rate, '{:,.1f}')} | {cell(per, '{:.3f}')} |")
        print()
        print("| entries per call | calls/s | ns per entry |")
        print("|---:|---:|---:|")
        counts = [100] if smoke else [100, 1000, 10_000, 100_000, 1_000_000]
        for count in counts:
            rate = run_client(row, pin, server.address, ENTRIES, count, 0.02 if smoke else 0.25)
            per = 1e9 / (rate * count) if rate else None
            print(f"| {count:,} | {cell(rate, '{:,.1f}')} | {cell(per, '{:.1f}')} |")
    finally:
        server.stop()


GROUP = 20


def write_big_interface(path, types):
    """An interface of `types` types in groups of GROUP: records, sequences, enumerations and
    unions in turn, each using the one before it in its group, and an object type whose methods
    take them."""
    lines = ["INTERFACE big;"]
    for i in range(types - 1):
        kind = i % 4
        prior = f"T{i - 1}" if i % GROUP else "INTEGER"
        if kind == 0:
            lines.append(f"TYPE T{i} = RECORD a : INTEGER, b : REAL, c : {prior} END;")
        elif kind == 1:
            lines.append(f"TYPE T{i} = SEQUENCE OF {prior};")
        elif kind == 2:
            lines.append(f"TYPE T{i} = ENUMERATION e{i}a, e{i}b, e{i}c END;")
        else:
            lines.append(f"TYPE T{i} = T{i - 1} UNION x : INTEGER = e{i - 1}a END, "
                         f"y : T{i - 2} = e{i - 1}b END END;")
    methods = ",\n".join(f"    m{i} (IN v : T{i}) : T{i}" for i in range(0, types - 1, 7))
    lines.append(f"TYPE O = OBJECT\n  METHODS\n{methods}\n  END;")
    with open(path, "w") as out:
        out.write("\n".join(lines) + "\n")


def print_generator_times(tools, smoke):
    types = 200 if smoke else 2000
    print()
    print(f"| generator, interface of {types:,} types | seconds |")
    print("|---|---:|")
    with tempfile.TemporaryDirectory() as work:
        tdf = os.path.join(work, "big.tdf")
        write_big_interface(tdf, types)
        for tool in ("tevcgen", "tevcxxgen"):
            out = os.path.join(work, tool)
            os.mkdir(out)
            start = time.monotonic()
            done = subprocess.run([os.path.join(os.path.abspath(tools), tool), "-dir", out, tdf],
                                  capture_output=True, text=True, cwd=work)
            spent = time.monotonic() - start
            ok = done.returncode == 0 and len(os.listdir(out)) > 0
            if not ok:
                print(done.stdout[-2000:], done.stderr[-2000:], file=sys.stderr)
            print(f"| {tool} | {spent:.2f} |" if ok else f"| {tool} | failed |")
            if not ok:
                return False
    return True


def idlest_cpu(allowed, seconds=0.5):
    """The allowed CPU that was idle longest over a short look at /proc/stat: on a shared
    machine the rows then compete with as little else as can be found."""
    def idle_times():
        times = {}
        with open("/proc/stat") as stat:
            for line in stat:
                name, *fields = line.split()
                if name.startswith("cpu") and name != "cpu":
                    times[int(name[3:])] = int(fields[3]) + int(fields[4])  # idle + iowait
        return times

    before = idle_times()
    time.sleep(seconds)
    after = idle_times()
    return max(sorted(allowed), key=lambda cpu: after.get(cpu, 0) - before.get(cpu, 0))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build")
    parser.add_argument("tools")
    parser.add_argument("--smoke", action="store_true", help="every row once, briefly")
    parser.add_argument("--cpu", type=int, help="the CPU to pin to (default: the idlest)")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--seconds", type=float, default=0.3)
    args = parser.parse_args()
    if args.smoke:
        args.rounds, args.seconds = 1, 0.02

    if args.cpu is None:
        args.cpu = idlest_cpu(os.sched_getaffinity(0))
    pin = ["taskset", "-c", str(args.cpu)]
    all_rows = rows(args.build)
    started = time.monotonic()
    print(f"Calls per second, median of {args.rounds} rounds, client and server on CPU "
          f"{args.cpu}; share is of the TCP ping-pong's calls per second.")
    print()
    figures, resident = measure(all_rows, pin, args.rounds, args.seconds)
    print_main_table(all_rows, figures, resident)
    print_scaling(args.build, pin, args.smoke)
    generated = print_generator_times(args.tools, args.smoke)
    print()
    print(f"({time.monotonic() - started:.0f} s in all)")
    failed = any(v is None for values in figures.values() for v in values)
    return 1 if failed or not generated else 0


if __name__ == "__main__":
    sys.exit(main())
