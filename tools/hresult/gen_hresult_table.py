#!/usr/bin/env python3
"""Builds diagnostics/HResultTable.inc: every HRESULT name of the platform's
headers with its value, and our English descriptions.

The values are those of the toolchain's headers: the mingw-w64 headers, and
Wine's for the few families mingw-w64 lacks (D3DX10, D3DX11, XACT; Debian
package libwine-dev). The compiler's preprocessor expands each definition;
the expressions are evaluated here.

Where several names share one value, one is kept:
  1. S_OK for 0 and S_FALSE for 1 (PREFERRED);
  2. the family that owns the value's facility (FACILITY_OWNERS; winerror.h
     owns FACILITY_WIN32);
  3. a name defined as that value beats a Win32 code's HRESULT_FROM_WIN32 form;
  4. then the names of winerror.h;
  5. then the order of HEADERS, then the order of definition.

Run it again after changing descriptions.txt; commit its output.
    tools/hresult/gen_hresult_table.py [--check]
"""
import os
import re
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
OUTPUT = os.path.join(ROOT, "device_dx11_mt_dll", "diagnostics", "HResultTable.inc")
DESCRIPTIONS = os.path.join(HERE, "descriptions.txt")

CXX = os.environ.get("KO_CXX", "x86_64-w64-mingw32-g++-posix")
WINE_INCLUDE = os.environ.get("KO_WINE_INCLUDE", "/usr/include/wine/wine/windows")

D3D9_SUCCESS = ["D3D_OK", "S_NOT_RESIDENT", "S_RESIDENT_IN_SHARED_MEMORY", "S_PRESENT_MODE_CHANGED",
                "S_PRESENT_OCCLUDED"]
DI_SUCCESS = ["DI_OK", "DI_NOTATTACHED", "DI_BUFFEROVERFLOW", "DI_PROPNOEFFECT", "DI_NOEFFECT", "DI_POLLEDDEVICE",
              "DI_DOWNLOADSKIPPED", "DI_EFFECTRESTARTED", "DI_TRUNCATED", "DI_SETTINGSNOTSAVED",
              "DI_TRUNCATEDANDRESTARTED", "DI_WRITEPROTECT"]

# (header, where it comes from, names kept: prefixes ending in "_" or exact names; None keeps all)
HEADERS = [
    ("winerror.h", "mingw", None),
    ("dxgi.h", "mingw", ["DXGI_ERROR_", "DXGI_STATUS_"]),
    ("d3d11.h", "mingw", ["D3D11_ERROR_"]),
    ("d3d10.h", "mingw", ["D3D10_ERROR_"]),
    ("d3d9.h", "mingw", ["D3DERR_", "D3DOK_"] + D3D9_SUCCESS),
    ("d3dx11.h", "wine", ["D3DX11_ERR_"]),
    ("d3dx10.h", "wine", ["D3DX10_ERR_"]),
    ("d3dx9.h", "mingw", ["D3DXERR_"]),
    ("ddraw.h", "mingw", ["DDERR_", "DD_OK", "DD_FALSE"]),
    ("d2derr.h", "mingw", ["D2DERR_"]),
    ("dwrite.h", "mingw", ["DWRITE_E_"]),
    ("dinput.h", "mingw", ["DIERR_"] + DI_SUCCESS),
    ("dsound.h", "mingw", ["DSERR_", "DS_OK", "DS_NO_VIRTUALIZATION", "DS_INCOMPLETE"]),
    ("xaudio2.h", "mingw", ["XAUDIO2_E_"]),
    ("xact3.h", "wine", ["XACTENGINE_E_", "XACTENGINE_S_"]),
    ("dxfile.h", "mingw", ["DXFILEERR_", "DXFILE_OK"]),
    ("wbemcli.h", "mingw", ["WBEM_E_", "WBEM_S_", "WBEMESS_E_", "WBEMMOF_E_"]),
    ("vfwmsgs.h", "mingw", ["VFW_E_", "VFW_S_", "E_PROP_ID_UNSUPPORTED", "E_PROP_SET_UNSUPPORTED"]),
]

PREFERRED = {0x00000000: "S_OK", 0x00000001: "S_FALSE"}

# Facility -> name prefixes (or "<header>") of the family that owns it, best first.
FACILITY_OWNERS = {
    0x007: ["<winerror.h>"],
    0x87A: ["DXGI_"],
    0x87C: ["D3D11_"],
    0x879: ["D3D10_"],
    0x876: ["D3DERR_", "D3DOK_", "D3DX11_ERR_", "D3DX10_ERR_", "D3DXERR_", "DDERR_", "DXFILEERR_"],
    0x878: ["DSERR_", "DS_"],
    0x899: ["D2DERR_"],
    0x898: ["DWRITE_E_"],
    0x896: ["XAUDIO2_E_"],
    0xAC7: ["XACTENGINE_"],
}

# winerror.h macros that are not codes: helpers and range markers.
WINERROR_SKIP = re.compile(r"^(_|FACILITY_|SEVERITY_|WINAPI_)|_(FIRST|LAST)$|^DNS_ERROR_(\w+_BASE|MASK)$|"
                          r"^ERROR_IPSEC_IKE_NEG_STATUS_")


def preprocess(headers, use_wine):
    with tempfile.TemporaryDirectory() as tmp:
        source = os.path.join(tmp, "names.cpp")
        with open(source, "w") as f:
            f.write("#include <windows.h>\n")
            for h in headers:
                f.write("#include <%s>\n" % h)
        cmd = [CXX, "-E", "-dD", "-DINITGUID", source]
        if use_wine:
            cmd[1:1] = ["-idirafter", WINE_INCLUDE]
        return subprocess.run(cmd, check=True, capture_output=True, text=True, errors="replace").stdout


def expand(names, headers, use_wine):
    """Asks the preprocessor for the expansion of each macro name."""
    with tempfile.TemporaryDirectory() as tmp:
        source = os.path.join(tmp, "expand.cpp")
        with open(source, "w") as f:
            f.write("#include <windows.h>\n")
            for h in headers:
                f.write("#include <%s>\n" % h)
            for n in names:
                f.write('@KO@ "%s" %s\n' % (n, n))
        cmd = [CXX, "-E", "-P", "-DINITGUID", source]
        if use_wine:
            cmd[1:1] = ["-idirafter", WINE_INCLUDE]
        text = subprocess.run(cmd, check=True, capture_output=True, text=True, errors="replace").stdout
    result = {}
    for line in text.splitlines():
        m = re.match(r'@KO@ "(\w+)" (.*)$', line)
        if m:
            result[m.group(1)] = m.group(2).strip()
    return result


# --- a small evaluator of C integer constant expressions -------------------

SIGNED_TYPES = {"HRESULT", "LONG", "long", "int", "INT", "SCODE", "signed", "short", "NTSTATUS", "__LONG32", "LRESULT"}
UNSIGNED_TYPES = {"ULONG", "DWORD", "unsigned", "UINT", "USHORT", "WORD", "ULONG32", "DWORD32"}
TOKEN = re.compile(r"\s*(0[xX][0-9a-fA-F]+|\d+|[A-Za-z_]\w*|<<|>>|<=|>=|==|!=|&&|\|\||[-+~!*/%&|^()?:<>,])")


class EvalError(Exception):
    pass


def tokenize(text):
    tokens, pos = [], 0
    text = text.strip()
    while pos < len(text):
        m = TOKEN.match(text, pos)
        if not m:
            raise EvalError("bad token in %r" % text)
        tok = m.group(1)
        if tok[0].isdigit():
            num = text[m.start(1):]
            nm = re.match(r"(0[xX][0-9a-fA-F]+|\d+)([uUlL]*)", num)
            tok = nm.group(1)
            pos = m.start(1) + nm.end()
            tokens.append(("num", int(tok, 16) if tok[:2].lower() == "0x" else int(tok, 8) if tok != "0" and tok[0] == "0" else int(tok)))
            continue
        pos = m.end()
        tokens.append(("id", tok) if (tok[0].isalpha() or tok[0] == "_") else ("op", tok))
    return tokens


def s32(v):
    v &= 0xFFFFFFFF
    return v - 0x100000000 if v & 0x80000000 else v


class Parser:
    def __init__(self, tokens, env):
        self.t, self.i, self.env = tokens, 0, env

    def peek(self, k=0):
        return self.t[self.i + k] if self.i + k < len(self.t) else (None, None)

    def take(self, op=None):
        tok = self.peek()
        if op is not None and tok != ("op", op):
            raise EvalError("expected %s" % op)
        self.i += 1
        return tok

    def parse(self):
        v = self.ternary()
        if self.i != len(self.t):
            raise EvalError("trailing tokens")
        return v

    def ternary(self):
        c = self.binary(0)
        if self.peek() == ("op", "?"):
            self.take()
            a = self.ternary()
            self.take(":")
            b = self.ternary()
            return a if c else b
        return c

    LEVELS = [["||"], ["&&"], ["|"], ["^"], ["&"], ["==", "!="], ["<", ">", "<=", ">="], ["<<", ">>"], ["+", "-"],
              ["*", "/", "%"]]

    def binary(self, level):
        if level == len(self.LEVELS):
            return self.unary()
        v = self.binary(level + 1)
        while self.peek()[0] == "op" and self.peek()[1] in self.LEVELS[level]:
            op = self.take()[1]
            r = self.binary(level + 1)
            v = {"||": lambda: int(bool(v or r)), "&&": lambda: int(bool(v and r)), "|": lambda: v | r,
                 "^": lambda: v ^ r, "&": lambda: v & r, "==": lambda: int(v == r), "!=": lambda: int(v != r),
                 "<": lambda: int(v < r), ">": lambda: int(v > r), "<=": lambda: int(v <= r),
                 ">=": lambda: int(v >= r), "<<": lambda: v << r, ">>": lambda: v >> r, "+": lambda: v + r,
                 "-": lambda: v - r, "*": lambda: v * r, "/": lambda: int(v / r), "%": lambda: v % r}[op]()
        return v

    def cast_type(self):
        """Length of a parenthesised type name at the cursor, or 0."""
        k, words = 1, []
        while self.peek(k)[0] == "id":
            words.append(self.peek(k)[1])
            k += 1
        if words and self.peek(k) == ("op", ")") and all(w in SIGNED_TYPES | UNSIGNED_TYPES for w in words):
            return k + 1, ("unsigned" if any(w in UNSIGNED_TYPES for w in words) else "signed")
        return 0, None

    def unary(self):
        kind, tok = self.peek()
        if kind == "op" and tok in "-+~!":
            self.take()
            v = self.unary()
            return {"-": -v, "+": v, "~": ~v, "!": int(not v)}[tok]
        if (kind, tok) == ("op", "("):
            n, sign = self.cast_type()
            if n:
                self.i += n
                v = self.unary()
                return s32(v) if sign == "signed" else v & 0xFFFFFFFF
            self.take()
            v = self.ternary()
            self.take(")")
            return v
        if kind == "num":
            self.take()
            return tok
        if kind == "id":
            self.take()
            if self.peek() == ("op", "("):
                self.take()
                args = [self.ternary()]
                while self.peek() == ("op", ","):
                    self.take()
                    args.append(self.ternary())
                self.take(")")
                if tok == "HRESULT_FROM_WIN32" and len(args) == 1:
                    x = s32(args[0])
                    return x if x <= 0 else s32((x & 0xFFFF) | (7 << 16) | 0x80000000)
                raise EvalError("function %s" % tok)
            if tok in self.env:
                return self.env[tok]
            raise EvalError("identifier %s" % tok)
        raise EvalError("unexpected %r" % (tok,))


def evaluate(text, env):
    return Parser(tokenize(text), env).parse() & 0xFFFFFFFF


# --- collecting the names ---------------------------------------------------

def keep(name, filters):
    if filters is None:
        return not WINERROR_SKIP.search(name)
    return any(name.startswith(f) if f.endswith("_") else name == f for f in filters)


def collect(origin):
    headers = [h for h, o, _ in HEADERS if o == origin]
    filters = {h: f for h, o, f in HEADERS if o == origin}
    text = preprocess(headers, origin == "wine")
    current, macros, bodies = None, [], {h: [] for h in headers}
    for line in text.splitlines():
        m = re.match(r'# \d+ "([^"]+)"', line)
        if m:
            current = os.path.basename(m.group(1))
            continue
        if current not in filters:
            continue
        m = re.match(r"#define (\w+)(\(?)\s*(.*)$", line)
        if m:
            if not m.group(2) and m.group(3).strip() and keep(m.group(1), filters[current]):
                macros.append((current, m.group(1), m.group(3).strip()))
            continue
        if not line.startswith("#"):
            bodies[current].append(line)
    expansions = expand([n for _, n, _ in macros], headers, origin == "wine")
    entries = []
    for header, name, raw in macros:
        try:
            value = evaluate(expansions[name], {})
        except (EvalError, KeyError):
            continue
        entries.append((header, name, value, raw))
    for header in headers:
        body = " ".join(bodies[header])
        for em in re.finditer(r"\benum\b\s*\w*\s*\{([^}]*)\}", body):
            env, nxt = {}, 0
            for item in em.group(1).split(","):
                item = item.strip()
                if not item:
                    continue
                im = re.match(r"(\w+)\s*(?:=\s*(.*))?$", item, re.S)
                if not im:
                    break
                try:
                    value = evaluate(im.group(2), env) if im.group(2) else nxt & 0xFFFFFFFF
                except EvalError:
                    break
                env[im.group(1)] = value
                nxt = value + 1
                if keep(im.group(1), filters[header]):
                    entries.append((header, im.group(1), value, im.group(2) or ""))
    return entries


def load_descriptions():
    result = {}
    with open(DESCRIPTIONS, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            name, sep, text = line.partition("\t")
            if not sep or name in result:
                sys.exit("%s:%d: expected NAME<TAB>description, once per name" % (DESCRIPTIONS, number))
            result[name] = text
    return result


def rank(candidate):
    value, name, header, order, derived = candidate
    facility = (value >> 16) & 0x7FF
    owners = FACILITY_OWNERS.get(facility, [])
    owner_rank = next((i for i, p in enumerate(owners) if (p == "<%s>" % header or name.startswith(p))), len(owners))
    header_rank = [h for h, _, _ in HEADERS].index(header)
    return (PREFERRED.get(value) != name, owner_rank, derived, header != "winerror.h", header_rank, order)


def c_string(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def main():
    entries = collect("mingw") + collect("wine")
    candidates, seen = [], set()
    for order, (header, name, value, raw) in enumerate(entries):
        if (name, value) in seen:
            continue
        seen.add((name, value))
        candidates.append((value, name, header, order, False))
        if header == "winerror.h" and 0 < value < 0x10000 and "HRESULT" not in raw:
            derived = 0x80070000 | value
            if (name, derived) not in seen:
                seen.add((name, derived))
                candidates.append((derived, name, header, order, True))

    names = {c[1] for c in candidates}
    descriptions = load_descriptions()
    unknown = sorted(set(descriptions) - names)
    if unknown:
        sys.exit("descriptions for names the headers do not define: " + ", ".join(unknown))

    by_value = {}
    for c in candidates:
        by_value.setdefault(c[0], []).append(c)
    rows = []
    for value in sorted(by_value):
        group = sorted(by_value[value], key=rank)
        chosen = group[0][1]
        text = descriptions.get(chosen)
        if text is None:
            text = next((descriptions[c[1]] for c in group if c[1] in descriptions), None)
        rows.append((value, chosen, text))

    lines = ["// Generated by tools/hresult/gen_hresult_table.py from the toolchain's headers",
             "// and tools/hresult/descriptions.txt. Do not edit: run the script again.",
             "// %d codes, %d with a description; sorted by value." % (len(rows), sum(1 for r in rows if r[2] is not None))]
    for value, name, text in rows:
        lines.append("{0x%08Xu, %s, %s}," % (value, c_string(name), c_string(text) if text is not None else "nullptr"))
    output = "\n".join(lines) + "\n"

    if "--check" in sys.argv:
        with open(OUTPUT, encoding="utf-8") as f:
            if f.read() != output:
                sys.exit("HResultTable.inc is out of date")
        return
    with open(OUTPUT, "w", encoding="utf-8", newline="\n") as f:
        f.write(output)
    shared = sum(1 for v in by_value.values() if len(v) > 1)
    print("%d codes (%d values with several names), %d descriptions" % (len(rows), shared, len(descriptions)))


if __name__ == "__main__":
    main()
