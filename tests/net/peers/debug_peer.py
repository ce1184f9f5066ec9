# A remote debugger written from the wire format alone, run against a real
# runner started with "-debugport PORT -debugwait": it greets, sends the
# watches given as the fields of one watch packet (hex), asks for the game
# state, lets the game run and waits for the runner to close the link when
# the game ends. Prints one line per answer.
import socket
import struct
import sys
import time

port = int(sys.argv[1])
watch_fields = bytes.fromhex(sys.argv[2])

MAGIC = 0xBE11C0DE

# A loaded machine may take a minute and more to start the runner or to play a step: each wait ends
# as soon as what it waits for comes, and the test ends a runner that hangs.
PATIENCE = 600


def connect():
    deadline = time.monotonic() + PATIENCE
    while True:
        try:
            return socket.create_connection(("127.0.0.1", port), timeout=PATIENCE)
        except OSError:
            if time.monotonic() > deadline:
                print("NO LINK", flush=True)
                sys.exit(1)
            time.sleep(0.05)


def read_exactly(s, n):
    parts = []
    got = 0
    while got < n:
        chunk = s.recv(min(n - got, 1 << 20))
        if not chunk:
            break
        parts.append(chunk)
        got += len(chunk)
    return b"".join(parts)


def send(s, command, fields=b""):
    s.sendall(struct.pack("<IIII", MAGIC, 44, 16 + len(fields), command) + fields)


def reply(s):
    head = read_exactly(s, 12)
    if len(head) < 12:
        return None, b""
    magic, size, command = struct.unpack("<III", head)
    return command, read_exactly(s, size - 12)


def text(body, at):
    n = struct.unpack_from("<I", body, at)[0]
    return body[at + 4:at + 4 + n - 1].decode(), at + 4 + n


s = connect()
greeting = read_exactly(s, 18)
s.sendall(struct.pack("<IIII", 0x4C43534B, 0x00010000, 16, 0))
ack = read_exactly(s, 12)
print("GREETED" if greeting.startswith(b"KS:GREETING") and len(ack) == 12 else "NOT GREETED", flush=True)

# Watches: each answer as "WATCH id value".
send(s, 10, watch_fields)
command, body = reply(s)
count = struct.unpack_from("<I", body, 0)[0]
at = 4
for _ in range(count):
    wid, kind = struct.unpack_from("<II", body, at)
    at += 8
    if kind & 0xFFFFFF == 1:
        value, at = text(body, at)
    elif kind & 0xFFFFFF == 0:
        value = repr(struct.unpack_from("<d", body, at)[0])
        at += 8
    else:
        value = "kind %d" % kind
    print("WATCH %d %s" % (wid, value), flush=True)

# The link still answers after the watches.
send(s, 1, struct.pack("<Ii", 77, 0))
command, body = reply(s)
print("STATE %d echo %d" % (command, struct.unpack_from("<I", body, 4)[0]), flush=True)

# Let the game run: it ends, and the link closes.
send(s, 4)
s.settimeout(PATIENCE)
try:
    while s.recv(65536):
        pass
    print("CLOSED", flush=True)
except OSError as e:
    print("CLOSED %s" % e, flush=True)
