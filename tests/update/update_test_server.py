#!/usr/bin/env python3
"""HTTP server for the update tests, on 127.0.0.1 only.

    update_test_server.py CONTROL_PORT

Connects to the test at 127.0.0.1:CONTROL_PORT (the control connection),
serves HTTP on a free port and sends "PORT <n>" over the control connection.
Then it answers control commands, one a line:

    SHA256 <url> <file>   fetches the URL with curl and answers the sha256sum
                          of curl's copy and of the file: "<curl> <file>"
    ROOT <folder>         serves the host folder under /files/ and /slowfiles/;
                          answers "OK"
    COUNT <prefix>        the number of requests so far whose path begins
                          with the prefix
    OPEN <prefix>         the number of those whose client is still connected

and ends when the test closes the control connection.

Paths:
    /bytes/N              200, N bytes of a fixed pattern
    /nolength/N           the same without Content-Length (ends at close)
    /status/CODE          that status, a short text body
    /cut/TOTAL/SENT       Content-Length TOTAL, only SENT bytes, then close
    /trickle/N/PIECE      N bytes in pieces, a pause between pieces that ends
                          early when the client goes away
    /drip/N               Content-Length N, one byte a second
    /stall/N              Content-Length N, then nothing until the client goes
    /flood/N              Content-Length N, the pattern as fast as the client
                          takes it until it goes (never more than N)
    /sparse/N/SECONDS     Content-Length N, one byte every SECONDS until the
                          client goes
    /loop/N               302 to /loop/N+1, without end
    /moved/N              302 to /bytes/N (a path on the same server)
    /away/N               302 to http://localhost:<port>/bytes/N (another host
                          name for the same server)
    /files/PATH           the file PATH below the ROOT folder (404 when absent)
    /slowfiles/PATH       the same in four pieces with a pause between them
    /echo...              the request as text: request line, headers, blank
                          line, body
    http://host/...       (a proxy request) answered like /echo
"""
import http.server
import os
import random
import select
import socket
import subprocess
import sys
import tempfile
import threading

# A block of prime length, so a chunk stored at the wrong offset shows.
BLOCK = random.Random(82).randbytes(65521)
TRICKLE_PAUSE = 0.2
ROOT = None
TOOL_ENV = {"PATH": "/usr/local/bin:/usr/bin:/bin", "LC_ALL": "C"}
# The longest a misbehaving answer holds its connection when the client stays.
HOLD_LIMIT = 300
REQUESTS = []
REQUESTS_LOCK = threading.Lock()
# Paths of the answers whose client is still connected, one entry each.
OPEN = []


def pattern(n):
    reps = n // len(BLOCK) + 1
    return (BLOCK * reps)[:n]


class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def send_body(self, code, body, length=None, content_type="application/octet-stream"):
        self.send_response(code)
        self.send_header("Content-Type", content_type)
        if length is not False:
            self.send_header("Content-Length", str(len(body) if length is None else length))
        self.end_headers()
        self.wfile.write(body)

    def echo(self):
        length = int(self.headers.get("Content-Length", "0") or 0)
        body = self.rfile.read(length) if length > 0 else b""
        lines = [self.requestline] + [f"{k}: {v}" for k, v in self.headers.items()]
        text = ("\r\n".join(lines) + "\r\n\r\n").encode("latin-1") + body
        self.send_body(200, text, content_type="text/plain")

    def trickle(self, n, piece):
        self.send_response(200)
        self.send_header("Content-Length", str(n))
        self.end_headers()
        body = pattern(n)
        for at in range(0, n, piece):
            self.wfile.write(body[at:at + piece])
            self.wfile.flush()
            if at + piece >= n:
                break
            # Readable before the next piece is due: the client closed.
            ready, _, _ = select.select([self.connection], [], [], TRICKLE_PAUSE)
            if ready and not self.connection.recv(1, socket.MSG_PEEK):
                break

    def client_gone(self, wait):
        """Waits up to `wait` seconds; True when the client closed meanwhile."""
        ready, _, _ = select.select([self.connection], [], [], wait)
        try:
            return bool(ready) and not self.connection.recv(1, socket.MSG_PEEK)
        except OSError:
            return True

    def drip(self, n):
        self.send_response(200)
        self.send_header("Content-Length", str(n))
        self.end_headers()
        self.wfile.flush()
        body = pattern(n)
        try:
            for at in range(min(n, HOLD_LIMIT)):
                self.wfile.write(body[at:at + 1])
                self.wfile.flush()
                if self.client_gone(1.0):
                    break
        except (BrokenPipeError, ConnectionResetError):
            pass
        self.close_connection = True

    def stall(self, n):
        self.send_response(200)
        self.send_header("Content-Length", str(n))
        self.end_headers()
        self.wfile.flush()
        self.client_gone(HOLD_LIMIT)
        self.close_connection = True

    def flood(self, n):
        # HTTP/1.1 with the connection kept, as a server of today answers;
        # the body follows the headers in the same write, so it is there
        # as soon as they are.
        flood = BLOCK * 16
        head = f"HTTP/1.1 200 OK\r\nContent-Length: {n}\r\n\r\n".encode()
        sent = 0
        try:
            while sent < n:
                piece = flood[:min(len(flood), n - sent)]
                self.connection.sendall(head + piece)
                head = b""
                sent += len(piece)
        except (BrokenPipeError, ConnectionResetError):
            pass
        self.close_connection = True

    def sparse(self, n, seconds):
        self.send_response(200)
        self.send_header("Content-Length", str(n))
        self.end_headers()
        self.wfile.flush()
        try:
            for at in range(min(n, HOLD_LIMIT)):
                if self.client_gone(seconds):
                    break
                self.wfile.write(BLOCK[at:at + 1])
                self.wfile.flush()
        except (BrokenPipeError, ConnectionResetError):
            pass
        self.close_connection = True

    def redirect(self, location):
        self.send_response(302)
        self.send_header("Location", location)
        self.send_header("Content-Length", "0")
        self.end_headers()

    def root_file(self, slow):
        rest = self.path.split("/", 2)[2]
        path = os.path.realpath(os.path.join(ROOT or "/nonexistent", rest))
        if not ROOT or not path.startswith(os.path.realpath(ROOT) + os.sep) or not os.path.isfile(path):
            return self.send_body(404, b"no such file", content_type="text/plain")
        with open(path, "rb") as f:
            body = f.read()
        if not slow:
            return self.send_body(200, body)
        self.send_response(200)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        piece = max(1, len(body) // 4 + 1)
        for at in range(0, len(body), piece):
            if at:
                select.select([], [], [], TRICKLE_PAUSE)
            try:
                self.wfile.write(body[at:at + piece])
                self.wfile.flush()
            except (BrokenPipeError, ConnectionResetError):
                return  # the client closed mid-transfer, as the cancel tests do

    def answer(self):
        with REQUESTS_LOCK:
            REQUESTS.append(self.path)
            OPEN.append(self.path)
        try:
            self.answer_request()
        except (BrokenPipeError, ConnectionResetError):
            # The client went before the answer ended (it refused the body).
            self.close_connection = True
        finally:
            with REQUESTS_LOCK:
                OPEN.remove(self.path)

    def answer_request(self):
        if self.path.startswith("http://") or self.path.startswith("/echo"):
            return self.echo()
        if self.path.startswith("/files/") or self.path.startswith("/slowfiles/"):
            return self.root_file(self.path.startswith("/slowfiles/"))
        parts = self.path.strip("/").split("/")
        try:
            kind, numbers = parts[0], [int(p) for p in parts[1:]]
        except ValueError:
            return self.send_body(400, b"bad request")
        if kind == "bytes" and len(numbers) == 1:
            return self.send_body(200, pattern(numbers[0]))
        if kind == "nolength" and len(numbers) == 1:
            self.close_connection = True
            return self.send_body(200, pattern(numbers[0]), length=False)
        if kind == "status" and len(numbers) == 1:
            return self.send_body(numbers[0], f"status {numbers[0]}".encode(),
                                  content_type="text/plain")
        if kind == "cut" and len(numbers) == 2:
            self.close_connection = True
            return self.send_body(200, pattern(numbers[1]), length=numbers[0])
        if kind == "trickle" and len(numbers) == 2 and numbers[1] > 0:
            return self.trickle(*numbers)
        if kind == "drip" and len(numbers) == 1:
            return self.drip(numbers[0])
        if kind == "stall" and len(numbers) == 1:
            return self.stall(numbers[0])
        if kind == "flood" and len(numbers) == 1:
            return self.flood(numbers[0])
        if kind == "sparse" and len(numbers) == 2 and numbers[1] > 0:
            return self.sparse(*numbers)
        if kind == "loop" and len(numbers) == 1:
            return self.redirect(f"/loop/{numbers[0] + 1}")
        if kind == "moved" and len(numbers) == 1:
            return self.redirect(f"/bytes/{numbers[0]}")
        if kind == "away" and len(numbers) == 1:
            port = self.server.server_address[1]
            return self.redirect(f"http://localhost:{port}/bytes/{numbers[0]}")
        return self.send_body(404, b"no such path", content_type="text/plain")

    do_GET = answer
    do_POST = answer


def sha256(path):
    out = subprocess.run(["sha256sum", path], capture_output=True, text=True, env=TOOL_ENV)
    return out.stdout.split()[0] if out.returncode == 0 and out.stdout else "missing"


def command(line):
    global ROOT
    words = line.split(" ", 2)
    if words[0] == "ROOT" and len(words) >= 2:
        ROOT = line.split(" ", 1)[1]
        return "OK"
    if words[0] == "COUNT" and len(words) == 2:
        with REQUESTS_LOCK:
            return str(sum(1 for path in REQUESTS if path.startswith(words[1])))
    if words[0] == "OPEN" and len(words) == 2:
        with REQUESTS_LOCK:
            return str(sum(1 for path in OPEN if path.startswith(words[1])))
    if words[0] == "SHA256" and len(words) == 3:
        with tempfile.TemporaryDirectory() as folder:
            copy = os.path.join(folder, "curl-copy")
            subprocess.run(["curl", "-s", "--noproxy", "*", "-o", copy, words[1]], env=TOOL_ENV)
            return f"{sha256(copy)} {sha256(words[2])}"
    return "ERROR unknown command"


def main():
    control = socket.create_connection(("127.0.0.1", int(sys.argv[1])))
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    threading.Thread(target=server.serve_forever, daemon=True).start()
    control.sendall(f"PORT {server.server_address[1]}\n".encode())
    with control.makefile("r", encoding="utf-8", newline="\n") as lines:
        for line in lines:
            control.sendall((command(line.rstrip("\r\n")) + "\n").encode())
    server.shutdown()


if __name__ == "__main__":
    main()
