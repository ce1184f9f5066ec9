#!/usr/bin/env python3
# A small client for the runner's remote debugger (docs/Debugger.md), using
# only the standard library: it connects to 127.0.0.1:PORT, answers the
# greeting, reads the game's structure (command 2) and the game state
# (command 1), lets the game run (command 4) and, with --until-closed, waits
# until the runner closes the link. Start the runner first:
#     runner -game g.win -debugport 6502 -debugwait &
#     tools/debugger-client.py 6502 --until-closed
import socket
import struct
import sys
import time

MAGIC = 0xBE11C0DE


def connect(port, seconds=20.0):
    end = time.monotonic() + seconds
    while True:
        try:
            return socket.create_connection(("127.0.0.1", port), timeout=seconds)
        except OSError:
            if time.monotonic() > end:
                raise
            time.sleep(0.05)


def exactly(s, n):
    data = b""
    while len(data) < n:
        chunk = s.recv(n - len(data))
        if not chunk:
            raise EOFError("the runner closed the link")
        data += chunk
    return data


def send(s, command, fields=b""):
    s.sendall(struct.pack("<IIII", MAGIC, 44, 16 + len(fields), command) + fields)


def reply(s):
    magic, size, command = struct.unpack("<III", exactly(s, 12))
    body = exactly(s, size - 12)
    if command == 0xFFFFFFFF:
        refused, = struct.unpack_from("<I", body)
        raise RuntimeError("command %d refused: %s" % (refused, Reader(body[4:]).text()))
    return command, Reader(body)


class Reader:
    def __init__(self, body):
        self.b, self.at = body, 0

    def get(self, form):
        values = struct.unpack_from("<" + form, self.b, self.at)
        self.at += struct.calcsize("<" + form)
        return values if len(values) > 1 else values[0]

    def text(self):  # {u32 length + 1, bytes, 0}
        n = self.get("I")
        self.at += n
        return self.b[self.at - n:self.at - 1].decode("utf-8", "replace")

    def block(self):  # {u32 length, bytes, zeros to a multiple of 4}
        n = self.get("I")
        self.at += n + (4 - n % 4) % 4
        return n

    def texts(self, form=""):  # a counted list of [fields,] text
        return [(self.get(form) if form else None, self.text()) for _ in range(self.get("I"))]


def game_structure(r):
    tag, version, platform = r.get("4sII")
    print("protocol %d platform %d" % (version, platform))
    r.get("4s")
    for _ in range(r.get("I")):
        index, name, size = r.get("I"), r.text(), r.block()
        print("code %d %s (%d bytes)" % (index, name, size))
    r.get("4s")
    for _ in range(r.get("I")):
        index, flags, sprite, mask, depth, parent = r.get("6I")
        name, events = r.text(), 0
        for _ in range(11):
            for _ in range(r.get("I")):
                r.get("IIQ"), r.text()
                events += 1
        print("object %d %s (%d events)" % (index, name, events))
    r.get("4s")
    for _ in range(r.get("I")):
        code = r.get("i")
        if code >= 0:
            r.get("Q")
        print("script %s (code %d)" % (r.text(), code))
    r.get("4s")
    functions, builtins = len(r.texts()), len(r.texts())
    globals_, fields = len(r.texts("i")), len(r.texts("i"))
    for _ in range(r.get("I")):
        r.text(), r.texts("i")
    r.get("Q")
    strings = len(r.texts())
    print("names: %d functions, %d built-in variables, %d globals, %d instance variables, %d strings"
          % (functions, builtins, globals_, fields, strings))
    r.get("4s")
    for _ in range(r.get("I")):
        name, code = r.text(), r.get("i")
        if code >= 0:
            r.get("Q")
        for _ in range(r.get("I")):
            r.get("IQ"), r.text(), r.get("I")
        print("room %s" % name)
    r.get("4s")
    for _ in range(r.get("I")):
        name, moments = r.text(), r.get("I")
        for _ in range(moments):
            r.get("IiQ")
        print("timeline %s (%d moments)" % (name, moments))
    print("structure read to its end" if r.at == len(r.b) else "structure has %d bytes more" % (len(r.b) - r.at))


def main():
    s = connect(int(sys.argv[1]))
    if exactly(s, 18) != b"KS:GREETING:v1.00\0":
        sys.exit("not a debugger link")
    s.sendall(struct.pack("<IIII", 0x4C43534B, 0x00010000, 16, 0))
    if struct.unpack("<III", exactly(s, 12)) != (0x5653534B, 0x00010000, 12):
        sys.exit("greeting not acknowledged")
    print("greeted", flush=True)
    send(s, 2)
    game_structure(reply(s)[1])
    send(s, 1, struct.pack("<Ii", 7, 0))  # echo 7, flags 0: profiler off, frames paced
    r = reply(s)[1]
    paused, echo, fps, memory, _ = r.get("IIiIQ")
    print("state: paused %d echo %d" % (paused, echo))
    for line in r.text().splitlines():
        print("console: " + line)
    send(s, 4)
    print("resumed", flush=True)
    if "--until-closed" in sys.argv:
        s.settimeout(60)
        while s.recv(65536):
            pass
        print("closed")


if __name__ == "__main__":
    main()
