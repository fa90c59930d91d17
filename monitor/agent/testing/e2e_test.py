#!/usr/bin/env python3
"""End-to-end runs of the agent binary against the fake node and collector.

Every run starts the agent through a symbolic link in a fresh temporary directory that holds its
agentConf and corvanePid, so the files are found beside the command name as invoked.
"""
import argparse
import base64
import collections
import ctypes
import fcntl
import json
import os
import platform
import resource
import select
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from fakes import (FakeCollector, FakeNode, FakeProxy, Reply, mempool, rpc_result,  # noqa: E402
                   unused_port)
from fakes import FakeResolver  # noqa: E402

AGENT = None
SANITIZED = False  # the agent is a sanitizer build, whose memory figures are the sanitizers' own
PERIOD_ENV = "CORVANE_AGENT_TEST_ONLY_PERIOD_MS"
FAST_PERIOD_MS = 200
ABSENT_PID = 2000000000  # fits in 32 bits, above any Linux pid limit

HEADER = {"version": 1, "parentHash": "0x01", "txHash": "0x7478", "stateHash": "0x5354",
          "height": 120, "blockTime": 1600000000, "txCount": 30, "hash": "0xabcd"}
NETINFO = {"externalAddr": "198.51.100.1:13802", "localAddr": "192.168.1.2:13802",
           "service": True, "outbounds": 8, "inbounds": 5}
NOT_RUNNING = ('{"name":"","isRunning":0,"pid":%d,"memoryPercent":0,"cpuPercent":0,'
               '"numThreads":0,"createTime":0}' % ABSENT_PID)


_LIBC = ctypes.CDLL(None, use_errno=True)
_CLONE_NEWNS = 0x00020000
_MS_BIND, _MS_REC, _MS_PRIVATE = 0x1000, 0x4000, 0x40000
NSCD_DIR = "/var/run/nscd"  # where the C library looks for a name service cache daemon


def enter_private_mounts(binds):
    """In a child before it executes: moves it into a mount namespace of its own, where each
    (source, target) of `binds` is bind-mounted over its target. Nothing outside the child sees
    the mounts, and they go away with it."""
    def mount(source, target, flags):
        if _LIBC.mount(source, target.encode(), None, flags, None) != 0:
            err = ctypes.get_errno()
            raise OSError(err, "mount %s: %s" % (target, os.strerror(err)))

    if _LIBC.unshare(_CLONE_NEWNS) != 0:
        err = ctypes.get_errno()
        raise OSError(err, "unshare: " + os.strerror(err))
    mount(None, "/", _MS_REC | _MS_PRIVATE)
    for source, target in binds:
        mount(source.encode(), target, _MS_BIND)


def private_mounts_unavailable():
    """Why a process cannot get a mount namespace of its own here, or None when it can."""
    try:
        subprocess.run(["true"], preexec_fn=lambda: enter_private_mounts([]), check=True)
    except (OSError, subprocess.SubprocessError) as e:
        return "no private mount namespace can be made here (%s)" % e
    return None


def own_resolver(test):
    """For a test whose agent looks names up: starts a FakeResolver (stopped when the test ends)
    and gives it with the binds for AgentRun that send the agent's lookups to it alone: a
    resolv.conf naming it, a hosts file of localhost only, an nsswitch.conf that consults these
    two only, and an empty directory over the name service cache daemon's, where there is one.
    Skips the test where no private mount namespace can be made or the resolver cannot listen."""
    why = private_mounts_unavailable()
    if why:
        test.skipTest(why + ": the agent would look names up on the host's resolver")
    try:
        resolver = FakeResolver()
    except OSError as e:
        test.skipTest("no resolver of the test's own can listen on port 53 here (%s)" % e)
    test.addCleanup(resolver.stop)
    files = tempfile.mkdtemp(prefix="agent_e2e_resolver_")
    test.addCleanup(shutil.rmtree, files, True)
    binds = []
    for name, text in (("resolv.conf", "nameserver %s\n" % resolver.host),
                       ("hosts", "127.0.0.1 localhost\n::1 localhost\n"),
                       ("nsswitch.conf", "hosts: files dns\n")):
        with open(os.path.join(files, name), "w") as f:
            f.write(text)
        binds.append((os.path.join(files, name), os.path.join("/etc", name)))
    if os.path.isdir(NSCD_DIR):
        os.mkdir(os.path.join(files, "empty"))
        binds.append((os.path.join(files, "empty"), NSCD_DIR))
    return resolver, binds


class AgentRun:
    """One agent process with its own directory; collects its standard output lines. With
    `binds` (a list of (source, target) paths) the agent runs in a mount namespace of its own
    where each source is bind-mounted over its target (see enter_private_mounts). The standard
    streams numbered in `closed_streams` are closed in the agent before it starts; with
    `stdout_fd` the agent's standard output is that descriptor, and no lines are collected."""

    def __init__(self, conf, pid_text="%d\n" % ABSENT_PID, period_ms=FAST_PERIOD_MS, env=None,
                 command=None, cwd=None, stack_bytes=None, address_space_bytes=None,
                 prepare=None, binds=None, closed_streams=(), stdout_fd=None):
        self.dir = tempfile.mkdtemp(prefix="agent_e2e_")
        os.symlink(AGENT, os.path.join(self.dir, "agent"))
        if prepare is not None:
            prepare(self.dir)  # places files of its own in the directory before the start
        if conf is not None:
            with open(os.path.join(self.dir, "agentConf"), "w") as f:
                f.write(conf)
        if pid_text is not None:
            with open(os.path.join(self.dir, "corvanePid"), "w") as f:
                f.write(pid_text)
        full_env = {k: v for k, v in os.environ.items()
                    if k.lower() not in ("http_proxy", "https_proxy", "no_proxy", "all_proxy")}
        full_env.pop(PERIOD_ENV, None)
        if period_ms is not None:
            full_env[PERIOD_ENV] = str(period_ms)
        full_env.update(env or {})
        self.lines = []
        self.cond = threading.Condition()
        self.started = time.monotonic()

        def set_limits():
            if stack_bytes:
                # The main thread's stack is sized from this limit when the agent is executed.
                resource.setrlimit(resource.RLIMIT_STACK,
                                   (stack_bytes, resource.getrlimit(resource.RLIMIT_STACK)[1]))
            if address_space_bytes:
                resource.setrlimit(resource.RLIMIT_AS,
                                   (address_space_bytes, resource.getrlimit(resource.RLIMIT_AS)[1]))
                # An agent that aborts all the same leaves no core file behind.
                resource.setrlimit(resource.RLIMIT_CORE,
                                   (0, resource.getrlimit(resource.RLIMIT_CORE)[1]))
            if binds:
                enter_private_mounts(binds)
            for fd in closed_streams:
                os.close(fd)

        self.proc = subprocess.Popen([command or os.path.join(self.dir, "agent")],
                                     executable=os.path.join(self.dir, "agent"),
                                     cwd=cwd or "/", env=full_env,
                                     stdout=subprocess.PIPE if stdout_fd is None else stdout_fd,
                                     stderr=subprocess.PIPE,
                                     preexec_fn=set_limits
                                     if stack_bytes or address_space_bytes or binds
                                     or closed_streams else None)
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        for raw in self.proc.stdout or ():
            with self.cond:
                self.lines.append((time.monotonic(), raw.decode(errors="replace")))
                self.cond.notify_all()

    def wait_lines(self, pred, count=1, timeout=60):
        """Waits until `count` lines satisfy `pred`; gives all lines so far."""
        deadline = time.monotonic() + timeout
        with self.cond:
            while sum(1 for _, l in self.lines if pred(l.rstrip("\n"))) < count:
                left = deadline - time.monotonic()
                if left <= 0 or (self.proc.poll() is not None and not self.reader.is_alive()):
                    raise AssertionError("wanted %d matching lines, got:\n%s" %
                                         (count, "".join(l for _, l in self.lines)))
                self.cond.wait(min(left, 0.2))
            return [l.rstrip("\n") for _, l in self.lines]

    def cpu_seconds(self):
        """The processor time the running agent has used so far, user and system."""
        with open("/proc/%d/stat" % self.proc.pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")

    def peak_resident_bytes(self):
        """The running agent's peak resident size so far (VmHWM)."""
        with open("/proc/%d/status" % self.proc.pid) as f:
            kib = [int(l.split()[1]) for l in f if l.startswith("VmHWM:")]
        return kib[0] << 10

    def peak_virtual_bytes(self):
        """The running agent's peak address space so far (VmPeak), what RLIMIT_AS bounds."""
        with open("/proc/%d/status" % self.proc.pid) as f:
            kib = [int(l.split()[1]) for l in f if l.startswith("VmPeak:")]
        return kib[0] << 10

    def resident_bytes(self):
        """The running agent's resident size now (VmRSS)."""
        with open("/proc/%d/status" % self.proc.pid) as f:
            kib = [int(l.split()[1]) for l in f if l.startswith("VmRSS:")]
        return kib[0] << 10

    def stdout_lines(self):
        with self.cond:
            return [l.rstrip("\n") for _, l in self.lines]

    def interrupt_and_wait(self, timeout=60):
        self.proc.send_signal(signal.SIGINT)
        return self.wait(timeout)

    def wait(self, timeout=60):
        rc = self.proc.wait(timeout)
        self.reader.join(5)
        self.stderr = self.proc.stderr.read().decode(errors="replace")
        return rc

    def close(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        if self.proc.stdout is not None:
            self.proc.stdout.close()
        self.proc.stderr.close()
        shutil.rmtree(self.dir, ignore_errors=True)


def stream_access_mode(pid, fd):
    """The access mode (os.O_RDONLY, O_WRONLY or O_RDWR) of descriptor `fd` of process `pid`."""
    with open("/proc/%d/fdinfo/%d" % (pid, fd)) as f:
        flags = [int(l.split()[1], 8) for l in f if l.startswith("flags:")]
    return flags[0] & os.O_ACCMODE


def open_descriptors(pid):
    """The open descriptors of process `pid`: {number: what /proc/<pid>/fd/<number> names}."""
    fds = {}
    d = "/proc/%d/fd" % pid
    for name in os.listdir(d):
        try:
            fds[int(name)] = os.readlink(os.path.join(d, name))
        except FileNotFoundError:
            pass  # closed since the listing
    return fds


def process_threads(pid):
    """The threads of process `pid`: {thread id: its name}."""
    threads = {}
    d = "/proc/%d/task" % pid
    for name in os.listdir(d):
        try:
            with open(os.path.join(d, name, "comm")) as f:
                threads[int(name)] = f.read().rstrip("\n")
        except FileNotFoundError:
            pass  # ended since the listing
    return threads


def child_processes(pid):
    """The processes whose parent is `pid`, zombies among them: {pid: "name (state)"}. Taken from
    the children files of its threads, each of which lists the children that thread started, so
    that the cost is what `pid` holds, not the number of processes on the host. Raises
    FileNotFoundError when the main thread has no children file (a kernel without the file)."""
    children = {}
    d = "/proc/%d/task" % pid
    listed = set()
    with open(os.path.join(d, str(pid), "children")) as f:
        listed.update(int(c) for c in f.read().split())
    for name in os.listdir(d):
        if name == str(pid):
            continue
        try:
            with open(os.path.join(d, name, "children")) as f:
                listed.update(int(c) for c in f.read().split())
        except FileNotFoundError:
            pass  # ended since the listing; its children passed to a thread that lives on
    for child in listed:
        try:
            with open("/proc/%d/stat" % child) as f:
                stat = f.read()
        except OSError:
            continue  # reaped since the listing
        end = stat.rfind(")")
        fields = stat[end + 2:].split()  # state, parent, ...
        if int(fields[1]) == pid:  # not a later process that took the pid of a reaped child
            children[child] = "%s (%s)" % (stat[stat.find("(") + 1:end], fields[0])
    return children


TCP_STATES = {1: "established", 2: "syn-sent", 3: "syn-received", 4: "fin-wait-1",
              5: "fin-wait-2", 6: "time-wait", 7: "closed", 8: "close-wait", 9: "last-ack",
              10: "listening", 11: "closing"}
_SYS_PIDFD_GETFD = 438  # the same number on every machine


def socket_descriptions(pid, fds):
    """What the sockets among descriptors `fds` ({number: what it names}) of process `pid` are,
    seen through a copy of each: {"socket:[inode]": "tcp 127.0.0.1:5 -> 127.0.0.1:6 closed"}.
    Sockets of which no copy can be taken are left out."""
    kinds = {(socket.AF_INET, socket.SOCK_STREAM): "tcp", (socket.AF_INET6, socket.SOCK_STREAM):
             "tcp6", (socket.AF_INET, socket.SOCK_DGRAM): "udp",
             (socket.AF_INET6, socket.SOCK_DGRAM): "udp6"}
    def name(address):
        if isinstance(address, tuple):
            host, port = address[:2]
            return ("[%s]:%d" if ":" in host else "%s:%d") % (host, port)
        return repr(address) if address else "(unnamed)"

    described = {}
    try:
        pidfd = os.pidfd_open(pid)
    except (AttributeError, OSError):
        return described
    try:
        for fd, target in fds.items():
            if not target.startswith("socket:"):
                continue
            copy = _LIBC.syscall(_SYS_PIDFD_GETFD, pidfd, fd, 0)
            if copy < 0:
                continue
            with socket.socket(fileno=copy) as sock:
                kind = kinds.get((sock.family, sock.type),
                                 "%s %s" % (sock.family.name, sock.type.name))
                try:
                    peer = sock.getpeername()
                except OSError:
                    peer = None
                text = "%s %s" % (kind, name(sock.getsockname()))
                if peer:
                    text += " -> " + name(peer)
                if kind.startswith("tcp"):
                    state = sock.getsockopt(socket.IPPROTO_TCP, socket.TCP_INFO, 1)[0]
                    text += " " + TCP_STATES.get(state, str(state))
                described[target] = text
    finally:
        os.close(pidfd)
    return described


# The system call numbers of poll and ppoll by machine: the report loop waits for the next period
# in one of them.
POLL_SYSCALLS = {"x86_64": (7, 271), "aarch64": (73,), "riscv64": (73,)}


class RestingAgent:
    """Reads what a running agent holds, its descriptors, threads and children, while its main
    thread waits for the next period: blocked in a poll on the read end of its interrupt pipe
    (the one pipe whose both ends it holds), which the loop enters only after a report has
    returned and leaves only to start the next. The thread must not have moved from that wait
    while the reading was taken: the same system call, arguments and context switch counts before
    and after. Reading there, no report is under way: the collector connection, which is closed
    after "SendCorvaneMsg done" is printed, is closed by then, and the next report has opened
    nothing yet. A reading that the agent's moves spoil is taken again at its next wait. Create
    it once the agent has printed its first line; the test is skipped where the agent's system
    call and memory cannot be read (they need the access a debugger has: the test's own child,
    or root), or where the kernel has no children file for a thread."""

    def __init__(self, test, agent):
        self.agent = agent
        self.pid = agent.proc.pid
        self.polls = POLL_SYSCALLS.get(platform.machine())
        if self.polls is None:
            test.skipTest("the poll system calls of %s are not known here" % platform.machine())
        try:
            with open("/proc/%d/syscall" % self.pid) as f:
                f.read()
            with open("/proc/%d/mem" % self.pid, "rb", buffering=0):
                pass
        except PermissionError as e:
            test.skipTest("the agent's system call or memory cannot be read here (%s)" % e)
        try:
            child_processes(self.pid)
        except FileNotFoundError as e:
            test.skipTest("the agent's children cannot be read here: the kernel has no "
                          "children file for a thread (%s)" % e)
        ends = collections.defaultdict(list)
        for fd, target in open_descriptors(self.pid).items():
            if target.startswith("pipe:"):
                ends[target].append(fd)
        reads = [fd for fds in ends.values() if len(fds) == 2 for fd in fds
                 if stream_access_mode(self.pid, fd) == os.O_RDONLY]
        test.assertEqual(len(reads), 1, "the agent's pipes: %s" % dict(ends))
        self.interrupt_fd = reads[0]

    def _waiting(self):
        """The main thread's system call line and context switch counts while it waits for the
        period, else None."""
        try:
            with open("/proc/%d/syscall" % self.pid) as f:
                call = f.read().split()
            if call[0] in ("running", "-1") or int(call[0]) not in self.polls:
                return None
            fds_at, count = int(call[1], 16), int(call[2], 16)
            if count != 1:
                return None
            with open("/proc/%d/mem" % self.pid, "rb", buffering=0) as mem:
                fd, events, _ = struct.unpack("ihh", os.pread(mem.fileno(), 8, fds_at))
            if (fd, events) != (self.interrupt_fd, select.POLLIN):
                return None
            with open("/proc/%d/task/%d/status" % (self.pid, self.pid)) as f:
                switches = [l for l in f if "ctxt_switches" in l]
            return call, switches
        except (OSError, ValueError, struct.error):
            return None

    def read(self, limit=30):
        """(descriptors, threads, children) as taken at the next moment the agent rests. The limit
        is a safeguard for an agent that never rests again, not part of the check."""
        deadline = time.monotonic() + limit
        while True:
            before = self._waiting()
            if before is not None:
                held = (open_descriptors(self.pid), process_threads(self.pid),
                        child_processes(self.pid))
                if self._waiting() == before:
                    return held
            if self.agent.proc.poll() is not None or time.monotonic() > deadline:
                raise AssertionError("the agent was not seen waiting for its next period; it "
                                     "printed:\n" + "\n".join(self.agent.stdout_lines()))
            time.sleep(0.001)


def held_changes(before, after, sockets):
    """What changed from one reading of RestingAgent to another, as text ("" when nothing did).
    `sockets` describes sockets by what they name (see socket_descriptions)."""
    def fd_text(item):
        fd, target = item
        return "%d -> %s" % (fd, target) + (" (%s)" % sockets[target] if target in sockets else "")

    def id_text(item):
        return "%d %s" % item

    parts = []
    for kinds, old, new, show in (
            (("descriptors opened", "descriptors closed"), before[0], after[0], fd_text),
            (("threads started", "threads ended"), before[1], after[1], id_text),
            (("children left", "children gone"), before[2], after[2], id_text)):
        came = sorted(set(new.items()) - set(old.items()))
        gone = sorted(set(old.items()) - set(new.items()))
        for kind, items in zip(kinds, (came, gone)):
            if items:
                parts.append("%s: %s" % (kind, ", ".join(show(i) for i in items)))
    return "; ".join(parts)


def conf_text(server, proxy, url, chain="corvane-test", local="10.0.0.5:13802",
              external="203.0.113.7:13802"):
    return ("agentServer=%s\nagentProxy=%s\nchainID=%s\njrpcURL=%s\nlocalAddress=%s\n"
            "externalAddress=%s\n" % (server, proxy, chain, url, local, external))


def is_report_line(line):
    return line == "SendCorvaneMsg done"


def reports(connections):
    """The report connections (the first connection is the start-up probe)."""
    return connections[1:]


class AgentTest(unittest.TestCase):
    def setUp(self):
        self.cleanups = []

    def tearDown(self):
        for c in reversed(self.cleanups):
            c()

    def node(self, **kw):
        n = FakeNode(**kw)
        self.cleanups.append(n.stop)
        return n

    def collector(self, **kw):
        c = FakeCollector(**kw)
        self.cleanups.append(c.stop)
        return c

    def run_agent(self, *args, **kw):
        a = AgentRun(*args, **kw)
        self.cleanups.append(a.close)
        return a


class StartupTest(AgentTest):
    def test_probe_fails_over_to_second_address_and_stays(self):
        node = self.node(header=HEADER)
        coll_b = self.collector()
        port_a = unused_port()
        addr_a = "127.0.0.1:%d" % port_a
        agent = self.run_agent(conf_text(addr_a, coll_b.addr, node.url))
        agent.wait_lines(is_report_line, 1)
        coll_a = self.collector(port=port_a)  # the first address comes back
        lines = agent.wait_lines(is_report_line, 3)
        self.assertEqual(agent.interrupt_and_wait(), 0)
        probe = [l for l in lines if not l.startswith(("agentServer", "agentProxy", "chainID",
                                                       "jrpcURL", "localAddress",
                                                       "externalAddress"))]
        self.assertEqual(probe[:4], ["try to connect %s ....." % addr_a, "connect failed.",
                                     "try to connect %s ....." % coll_b.addr, "connected"])
        self.assertEqual(probe[4:6], ["connecting to %s" % coll_b.addr, "SendCorvaneMsg done"])
        conns = coll_b.wait_closed(4)
        self.assertEqual(conns[0], b"")  # the probe writes nothing
        self.assertEqual(len(coll_a.connections), 0)

    def test_port_above_65535_fails_the_probe_without_wrapping(self):
        node = self.node(header=HEADER)
        coll_a, coll_b = self.collector(), self.collector()
        addr_a = "127.0.0.1:%d" % (coll_a.port + 65536)  # 16 bits of it are coll_a's port
        agent = self.run_agent(conf_text(addr_a, coll_b.addr, node.url))
        lines = agent.wait_lines(is_report_line, 2)
        self.assertEqual(agent.interrupt_and_wait(), 0)
        probe = [l for l in lines if l.startswith(("try to connect", "connect"))]
        self.assertEqual(probe[:5], ["try to connect %s ....." % addr_a, "connect failed.",
                                     "try to connect %s ....." % coll_b.addr, "connected",
                                     "connecting to %s" % coll_b.addr])
        self.assertEqual(len(reports(coll_b.wait_closed(3))), 2)
        coll_a.refuse()  # accepts whatever the kernel has queued first
        self.assertEqual(coll_a.connections, [])

    def test_no_collector_exits_2_without_node_calls(self):
        resolver, binds = own_resolver(self)  # localhost is read from the test's own hosts file
        node = self.node(header=HEADER)
        a, b = "127.0.0.1:%d" % unused_port(), "localhost:%d" % unused_port()
        agent = self.run_agent(conf_text(a, b, node.url), binds=binds)
        self.assertEqual(agent.wait(), 2)
        lines = agent.stdout_lines()
        self.assertEqual(lines[-4:], ["try to connect %s ....." % a, "connect failed.",
                                      "try to connect %s ....." % b, "connect failed."])
        self.assertEqual(agent.stderr, "no agent server or proxy valid\n")
        self.assertEqual(node.requests, [])
        self.assertEqual(resolver.asked(), [])

    def test_start_up_under_an_address_space_limit_ends_with_one_line(self):
        # The usual configuration, whose collector addresses refuse. The lowest address-space
        # limit at which the loader starts the binary, and the lowest at which the agent reaches
        # its probe, are found by bisection; then one run per 20 KiB between the two, finer than
        # the narrowest band of limits (some 100 KiB) at which one start-up step runs out of
        # memory. A run that fails in start-up ends with status 2 and that step's one line on
        # standard error; one that fails reading the configuration with its error (status 1);
        # one that gets through ends after the probe lines with status 2. None ends by a signal.
        if SANITIZED:
            self.skipTest("the sanitizers reserve address space of their own")
        conf = conf_text("127.0.0.1:1", "127.0.0.1:1", "http://127.0.0.1:1/")
        page_kib = max(os.sysconf("SC_PAGE_SIZE") >> 10, 1)
        step_kib = 20
        # A library that the HTTP library's own libraries link writes this line from its
        # start-up code, which runs before the agent's, when memory runs out there; it goes on.
        library_lines = ("Error in GnuTLS initialization: ",)

        def run(limit_kib):
            agent = AgentRun(conf, env={"MALLOC_ARENA_MAX": "1"},
                             address_space_bytes=limit_kib << 10)
            try:
                rc = agent.wait()
                return rc, [l.replace(agent.dir, "<dir>") for l in agent.stdout_lines()], \
                    agent.stderr
            finally:
                agent.close()

        def loader_fails(limit_kib):
            return run(limit_kib)[0] == 127  # the loader's status when it cannot map a library

        def probes(limit_kib):
            return any(l.startswith("try to connect ") for l in run(limit_kib)[1])

        def bisect(low, high, at_high):
            """The lowest limit in (low, high] at which at_high holds, to a page; it holds at
            `high` and not at `low`."""
            while high - low > page_kib:
                mid = (low + high) // 2
                if at_high(mid):
                    high = mid
                else:
                    low = mid
            return high

        high = 16 << 10
        while not probes(high):
            self.assertLess(high, 4 << 20, "the agent never reaches its probe")
            high *= 2
        low = high
        while not loader_fails(low):
            self.assertGreater(low, page_kib, "the loader starts the binary at every limit")
            low //= 2
        start = bisect(low, high, lambda kib: not loader_fails(kib))
        probe = bisect(start, high, probes)

        outcomes = collections.Counter()
        bad = []
        for limit_kib in list(range(start, probe, step_kib)) + [probe]:
            rc, out, err = run(limit_kib)
            errs = err.splitlines(keepends=True)
            while len(errs) > 1 and errs[0].startswith(library_lines):
                errs.pop(0)
            if any(l.startswith("try to connect ") for l in out):
                what = (rc, "".join(errs))
                ok = what == (2, "no agent server or proxy valid\n")
            elif rc == 1:
                what = (rc, out[-1] if out else "")
                ok = what[1].startswith("read conf have err: ") and err == ""
            else:
                what = (rc, "".join(errs))
                ok = rc == 2 and len(errs) == 1 and errs[0].endswith("\n") and len(errs[0]) > 1
            outcomes[what] += 1
            if not ok:
                bad.append("%d KiB: status %d, stderr %r" % (limit_kib, rc, err[-300:]))
        tally = "\n".join("%4d x status %d %r" % (n, w[0], w[1])
                          for w, n in sorted(outcomes.items(), key=str))
        what = "limits %d to %d KiB:\n%s" % (start, probe, tally)
        self.assertEqual(bad, [], what)
        # The sweep covers start-up: some runs end in a start-up step, the last gets through.
        self.assertTrue(any(rc == 2 and line != "no agent server or proxy valid\n"
                            for rc, line in outcomes), what)
        self.assertIn((2, "no agent server or proxy valid\n"), outcomes, what)

    def test_unresolvable_and_portless_addresses_fail_the_probe(self):
        resolver, binds = own_resolver(self)
        coll = self.collector()
        agent = self.run_agent(conf_text("no-such-host.invalid:9000", "127.0.0.1", "http://x/"),
                               binds=binds)
        self.assertEqual(agent.wait(), 2)
        self.assertEqual(coll.connections, [])
        self.assertEqual(agent.stdout_lines()[-4:],
                         ["try to connect no-such-host.invalid:9000 .....", "connect failed.",
                          "try to connect 127.0.0.1 .....", "connect failed."])
        self.assertIn("no-such-host.invalid", resolver.asked())

    def test_configuration_errors_exit_1(self):
        os.environ.pop("E2E_UNSET_VAR", None)
        good = conf_text("127.0.0.1:1", "127.0.0.1:2", "http://127.0.0.1:3/")
        cases = [
            ("no agentConf", None, "1\n", "agentConf"),
            ("no pid file", good, None, "corvanePid"),
            ("empty pid file", good, "", '""'),
            ("blank after pid", good, "123 \n", '"123 "'),
            ("pid beyond 32 bits", good, "4294968530\n", '"4294968530"'),
            ("missing key", good.replace("chainID=corvane-test\n", ""), "1\n", "chainID"),
            ("reference without value", good + "jrpcURL=${E2E_UNSET_VAR}\n", "1\n",
             "E2E_UNSET_VAR"),
        ]
        for name, conf, pid, needle in cases:
            with self.subTest(name):
                agent = self.run_agent(conf, pid_text=pid)
                self.assertEqual(agent.wait(), 1)
                lines = agent.stdout_lines()
                self.assertTrue(lines[-1].startswith("read conf have err: "), lines)
                self.assertIn(needle, lines[-1])
                self.assertFalse(any(l.startswith("try to connect") for l in lines))

    def test_configuration_beyond_an_address_space_limit_ends_with_an_error(self):
        # An agentConf near its 1 MiB limit: a chainID of 600,000 bytes and a first collector
        # address of 300,000 digits, a port above 65535 whose probe fails; the second address is
        # a collector. A run without a limit gets "connected", and its peak address space
        # (VmPeak) then is measured, as is that of a run with a short configuration. Then one run
        # per limit between the two, so that memory runs out at different steps of reading the
        # configuration or probing the long address: the agent ends with the configuration's
        # memory error (status 1) or with no collector (status 2), or goes on as usual; it never
        # ends by a signal. A probe that runs out of memory costs its address alone, so a run that
        # reaches no collector has tried the second address too. A last run, some MiB above the
        # measured peak (which varies a little from run to run), goes on as usual.
        if SANITIZED:
            self.skipTest("the sanitizers reserve address space of their own")
        coll = self.collector()
        long_conf = conf_text("127.0.0.1:" + "9" * 300000, coll.addr, "http://127.0.0.1:1/",
                              chain="c" * 600000)
        short_conf = conf_text("127.0.0.1:1", coll.addr, "http://127.0.0.1:1/")
        out_of_memory = ("read conf have err: memory ran out reading the configuration",
                         "read conf have err: read %s: Cannot allocate memory")

        def run(conf, limit_bytes=None):
            return self.run_agent(conf, env={"MALLOC_ARENA_MAX": "1"},
                                  address_space_bytes=limit_bytes)

        def need(conf):
            agent = run(conf)
            agent.wait_lines(lambda l: l == "connected")
            peak = agent.peak_virtual_bytes()
            self.assertEqual(agent.interrupt_and_wait(), 0)
            return peak

        def run_to_end(limit_bytes):
            """The long configuration under the limit: the run and its status, after an interrupt
            once it has probed, or as it ended by itself."""
            agent = run(long_conf, limit_bytes)
            try:
                agent.wait_lines(lambda l: l == "connected")
                return agent, agent.interrupt_and_wait()
            except AssertionError:
                return agent, agent.wait()

        short_need, long_need = need(short_conf), need(long_conf)
        steps = 24
        outcomes = set()
        for i in range(steps + 1):
            limit = short_need + (long_need - short_need) * i // steps
            what = "limit %d KiB (short configuration %d KiB, long %d KiB)" % (
                limit >> 10, short_need >> 10, long_need >> 10)
            with self.subTest(what):
                agent, rc = run_to_end(limit)
                lines = agent.stdout_lines()
                last = lines[-1][:200] if lines else ""
                if rc == 1:
                    self.assertIn(last, [t.replace("%s", os.path.join(agent.dir, "agentConf"))
                                         for t in out_of_memory], what)
                elif rc == 2:
                    self.assertEqual(agent.stderr, "no agent server or proxy valid\n", what)
                    self.assertTrue("try to connect %s ....." % coll.addr in lines,
                                    "%s: the second address was not tried" % what)
                else:
                    self.assertEqual(rc, 0, "%s: stderr %r, last line %r" % (
                        what, agent.stderr[-300:], last))
                outcomes.add(rc)
        limit = long_need + (4 << 20)
        agent, rc = run_to_end(limit)
        self.assertEqual(rc, 0, "limit %d KiB: stderr %r" % (limit >> 10, agent.stderr[-300:]))
        outcomes.add(rc)
        # The limits reach from where the configuration cannot be read to where all of it runs.
        self.assertIn(0, outcomes)
        self.assertTrue(outcomes & {1, 2}, outcomes)

    def test_probe_lines_mask_a_password(self):
        # The first address comes from the environment, a URL (or a user and password before a
        # host, which the HTTP library would read the same way) whose password, token or query
        # key the probe line masks; its form fails the probe before any connection. The
        # configured text, the echo's "${COLLECTOR}", and the second address are shown as they are.
        coll = self.collector()
        for collector, shown, secret in (
                ("http://user:pw@127.0.0.1:9000", "http://user:xxxxx@127.0.0.1:9000", ":pw@"),
                ("user:pw@127.0.0.1:9000", "user:xxxxx@127.0.0.1:9000", ":pw@"),
                ("http://3f9a0c71@127.0.0.1:9000", "http://xxxxx@127.0.0.1:9000", "3f9a0c71"),
                ("http://127.0.0.1:9000/?apikey=k3y", "http://127.0.0.1:9000/?apikey=xxxxx",
                 "k3y"),
                # A user name sent with an empty password, or alone with one slash; a key in the
                # query of an address with no scheme, which lacks its port.
                ("k3y:@127.0.0.1:9000", "xxxxx@127.0.0.1:9000", "k3y"),
                ("http:/3f9a0c71@127.0.0.1:9000", "http:/xxxxx@127.0.0.1:9000", "3f9a0c71"),
                ("127.0.0.1/?apikey=k3y", "127.0.0.1/?apikey=xxxxx", "k3y")):
            with self.subTest(collector=collector):
                agent = self.run_agent(conf_text("${COLLECTOR}", coll.addr, "http://127.0.0.1:1/"),
                                       env={"COLLECTOR": collector})
                lines = agent.wait_lines(lambda l: l == "connected")
                self.assertEqual(agent.interrupt_and_wait(), 0)
                end = lines.index("connected") + 1
                self.assertEqual(lines[end - 4:end],
                                 ["try to connect %s ....." % shown,
                                  "connect failed.",
                                  "try to connect %s ....." % coll.addr, "connected"])
                self.assertIn("agentServer=${COLLECTOR}", lines)
                self.assertFalse([l for l in agent.stdout_lines() if ":pw@" in l])
                self.assertFalse([l for l in agent.stdout_lines() if secret in l])

    def test_files_that_are_not_regular_are_refused_at_once(self):
        good = conf_text("127.0.0.1:1", "127.0.0.1:2", "http://127.0.0.1:3/")

        def fifo(name):
            return lambda d: os.mkfifo(os.path.join(d, name))

        def zero(name):
            return lambda d: os.symlink("/dev/zero", os.path.join(d, name))

        def unix_socket(name):
            def bind(d):
                with socket.socket(socket.AF_UNIX) as s:
                    s.bind(os.path.join(d, name))  # the socket file stays after the close
            return bind

        cases = [
            ("pid file as a FIFO", good, None, fifo("corvanePid"), "corvanePid"),
            ("pid file as a link to /dev/zero", good, None, zero("corvanePid"), "corvanePid"),
            ("pid file as a socket", good, None, unix_socket("corvanePid"), "corvanePid"),
            ("agentConf as a FIFO", None, "1\n", fifo("agentConf"), "agentConf"),
            ("agentConf as a link to /dev/zero", None, "1\n", zero("agentConf"), "agentConf"),
            ("agentConf as a socket", None, "1\n", unix_socket("agentConf"), "agentConf"),
        ]
        for name, conf, pid, prepare, file in cases:
            with self.subTest(name):
                # No writer ever opens the FIFO, and no signal is sent: the agent ends by itself.
                agent = self.run_agent(conf, pid_text=pid, prepare=prepare)
                self.assertEqual(agent.wait(timeout=30), 1)
                lines = agent.stdout_lines()
                self.assertEqual(lines[-1], "read conf have err: open %s: not a regular file" %
                                 os.path.join(agent.dir, file))
                self.assertEqual(lines[:-1], good.rstrip("\n").split("\n") if conf else [])

    def test_echo_expansion_and_pid_replacement(self):
        coll = self.collector()
        node = self.node(header=HEADER)
        conf = ("agentServer = %s\nagentProxy=127.0.0.1:1\nchainID = ${E2E_CHAIN:fallback:x}\n"
                "jrpcURL=${E2E_URL}\nlocalAddress=l\nexternalAddress=e\ncorvanePid=77\n"
                "extra=a=b\n" % coll.addr)
        agent = self.run_agent(conf, env={"E2E_URL": "  %s  " % node.url})
        agent.wait_lines(is_report_line, 1)
        self.assertEqual(agent.interrupt_and_wait(), 0)
        lines = agent.stdout_lines()
        self.assertEqual(lines[:8], conf.rstrip("\n").split("\n"))
        report = json.loads(coll.wait_closed(2)[1])
        self.assertEqual(report["chainID"], "fallback:x")
        self.assertEqual(report["data"]["corvane"]["process"]["pid"], ABSENT_PID)
        self.assertEqual(report["data"]["corvane"]["lastBlockHeight"], 120)

    def test_echo_hides_passwords_the_agent_uses(self):
        # Each form from which the node client's HTTP library reads a password, with no scheme or
        # an odd one, as a reference's default, in a line's key: the echo shows it as xxxxx, the
        # node gets it.
        coll = self.collector()
        node = self.node(header=HEADER)
        port = node.port
        os.environ.pop("E2E_UNSET_URL", None)
        conf = conf_text(coll.addr, "127.0.0.1:1", "${E2E_UNSET_URL:rpcuser:s3cret@127.0.0.1:%d/}"
                         % port)
        conf += ("a=http:/rpcuser:s3cret@127.0.0.1:8801/\n"
                 "b = http:rpcuser:s3cret@127.0.0.1:8801/\n"
                 "c=http:///rpcuser:s3cret@127.0.0.1:8801/\n"
                 "d=http://u:s3c@ret@127.0.0.1:8801/\n"
                 "http://u:s3cret@127.0.0.1:8801/?x=1\n")
        agent = self.run_agent(conf)
        agent.wait_lines(is_report_line, 1)
        self.assertEqual(agent.interrupt_and_wait(), 0)
        want = conf.rstrip("\n").split("\n")
        # Read whole, as a value printed after expansion would be, "${E2E_UNSET_URL" is the user.
        want[3] = "jrpcURL=${E2E_UNSET_URL:xxxxx@127.0.0.1:%d/}" % port
        want[6:] = ["a=http:/rpcuser:xxxxx@127.0.0.1:8801/", "b = http:xxxxx@127.0.0.1:8801/",
                    "c=http:///rpcuser:xxxxx@127.0.0.1:8801/", "d=http://u:xxxxx@127.0.0.1:8801/",
                    "http://u:xxxxx@127.0.0.1:8801/?x=1"]
        lines = agent.stdout_lines()
        self.assertEqual(lines[:len(want)], want)
        self.assertFalse([l for l in lines if "s3c" in l], lines)
        self.assertEqual(node.requests[0][2].get("Authorization"),
                         "Basic " + base64.b64encode(b"rpcuser:s3cret").decode())

    def test_configuration_errors_hide_passwords(self):
        # The error line quotes a key or the pid file's line with its password masked. A name
        # holding a NUL byte names no variable, not the one before the NUL.
        good = conf_text("127.0.0.1:1", "127.0.0.1:2", "http://127.0.0.1:3/")
        cases = [
            ("key", good + "http://u:s3cret@127.0.0.1:8801/?x=${}\n", "1\n",
             "read conf have err: http://u:xxxxx@127.0.0.1:8801/?x: empty reference ${}"),
            ("pid line", good, "rpcuser:s3cret@127.0.0.1:8801/\n",
             'read conf have err: parse %s: "rpcuser:xxxxx@127.0.0.1:8801/" is not a decimal '
             "integer"),
            ("name with a NUL byte", good + "jrpcURL=${E2E_SET_URL\0junk}\n", "1\n",
             "read conf have err: jrpcURL: environment variable E2E_SET_URL\0junk is unset or "
             "empty and ${E2E_SET_URL\0junk} has no default"),
        ]
        for name, conf, pid, want in cases:
            with self.subTest(name):
                agent = self.run_agent(conf, pid_text=pid,
                                       env={"E2E_SET_URL": "http://127.0.0.1:3/"})
                self.assertEqual(agent.wait(), 1)
                self.assertEqual(agent.stdout_lines()[-1],
                                 want.replace("%s", os.path.join(agent.dir, "corvanePid")))

    def test_command_name_decides_where_files_are(self):
        coll = self.collector()
        node = self.node(header=HEADER)
        conf = conf_text(coll.addr, "127.0.0.1:1", node.url, chain="beside-the-name")
        # Relative name "<sub>/agent" from the parent directory: the files in <sub>.
        agent = self.run_agent(conf)
        agent.wait_lines(lambda l: l == "connected")
        agent.interrupt_and_wait()
        parent, sub = os.path.split(agent.dir)
        # Bare name (as found through the search path): the files in the working directory.
        work = tempfile.mkdtemp(prefix="agent_e2e_cwd_")
        self.cleanups.append(lambda: shutil.rmtree(work, ignore_errors=True))
        for name, text in (("agentConf", conf), ("corvanePid", "%d\n" % ABSENT_PID)):
            with open(os.path.join(work, name), "w") as f:
                f.write(text)
        for command, cwd in ((os.path.join(sub, "agent"), parent), ("agent", work)):
            with self.subTest(command):
                run = self.run_agent(None, pid_text=None, command=command, cwd=cwd)
                run.wait_lines(lambda l: l == "connected")
                self.assertEqual(run.interrupt_and_wait(), 0)
                self.assertIn("chainID=beside-the-name", run.stdout_lines())


class ReportTest(AgentTest):
    def start(self, node_kw=None, url=None, env=None, period_ms=FAST_PERIOD_MS, coll=None,
              binds=None):
        # Scripted replies go in node_kw["replies"], so that they are in place before the agent
        # makes its first call.
        self.node_ = self.node(**(node_kw or {}))
        self.coll = coll or self.collector()
        return self.run_agent(conf_text(self.coll.addr, "127.0.0.1:1", url or self.node_.url),
                              env=env, period_ms=period_ms, binds=binds)

    def test_exact_report_lines_and_snapshot_every_fourth(self):
        agent = self.start({"header": HEADER, "total_tx": 9001, "netinfo": NETINFO,
                            "mempool_count": 3})
        agent.wait_lines(is_report_line, 6)
        self.assertEqual(agent.interrupt_and_wait(), 0)
        conns = reports(self.coll.wait_closed(7))
        # The block is older than the agent: dt 0, dh = height, so tps = txs in the block.
        corvane = ('{"lastBlockHeight":120,"lastBlocKHash":"0xabcd","lastTxHash":"0x7478",'
                   '"txsInLastBlock":30,"totalTxCount":9001,"txsInMempool":3,'
                   '"blockOutAvlTime":0,"blockTps":30,"stateHash":"0x5354","isSync":1,'
                   '"externalAddr":"198.51.100.1:13802","localAddr":"192.168.1.2:13802",'
                   '"service":1,"outbounds":8,"inbounds":5,"process":%s}' % NOT_RUNNING)
        head = ('{"chainID":"corvane-test","localAddress":"10.0.0.5:13802",'
                '"externalAddress":"203.0.113.7:13802","data":{"node":')
        for i in (1, 2, 3, 5):
            self.assertEqual(conns[i], (head + 'null,"corvane":' + corvane + '},"type":2}\n')
                             .encode(), "report %d" % (i + 1))
        for i in (0, 4):
            self.assertTrue(conns[i].startswith((head + "{").encode()), conns[i])
            self.assertTrue(conns[i].endswith(('},"corvane":' + corvane + '},"type":2}\n')
                                              .encode()))
            self.assertEqual(conns[i].count(b"\n"), 1)
            self.assertIsInstance(json.loads(conns[i])["data"]["node"], dict)

    def test_request_bodies_in_order(self):
        agent = self.start({"header": HEADER})
        agent.wait_lines(is_report_line, 1)
        agent.interrupt_and_wait()
        key = base64.b64encode(b"TotalFeeKey:\xab\xcd").decode()
        want = [
            '{"jsonrpc":"2.0","method":"Corvane.GetLastHeader","params":[null],"id":0}',
            '{"jsonrpc":"2.0","method":"Corvane.QueryTotalFee","params":[{"keys":["%s"]}],'
            '"id":0}' % key,
            '{"jsonrpc":"2.0","method":"Corvane.IsSync","params":[null],"id":0}',
            '{"jsonrpc":"2.0","method":"Corvane.GetNetInfo","params":[{}],"id":0}',
            '{"jsonrpc":"2.0","method":"Corvane.GetMempool","params":[{}],"id":0}',
        ]
        got = self.node_.requests[:5]
        self.assertEqual([r[3].decode() for r in got], want)
        for verb, path, headers, _ in got:
            self.assertEqual(verb, "POST")
            self.assertEqual(path, "/")
            self.assertEqual(headers.get("Content-Type"), "application/json")

    def test_fee_key_for_empty_and_bad_hashes(self):
        cases = [("", ["VG90YWxGZWVLZXk6"]), ("0xzz", None), ("abc", ["VG90YWxGZWVLZXk6Crw="])]
        for hash_text, keys in cases:
            with self.subTest(hash_text):
                agent = self.start({"header": dict(HEADER, hash=hash_text)})
                agent.wait_lines(is_report_line, 1)
                agent.interrupt_and_wait()
                methods = self.node_.methods()[:5 if keys else 4]
                fee = [json.loads(r[3]) for r in self.node_.requests
                       if json.loads(r[3])["method"] == "Corvane.QueryTotalFee"]
                if keys is None:
                    self.assertEqual(methods, ["Corvane.GetLastHeader", "Corvane.IsSync",
                                               "Corvane.GetNetInfo", "Corvane.GetMempool"])
                    self.assertEqual(fee, [])
                else:
                    self.assertEqual(fee[0]["params"], [{"keys": keys}])

    def test_fallbacks_when_node_is_down(self):
        agent = self.start(url="http://127.0.0.1:%d/" % unused_port())
        agent.wait_lines(is_report_line, 2)
        self.assertEqual(agent.interrupt_and_wait(), 0)
        conns = reports(self.coll.wait_closed(3))
        want = ('{"chainID":"corvane-test","localAddress":"10.0.0.5:13802",'
                '"externalAddress":"203.0.113.7:13802","data":{"node":null,"corvane":'
                '{"lastBlockHeight":0,"lastBlocKHash":"","lastTxHash":"","txsInLastBlock":0,'
                '"totalTxCount":0,"txsInMempool":0,"blockOutAvlTime":0,"blockTps":0,'
                '"stateHash":"","isSync":0,"externalAddr":"203.0.113.7:13802",'
                '"localAddr":"10.0.0.5:13802","service":0,"outbounds":0,"inbounds":0,'
                '"process":%s}},"type":2}\n' % NOT_RUNNING)
        self.assertEqual(conns[1], want.encode())
        # Nothing is printed for node failures.
        lines = agent.stdout_lines()
        after_probe = lines[lines.index("connected") + 1:]
        self.assertEqual(set(after_probe), {"connecting to " + self.coll.addr,
                                            "SendCorvaneMsg done"})

    def test_bad_replies_fall_back_and_reporting_goes_on(self):
        deep = b'{"id":0,"result":' + b"[" * 100000 + b"]" * 100000 + b"}"
        bad = [
            Reply(b"not json"),
            Reply(b"null"),
            Reply(b"<html><body>502 Bad Gateway</body></html>", status=502),
            Reply(json.dumps({"result": {"height": "120"}})),
            Reply(json.dumps({"result": {"height": 10 ** 30}})),
            Reply(deep),
            Reply(b'{"result":{"height":5,"hash":"\xff\xfe"}}'),  # invalid UTF-8: not a failure
            Reply(json.dumps({"id": 0, "result": {"height": 7}}), status=500),
            Reply(json.dumps({"error": "100% broken"})),
        ]
        want_heights = [0, 0, 0, 0, 0, 0, 5, 7, 0]

        def header(n):
            return bad[n] if n < len(bad) else rpc_result(HEADER)

        agent = self.start({"header": HEADER, "netinfo": NETINFO,
                            "replies": {"Corvane.GetLastHeader": header}})
        agent.wait_lines(is_report_line, len(bad))
        agent.interrupt_and_wait()
        conns = reports(self.coll.wait_closed(len(bad) + 1))
        got = [json.loads(c)["data"]["corvane"] for c in conns[:len(bad)]]
        self.assertEqual([g["lastBlockHeight"] for g in got], want_heights)
        self.assertEqual(got[6]["lastBlocKHash"], "\ufffd\ufffd")

    def test_replies_at_the_nesting_limit_keep_reporting(self):
        # The reply object is the first level. Report 1: every query answers with an error value
        # 9,999 levels deep. Report 2: every result carries a member exactly 10,000 levels deep
        # with a value innermost, which is read. Report 3: one level more, which is refused.
        def nested(levels, inner=b"1"):
            return b"[" * levels + inner + b"]" * levels

        def deep_error():
            return Reply(b'{"id":0,"result":null,"error":' + nested(9999, b"") + b"}")

        def scripted(at_limit_result, past_limit_result, normal):
            def reply(n):
                if n == 0:
                    return deep_error()
                if n == 1:
                    return Reply(b'{"id":0,"result":' + at_limit_result + b',"error":null}')
                if n == 2:
                    return Reply(b'{"id":0,"result":' + past_limit_result + b',"error":null}')
                return normal
            return reply

        def member(levels):  # a result member `levels` deep counted from the reply object
            return b'"x":' + nested(levels - 2)

        header = json.dumps(HEADER).encode()[:-1]
        netinfo = json.dumps(NETINFO).encode()[:-1]
        tx_levels = 4  # reply, result, txs, the transaction
        replies = {
            "Corvane.GetLastHeader": scripted(header + b"," + member(10000) + b"}",
                                              header + b"," + member(10001) + b"}",
                                              rpc_result(HEADER)),
            "Corvane.QueryTotalFee": scripted(b'{"fee":1,"txCount":77,' + member(10000) + b"}",
                                              b'{"fee":1,"txCount":77,' + member(10001) + b"}",
                                              rpc_result({"fee": 1, "txCount": 77})),
            "Corvane.IsSync": scripted(b"true", nested(10000 - 1), rpc_result(True)),
            "Corvane.GetNetInfo": scripted(netinfo + b"," + member(10000) + b"}",
                                           netinfo + b"," + member(10001) + b"}",
                                           rpc_result(NETINFO)),
            "Corvane.GetMempool": scripted(
                b'{"txs":[{"payload":' + nested(10000 - tx_levels) + b"}]}",
                b'{"txs":[{"payload":' + nested(10001 - tx_levels) + b"}]}",
                rpc_result({"txs": [{}]})),
        }
        agent = self.start({"replies": replies})
        agent.wait_lines(is_report_line, 4)
        self.assertEqual(agent.interrupt_and_wait(), 0)
        got = [json.loads(c)["data"]["corvane"] for c in reports(self.coll.wait_closed(5))]
        fields = ("lastBlockHeight", "totalTxCount", "isSync", "outbounds", "txsInMempool")
        self.assertEqual([tuple(g[f] for f in fields) for g in got[:4]],
                         [(0, 0, 0, 0, 0), (120, 77, 1, 8, 1), (0, 0, 0, 0, 0),
                          (120, 77, 1, 8, 1)])

    def test_deep_and_wide_replies_on_a_small_stack(self):
        # Every report, with the agent on a 512 KiB stack: a total-fee result holding a value
        # 10,000 levels deep (the reply object is the first level) with members after it, or sync
        # and total-fee replies of 100,000 distinct keys each. The records are read past the deep
        # or wide members, and a report costs little more than a normal one: the bound leaves
        # room for a sanitizer build on a loaded machine, while a walk that recursed per level
        # ends the agent and one quadratic in the keys takes tens of seconds per report.
        def nested_objects(levels):  # {"a":{"a":1,"b":1},"b":1} for 2
            return b'{"a":' * levels + b"1" + b',"b":1}' * levels

        def result(text):
            return Reply(b'{"id":0,"result":' + text + b',"error":null}')

        wide = b",".join(b'"k%d":%d' % (i, i) for i in range(100000))
        cases = [
            ("deep objects", True, {"Corvane.QueryTotalFee": result(
                b'{"a":' + nested_objects(9998) + b',"b":1,"txCount":77}')}),
            ("deep arrays", True, {"Corvane.QueryTotalFee": result(
                b'{"a":' + b"[" * 9998 + b"]" * 9998 + b',"b":1,"txCount":77}')}),
            ("wide objects", False, {
                "Corvane.IsSync": Reply(b'{"id":0,"result":null,"error":{' + wide + b"}}"),
                "Corvane.QueryTotalFee": result(b"{" + wide + b',"txCount":77}')}),
        ]
        report_count = 3
        for name, synced, replies in cases:
            with self.subTest(name):
                self.node_ = self.node(header=HEADER, netinfo=NETINFO, replies=replies)
                self.coll = self.collector()
                agent = self.run_agent(conf_text(self.coll.addr, "127.0.0.1:1", self.node_.url),
                                       stack_bytes=512 << 10)
                agent.wait_lines(is_report_line, report_count)
                cpu = agent.cpu_seconds()
                self.assertEqual(agent.interrupt_and_wait(), 0)
                got = [json.loads(c)["data"]["corvane"]
                       for c in reports(self.coll.wait_closed(report_count + 1))]
                self.assertEqual([(g["lastBlockHeight"], g["totalTxCount"], g["isSync"],
                                   g["outbounds"]) for g in got[:report_count]],
                                 [(120, 77, int(synced), 8)] * report_count)
                self.assertLess(cpu / report_count, 2.0, "processor seconds per report")

    def test_mempool_of_millions_of_entries_counted_in_bounded_memory(self):
        # Report 1 and 4: a normal mempool. Report 2: a reply of 16 MiB of empty transactions,
        # report 3: 16 MiB of null entries. Each entry is counted, and the agent's peak resident
        # size stays within its size after report 1 plus 12 times the largest reply body: room
        # for the body, the parser's indexes and its tape of two words an empty object, while a
        # record kept per entry costs some 85 times the reply. Each big reply is held until the
        # size before it was read, so that every reading belongs to the reports before it.
        limit_bytes = 16 << 20
        head, tail = b'{"id":0,"result":{"txs":[', b']},"error":null}'

        def entries(entry):
            count = (limit_bytes - len(head) - len(tail) + 1) // (len(entry) + 1)
            return count, head + b",".join([entry] * count) + tail

        (empty_count, empty_body), (null_count, null_body) = entries(b"{}"), entries(b"null")
        released = [threading.Event(), threading.Event()]
        for event in released:
            self.cleanups.append(event.set)
        script = [rpc_result(mempool(3)), Reply(empty_body, hold=released[0]),
                  Reply(null_body, hold=released[1]), rpc_result(mempool(5))]

        def mempool_reply(n):
            return script[min(n, len(script) - 1)]

        agent = self.start({"header": HEADER, "replies": {"Corvane.GetMempool": mempool_reply}})
        report_wait = 120  # per report: a sanitizer build reads 16 MiB slowly on a loaded machine
        peaks = []
        for report in range(1, len(script) + 1):
            agent.wait_lines(is_report_line, report, timeout=report_wait)
            self.coll.wait_closed(report + 1, timeout=report_wait)
            if report < len(script):
                peaks.append(agent.peak_resident_bytes())
            if report <= len(released):
                released[report - 1].set()
        self.assertEqual(agent.interrupt_and_wait(), 0)
        got = [json.loads(c)["data"]["corvane"]["txsInMempool"]
               for c in reports(self.coll.wait_closed(len(script) + 1))]
        self.assertEqual(got[:len(script)], [3, empty_count, null_count, 5])
        rest, peak = peaks[0], max(peaks)
        bound = rest + 12 * max(len(empty_body), len(null_body))
        figures = ("VmHWM %.1f MiB after report 1, %.1f MiB after the empty transactions, "
                   "%.1f MiB after the null entries; bound %.1f MiB" %
                   tuple(b / (1 << 20) for b in peaks + [bound]))
        if SANITIZED:
            self.skipTest("memory bound not checked in a sanitizer build: " + figures)
        self.assertLessEqual(peak, bound, figures)

    def test_replies_beyond_an_address_space_limit_keep_reporting(self):
        # Report 2: a sync reply of the body limit, nested 10,000 levels deep (the reply object
        # is the first level) with a text innermost, which takes a second reading. Report 3: a
        # total-fee reply of the body limit whose error holds a text and an integer beyond 64
        # bits, read again with the integer widened and then written into the error text. A run
        # without a limit reads every reply and measures the agent's peak address space after
        # each (VmPeak). Then one run per limit, just short of the deep reply's need and at
        # points between it and the big-integer reply's need, so that memory runs out at
        # different steps of reading the big replies: the agent keeps reporting, with the other
        # queries' values.
        if SANITIZED:
            self.skipTest("the sanitizers reserve address space of their own")
        body_bytes = 64 << 20  # the agent's reply body limit
        head = b'{"id":0,"result":true,"error":null,"x":' + b"[" * 9999 + b'"'
        tail = b'"' + b"]" * 9999 + b"}"
        deep = head + b"d" * (body_bytes - len(head) - len(tail)) + tail
        head, tail = b'{"id":0,"result":null,"error":["', b'",184467440737095516160]}'
        big = head + b"t" * (body_bytes - len(head) - len(tail)) + tail
        report_count = 4

        def run(limit_bytes, big_released=None):
            """The agent under `limit_bytes` (None: no limit) until its fourth report."""
            self.node_ = self.node(header=HEADER, netinfo=NETINFO, mempool_count=3, replies={
                "Corvane.IsSync": lambda n: Reply(deep) if n == 1 else rpc_result(True),
                "Corvane.QueryTotalFee": lambda n: Reply(big, hold=big_released) if n == 2
                else rpc_result({"fee": 1, "txCount": 77})})
            self.coll = self.collector()
            # The disk snapshot's worker threads would each take a heap arena of their own, or
            # not, as their timing and the limit have it; with one arena the address space the
            # agent takes is the same in every run.
            return self.run_agent(conf_text(self.coll.addr, "127.0.0.1:1", self.node_.url),
                                  env={"MALLOC_ARENA_MAX": "1"}, address_space_bytes=limit_bytes)

        def check(agent, what, deep_read):
            """The four reports, each with the values of the queries that read normal replies."""
            try:
                agent.wait_lines(is_report_line, report_count, timeout=60)
            except AssertionError as e:
                agent.proc.kill()
                raise AssertionError("%s: exit %s, stderr %r\n%s" % (
                    what, agent.wait(), agent.stderr[-500:], e)) from None
            self.assertEqual(agent.interrupt_and_wait(), 0, what)
            got = [json.loads(c)["data"]["corvane"]
                   for c in reports(self.coll.wait_closed(report_count + 1))][:report_count]
            fields = ("lastBlockHeight", "totalTxCount", "outbounds", "txsInMempool")
            self.assertEqual([tuple(g[f] for f in fields) for g in got],
                             [(120, 77, 8, 3), (120, 77, 8, 3), (120, 0, 8, 3), (120, 77, 8, 3)],
                             what)
            synced = [g["isSync"] for g in got]
            self.assertEqual(synced[:1] + synced[2:], [1, 1, 1], what)
            if deep_read:
                self.assertEqual(synced[1], 1, what + ": the deep reply is read")

        released = threading.Event()
        self.cleanups.append(released.set)
        agent = run(None, released)
        agent.wait_lines(is_report_line, 2, timeout=60)
        deep_need = agent.peak_virtual_bytes()
        released.set()
        agent.wait_lines(is_report_line, 3, timeout=60)
        big_need = max(agent.peak_virtual_bytes(), deep_need)
        check(agent, "no limit", True)
        mib = 1 << 20
        between = big_need - deep_need
        limits = [deep_need - body_bytes // 2, deep_need - body_bytes // 8,
                  deep_need + between // 8, deep_need + between // 4, deep_need + between // 2]
        for limit in limits:
            what = "limit %d MiB (deep reply needs %d MiB, big-integer reply %d MiB)" % (
                limit // mib, deep_need // mib, big_need // mib)
            with self.subTest(what):
                check(run(limit), what, limit >= deep_need)

    def test_long_node_strings_beyond_an_address_space_limit_keep_reporting(self):
        # Report 2 gets a header whose "hash" and a network information whose "externalAddr" are
        # each 16 MiB of "<": valid replies under the body limit, each "<" written as \u003c,
        # so the report's line is some 192 MiB. A run without a limit sends it whole and
        # measures the agent's peak address space before report 2 and after it (VmPeak). Then
        # one run per limit between the two, so that memory runs out at different steps: reading
        # a reply (that query falls back), or building or sending the line (the report is
        # dropped with "send error" saying that memory ran out). Every other report goes as
        # usual, and the agent never aborts.
        if SANITIZED:
            self.skipTest("the sanitizers reserve address space of their own")
        n = 16 << 20
        long_text = "<" * n
        long_header = dict(HEADER, hash=long_text)
        long_net = dict(NETINFO, externalAddr=long_text)
        header_body = json.dumps({"id": 0, "result": long_header, "error": None}).encode()
        net_body = json.dumps({"id": 0, "result": long_net, "error": None}).encode()
        escaped = b"\\u003c" * n
        report_count = 4

        def run(limit_bytes, held=(None, None)):
            self.node_ = self.node(header=HEADER, netinfo=NETINFO, mempool_count=3, replies={
                "Corvane.GetLastHeader": lambda k: Reply(header_body, hold=held[0]) if k == 1
                else rpc_result(HEADER),
                "Corvane.GetNetInfo": lambda k: Reply(net_body, hold=held[1]) if k == 1
                else rpc_result(NETINFO)})
            self.coll = self.collector()
            return self.run_agent(conf_text(self.coll.addr, "127.0.0.1:1", self.node_.url),
                                  env={"MALLOC_ARENA_MAX": "1"}, address_space_bytes=limit_bytes)

        def outcome(line):
            return line == "SendCorvaneMsg done" or line.startswith("send error ")

        def check(agent, what):
            """Gives how report 2 went: "whole", "fallback" or "dropped"."""
            try:
                agent.wait_lines(outcome, report_count, timeout=60)
            except AssertionError as e:
                agent.proc.kill()
                raise AssertionError("%s: exit %s, stderr %r\n%s" % (
                    what, agent.wait(), agent.stderr[-500:], e)) from None
            self.assertEqual(agent.interrupt_and_wait(), 0, what)
            self.assertEqual(agent.stderr, "", what)
            lines = [l for l in agent.stdout_lines() if outcome(l)][:report_count]
            conns = reports(self.coll.wait_closed(report_count + 1))[:report_count]
            for k in (0, 2, 3):
                self.assertEqual(lines[k], "SendCorvaneMsg done", what)
                got = json.loads(conns[k])["data"]["corvane"]
                self.assertEqual((got["lastBlocKHash"], got["externalAddr"], got["txsInMempool"]),
                                 (HEADER["hash"], NETINFO["externalAddr"], 3), what)
            if lines[1].startswith("send error "):
                self.assertIn("memory ran out", lines[1], what)
                self.assertEqual(conns[1], b"", what)
                return "dropped"
            self.assertEqual(lines[1], "SendCorvaneMsg done", what)
            line = conns[1]
            self.assertTrue(line.endswith(b"}\n"), what)
            whole = line.count(escaped)
            got = json.loads(line.replace(escaped, b"<"))["data"]["corvane"]
            self.assertEqual(got["txsInMempool"], 3, what)
            if whole == 2:
                self.assertEqual((got["lastBlocKHash"], got["externalAddr"]), ("<", "<"), what)
                return "whole"
            # A query that ran out of memory gave its fallback: no header, or the configured
            # external address.
            self.assertIn((got["lastBlocKHash"], got["externalAddr"]),
                          [("", "<"), ("<", "203.0.113.7:13802"), ("", "203.0.113.7:13802")], what)
            return "fallback"

        held = (threading.Event(), threading.Event())
        for event in held:
            self.cleanups.append(event.set)
        agent = run(None, held)
        self.node_.wait_request("Corvane.GetLastHeader", 2, timeout=60)
        before = agent.peak_virtual_bytes()
        held[0].set()
        held[1].set()
        agent.wait_lines(is_report_line, 2, timeout=60)
        need = agent.peak_virtual_bytes()
        self.assertEqual(check(agent, "no limit"), "whole")
        mib = 1 << 20
        outcomes = []
        for fraction in (0.3, 0.7, 0.95):
            limit = before + int((need - before) * fraction)
            what = "limit %d MiB (report 2 needs %d MiB, %d MiB before it)" % (
                limit // mib, need // mib, before // mib)
            with self.subTest(what):
                outcomes.append(check(run(limit), what))
        self.assertNotEqual(outcomes, ["whole"] * len(outcomes), "no limit was felt")

    def test_memory_at_rest_comes_back_after_large_replies(self):
        # Reports 2 and 4 get 8 MiB mempool replies: an error array of one-digit numbers, whose
        # error text is written piece by piece, and entries of one-digit numbers ending in an
        # integer beyond 64 bits, which is read a second time. The heap kept 15 and 8 MiB of what
        # such replies freed; now the agent's resident size at rest after each stays within its
        # rest after report 1 plus 4 MiB. The rest after report k is read while the first call
        # of report k + 1 is held: report k is over, and of the next only the request is made.
        body_bytes = 8 << 20

        def filled(head, entry, tail):
            count = (body_bytes - len(head) - len(tail) + 1) // (len(entry) + 1)
            return head + b",".join([entry] * count) + tail

        large = {1: filled(b'{"id":0,"result":null,"error":[', b"0", b"]}"),
                 3: filled(b'{"id":0,"result":{"txs":[', b"0",
                           b',18446744073709551616]},"error":null}')}
        report_count = 5
        released = [threading.Event() for _ in range(report_count)]
        for event in released:
            self.cleanups.append(event.set)

        def header(n):
            return Reply(json.dumps({"id": 0, "result": HEADER, "error": None}),
                         hold=released[n] if 0 < n < report_count else None)

        def mempool_reply(n):
            return Reply(large[n]) if n in large else rpc_result(mempool(3))

        agent = self.start({"header": HEADER, "replies": {"Corvane.GetLastHeader": header,
                                                          "Corvane.GetMempool": mempool_reply}})
        rests = []
        for report in range(1, report_count):
            self.node_.wait_request("Corvane.GetLastHeader", report + 1, timeout=120)
            rests.append(agent.resident_bytes())
            released[report].set()
        agent.wait_lines(is_report_line, report_count, timeout=120)
        self.assertEqual(agent.interrupt_and_wait(), 0)
        got = [json.loads(c)["data"]["corvane"]["txsInMempool"]
               for c in reports(self.coll.wait_closed(report_count + 1))]
        self.assertEqual(got[:report_count], [3, 0, 3, 0, 3])
        bound = rests[0] + (4 << 20)
        figures = ("VmRSS at rest after reports 1 to 4: %s MiB; bound %.1f MiB" %
                   (", ".join("%.1f" % (r / (1 << 20)) for r in rests), bound / (1 << 20)))
        if SANITIZED:
            self.skipTest("memory bound not checked in a sanitizer build: " + figures)
        self.assertLessEqual(max(rests[1], rests[3]), bound, figures)

    def test_other_queries_fall_back_one_by_one(self):
        replies = {
            "Corvane.QueryTotalFee": Reply(json.dumps({"result": {"fee": 1}})),
            "Corvane.IsSync": Reply(json.dumps({"result": "true"})),
            "Corvane.GetNetInfo": Reply(json.dumps({"result": {"outbounds": 1.5}})),
            "Corvane.GetMempool": Reply(json.dumps({"result": {"txs": [{"fee": "1"}]}})),
        }
        agent = self.start({"header": HEADER, "total_tx": 5, "netinfo": NETINFO,
                            "mempool_count": 2, "replies": replies})
        agent.wait_lines(is_report_line, 1)
        agent.interrupt_and_wait()
        c = json.loads(self.coll.wait_closed(2)[1])["data"]["corvane"]
        self.assertEqual((c["totalTxCount"], c["isSync"], c["externalAddr"], c["localAddr"],
                          c["service"], c["outbounds"], c["txsInMempool"]),
                         (0, 0, "203.0.113.7:13802", "10.0.0.5:13802", 0, 0, 0))
        self.assertEqual(c["lastBlockHeight"], 120)

    def test_host_files_that_are_not_regular_read_as_unreadable(self):
        # A /proc of links to the real one, but meminfo and the node's status are FIFOs that no
        # one writes; an /etc whose os-release is one too. The node is this test's process.
        proc = tempfile.mkdtemp(prefix="agent_e2e_proc_")
        etc = tempfile.mkdtemp(prefix="agent_e2e_etc_")
        for d in (proc, etc):
            self.cleanups.append(lambda d=d: shutil.rmtree(d, ignore_errors=True))
        pid = os.getpid()
        for name in os.listdir("/proc"):
            if not name.isdigit() and name != "meminfo":
                os.symlink(os.path.join("/proc", name), os.path.join(proc, name))
        os.mkdir(os.path.join(proc, str(pid)))
        for name in os.listdir("/proc/%d" % pid):
            if name != "status":
                os.symlink("/proc/%d/%s" % (pid, name), os.path.join(proc, str(pid), name))
        for path in (os.path.join(proc, "meminfo"), os.path.join(proc, str(pid), "status"),
                     os.path.join(etc, "os-release")):
            os.mkfifo(path)
        node = self.node(header=HEADER)
        coll = self.collector()
        agent = self.run_agent(conf_text(coll.addr, "127.0.0.1:1", node.url),
                               pid_text="%d\n" % pid, env={"HOST_PROC": proc, "HOST_ETC": etc})
        agent.wait_lines(is_report_line, 2)
        self.assertEqual(agent.interrupt_and_wait(), 0)
        first, second = [json.loads(c) for c in reports(coll.wait_closed(3))[:2]]
        snapshot = first["data"]["node"]
        self.assertIsInstance(snapshot, dict)
        self.assertEqual(snapshot["virtualMemory"]["total"], 0)
        self.assertIsNone(second["data"]["node"])
        process = first["data"]["corvane"]["process"]
        # The name and threads come from status, the memory share needs meminfo; the rest is read.
        self.assertEqual((process["name"], process["numThreads"], process["memoryPercent"]),
                         ("", 0, 0))
        self.assertEqual((process["pid"], process["isRunning"]), (pid, 1))
        self.assertGreater(process["createTime"], 0)

    def test_node_of_a_moved_proc_is_running_by_that_tree(self):
        # A /proc of another pid namespace (a host's seen from a container): the node's pid has
        # no process in the agent's own namespace, but its files are in the tree.
        proc = tempfile.mkdtemp(prefix="agent_e2e_proc_")
        self.cleanups.append(lambda: shutil.rmtree(proc, ignore_errors=True))
        btime = int(time.time()) - 1000
        node_dir = os.path.join(proc, str(ABSENT_PID))
        os.mkdir(node_dir)
        files = {
            os.path.join(proc, "stat"): "btime %d\n" % btime,
            os.path.join(proc, "meminfo"): "MemTotal: 1000 kB\n",
            # Started 800.99 s after boot; no processor time, no resident pages.
            os.path.join(node_dir, "stat"): "%d (corvane) S 1 1 1 0 -1 0 0 0 0 0 0 0 0 0 20 0 "
                                            "4 0 80099 1000 0\n" % ABSENT_PID,
            os.path.join(node_dir, "status"): "Name:\tcorvane\nState:\tS\nThreads:\t4\n",
            os.path.join(node_dir, "statm"): "100 0 0 1 0 20 0\n",
        }
        for path, text in files.items():
            with open(path, "w") as f:
                f.write(text)
        node = self.node(header=HEADER)
        coll = self.collector()
        agent = self.run_agent(conf_text(coll.addr, "127.0.0.1:1", node.url),
                               env={"HOST_PROC": proc})
        agent.wait_lines(is_report_line, 1)
        self.assertEqual(agent.interrupt_and_wait(), 0)
        report = reports(coll.wait_closed(2))[0]
        want = ('"process":{"name":"corvane","isRunning":1,"pid":%d,"memoryPercent":0,'
                '"cpuPercent":0,"numThreads":4,"createTime":%d}}' %
                (ABSENT_PID, (btime + 800) * 1000))
        self.assertIn(want.encode(), report)

    def test_snapshot_counts_dropped_reports(self):
        # The first report's first node call is held until the collector has stopped listening,
        # so that no report connects while the listener closes.
        refused = threading.Event()
        self.cleanups.append(refused.set)
        first_header = Reply(json.dumps({"id": 0, "result": HEADER, "error": None}), hold=refused)

        def header(n):
            return first_header if n == 0 else rpc_result(HEADER)

        agent = self.start({"header": HEADER, "replies": {"Corvane.GetLastHeader": header}})
        agent.wait_lines(lambda l: l == "connected")
        self.node_.wait_request("Corvane.GetLastHeader")
        self.coll.refuse()
        refused.set()
        agent.wait_lines(lambda l: l.startswith("connect error "), 2)
        self.coll.listen()
        agent.wait_lines(is_report_line, 4)
        agent.interrupt_and_wait()
        lines = agent.stdout_lines()
        errors = [l for l in lines if l.startswith("connect error ")]
        self.assertGreaterEqual(len(errors), 2)
        dropped = len(errors)
        conns = reports(self.coll.wait_closed(5))
        nodes = [json.loads(c)["data"]["node"] is not None for c in conns[:4]]
        # Report k (1-based, counting dropped ones) carries the snapshot when k % 4 == 1.
        self.assertEqual(nodes, [(dropped + i) % 4 == 0 for i in range(4)])

    def test_collector_that_resets_costs_nothing_but_reports(self):
        coll = self.collector(mode="reset")
        agent = self.start({"header": HEADER}, coll=coll)
        agent.wait_lines(lambda l: l == "SendCorvaneMsg done" or l.startswith("send error "), 3)
        # SIGPIPE keeps its default action (not ignored, not caught): the writes guard themselves.
        with open("/proc/%d/status" % agent.proc.pid) as f:
            masks = dict(l.rstrip("\n").split(":\t", 1) for l in f if l.startswith("Sig"))
        pipe_bit = 1 << (signal.SIGPIPE - 1)
        self.assertFalse(int(masks["SigIgn"], 16) & pipe_bit, masks)
        self.assertFalse(int(masks["SigCgt"], 16) & pipe_bit, masks)
        self.assertTrue(int(masks["SigCgt"], 16) & (1 << (signal.SIGINT - 1)), masks)
        self.assertEqual(agent.interrupt_and_wait(), 0)
        self.assertEqual(agent.stderr, "")
        outcome = [l for l in agent.stdout_lines() if l.startswith("connecting to ")]
        self.assertGreaterEqual(len(outcome), 3)

    def test_collector_that_writes_back_gets_the_whole_report(self):
        # The collector sends 256 KiB on accept and then reads to the end; the reports are about
        # 8 MiB (a long header hash). Closing the connection over the unread bytes would reset
        # it and cut the report while "SendCorvaneMsg done" was printed.
        long_hash = "0x" + "ab" * (4 << 20)
        coll = self.collector(mode="writeback")
        agent = self.start({"header": dict(HEADER, hash=long_hash)}, coll=coll)
        agent.wait_lines(lambda l: l == "SendCorvaneMsg done" or l.startswith("send error "), 2)
        self.assertEqual(agent.interrupt_and_wait(), 0)
        outcome = [l for l in agent.stdout_lines()
                   if l == "SendCorvaneMsg done" or l.startswith("send error ")]
        self.assertEqual(outcome[:2], ["SendCorvaneMsg done"] * 2)
        for i, c in enumerate(reports(coll.wait_closed(3))[:2]):
            self.assertTrue(c.endswith(b"\n"), "report %d: %d bytes" % (i + 1, len(c)))
            self.assertEqual(json.loads(c)["data"]["corvane"]["lastBlocKHash"], long_hash)

    def test_proxy_variables_route_node_calls(self):
        # A proxied call leaves the name to the proxy; the unproxied one looks it up and fails.
        resolver, binds = own_resolver(self)
        node = self.node(header=HEADER)
        proxy = FakeProxy(node.port)
        self.cleanups.append(proxy.stop)
        url = "http://corvane-node.test:%d/rpc" % node.port
        for name, env, proxied in [
                ("upper case", {"HTTP_PROXY": "http://127.0.0.1:%d" % proxy.port}, True),
                ("lower case", {"http_proxy": "http://127.0.0.1:%d" % proxy.port}, True),
                ("empty upper", {"HTTP_PROXY": "", "http_proxy": "127.0.0.1:%d" % proxy.port},
                 True),
                ("no_proxy", {"HTTP_PROXY": "http://127.0.0.1:%d" % proxy.port,
                              "NO_PROXY": ".test"}, False)]:
            with self.subTest(name):
                proxy.targets.clear()
                resolver.clear()
                coll = self.collector()
                agent = self.run_agent(conf_text(coll.addr, "127.0.0.1:1", url), env=env,
                                       binds=binds)
                agent.wait_lines(is_report_line, 1)
                agent.interrupt_and_wait()
                report = json.loads(coll.wait_closed(2)[1])
                height = report["data"]["corvane"]["lastBlockHeight"]
                if proxied:
                    self.assertEqual(height, 120)
                    self.assertEqual(proxy.targets[:5], [url] * 5)
                    self.assertEqual(resolver.asked(), [])
                else:
                    self.assertEqual(height, 0)
                    self.assertEqual(proxy.targets, [])
                    self.assertIn("corvane-node.test", resolver.asked())

    def test_loopback_never_proxied(self):
        coll = self.collector()
        node = self.node(header=HEADER)
        dead_proxy = "http://127.0.0.1:%d" % unused_port()
        agent = self.run_agent(conf_text(coll.addr, "127.0.0.1:1", node.url),
                               env={"HTTP_PROXY": dead_proxy, "http_proxy": dead_proxy})
        agent.wait_lines(is_report_line, 1)
        agent.interrupt_and_wait()
        self.assertEqual(json.loads(coll.wait_closed(2)[1])["data"]["corvane"]
                         ["lastBlockHeight"], 120)

    def test_redirect_takes_the_proxy_of_its_own_url(self):
        # The loopback node sends the header query on to an https URL: that request takes the
        # proxy its own scheme calls for, or none, whatever the first request took. A tunnelled
        # request leaves the name to the proxy; an unproxied one looks it up and fails.
        resolver, binds = own_resolver(self)
        target = "https://node.example.invalid/"
        plain, secure = FakeProxy(1), FakeProxy(1)
        self.cleanups += [plain.stop, secure.stop]
        plain_url = "http://127.0.0.1:%d" % plain.port
        secure_url = "http://127.0.0.1:%d" % secure.port
        for name, env, tunnels in [
                ("both set", {"HTTP_PROXY": plain_url, "HTTPS_PROXY": secure_url}, True),
                ("only http_proxy", {"http_proxy": plain_url}, False)]:
            with self.subTest(name):
                del plain.targets[:], secure.targets[:]
                resolver.clear()
                agent = self.start({"header": HEADER, "replies": {
                    "Corvane.GetLastHeader": Reply(status=307, headers={"Location": target})}},
                    env=env, binds=binds)
                agent.wait_lines(is_report_line, 1)
                agent.interrupt_and_wait()
                report = json.loads(self.coll.wait_closed(2)[1])
                self.assertEqual(report["data"]["corvane"]["lastBlockHeight"], 0)
                self.assertIn("Corvane.GetLastHeader", self.node_.methods())
                self.assertEqual(plain.targets, [])
                if tunnels:
                    self.assertGreater(len(secure.targets), 0)
                    self.assertEqual(set(secure.targets), {"CONNECT node.example.invalid:443"})
                    self.assertEqual(resolver.asked(), [])
                else:
                    self.assertEqual(secure.targets, [])
                    self.assertIn("node.example.invalid", resolver.asked())

    def test_mapped_loopback_never_proxied(self):
        coll = self.collector()
        node = self.node(header=HEADER)
        dead_proxy = "http://127.0.0.1:%d" % unused_port()
        agent = self.run_agent(conf_text(coll.addr, "127.0.0.1:1",
                                         "http://[::ffff:127.0.0.1]:%d/" % node.port),
                               env={"HTTP_PROXY": dead_proxy})
        agent.wait_lines(is_report_line, 1)
        agent.interrupt_and_wait()
        self.assertEqual(json.loads(coll.wait_closed(2)[1])["data"]["corvane"]
                         ["lastBlockHeight"], 120)


class StandardStreamsTest(AgentTest):
    def test_closed_streams_read_as_null_and_reports_go_on(self):
        for closed in ((1,), (0, 1), (0, 1, 2)):
            with self.subTest(closed=closed):
                coll = self.collector()
                node = self.node(header=HEADER)
                agent = self.run_agent(conf_text(coll.addr, "127.0.0.1:1", node.url),
                                       closed_streams=closed)
                conns = coll.wait_closed(3)
                self.assertEqual(conns[0], b"")  # the probe
                for r in reports(conns)[:2]:
                    self.assertEqual(json.loads(r)["data"]["corvane"]["lastBlockHeight"], 120)
                # Each closed stream is /dev/null, opened for reading (0) or writing (1, 2),
                # and not some other descriptor the agent opened later, such as a pipe of its own.
                for fd in closed:
                    self.assertEqual(os.readlink("/proc/%d/fd/%d" % (agent.proc.pid, fd)),
                                     "/dev/null")
                    self.assertEqual(stream_access_mode(agent.proc.pid, fd),
                                     os.O_RDONLY if fd == 0 else os.O_WRONLY)
                if 2 not in closed:
                    self.assertTrue(os.readlink("/proc/%d/fd/2" % agent.proc.pid)
                                    .startswith("pipe:"))
                self.assertEqual(agent.interrupt_and_wait(), 0)
                self.assertEqual(agent.stdout_lines(), [])
                self.assertEqual(agent.stderr, "")

    def test_full_non_blocking_stdout_is_waited_for(self):
        coll = self.collector()
        node = self.node(header=HEADER)
        conf = conf_text(coll.addr, "127.0.0.1:1", node.url, chain="c" * 10000)
        r, w = os.pipe()
        self.cleanups.append(lambda: os.close(r))
        fcntl.fcntl(w, fcntl.F_SETPIPE_SZ, 4096)
        os.set_blocking(w, False)
        try:
            agent = self.run_agent(conf, stdout_fd=w)
            # Read only once the pipe can take no more: the agent has met it full.
            writable = select.poll()
            writable.register(w, select.POLLOUT)
            deadline = time.monotonic() + 30
            while writable.poll(0):
                self.assertLess(time.monotonic(), deadline, "standard output never filled")
                time.sleep(0.01)
        finally:
            os.close(w)
        out = bytearray()

        def read_all():
            for chunk in iter(lambda: os.read(r, 65536), b""):
                out.extend(chunk)

        reader = threading.Thread(target=read_all, daemon=True)
        reader.start()
        coll.wait_closed(4)  # reports go on once standard output is read
        self.assertEqual(agent.interrupt_and_wait(), 0)
        reader.join(30)
        self.assertFalse(reader.is_alive())
        coll.refuse()  # accepts what the kernel queued: every report the agent sent is counted
        sent = len(reports(coll.wait_closed(len(coll.connections))))
        self.assertGreaterEqual(sent, 3)
        want = (conf.rstrip("\n").split("\n") +
                ["try to connect %s ....." % coll.addr, "connected"] +
                ["connecting to " + coll.addr, "SendCorvaneMsg done"] * sent)
        self.assertEqual(out.decode().split("\n"), want + [""])


class TimingTest(AgentTest):
    def test_interrupt_before_first_report_at_real_period(self):
        coll = self.collector()
        node = self.node(header=HEADER)
        agent = self.run_agent(conf_text(coll.addr, "127.0.0.1:1", node.url), period_ms=None)
        agent.wait_lines(lambda l: l == "connected")
        # The interrupt handler is armed before the first line, and an interrupt that comes
        # before the wait begins is queued: no need to wait for anything else.
        self.assertEqual(agent.interrupt_and_wait(), 0)
        self.assertEqual(agent.stdout_lines()[-1], "connected")
        self.assertEqual(node.requests, [])
        self.assertEqual(agent.stderr, "")

    def test_first_report_after_real_period(self):
        coll = self.collector()
        node = self.node(header=HEADER)
        agent = self.run_agent(conf_text(coll.addr, "127.0.0.1:1", node.url), period_ms=None)
        agent.wait_lines(lambda l: l == "connected")
        probed = time.monotonic()  # not before the agent printed the line
        agent.wait_lines(is_report_line, 1, timeout=60)
        self.assertEqual(agent.interrupt_and_wait(), 0)
        # The lower bound counts from before the process started, which is surely before the
        # timer was armed; the upper bound from when the probe line was read, surely after.
        # A line is read some time after it was written, so only the upper bound needs slack.
        first_call = node.times(node.arrived, "Corvane.GetLastHeader")[0]
        self.assertGreaterEqual(first_call - agent.started, 15.0)
        self.assertLess(first_call - probed, 15.0 + 8)

    def test_interrupt_during_slow_report_completes_it(self):
        coll = self.collector()
        node = self.node(header=HEADER)
        # The last node call of the first report is held until the interrupts were sent.
        interrupted = threading.Event()
        self.cleanups.append(interrupted.set)
        node.replies["Corvane.GetMempool"] = Reply(json.dumps({"result": {"txs": []}}),
                                                   hold=interrupted)
        agent = self.run_agent(conf_text(coll.addr, "127.0.0.1:1", node.url))
        node.wait_request("Corvane.GetMempool")
        agent.proc.send_signal(signal.SIGINT)
        agent.proc.send_signal(signal.SIGINT)  # more than one is fine
        interrupted.set()
        self.assertEqual(agent.wait(), 0)
        self.assertEqual(agent.stdout_lines()[-2:],
                         ["connecting to " + coll.addr, "SendCorvaneMsg done"])
        self.assertEqual(len(node.methods()), 5)  # no further report
        self.assertEqual(len(coll.wait_closed(2)), 2)

    def test_period_follows_the_report_time(self):
        coll = self.collector()
        node = self.node(header=HEADER)
        node.replies["Corvane.IsSync"] = Reply(json.dumps({"result": True}), delay=0.6)
        agent = self.run_agent(conf_text(coll.addr, "127.0.0.1:1", node.url), period_ms=400)
        agent.wait_lines(is_report_line, 3)
        agent.interrupt_and_wait()
        # From the moment the node starts writing one IsSync reply (surely before the agent has
        # it) to the moment the next IsSync request is read (surely after the agent sent it),
        # the agent finishes the report and waits the whole 400 ms period: a timer that ran
        # during the 600 ms report would leave no wait at all. Reading is late under load, so
        # only the upper bound needs slack.
        replied = node.times(node.replied, "Corvane.IsSync")
        arrived = node.times(node.arrived, "Corvane.IsSync")
        self.assertGreaterEqual(len(arrived), 3)
        for sent, nxt in zip(replied, arrived[1:]):
            self.assertGreaterEqual(nxt - sent, 0.4)
            self.assertLess(nxt - sent, 0.4 + 3)
        for got, sent in zip(arrived, replied):
            self.assertGreaterEqual(sent - got, 0.6)  # the fake's own delay

    def test_long_test_only_periods_wait_in_full(self):
        # A period whose nanoseconds would pass the clock's range is ignored, so the real 15 s
        # period holds; one that reaches past the clock's end waits until that end. Neither sends
        # a report early or spins: in the second after the probe no report begins and the agent
        # uses next to no processor time.
        coll = self.collector()
        conf = conf_text(coll.addr, "127.0.0.1:1", "http://127.0.0.1:1/")
        for period in ("9223372036855", "9223372036854"):
            with self.subTest(period=period):
                agent = self.run_agent(conf, period_ms=period)
                agent.wait_lines(lambda l: l == "connected")
                before = agent.cpu_seconds()
                time.sleep(1)
                used = agent.cpu_seconds() - before
                self.assertEqual(agent.interrupt_and_wait(), 0)
                self.assertEqual([l for l in agent.stdout_lines() if l.startswith("connecting")],
                                 [])
                self.assertLess(used, 0.5)

    def test_silent_node_is_bounded(self):
        coll = self.collector()
        node = self.node(header=HEADER, netinfo=NETINFO)
        node.replies["Corvane.GetLastHeader"] = Reply(silent=True)
        agent = self.run_agent(conf_text(coll.addr, "127.0.0.1:1", node.url))
        agent.wait_lines(lambda l: l == "connected")
        probed = time.monotonic()  # not before the agent printed the line
        agent.wait_lines(is_report_line, 1, timeout=60)
        reported = [t for t, l in agent.lines if l.rstrip("\n") == "SendCorvaneMsg done"][0]
        agent.interrupt_and_wait()
        # The call ends within 10 s: the next call comes no sooner than that after the process
        # started (surely before the call began), and the report no later than 10 s plus slack
        # for a loaded machine after the probe line was read (surely after the probe).
        next_call = node.times(node.arrived, "Corvane.QueryTotalFee") + \
            node.times(node.arrived, "Corvane.IsSync")
        self.assertGreaterEqual(min(next_call) - agent.started, 10.0)
        self.assertLess(reported - probed, 10 + 8)
        c = json.loads(coll.wait_closed(2)[1])["data"]["corvane"]
        self.assertEqual(c["lastBlockHeight"], 0)
        self.assertEqual(c["outbounds"], 8)  # the other queries still answered


class ChildProgramTest(AgentTest):
    """The first host snapshot on a Debian host without /etc/lsb-release runs lsb_release: a
    program that hangs or writes without end costs that snapshot the program's time limit at
    most, once."""
    LIMIT = 5.0  # the program's time limit in the agent
    FALLBACK = ("debian", "debian", "12.5")  # the platform fields from debian_version alone

    def start(self, writes_without_end):
        """An agent whose lsb_release is a script that notes its pid in `runs`, waits for a line
        on the `gate` FIFO and then ends, or writes without end. Gives the agent, the collector,
        the runs file and the gate (open for writing; no line is written unless asked)."""
        why = private_mounts_unavailable()
        if why:
            self.skipTest(why)
        work = tempfile.mkdtemp(prefix="agent_e2e_child_")
        self.cleanups.append(lambda: shutil.rmtree(work, ignore_errors=True))
        etc = os.path.join(work, "etc")
        os.mkdir(etc)
        with open(os.path.join(etc, "debian_version"), "w") as f:
            f.write("12.5\n")
        runs = os.path.join(work, "runs")
        gate = os.path.join(work, "gate")
        os.mkfifo(gate)
        # Held open for reading and writing, so that the script's open never waits for a writer
        # and a line written before it reads is kept for it.
        gate_fd = os.open(gate, os.O_RDWR)
        self.cleanups.append(lambda: os.close(gate_fd))
        # Shell built-ins only: where /usr/bin itself is replaced, the shell is all there is.
        script = "#!/bin/sh\necho $$ >> %s\nread _ < %s\n" % (runs, gate)
        if writes_without_end:
            script += "while :; do echo 0123456789abcdef; done\n"
        if os.path.exists("/usr/bin/lsb_release"):
            path = os.path.join(work, "lsb_release")
            binds = [(path, "/usr/bin/lsb_release")]
        else:
            bin_dir = os.path.join(work, "bin")
            os.mkdir(bin_dir)
            shutil.copy(os.path.realpath("/bin/sh"), os.path.join(bin_dir, "sh"))
            path = os.path.join(bin_dir, "lsb_release")
            binds = [(bin_dir, "/usr/bin")]
        with open(path, "w") as f:
            f.write(script)
        os.chmod(path, 0o755)
        node = self.node(header=HEADER, netinfo=NETINFO)
        coll = self.collector()
        agent = self.run_agent(conf_text(coll.addr, "127.0.0.1:1", node.url),
                               env={"HOST_ETC": etc}, binds=binds)
        return agent, coll, runs, gate_fd

    def wait_runs(self, agent, runs, timeout=60):
        """Waits until the script has noted its pid; gives the pids noted."""
        deadline = time.monotonic() + timeout
        while True:
            if os.path.exists(runs):
                with open(runs) as f:
                    pids = [int(l) for l in f.read().split("\n") if l]
                if pids:
                    return pids
            if time.monotonic() > deadline or agent.proc.poll() is not None:
                raise AssertionError("the program was not run; agent output:\n" +
                                     "\n".join(agent.stdout_lines()))
            time.sleep(0.05)

    def platform(self, report):
        h = json.loads(report)["data"]["node"]["hostInfo"]
        return (h["platform"], h["platformFamily"], h["platformVersion"])

    def test_reports_go_on_and_the_program_runs_once(self):
        for writes_without_end in (False, True):
            with self.subTest(writes_without_end=writes_without_end):
                agent, coll, runs, gate_fd = self.start(writes_without_end)
                child = self.wait_runs(agent, runs)[0]
                if writes_without_end:
                    os.write(gate_fd, b"go\n")
                agent.wait_lines(is_report_line, 6)
                self.assertEqual(agent.interrupt_and_wait(), 0)
                sent = reports(coll.wait_closed(7))
                self.assertEqual(self.platform(sent[0]), self.FALLBACK)
                self.assertEqual(self.platform(sent[4]), self.FALLBACK)  # kept, not run again
                self.assertIsNone(json.loads(sent[1])["data"]["node"])
                self.assertEqual(self.wait_runs(agent, runs), [child])
                with self.assertRaises(ProcessLookupError):
                    os.kill(child, 0)

    def test_interrupt_during_the_run_ends_the_agent_after_the_report(self):
        for writes_without_end in (False, True):
            with self.subTest(writes_without_end=writes_without_end):
                agent, coll, runs, gate_fd = self.start(writes_without_end)
                child = self.wait_runs(agent, runs)[0]
                agent.proc.send_signal(signal.SIGINT)
                interrupted = time.monotonic()
                if writes_without_end:
                    os.write(gate_fd, b"go\n")
                self.assertEqual(agent.wait(), 0)
                # The program is killed at its limit at the latest; the rest is slack for a
                # loaded machine.
                self.assertLess(time.monotonic() - interrupted, self.LIMIT + 10)
                self.assertEqual(agent.stdout_lines()[-2:],
                                 ["connecting to " + coll.addr, "SendCorvaneMsg done"])
                sent = reports(coll.wait_closed(2))
                self.assertEqual(len(sent), 1)
                self.assertEqual(self.platform(sent[0]), self.FALLBACK)
                with self.assertRaises(ProcessLookupError):
                    os.kill(child, 0)


class HeldResourcesTest(AgentTest):
    """What a report opens, starts or runs it closes, ends or reaps: the agent's descriptors,
    threads and children are the same after every report as after the first. The first report
    makes what lasts: the HTTP handle (its own socket pair) and, with a node, the connection to
    it kept for the next call; in its host snapshot the statfs worker thread, and the lsb_release
    run whose answer is kept. A descriptor lost in every host snapshot would leave the agent
    unable to open a file after some 4,000 reports."""

    REPORTS = 13  # with a host snapshot in reports 1, 5, 9 and 13
    # Only long enough to read the agent at rest between two reports: the reading waits for that.
    PERIOD_MS = 50
    OUTCOMES = ("SendCorvaneMsg done", "connect error ", "send error ")

    def run_scenario(self, with_node, collector_refuses):
        node = None
        if with_node:
            # With a refusing collector, the first report's first node call is held until the
            # collector has stopped listening, so that no report connects while it closes.
            refused = threading.Event()
            self.cleanups.append(refused.set)
            first_header = Reply(json.dumps({"id": 0, "result": HEADER, "error": None}),
                                 hold=refused if collector_refuses else None)
            node = self.node(header=HEADER, replies={
                "Corvane.GetLastHeader":
                    lambda n: first_header if n == 0 else rpc_result(HEADER)})
            url = node.url
        else:
            url = "http://127.0.0.1:%d/" % unused_port()  # no node listens there
        coll = self.collector()
        agent = self.run_agent(conf_text(coll.addr, "127.0.0.1:1", url), period_ms=self.PERIOD_MS)
        agent.wait_lines(lambda l: l == "connected")
        resting = RestingAgent(self, agent)
        if collector_refuses:
            node.wait_request("Corvane.GetLastHeader")
            coll.refuse()
            refused.set()
        want = "connect error " if collector_refuses else "SendCorvaneMsg done"

        # Each reading is taken at the agent's first wait after the report's line has been read.
        baseline, sockets, changed = None, {}, []
        for k in range(1, self.REPORTS + 1):
            lines = agent.wait_lines(lambda l: l.startswith(self.OUTCOMES), k)
            outcome = [l for l in lines if l.startswith(self.OUTCOMES)][k - 1]
            self.assertTrue(outcome.startswith(want), "report %d: %s" % (k, outcome))
            held = resting.read()
            if baseline is None:
                baseline, sockets = held, socket_descriptions(agent.proc.pid, held[0])
                # The lsb_release run of the first snapshot is reaped within it.
                self.assertEqual(held[2], {}, "children left after report 1")
                continue
            change = held_changes(baseline, held, sockets)
            if change:  # its sockets described while they are open
                sockets = dict(sockets, **socket_descriptions(agent.proc.pid, held[0]))
                change = held_changes(baseline, held, sockets)
            changed.append((k, change))

        runs = []  # [first report, last report, change] of equal changes in a row
        for k, change in changed:
            if runs and runs[-1][2] == change:
                runs[-1][1] = k
            else:
                runs.append([k, k, change])
        if any(change for _, _, change in runs):
            fds, threads, _ = baseline
            self.fail("what the agent holds changed from report 1 (%d descriptors, %d threads, "
                      "no child), with a host snapshot in reports 1, 5, 9 and 13:\n"
                      % (len(fds), len(threads)) +
                      "\n".join(("after report %d: %s" % (a, c) if a == b else
                                 "after reports %d to %d: %s" % (a, b, c))
                                for a, b, c in runs if c))
        self.assertEqual(agent.interrupt_and_wait(), 0)
        if not collector_refuses:
            sent = reports(coll.wait_closed(self.REPORTS + 1))
            self.assertEqual([json.loads(r)["data"]["node"] is not None
                              for r in sent[:self.REPORTS]],
                             [k % 4 == 1 for k in range(1, self.REPORTS + 1)])

    def test_descriptors_threads_and_children_hold_steady(self):
        # Read after each report's line: "SendCorvaneMsg done", or "connect error" where the
        # collector refuses; with no node listening the reports go on without its answers.
        for name, with_node, collector_refuses in (("node and collector", True, False),
                                                   ("collector refusing", True, True),
                                                   ("node absent", False, False)):
            with self.subTest(name):
                self.run_scenario(with_node, collector_refuses)


def main():
    global AGENT, SANITIZED
    p = argparse.ArgumentParser()
    p.add_argument("--agent", required=True)
    p.add_argument("--sanitized", action="store_true",
                   help="the agent is built with sanitizers: memory bounds are not checked")
    args, rest = p.parse_known_args()
    AGENT = os.path.abspath(args.agent)
    SANITIZED = args.sanitized
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
