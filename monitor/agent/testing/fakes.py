#!/usr/bin/env python3
"""A fake node (JSON-RPC over HTTP), a fake collector (TCP) and a forwarding HTTP proxy for
exercising the agent, standard library only.

Run standalone for a demonstration:
    fakes.py node --port 8801          a node whose chain grows by one block every 3 seconds
    fakes.py collector --port 9000     prints every report it receives
"""
import argparse
import base64
import http.client
import http.server
import json
import os
import select
import socket
import socketserver
import struct
import sys
import threading
import time


class Reply:
    """A scripted HTTP reply: status, body bytes, an optional delay, or silence. With `hold` (a
    threading.Event) the reply waits until the test sets it, so that the agent is known to be
    inside that call while the test acts."""

    def __init__(self, body=b"", status=200, delay=0.0, silent=False, headers=None, hold=None):
        self.body = body if isinstance(body, bytes) else body.encode()
        self.status = status
        self.delay = delay
        self.silent = silent
        self.headers = headers or {}
        self.hold = hold


def rpc_result(result):
    return Reply(json.dumps({"id": 0, "result": result, "error": None}))


def mempool(count):
    tx = {"execer": "coins", "payload": {"transfer": {"amount": "100000000", "note": "x"}},
          "rawPayload": "0x0a0b", "signature": {"ty": 1, "pubkey": "0x02" + "ab" * 32,
                                                "signature": "0x3044" + "cd" * 68},
          "fee": 100000, "expire": 0, "nonce": 123456789, "from": "1Fromaddr", "to": "1Toaddr",
          "amount": 100000000}
    return {"txs": [tx] * count}


class FakeNode:
    """Answers the agent's five methods; `replies[method]` is a Reply or a callable taking the
    request number of that method (from 0) and giving a Reply; `replies` overrides some of them
    from the start. Records every request, and when each arrived and each reply was sent."""

    HOLD_LIMIT = 60  # a held reply is released at the latest after this many seconds

    def __init__(self, header=None, total_tx=0, sync=True, netinfo=None, mempool_count=0,
                 port=0, replies=None):
        self.lock = threading.Lock()
        self.cond = threading.Condition(self.lock)
        self.requests = []  # (method, path, headers dict, body bytes)
        self.arrived = []  # (method, monotonic time the request was read)
        self.replied = []  # (method, monotonic time just before the reply was written)
        self.counts = {}
        self.stopping = threading.Event()
        self.replies = {
            "Corvane.GetLastHeader": rpc_result(header or {}),
            "Corvane.QueryTotalFee": rpc_result({"fee": 1, "txCount": total_tx}),
            "Corvane.IsSync": rpc_result(sync),
            "Corvane.GetNetInfo": rpc_result(netinfo or {}),
            "Corvane.GetMempool": rpc_result(mempool(mempool_count)),
        }
        self.replies.update(replies or {})
        node = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def log_message(self, *args):
                pass

            def setup(self):
                super().setup()
                # A reply's head and body are two writes: without this the body would wait for
                # the agent's delayed acknowledgement of the head, some 40 ms every call.
                self.connection.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)

            def do_POST(self):
                length = int(self.headers.get("Content-Length", "0"))
                body = self.rfile.read(length)
                try:
                    method = json.loads(body).get("method", "")
                except ValueError:
                    method = ""
                with node.cond:
                    node.requests.append((self.command, self.path, dict(self.headers), body))
                    node.arrived.append((method, time.monotonic()))
                    n = node.counts.get(method, 0)
                    node.counts[method] = n + 1
                    reply = node.replies.get(method, Reply(b"{}", status=404))
                    node.cond.notify_all()
                if callable(reply):
                    reply = reply(n)
                if reply.silent:
                    node.stopping.wait(60)
                    self.close_connection = True
                    return
                if reply.hold is not None:
                    reply.hold.wait(node.HOLD_LIMIT)
                if reply.delay:
                    time.sleep(reply.delay)
                with node.lock:
                    node.replied.append((method, time.monotonic()))
                self.send_response(reply.status)
                self.send_header("Content-Type", "application/json")
                for k, v in reply.headers.items():
                    self.send_header(k, v)
                self.send_header("Content-Length", str(len(reply.body)))
                self.end_headers()
                self.wfile.write(reply.body)

        class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
            daemon_threads = True
            allow_reuse_address = True

        self.server = Server(("127.0.0.1", port), Handler)
        self.port = self.server.server_address[1]
        self.url = "http://127.0.0.1:%d/" % self.port
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def methods(self):
        with self.lock:
            return [json.loads(r[3])["method"] for r in self.requests]

    def wait_request(self, method, count=1, timeout=30):
        """Waits until `count` requests for `method` have arrived."""
        deadline = time.monotonic() + timeout
        with self.cond:
            while self.counts.get(method, 0) < count:
                left = deadline - time.monotonic()
                if left <= 0:
                    raise AssertionError("node saw %d %s requests, wanted %d" %
                                         (self.counts.get(method, 0), method, count))
                self.cond.wait(left)

    def times(self, what, method):
        """The times of `what` (self.arrived or self.replied) for one method, in order."""
        with self.lock:
            return [t for m, t in what if m == method]

    def stop(self):
        self.stopping.set()
        self.server.shutdown()
        self.server.server_close()


class FakeCollector:
    """Accepts TCP connections and records the bytes of each (list of bytes, in accept order).
    mode "accept" reads until the peer closes; "reset" resets a connection once its first byte
    has arrived; "writeback" sends WRITEBACK_BYTES on accept and then reads until the peer
    closes, as a collector that greets or answers does.

    Every connection the kernel completed is accepted and counted, also those still queued when
    refuse() is called: closing a listener resets its queued connections, which the agent has
    already counted as sent."""

    WRITEBACK_BYTES = 256 << 10

    def __init__(self, port=0, mode="accept"):
        self.mode = mode
        self.lock = threading.Lock()
        self.connections = []
        self.done = []  # per connection: the peer has closed it and its bytes are recorded
        self.closed = 0
        self.cond = threading.Condition(self.lock)
        self.listener = None
        self.accepter = None
        self.wake = None
        self.port = port
        self.listen()

    def listen(self):
        s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        s.bind(("127.0.0.1", self.port))
        s.listen(16)
        s.setblocking(False)
        self.port = s.getsockname()[1]
        self.listener = s
        self.wake = socket.socketpair()
        self.accepter = threading.Thread(target=self._accept_loop, args=(s, self.wake[1]),
                                         daemon=True)
        self.accepter.start()

    @property
    def addr(self):
        return "127.0.0.1:%d" % self.port

    def refuse(self):
        """Stops listening: connections are refused until listen() is called again. What the
        kernel had queued is accepted first. Call it while the agent is not connecting (a
        connection that completes between the last accept and the close would be reset)."""
        s, self.listener = self.listener, None
        if not s:
            return
        self.wake[0].send(b"x")
        self.accepter.join()
        self._accept_queued(s)
        s.close()
        for w in self.wake:
            w.close()

    def _accept_loop(self, s, wake):
        while True:
            ready, _, _ = select.select([s, wake], [], [])
            if wake in ready:
                return
            self._accept_queued(s)

    def _accept_queued(self, s):
        while True:
            try:
                conn, _ = s.accept()
            except (BlockingIOError, InterruptedError):
                return
            conn.setblocking(True)
            with self.lock:
                index = len(self.connections)
                self.connections.append(b"")
                self.done.append(False)
            threading.Thread(target=self._serve, args=(conn, index), daemon=True).start()

    def _serve(self, conn, index):
        if self.mode == "reset":
            # Resetting at once could reach the agent before its own connect has completed,
            # making the outcome a connect error by chance. Data shows that the agent is past
            # its connect; a connection that ends without data (the start-up probe) is closed
            # normally, so that the probe succeeds.
            try:
                first = conn.recv(1)
            except OSError:
                first = b""
            if first:
                conn.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            conn.close()
            with self.cond:
                self.cond.notify_all()
            return
        if self.mode == "writeback":
            try:
                conn.sendall(b"w" * self.WRITEBACK_BYTES)
            except OSError:
                pass  # the start-up probe closes without reading
        data = bytearray()  # grows in place: a report may be hundreds of MiB
        while True:
            try:
                chunk = conn.recv(65536)
            except OSError:
                break
            if not chunk:
                break
            data += chunk
        conn.close()
        with self.cond:
            self.connections[index] = bytes(data)
            self.done[index] = True
            self.closed += 1
            self.cond.notify_all()

    def wait_closed(self, count, timeout=30):
        """Waits until the first `count` connections (in accept order) have been closed by the
        agent and recorded; gives the bytes of every connection so far."""
        deadline = time.monotonic() + timeout
        with self.cond:
            while not (len(self.done) >= count and all(self.done[:count])):
                left = deadline - time.monotonic()
                if left <= 0:
                    raise AssertionError("collector saw %d closed connections, wanted %d" %
                                         (self.closed, count))
                self.cond.wait(left)
            return list(self.connections)

    def stop(self):
        self.refuse()


class FakeProxy:
    """A forwarding HTTP proxy that sends every request to one upstream, recording the request
    targets it was asked for. A tunnel request is recorded as "CONNECT host:port" and refused."""

    def __init__(self, upstream_port):
        self.targets = []
        proxy = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def log_message(self, *args):
                pass

            def do_POST(self):
                proxy.targets.append(self.path)
                body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
                up = http.client.HTTPConnection("127.0.0.1", upstream_port, timeout=30)
                up.request("POST", "/", body, {"Content-Type": self.headers["Content-Type"]})
                r = up.getresponse()
                data = r.read()
                self.send_response(r.status)
                self.send_header("Content-Length", str(len(data)))
                self.end_headers()
                self.wfile.write(data)
                up.close()

            def do_CONNECT(self):
                proxy.targets.append("CONNECT " + self.path)
                self.send_response(502)
                self.send_header("Content-Length", "0")
                self.end_headers()
                self.close_connection = True

        class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
            daemon_threads = True

        self.server = Server(("127.0.0.1", 0), Handler)
        self.port = self.server.server_address[1]
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def stop(self):
        self.server.shutdown()
        self.server.server_close()


class FakeResolver:
    """A DNS server over UDP on a free loopback address at port 53 (the only port resolv.conf
    can name) that answers every question "no such name" (NXDOMAIN) and records the names it
    was asked, in order of arrival (see asked()). Its replies are never truncated, so the C library
    never falls back to TCP. Addresses from 127.53.0.1 on are tried, away from the 127.0.0.1 and
    127.0.0.53 a host's own resolver may use; binding port 53 takes root, and where no address
    can be bound the constructor raises OSError."""

    ADDRESS_TRIES = 256

    def __init__(self):
        self.lock = threading.Lock()
        self.names = []
        self.sock = None
        for i in range(self.ADDRESS_TRIES):
            s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
            try:
                s.bind(("127.53.%d.%d" % divmod(i + 1, 256), 53))
            except OSError:
                s.close()
                if i + 1 == self.ADDRESS_TRIES:
                    raise
                continue
            self.sock = s
            break
        self.host = self.sock.getsockname()[0]
        self.wake = os.pipe()
        self.server = threading.Thread(target=self._serve, daemon=True)
        self.server.start()

    @staticmethod
    def question_name(query):
        """The name of a query's first question ("" when the query is cut short)."""
        labels, at = [], 12
        while at < len(query) and query[at] != 0:
            end = at + 1 + query[at]
            if query[at] > 63 or end > len(query):
                return ""
            labels.append(query[at + 1:end].decode("ascii", "replace"))
            at = end
        return ".".join(labels)

    def _serve(self):
        while True:
            ready, _, _ = select.select([self.sock, self.wake[0]], [], [])
            if self.wake[0] in ready:
                return
            query, peer = self.sock.recvfrom(512)
            if len(query) < 12:
                continue
            with self.lock:
                self.names.append(self.question_name(query))
            # The query itself, flagged as a response with recursion available and NXDOMAIN.
            self.sock.sendto(query[:2] + bytes([query[2] | 0x80, 0x83]) + query[4:], peer)

    def asked(self):
        with self.lock:
            return list(self.names)

    def clear(self):
        with self.lock:
            del self.names[:]

    def stop(self):
        os.write(self.wake[1], b"x")
        self.server.join()
        self.sock.close()
        for fd in self.wake:
            os.close(fd)


def unused_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def demo_node(port):
    start = time.time()
    node = FakeNode(total_tx=0, sync=True,
                    netinfo={"externalAddr": "203.0.113.7:13802", "localAddr": "10.0.0.5:13802",
                             "service": True, "outbounds": 8, "inbounds": 3},
                    mempool_count=12, port=port)

    def header(_n):
        height = 1000 + int((time.time() - start) / 3)
        h = "%064x" % (height * 7919)
        return rpc_result({"version": 0, "parentHash": "0x" + "%064x" % (height - 1),
                           "txHash": "0x" + h[::-1], "stateHash": "0x" + h[1:] + "0",
                           "height": height, "blockTime": int(start) + (height - 1000) * 3,
                           "txCount": height % 17, "hash": "0x" + h})

    def fee(_n):
        height = 1000 + int((time.time() - start) / 3)
        return rpc_result({"fee": height * 100000, "txCount": height * 9})

    node.replies["Corvane.GetLastHeader"] = header
    node.replies["Corvane.QueryTotalFee"] = fee
    print("demo node listening on %s" % node.url, flush=True)
    while True:
        time.sleep(3600)


def demo_collector(port):
    c = FakeCollector(port=port)
    print("demo collector listening on %s" % c.addr, flush=True)
    shown = 0
    while True:
        with c.cond:
            c.cond.wait(1)
            done = [d for d in c.connections[:] if d]
        for data in done[shown:]:
            print("collector received: %s" % data.decode(errors="replace").rstrip("\n"),
                  flush=True)
        shown = len(done)


def main():
    p = argparse.ArgumentParser()
    p.add_argument("what", choices=["node", "collector"])
    p.add_argument("--port", type=int, required=True)
    a = p.parse_args()
    try:
        if a.what == "node":
            demo_node(a.port)
        else:
            demo_collector(a.port)
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
