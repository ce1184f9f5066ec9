# A reliable-UDP peer written from the wire format alone ({crc, kind, id},
# little-endian; the crc is CRC-32 of the rest without its final inversion).
# It drops the first copy of the runner's datagram, acknowledges it from a
# wrong port first (that must not count), then waits for the resend and
# acknowledges it properly; it sends its own datagram twice and checks that
# the runner acknowledges it and never acknowledges an acknowledgement.
import socket
import struct
import sys
import time
import zlib

own_port = int(sys.argv[1])
runner_port = int(sys.argv[2])
runner = ("127.0.0.1", runner_port)


def crc(data):
    return zlib.crc32(data) ^ 0xFFFFFFFF


def sealed(kind, ident, body=b""):
    rest = struct.pack("<II", kind, ident) + body
    return struct.pack("<I", crc(rest)) + rest


s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.bind(("127.0.0.1", own_port))
s.settimeout(10)
print("READY", flush=True)

first, _ = s.recvfrom(65536)
t_first = time.time()
check, kind, ident = struct.unpack("<III", first[:12])
print("CRC OK" if check == crc(first[4:]) else "CRC BAD", flush=True)
print("KIND %d PAYLOAD %s" % (kind, first[12:].decode()), flush=True)

stranger = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
stranger.bind(("127.0.0.1", 0))
stranger.sendto(sealed(2, 900, struct.pack("<I", ident)), runner)

while True:
    again, _ = s.recvfrom(65536)
    if struct.unpack("<I", again[4:8])[0] == 1:
        break
print("RESENT %s after %.1f" % ("SAME" if again == first else "DIFFERENT", time.time() - t_first), flush=True)
s.sendto(sealed(2, 901, struct.pack("<I", ident)), runner)

s.sendto(sealed(1, 77, b"pong"), runner)
s.sendto(sealed(1, 77, b"pong"), runner)
acked = []
deadline = time.time() + 2.5
s.settimeout(0.2)
while time.time() < deadline:
    try:
        d, _ = s.recvfrom(65536)
    except socket.timeout:
        continue
    k = struct.unpack("<I", d[4:8])[0]
    if k == 2:
        acked += list(struct.unpack("<%dI" % ((len(d) - 12) // 4), d[12:]))
    elif k == 1:
        print("RESENT AGAIN", flush=True)
print("ACKED 77" if 77 in acked else "NOT ACKED %r" % acked, flush=True)
print("ACKED ACK" if (900 in acked or 901 in acked) else "NO ACK OF ACK", flush=True)
print("DONE", flush=True)
