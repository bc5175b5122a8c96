#!/usr/bin/env python3
"""For the same values the C and the C++ client send the same bytes.

usage: same_bytes_cxx.py SERVER C_CLIENT CXX_CLIENT PINFO sunrpcrm TCP

One server, which dumps every packet it reads, serves the C client and then the C++ client. The
requests of each client are taken from the dump, record by record (the transport is record
marking), and compared with their transaction ids masked. The one difference allowed is the
C++ client's: it answers a repeated call of a FUNCTIONAL method with a cacheable result from its
cache, so that the second Only.count() never goes out.
"""
import os
import re
import subprocess
import sys
import tempfile
import time


def read_packets(path):
    """The incoming packets of the dump, as (transport, bytes), in the order read."""
    with open(path, errors="replace") as dump:
        text = dump.read()
    packets = []
    for block in text.split("DumpPacket of ")[1:]:
        head, _, body = block.partition("\n")
        found = re.match(r"incoming \S+ packet (0x[0-9a-f]+)", head)
        if not found:
            continue
        data = bytearray()
        for line in body.split("\n"):
            row = re.match(r"\s*\d+:\s+((?:[0-9a-f]{2}\s+)+)", line)
            if not row:
                break
            data += bytes(int(x, 16) for x in row.group(1).split())
        packets.append((found.group(1), bytes(data)))
    return packets


def requests(packets):
    """Whole records, per transport in the order each began, with the transaction id masked."""
    streams = {}
    for transport, data in packets:
        streams.setdefault(transport, bytearray()).extend(data)
    messages = []
    for stream in streams.values():
        record, at = bytearray(), 0
        while at + 4 <= len(stream):
            mark = int.from_bytes(stream[at:at + 4], "big")
            length = mark & 0x7FFFFFFF
            record += stream[at + 4:at + 4 + length]
            at += 4 + length
            if mark & 0x80000000:
                messages.append(b"\0\0\0\0" + bytes(record[4:]))
                record = bytearray()
    return messages


def dump_size(path):
    return os.path.getsize(path) if os.path.exists(path) else 0


def run_client(client, handles, dump, what):
    before = dump_size(dump)
    status = subprocess.run([client] + handles, stdout=subprocess.DEVNULL, timeout=120).returncode
    if status != 0:
        sys.exit(f"the {what} client failed with status {status}")
    # The server writes the dump as it reads; wait until it has been quiet for a moment.
    quiet_since, size = time.monotonic(), dump_size(dump)
    while time.monotonic() - quiet_since < 0.3:
        time.sleep(0.05)
        if dump_size(dump) != size:
            quiet_since, size = time.monotonic(), dump_size(dump)
    return before, size


def main():
    server, c_client, cxx_client, *stack = sys.argv[1:]
    with tempfile.TemporaryDirectory() as scratch:
        dump = os.path.join(scratch, "packets")
        env = dict(os.environ, TEV_DEBUG="PACKET", TEV_DEBUG_FILE=dump)
        served = subprocess.Popen([server] + stack, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                  env=env, text=True)
        try:
            handles = served.stdout.readline().split()
            if len(handles) != 5:
                sys.exit("the server printed no handles")
            c_span = run_client(c_client, handles, dump, "C")
            cxx_span = run_client(cxx_client, handles, dump, "C++")
        finally:
            served.stdin.close()
            served.wait(timeout=60)
        with open(dump, errors="replace") as whole:
            text = whole.read()
        parts = []
        for start, end in (c_span, cxx_span):
            part = os.path.join(scratch, f"part{start}")
            with open(part, "w") as out:
                out.write(text[start:end])
            parts.append(requests(read_packets(part)))
    c_requests, cxx_requests = parts
    if not c_requests:
        sys.exit("no requests of the C client were seen")

    # The C++ client's cache answers a repeated call; nothing else may differ.
    at = 0
    for k, request in enumerate(c_requests):
        if at < len(cxx_requests) and cxx_requests[at] == request:
            at += 1
        elif k > 0 and request == c_requests[k - 1]:
            continue
        else:
            got = cxx_requests[at].hex(" ") if at < len(cxx_requests) else "nothing"
            sys.exit(f"request {k} differs:\n  C:   {request.hex(' ')}\n  C++: {got}")
    if at != len(cxx_requests):
        sys.exit(f"the C++ client sent {len(cxx_requests) - at} requests more than the C one")
    print(f"{len(c_requests)} requests of the C client, {at} of the C++ client, the same bytes")


if __name__ == "__main__":
    main()
