# The server side of the greeting and framing, written from the wire format
# alone, for a runner's client: it listens on the port (printing READY), greets
# the one client that connects, checks its answer and acknowledges it, and
# then sends packets the way a real TCP stream may bring them:
#   "welcome": the acknowledgement and a framed packet in one send;
#   "pieces":  the acknowledgement cut in two, then the packet right behind it;
#   "cuts":    after the acknowledgement, framed packets each cut in two at a
#              different place (inside the header and just past it), then the
#              first bytes of a header and the end of the stream.
# Between the pieces of a cut it waits long enough for the client to poll.
import socket
import struct
import sys
import time

port = int(sys.argv[1])
mode = sys.argv[2]
greeting = sys.argv[3].encode() + b"\0"
client_words = (int(sys.argv[4], 16), int(sys.argv[5], 16))
server_words = (int(sys.argv[6], 16), int(sys.argv[7], 16))
PAUSE = 0.15


def read_exactly(s, n):
    data = b""
    while len(data) < n:
        chunk = s.recv(n - len(data))
        if not chunk:
            break
        data += chunk
    return data


def frame(payload):
    return struct.pack("<III", 0xDEADC0DE, 12, len(payload)) + payload


listener = socket.socket()
listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
listener.bind(("127.0.0.1", port))
listener.listen(1)
listener.settimeout(20)
print("READY", flush=True)
s, _ = listener.accept()
s.settimeout(20)
s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
s.sendall(greeting)
answer = read_exactly(s, 16)
if answer[:12] != struct.pack("<III", client_words[0], client_words[1], 16):
    print("ANSWER BAD %r" % answer, flush=True)
    sys.exit(1)
print("ANSWER OK", flush=True)
ack = struct.pack("<III", server_words[0], server_words[1], 12)
if mode == "welcome":
    s.sendall(ack + frame(b"welcome"))
elif mode == "pieces":
    s.sendall(ack[:5])
    time.sleep(PAUSE)
    s.sendall(ack[5:] + frame(b"welcome"))
else:  # "cuts"
    s.sendall(ack)
    time.sleep(PAUSE)
    for cut in (1, 4, 8, 11, 12, 14):
        packet = frame(b"cut-at-%d" % cut)
        s.sendall(packet[:cut])
        time.sleep(PAUSE)
        s.sendall(packet[cut:])
        time.sleep(PAUSE)
    s.sendall(frame(b"")[:3])
    time.sleep(PAUSE)
    s.shutdown(socket.SHUT_WR)
print("SENT", flush=True)
# Whatever the client sends back, until it closes.
while True:
    try:
        if not s.recv(65536):
            break
    except OSError:
        break
print("DONE", flush=True)
