#!/usr/bin/env python3
# A small client for the runner's remote debugger (docs/Debugger.md), using
# only the standard library: it connects to 127.0.0.1:PORT, answers the
# greeting, reads the game's structure (command 2) and the game state
# (command 1), lets the game run (command 4) and, with --until-closed, waits
# until the runner closes the link. With --profile FRAMES it switches the frame
# profiler on, gathers the profile of at least FRAMES frames from the game
# state replies and prints it as the runner's profile dump does (a row a
# section, script, event code or built-in, named from the game's structure),
# then each path of nested sections. Start the runner first:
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


# The runner's sections (profile key kind 6), by id.
SECTIONS = ["HandleCollision", "Collision_Instance", "Compute_BoundingBox", "PreciseCollision", "HandleStep",
            "HandleInstanceMovement", "PhysicsWorldUpdate", "UpdateActiveLists", "HandleAlarm", "HandleMouse",
            "HandleOther", "ParticleSystem_UpdateAll", "DrawRoom", "DrawTheRoom", "GraphicsFlush", "SpriteDraw",
            "SpriteDrawSimple", "SoundTick", "ProcessMessages", "Mainloop_Process", "RoomSpeedSync", "DoAStep",
            "RoundTrip", "ProfileCode", "TickDebugger", "Start_Frame", "End_Frame"]

# What the structure names: code units and built-ins by index (the profile's keys name them so).
names = {"code": {}, "functions": []}


def key_name(key):
    kind, index = divmod(key, 100000)
    if kind == 6 and index < len(SECTIONS):
        return "[%s]" % SECTIONS[index]
    if kind == 1 and names["code"].get(index):
        return names["code"][index]
    if kind == 0 and index < len(names["functions"]):
        return names["functions"][index]
    return "<?>"


def game_structure(r, show=True):
    out = print if show else (lambda *args: None)
    tag, version, platform = r.get("4sII")
    out("protocol %d platform %d" % (version, platform))
    r.get("4s")
    for _ in range(r.get("I")):
        index, name, size = r.get("I"), r.text(), r.block()
        names["code"][index] = name
        out("code %d %s (%d bytes)" % (index, name, size))
    r.get("4s")
    for _ in range(r.get("I")):
        index, flags, sprite, mask, depth, parent = r.get("6I")
        name, events = r.text(), 0
        for _ in range(11):
            for _ in range(r.get("I")):
                r.get("IIQ"), r.text()
                events += 1
        out("object %d %s (%d events)" % (index, name, events))
    r.get("4s")
    for _ in range(r.get("I")):
        code = r.get("i")
        if code >= 0:
            r.get("Q")
        out("script %s (code %d)" % (r.text(), code))
    r.get("4s")
    names["functions"] = [name for _, name in r.texts()]
    functions, builtins = len(names["functions"]), len(r.texts())
    globals_, fields = len(r.texts("i")), len(r.texts("i"))
    for _ in range(r.get("I")):
        r.text(), r.texts("i")
    r.get("Q")
    strings = len(r.texts())
    out("names: %d functions, %d built-in variables, %d globals, %d instance variables, %d strings"
          % (functions, builtins, globals_, fields, strings))
    r.get("4s")
    for _ in range(r.get("I")):
        name, code = r.text(), r.get("i")
        if code >= 0:
            r.get("Q")
        for _ in range(r.get("I")):
            r.get("IQ"), r.text(), r.get("I")
        out("room %s" % name)
    r.get("4s")
    for _ in range(r.get("I")):
        name, moments = r.text(), r.get("I")
        for _ in range(moments):
            r.get("IiQ")
        out("timeline %s (%d moments)" % (name, moments))
    out("structure read to its end" if r.at == len(r.b) else "structure has %d bytes more" % (len(r.b) - r.at))


class Profile:
    """The profile of the frames gathered so far: rows by key, and the calls of each path of keys."""

    def __init__(self):
        self.frames, self.rows, self.paths = 0, {}, {}

    def add(self, r):  # the profile at the end of a game state reply
        frames = r.get("i")
        if frames == 0:
            return
        r.get("fff")
        count = r.get("i")
        nodes = [r.get("IIIii") for _ in range(count)] if count > 1 else []
        self.frames += frames
        for key, calls, micros, _, _ in nodes[1:]:
            row = self.rows.setdefault(key, [0, 0])
            row[0] += calls
            row[1] += micros
        # Each path from the root, by the nodes' first-child and next-sibling links.
        stack = [(nodes[0][3], ())] if nodes else []
        while stack:
            at, above = stack.pop()
            while 0 < at < len(nodes):
                key, calls, _, child, sibling = nodes[at]
                path = above + (key,)
                self.paths[path] = self.paths.get(path, 0) + calls
                stack.append((child, path))
                at = sibling

    def show(self):
        print("profile frames %d" % self.frames)
        print("profile %-50s %-12s %-12s %s" % ("CALL", "MS/FRAME", "MS/CALL", "CALLS/FRAME"))
        for key, (calls, micros) in sorted(self.rows.items(), key=lambda item: -item[1][1]):
            print("profile %-50s %-12.3f %-12.3f %.3f" % (key_name(key), micros / self.frames / 1000.0,
                                                          micros / calls / 1000.0 if calls else 0.0,
                                                          calls / self.frames))
        for path, calls in sorted(self.paths.items()):
            print("profile path %s: %d" % (" > ".join(key_name(key) for key in path), calls))


def state(s, flags):
    """Asks for the game state (flags bit 0: profiler on); the reply's reader, at the profile."""
    send(s, 1, struct.pack("<Ii", 7, flags))
    r = reply(s)[1]
    r.get("IIiIQ")
    r.text()
    return r


def gather_profile(s, frames):
    profile = Profile()
    try:
        while profile.frames < frames:
            time.sleep(0.05)
            profile.add(state(s, 1))
        # Script units are made when first called: the structure read again names them too.
        send(s, 2)
        game_structure(reply(s)[1], show=False)
    except EOFError:  # the game ended first
        pass
    profile.show()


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
    if "--profile" in sys.argv:
        state(s, 1)  # the profiler on from the first frame
    send(s, 4)
    print("resumed", flush=True)
    if "--profile" in sys.argv:
        gather_profile(s, int(sys.argv[sys.argv.index("--profile") + 1]))
        sys.stdout.flush()
    if "--until-closed" in sys.argv:
        s.settimeout(60)
        while s.recv(65536):
            pass
        print("closed")


if __name__ == "__main__":
    main()
