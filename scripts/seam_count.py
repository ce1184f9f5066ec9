#!/usr/bin/env python3
"""Counts the global indirection slots of the runner: the places a function is installed at run time
for another layer (or a test) to call through.

A slot is
  - a `Hook<>` or `Stage<>` object (a global, or a field of any struct);
  - a plain function pointer that is a global (declared `extern`, or defined at file scope), named by
    its own declarator or by an alias of a function-pointer type;
  - a plain function-pointer field of a struct or class that has a global instance (`g_Name`);
  - a pointer to an abstract interface (a backend object) that is a global or a field of a global;
  - a function another module adds to a layer's list of up-calls through a registrar (a function whose
    name says Add or Register and whose one parameter is a function-pointer alias), named
    `Registrar(function)`.
Fields are named `Struct::field`, so two seams' fields of one name count twice. Each counted slot is
printed with its reason: the comment above its declaration (a slot of a group takes the group's comment),
or its call for a registrar's list; a slot with none says so.

Not counted, listed after the count with the reason:
  - tables of entry points of an outside library (the Steam API), which are one variant table
    filled from the library, and debug-draw sinks that stand for the drawing calls;
  - stand-ins for the outside world that hold the program's own function from the start and that
    only tests replace (the clock, the sleep, the thread start, the CD driver), and the platform's
    back ends of a service (the store, the achievement service), chosen at start-up, not reached up to.
Usage (from the repository root): python3 scripts/seam_count.py [-v]
"""
import os
import re
import signal
import sys

TOPS = ('runner', 'platform')

# name -> reason; a name is a global (`g_X`), a struct (`Struct`) or a field (`Struct::field`).
EXCLUDED = {
    'SteamExports': 'the Steam library\'s entry points, filled from the library as one table',
    'SteamHandler': 'a Steam callback object: the library calls back the request that made it',
    'PhysicsDrawSink': 'a debug-draw sink: the drawing calls the physics debug view makes',
    'RunClock': 'the clock and the sleep: the program\'s own from the start, a test\'s clock replaces them',
    'CProfiler::clock': 'the profiler\'s clock: the runner\'s own unless a test sets one',
    'TimingMarkers::clock': 'the timing markers\' clock: the runner\'s own unless a test sets one',
    'g_HttpStartThread': 'the thread start of a request: the program\'s own, a test makes it fail',
    'g_MciDriver': 'the CD driver: none on this platform, a test drives a disc',
    'g_IAPStore': 'the store back end: this platform\'s (no store) from the start, a test sells through its own',
    'g_AchievementService': 'the achievement back end: none on this platform, a test answers as one',
}


def strip_comments(text):
    text = re.sub(r'/\*.*?\*/', lambda m: '\n' * m.group(0).count('\n'), text, flags=re.S)
    text = re.sub(r'//[^\n]*', '', text)
    # String and character literals hold no declarations.
    return re.sub(r'"(?:\\.|[^"\\\n])*"', '""', text)


def sources():
    for top in TOPS:
        for folder, _, files in os.walk(top):
            for name in sorted(files):
                if name.endswith(('.h', '.cpp')):
                    path = os.path.join(folder, name)
                    with open(path, errors='replace') as f:
                        yield path, strip_comments(f.read())


def matching_brace(text, open_at):
    depth = 0
    for i in range(open_at, len(text)):
        if text[i] == '{':
            depth += 1
        elif text[i] == '}':
            depth -= 1
            if depth == 0:
                return i
    return len(text)


def top_level_statements(body):
    """The statements of a struct body outside nested braces (member functions' bodies), each with the
    offset of its first character in the body."""
    out, depth, start = [], 0, 0
    for i, c in enumerate(body):
        if c == '{':
            if depth == 0:
                out.append((start, body[start:i]))
            depth += 1
        elif c == '}':
            depth -= 1
            if depth == 0:
                start = i + 1
        elif c == ';' and depth == 0:
            out.append((start, body[start:i]))
            start = i + 1
    return [(at + len(s) - len(s.lstrip()), s.strip()) for at, s in out if s.strip()]


def line_of(text, offset):
    return text.count('\n', 0, offset) + 1


def reason_above(lines, line):
    """The comment that gives a declaration's reason: the comment block above it, past the other
    declarations of its group (which share the comment); else a comment at the end of its own line."""
    i = line - 2
    while i >= 0:
        stripped = lines[i].strip()
        if stripped.startswith('//'):
            block = []
            while i >= 0 and lines[i].strip().startswith('//'):
                block.append(lines[i].strip()[2:].strip())
                i -= 1
            return ' '.join(reversed(block))
        if not stripped or stripped.endswith('{') or stripped.startswith(('}', '#', 'public', 'private', 'protected')):
            break
        i -= 1
    own = lines[line - 1] if 0 < line <= len(lines) else ''
    if '//' in own:
        return own.split('//', 1)[1].strip()
    return ''


HOOK = re.compile(r'\b(?:Hook|Stage)<.*>\s+(\w+)\s*(?:$|[={(])', re.S)
FN_DECLARATOR = re.compile(r'^[\w:<>*&,\s]*?\(\s*\*\s*(\w+)\s*\)\s*\(', re.S)
ALIAS = re.compile(r'\busing\s+(\w+)\s*=\s*[^;]*?\(\s*\*\s*\)\s*\(')
TYPEDEF = re.compile(r'\btypedef\s+[^;]*?\(\s*\*\s*(\w+)\s*\)\s*\(')


def main():
    # Read through `head`: a closed pipe ends the listing quietly.
    signal.signal(signal.SIGPIPE, signal.SIG_DFL)
    verbose = '-v' in sys.argv
    files = dict(sources())
    everything = '\n'.join(files.values())
    aliases = set(ALIAS.findall(everything)) | set(TYPEDEF.findall(everything))
    # Abstract interfaces: `IName` classes with a pure virtual function.
    interfaces = set()
    for m in re.finditer(r'\b(?:struct|class)\s+(I[A-Z]\w*)\s*(?::[^;{]*)?\{', everything):
        if re.search(r'\)\s*(?:const\s*)?=\s*0\s*;', everything[m.end():matching_brace(everything, m.end() - 1)]):
            interfaces.add(m.group(1))

    def alias_member(statement):
        m = re.match(r'^(?:static\s+|inline\s+|extern\s+|const\s+)*(\w+)\s+(\w+)\s*(?:=.*)?$', statement, re.S)
        if m and m.group(1) in aliases:
            return m.group(2)
        return None

    def interface_member(statement):
        m = re.match(r'^(?:static\s+|inline\s+|extern\s+)*(I[A-Z]\w*)\s*\*\s*(\w+)\s*(?:=.*)?$', statement, re.S)
        if m and m.group(1) in interfaces:
            return m.group(2)
        return None

    slots = {}  # name -> (kind, file)
    places = {}  # name -> [(file, line)] of its declarations, definitions and registrations
    # Struct fields.
    # One pass over the text for every `Type g_name` declaration; a struct's global is its first one.
    globals_of = {}
    structs = set(re.findall(r'\b(?:struct|class)\s+(\w+)', everything))
    for g in re.finditer(r'^[ \t]*(?:extern\s+)?(?:inline\s+)?(\w+)\s+(g_\w+)\s*[;={]', everything, re.M):
        if g.group(1) in structs:
            globals_of.setdefault(g.group(1), g.group(2))
    for path, text in files.items():
        for m in re.finditer(r'\b(?:struct|class)\s+(\w+)\s*(?:final\s*)?(?::[^;{]*)?\{', text):
            struct = m.group(1)
            end = matching_brace(text, m.end() - 1)
            for at, statement in top_level_statements(text[m.end():end]):
                where = (path, line_of(text, m.end() + at))
                statement = re.sub(r'^(?:public|private|protected)\s*:\s*', '', statement)
                if statement.startswith(('using ', 'typedef ', 'friend ', 'template')):
                    continue
                h = HOOK.search(statement)
                if h and not statement.startswith('return'):
                    slots[f'{struct}::{h.group(1)}'] = ('Hook', path)
                    places.setdefault(f'{struct}::{h.group(1)}', []).append(where)
                    continue
                if struct not in globals_of:
                    continue
                name = None
                f = FN_DECLARATOR.match(statement)
                if f and not re.match(r'^\w[\w:<>*&\s]*\s\w+\s*\(', statement):
                    name = f.group(1)
                name = name or alias_member(statement) or interface_member(statement)
                if name:
                    slots[f'{struct}::{name}'] = ('field of ' + globals_of[struct], path)
                    places.setdefault(f'{struct}::{name}', []).append(where)
    # Globals: file-scope statements (column 0) and extern declarations.
    for path, text in files.items():
        for line in re.finditer(r'^[A-Za-z_][^;{}]*;', text, re.M):
            statement = line.group(0).rstrip(';').strip()
            statement = re.sub(r'^(?:extern\s+|static\s+|inline\s+)+', '', statement)
            if statement.startswith(('using ', 'typedef ', 'return', 'template', 'friend ', '#')):
                continue
            where = (path, line_of(text, line.start()))
            h = HOOK.search(statement)
            if h:
                slots.setdefault(h.group(1), ('Hook', path))
                places.setdefault(h.group(1), []).append(where)
                continue
            name = None
            f = FN_DECLARATOR.match(statement)
            if f and not re.match(r'^\w[\w:<>*&\s]*\s\w+\s*\(', statement):
                name = f.group(1)
            name = name or alias_member(statement) or interface_member(statement)
            if name and not statement.startswith('const'):
                slots.setdefault(name, ('global', path))
                places.setdefault(name, []).append(where)

    # Lists of up-calls: a registrar (`Layer_AddSomething`) takes one function pointer of an alias type and
    # keeps it in a list the layer calls later; every function a file other than the registrar's own
    # adds to it is one slot.
    registrar = re.compile(r'^[\w:<>*&\s]*?\b(\w*(?:Add|Register)\w*)\s*\(\s*(?:const\s+)?(\w+)\s+\w+\s*\)\s*;', re.M)
    registrars = {}  # name -> the header that declares it
    for path, text in files.items():
        for m in registrar.finditer(text):
            if m.group(2) in aliases and path.endswith('.h'):
                registrars.setdefault(m.group(1), path)
    if registrars:
        call = re.compile(r'\b(' + '|'.join(sorted(registrars)) + r')\s*\(\s*&?\s*([\w:]+)\s*\)\s*;')
        for path, text in files.items():
            for m in call.finditer(text):
                if os.path.splitext(path)[0] != os.path.splitext(registrars[m.group(1)])[0]:
                    slots.setdefault(f'{m.group(1)}({m.group(2)})', ('added to a list', path))
                    places.setdefault(f'{m.group(1)}({m.group(2)})', []).append((path, line_of(text, m.start())))

    def excluded(name):
        if name in EXCLUDED:
            return EXCLUDED[name]
        struct = name.split('::')[0]
        return EXCLUDED.get(struct) if '::' in name else None

    originals = {}

    def reason(name):
        # A header's comment first: the declaration says why; a definition's or a call's comment else.
        for path, line in sorted(places.get(name, []), key=lambda p: not p[0].endswith('.h')):
            if path not in originals:
                with open(path, errors='replace') as f:
                    originals[path] = f.read().split('\n')
            found = reason_above(originals[path], line)
            if found:
                return found
        return '(no reason given above it)'

    counted = {n: v for n, v in slots.items() if not excluded(n)}
    print(len(counted))
    for name in sorted(counted, key=lambda n: (counted[n][1], n)):
        kind, path = counted[name]
        print(f'  {name:<48} {kind:<28} {path}' if verbose else f'  {name}')
        print(f'      {reason(name)}')
    left_out = sorted(n for n in slots if excluded(n))
    if left_out:
        print('not counted:')
        for name in left_out:
            print(f'  {name}: {excluded(name)}')


if __name__ == '__main__':
    main()
