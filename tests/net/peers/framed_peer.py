# A second runner's side of the framing and greeting, written from the wire
# format alone: checks the server's greeting, answers it, checks the
# acknowledgement, exchanges one framed packet each way and, with a second
# connection past the server's client limit, expects "KS:BYE" and the close.
# Modes "huge" and "short" send a bad header after logging in, "cut" a packet
# whose end never comes; each expects the server to close the connection.
# Mode "answerN" sends the answer to the greeting cut after N bytes and, with
# its last piece, the first bytes of a framed packet whose header is cut too;
# it expects the acknowledgement and that the connection stays open.
import socket
import struct
import sys
import time

port = int(sys.argv[1])
mode = sys.argv[2]
greeting = sys.argv[3].encode() + b"\0"
client_words = (int(sys.argv[4], 16), int(sys.argv[5], 16))
server_words = (int(sys.argv[6], 16), int(sys.argv[7], 16))


def read_exactly(s, n):
    data = b""
    while len(data) < n:
        chunk = s.recv(n - len(data))
        if not chunk:
            break
        data += chunk
    return data


s = socket.create_connection(("127.0.0.1", port), timeout=10)
got = read_exactly(s, 18)
print("GREETING OK" if got == greeting else "GREETING BAD %r" % got, flush=True)
answer = struct.pack("<IIII", client_words[0], client_words[1], 16, 0)
if mode.startswith("answer"):
    s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    cut = int(mode[len("answer"):])
    packet = struct.pack("<III", 0xDEADC0DE, 12, 12) + b"split-answer"
    s.sendall(answer[:cut])
    time.sleep(0.15)
    s.sendall(answer[cut:] + packet[:7])
    time.sleep(0.15)
    s.sendall(packet[7:])
else:
    s.sendall(answer)
ack = read_exactly(s, 12)
print("ACK OK" if ack == struct.pack("<III", server_words[0], server_words[1], 12) else "ACK BAD %r" % ack, flush=True)

if mode == "greet":
    header = read_exactly(s, 12)
    magic, size, length = struct.unpack("<III", header)
    payload = read_exactly(s, length)
    print("HEADER %08X %d %d" % (magic, size, length), flush=True)
    print("FRAME %s" % payload.decode(), flush=True)
    body = b"from-python"
    s.sendall(struct.pack("<III", 0xDEADC0DE, 12, len(body)) + body)
    second = socket.create_connection(("127.0.0.1", port), timeout=10)
    refusal = read_exactly(second, 16)
    print("BYE OK" if refusal == b"KS:BYE" else "BYE BAD %r" % refusal, flush=True)
    second.close()
    print("DONE", flush=True)
    read_exactly(s, 1)  # until the test closes the connection
elif mode.startswith("answer"):
    s.settimeout(1)
    try:
        rest = s.recv(1)
        print("CLOSED" if rest == b"" else "GOT %r" % rest, flush=True)
    except socket.timeout:
        print("OPEN", flush=True)
else:
    if mode == "huge":
        s.sendall(struct.pack("<III", 0xDEADC0DE, 12, 0xFFFFFFF0) + b"x" * 100)
    elif mode == "short":
        s.sendall(struct.pack("<III", 0xBE11C0DE, 44, 4) + b"y" * 4)
    else:  # "cut": a packet that declares more than ever arrives
        s.sendall(struct.pack("<III", 0xDEADC0DE, 12, 100) + b"z" * 10)
        s.shutdown(socket.SHUT_WR)
    rest = read_exactly(s, 1)
    print("CLOSED" if rest == b"" else "OPEN %r" % rest, flush=True)
