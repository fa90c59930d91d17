#!/usr/bin/env python3
"""Measures the agent over many reports against the fake node with a 1,000-transaction mempool:
resident memory after 100 and after 1,000 reports, and processor time per report.

    measure.py --agent build/monitor/agent/agent [--reports 1000]

The agent runs with the test-only short period so that 1,000 reports take seconds, not hours.
"""
import argparse
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from fakes import FakeCollector, FakeNode  # noqa: E402

HEADER = {"version": 1, "parentHash": "0x01", "txHash": "0x02", "stateHash": "0x03",
          "height": 1000, "blockTime": 1700000000, "txCount": 30, "hash": "0xabcdef"}


def rss_kib(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--agent", required=True)
    p.add_argument("--reports", type=int, default=1000)
    p.add_argument("--period-ms", type=int, default=1)
    a = p.parse_args()
    node = FakeNode(header=HEADER, total_tx=123456, mempool_count=1000,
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
        for target in sorted({1, 100, a.reports}):
            coll.wait_closed(target + 1, 600)
            marks[target] = (rss_kib(proc.pid), cpu_seconds(proc.pid), time.monotonic())
    finally:
        proc.send_signal(signal.SIGINT)
        proc.wait(30)
        shutil.rmtree(work, ignore_errors=True)
    r1, c1, t1 = marks[1]
    r100, c100, _ = marks[100]
    rn, cn, tn = marks[a.reports]
    mempool_bytes = len(node.replies["Corvane.GetMempool"].body)
    print("mempool reply: %d bytes, 1000 transactions" % mempool_bytes)
    print("resident memory after 1 report: %.1f MiB" % (r1 / 1024))
    print("resident memory after 100 reports: %.1f MiB" % (r100 / 1024))
    print("resident memory after %d reports: %.1f MiB (growth %+d KiB since report 100)" %
          (a.reports, rn / 1024, rn - r100))
    print("processor time per report over reports 2..%d (one in four with the snapshot): "
          "%.2f ms" % (a.reports, (cn - c1) * 1000 / (a.reports - 1)))
    print("wall time per report including the %d ms period: %.1f ms" %
          (a.period_ms, (tn - t1) * 1000 / (a.reports - 1)))


if __name__ == "__main__":
    main()
