#!/usr/bin/env python3
"""Measures the agent over many reports against the fake node: resident memory between reports
after 1, 100 and the last report, the peak, and processor time per report.

    measure.py --agent build/monitor/agent/agent [--reports 1000] [--mempool 1000]
               [--period-ms 1]

The agent runs with the test-only short period so that 1,000 reports take seconds, not hours.
Memory is read while the agent rests between reports: once the collector has seen the report's
connection close and the agent is blocked in its wait for the next period (in poll on its
interrupt pipe; the node client and the collector connection poll sockets), and only if it is
still in that same wait after the reading. Whatever the agent does after sending a report is thus
included. A longer period makes that moment easier to catch; a missed one is taken at the next
report's rest instead.
"""
import argparse
import os
import platform
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from fakes import FakeCollector, FakeNode  # noqa: E402

HEADER = {"version": 1, "parentHash": "0x01", "txHash": "0x02", "stateHash": "0x03",
          "height": 1000, "blockTime": 1700000000, "txCount": 30, "hash": "0xabcdef"}

# poll and ppoll, the calls the agent's wait may block in.
POLL_SYSCALLS = {"x86_64": {7, 271}, "aarch64": {73}}.get(platform.machine(), set())


def status_kib(pid, *keys):
    values = dict.fromkeys(keys, 0)
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            key = line.split(":", 1)[0]
            if key in values:
                values[key] = int(line.split()[1])
    return [values[k] for k in keys]


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def resting(pid):
    """True while the agent is blocked in poll on a pipe, which only its wait does."""
    try:
        with open("/proc/%d/syscall" % pid) as f:
            fields = f.read().split()
        if len(fields) < 3 or not fields[0].isdigit() or int(fields[0]) not in POLL_SYSCALLS:
            return False
        with open("/proc/%d/mem" % pid, "rb") as m:
            m.seek(int(fields[1], 16))
            fd = struct.unpack("i", m.read(4))[0]
        return os.readlink("/proc/%d/fd/%d" % (pid, fd)).startswith("pipe:")
    except (OSError, ValueError, struct.error):
        return False


def read_at_rest(proc, node, coll, report, timeout=600):
    """Reads the agent's figures in its rest after `report`, or after a later report if that
    rest was missed: (report, VmRSS KiB, VmHWM KiB, processor seconds, monotonic time)."""
    deadline = time.monotonic() + timeout

    def going():
        return time.monotonic() < deadline and proc.poll() is None

    while going():
        coll.wait_closed(report + 1, timeout)  # connection 1 is the start-up probe
        # The first request of a report asks for the last header.
        while node.counts.get("Corvane.GetLastHeader", 0) == report and going():
            if resting(proc.pid):
                rss, hwm = status_kib(proc.pid, "VmRSS", "VmHWM")
                cpu = cpu_seconds(proc.pid)
                now = time.monotonic()
                if resting(proc.pid) and node.counts.get("Corvane.GetLastHeader", 0) == report:
                    return report, rss, hwm, cpu, now
        report += 1
    raise AssertionError("no reading of the agent at rest after report %d" % report)


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--agent", required=True)
    p.add_argument("--reports", type=int, default=1000, help="at least 100")
    p.add_argument("--mempool", type=int, default=1000, help="transactions in the node's mempool")
    p.add_argument("--period-ms", type=int, default=1)
    a = p.parse_args()
    if a.reports < 100:
        p.error("--reports must be at least 100")
    if not POLL_SYSCALLS:
        sys.exit("measure.py: unknown poll system calls on %s" % platform.machine())
    node = FakeNode(header=HEADER, total_tx=123456, mempool_count=a.mempool,
                    netinfo={"externalAddr": "e", "localAddr": "l", "service": True})
    coll = FakeCollector()
    work = tempfile.mkdtemp(prefix="agent_measure_")
    os.symlink(os.path.abspath(a.agent), os.path.join(work, "agent"))
    with open(os.path.join(work, "agentConf"), "w") as f:
        f.write("agentServer=%s\nagentProxy=127.0.0.1:1\nchainID=m\njrpcURL=%s\n"
                "localAddress=l\nexternalAddress=e\n" % (coll.addr, node.url))
    with open(os.path.join(work, "corvanePid"), "w") as f:
        f.write("%d\n" % os.getpid())
    env = dict(os.environ, CORVANE_AGENT_TEST_ONLY_PERIOD_MS=str(a.period_ms))
    proc = subprocess.Popen([os.path.join(work, "agent")], env=env, stdout=subprocess.DEVNULL)
    marks = {}
    try:
        report = 0
        for target in sorted({1, 100, a.reports}):
            marks[target] = read_at_rest(proc, node, coll, max(target, report + 1))
            report = marks[target][0]
    finally:
        proc.send_signal(signal.SIGINT)
        proc.wait(30)
        shutil.rmtree(work, ignore_errors=True)
    n1, r1, _, c1, t1 = marks[1]
    n100, r100, _, _, _ = marks[100]
    nn, rn, hwm, cn, tn = marks[a.reports]
    mempool_bytes = len(node.replies["Corvane.GetMempool"].body)
    print("mempool reply: %d bytes, %d transactions" % (mempool_bytes, a.mempool))
    print("resting memory after report %d: %.1f MiB" % (n1, r1 / 1024))
    print("resting memory after report %d: %.1f MiB" % (n100, r100 / 1024))
    print("resting memory after report %d: %.1f MiB (growth %+d KiB since report %d)" %
          (nn, rn / 1024, rn - r100, n100))
    print("peak resident memory (VmHWM) after report %d: %.1f MiB" % (nn, hwm / 1024))
    print("processor time per report over reports %d..%d (one in four with the snapshot): "
          "%.2f ms" % (n1 + 1, nn, (cn - c1) * 1000 / (nn - n1)))
    print("wall time per report including the %d ms period: %.1f ms" %
          (a.period_ms, (tn - t1) * 1000 / (nn - n1)))


if __name__ == "__main__":
    main()
