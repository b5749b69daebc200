"""A small HTTPS server for update tests, on loopback with a certificate the test made.

Serves the files of a folder, and a few misbehaving paths:
  /status/<code>          answers with that status
  /redirect/<path>        302 to https://<this server>/<path>
  /redirect-http/<path>   302 to the same path over plain http
  /stall                  sends headers announcing 100 bytes, then nothing
  /trickle/<file>         sends the file 2 bytes a second
  /reset                  closes the connection without answering
  /truncated/<file>       announces the file's length but sends half of it
  /endless                sends bytes without announcing a length, until the client stops
Prints the port on its first line once it listens. Usage: https_server.py ROOT CERT KEY [LOG], where
LOG, when given, gets the path of every request, one a line."""

import os
import socket
import ssl
import sys
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    root = "."
    log = None

    def log_message(self, *args):
        pass

    def send_body(self, status, body, headers=()):
        self.send_response(status)
        self.send_header("Content-Length", str(len(body)))
        for name, value in headers:
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        path = self.path.split("?")[0]
        if self.log:
            with open(self.log, "a") as log:
                log.write(path + "\n")
        port = self.server.server_address[1]
        if path.startswith("/status/"):
            return self.send_body(int(path[8:]), b"status")
        if path.startswith("/redirect/"):
            return self.send_body(302, b"", [("Location", f"https://127.0.0.1:{port}/{path[10:]}")])
        if path.startswith("/redirect-http/"):
            return self.send_body(302, b"", [("Location", f"http://127.0.0.1:{port}/{path[15:]}")])
        if path == "/stall":
            self.send_response(200)
            self.send_header("Content-Length", "100")
            self.end_headers()
            self.wfile.flush()
            time.sleep(120)
            return
        if path.startswith("/trickle/"):
            file = os.path.join(self.root, os.path.basename(path[len("/trickle/"):]))
            if not os.path.isfile(file):
                return self.send_body(404, b"not found")
            with open(file, "rb") as f:
                body = f.read()
            self.send_response(200)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            try:
                for at in range(0, len(body), 2):
                    self.wfile.write(body[at:at + 2])
                    self.wfile.flush()
                    time.sleep(1)
            except OSError:
                pass
            self.close_connection = True
            return
        if path == "/reset":
            self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, b"\x01\x00\x00\x00\x00\x00\x00\x00")
            self.close_connection = True
            self.connection.close()
            return
        if path == "/endless":
            self.send_response(200)
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            chunk = b"x" * 65536
            try:
                while True:
                    self.wfile.write(b"%x\r\n" % len(chunk) + chunk + b"\r\n")
            except OSError:
                pass
            self.close_connection = True
            return
        truncated = path.startswith("/truncated/")
        name = path[len("/truncated/"):] if truncated else path.lstrip("/")
        file = os.path.join(self.root, os.path.basename(name))
        if not name or not os.path.isfile(file):
            return self.send_body(404, b"not found")
        with open(file, "rb") as f:
            body = f.read()
        if truncated:
            self.send_response(200)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body[: len(body) // 2])
            self.wfile.flush()
            self.close_connection = True
            return
        self.send_body(200, body)


class Server(ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        # Clients that give up (size limits, stalls) close connections mid-answer: that is expected.
        pass


def main():
    root, cert, key = sys.argv[1:4]
    Handler.root = root
    Handler.log = sys.argv[4] if len(sys.argv) > 4 else None
    server = Server(("127.0.0.1", 0), Handler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
