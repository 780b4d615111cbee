"""Loopback web server for the online-services tests (Python standard library only).

usage: notice_server.py <folder> [<cert.pem> <key.pem>]
Listens on 127.0.0.1 at a free port, prints the port on the first line of its output, and
serves until its parent process goes away. Routes:
  /files/<name>              200 with the file <folder>/<name>; once it is sent, a line
                             "<name>" is added to <folder>/served.log
  /status/<code>/<name>      that status with the file as body
  /redirect/<n>/<name>       a chain of n 302 redirects ending at /files/<name>
  /stall                     reads the request and never answers
  /drip                      200, then 20 bytes every 100 ms, forever
  /trickle                   200, then one byte a second, for ten minutes
  /big/<bytes>               200 with a body of that many bytes
  /echo                      200 with the method, headers and body of the request as JSON
"""

import http.server
import json
import os
import ssl
import sys
import threading
import time


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_GET(self):
        self.route(b"")

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        self.route(self.rfile.read(length))

    def answer(self, code, body, extra=()):
        self.send_response(code)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        for name, value in extra:
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(body)

    def file(self, name):
        with open(os.path.join(self.server.folder, os.path.basename(name)), "rb") as f:
            return f.read()

    def route(self, body):
        parts = self.path.split("?")[0].strip("/").split("/")
        kind = parts[0]
        try:
            if kind == "files":
                self.answer(200, self.file(parts[1]))
                self.wfile.flush()
                with open(os.path.join(self.server.folder, "served.log"), "a") as log:
                    log.write(os.path.basename(parts[1]) + "\n")
            elif kind == "status":
                self.answer(int(parts[1]), self.file(parts[2]))
            elif kind == "redirect":
                left = int(parts[1])
                target = "/files/%s" % parts[2] if left <= 1 else "/redirect/%d/%s" % (left - 1, parts[2])
                self.answer(302, b"", [("Location", target)])
            elif kind == "stall":
                time.sleep(120)
            elif kind == "drip":
                self.send_response(200)
                self.send_header("Content-Length", "100000000")
                self.end_headers()
                for _ in range(6000):
                    self.wfile.write(b"x" * 20)
                    self.wfile.flush()
                    time.sleep(0.1)
            elif kind == "trickle":
                self.send_response(200)
                self.send_header("Content-Length", "100000")
                self.end_headers()
                for _ in range(600):
                    self.wfile.write(b"x")
                    self.wfile.flush()
                    time.sleep(1)
            elif kind == "big":
                self.answer(200, b"x" * int(parts[1]))
            elif kind == "echo":
                report = {
                    "method": self.command,
                    "headers": [[k, v] for k, v in self.headers.items()],
                    "body": body.decode("utf-8"),
                }
                self.answer(200, json.dumps(report).encode("utf-8"))
            else:
                self.answer(404, b"{}")
        except (BrokenPipeError, ConnectionResetError):
            pass


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True


def exit_with_parent():
    parent = os.getppid()
    while os.getppid() == parent:
        time.sleep(0.2)
    os._exit(0)


def main():
    server = Server(("127.0.0.1", 0), Handler)
    server.folder = sys.argv[1]
    if len(sys.argv) > 3:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(sys.argv[2], sys.argv[3])
        server.socket = context.wrap_socket(server.socket, server_side=True)
    threading.Thread(target=exit_with_parent, daemon=True).start()
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
