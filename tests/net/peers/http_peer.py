# A small local HTTP(S) server for the HTTP client's tests. Arguments: port,
# then a certificate and key file for HTTPS (none: plain HTTP). It prints
# READY and its process id once it listens, and stops by itself after 60 seconds.
import http.server
import os
import socketserver
import ssl
import sys
import threading
import time

port = int(sys.argv[1])


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def reply(self, body, status=200):
        self.send_response(status)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("X-Peer", "python")
        self.end_headers()
        self.wfile.write(body)

    def _trickle(self, announced, count, pause):
        self.send_response(200)
        self.send_header("Content-Length", announced)
        self.end_headers()
        try:
            for _ in range(count):
                self.wfile.write(b"t")
                self.wfile.flush()
                time.sleep(pause)
        except OSError:
            pass
        self.close_connection = True

    def do_GET(self):
        if self.path == "/slow":
            total, chunk = 300000, 30000
            self.send_response(200)
            self.send_header("Content-Length", str(total))
            self.end_headers()
            for _ in range(total // chunk):
                self.wfile.write(b"s" * chunk)
                self.wfile.flush()
                time.sleep(0.03)
        elif self.path.startswith("/announce/"):
            # A length announced that never arrives (past any limit, or one whose
            # length + 1 wraps a 32-bit count): ten bytes, then the connection closes.
            self.send_response(200)
            self.send_header("Content-Length", self.path[len("/announce/"):])
            self.end_headers()
            self.wfile.write(b"x" * 10)
            self.wfile.flush()
            self.close_connection = True
        elif self.path.startswith("/pattern/"):
            # Bytes that differ from their neighbours (1 to 251 over and over), with their length announced.
            n = int(self.path[len("/pattern/"):])
            self.reply((bytes(range(1, 252)) * (n // 251 + 1))[:n])
        elif self.path.startswith("/zeroat/"):
            # /zeroat/K/N: the /pattern/N bytes with byte K a zero.
            k, n = (int(x) for x in self.path[len("/zeroat/"):].split("/"))
            body = bytearray((bytes(range(1, 252)) * (n // 251 + 1))[:n])
            body[k] = 0
            self.reply(bytes(body))
        elif self.path.startswith("/unannounced/"):
            # The same bytes with no length: the reply ends when the connection closes.
            n = int(self.path[len("/unannounced/"):])
            self.send_response(200)
            self.end_headers()
            self.wfile.write((bytes(range(1, 252)) * (n // 251 + 1))[:n])
            self.wfile.flush()
            self.close_connection = True
        elif self.path.startswith("/bytes/"):
            self.reply(b"b" * int(self.path[len("/bytes/"):]))
        elif self.path.startswith("/redirect/"):
            # /redirect/<the whole URL to go to>
            self.send_response(302)
            self.send_header("Location", self.path[len("/redirect/"):])
            self.send_header("Content-Length", "0")
            self.end_headers()
        elif self.path == "/trickle":
            # A response that never ends: a byte every half second, for as long as the client stays.
            self._trickle("1000000", 100, 0.5)
        elif self.path.startswith("/trickle/"):
            # A large length announced, then a byte every fifth of a second, for as long as the client stays.
            self._trickle(self.path[len("/trickle/"):], 250, 0.2)
        elif self.path.startswith("/hold"):
            time.sleep(0.6)
            self.reply(b"held")
        else:
            self.reply(b"hello")

    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        kind = self.headers.get("Content-Type", "")
        self.reply(b"POST " + body + b" " + kind.encode(), 201)


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    request_queue_size = 32


server = Server(("127.0.0.1", port), Handler)
if len(sys.argv) > 3:
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(sys.argv[2], sys.argv[3])
    server.socket = context.wrap_socket(server.socket, server_side=True)
threading.Timer(60, server.shutdown).start()
print("READY %d" % os.getpid(), flush=True)
server.serve_forever()
