#!/usr/bin/env python3
"""The repository's rules, checked mechanically (called by scripts/check).

Who may include whom comes from the build itself: CMake's file API lists every
target, its sources and every target it links, so the allowed set follows the
DEPS of each folder and cannot drift from a list kept here.
"""

import glob
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

SOURCE_EXTS = (".cpp", ".h")
INCLUDE_RE = re.compile(rb'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
QT_HEADER_RE = re.compile(r"^(Qt[A-Za-z]*/|Q[A-Z][A-Za-z]*(\.h)?$)")
PROGRAM_MAIN_RE = re.compile(r"^(main|[A-Za-z]+Main)\.cpp$")


class Finding:
    def __init__(self, path, line, rule, text):
        self.path, self.line, self.rule, self.text = path, line, rule, text

    def __str__(self):
        return f"{self.path}:{self.line}: [{self.rule}] {self.text}"


def listed_files(root):
    """Tracked and new (not ignored) files when in git, else a walk that skips build folders."""
    try:
        out = subprocess.run(["git", "-C", root, "ls-files", "-co", "--exclude-standard", "-z"],
                             check=True, capture_output=True).stdout
        files = [f for f in out.decode().split("\0") if f]
        return sorted(f for f in files if os.path.isfile(os.path.join(root, f)))
    except (subprocess.CalledProcessError, FileNotFoundError):
        pass
    files = []
    for dirpath, dirnames, filenames in os.walk(root):
        dirnames[:] = [d for d in dirnames if not d.startswith(".") and
                       not os.path.exists(os.path.join(dirpath, d, "CMakeCache.txt"))]
        if os.path.abspath(dirpath) == os.path.abspath(root) and "build" in dirnames:
            dirnames.remove("build")
        for name in filenames:
            files.append(os.path.relpath(os.path.join(dirpath, name), root))
    return sorted(files)


def in_ui_folder(path):
    return "ui" in path.split("/")[:-1]


# --- the target graph --------------------------------------------------------------------------


class Targets:
    def __init__(self, reply_dir):
        index = sorted(glob.glob(os.path.join(reply_dir, "index-*.json")))[-1]
        with open(index) as f:
            codemodel_file = json.load(f)["reply"]["codemodel-v2"]["jsonFile"]
        with open(os.path.join(reply_dir, codemodel_file)) as f:
            config = json.load(f)["configurations"][0]
        self.type = {}
        self.deps = {}
        self.sources = {}
        self.cp932 = set()
        for ref in config["targets"]:
            with open(os.path.join(reply_dir, ref["jsonFile"])) as f:
                t = json.load(f)
            name = t["name"]
            self.type[name] = t["type"]
            if any(frag.get("fragment") == "-fexec-charset=CP932"
                   for group in t.get("compileGroups", [])
                   for frag in group.get("compileCommandFragments", [])):
                self.cp932.add(name)
            self.deps[name] = {d["id"].split("::")[0] for d in t.get("dependencies", [])}
            self.sources[name] = [s["path"] for s in t.get("sources", [])
                                  if not os.path.isabs(s["path"]) and s["path"].endswith(".cpp")]
        self.owners_of_source = {}
        for name, srcs in self.sources.items():
            for s in srcs:
                self.owners_of_source.setdefault(s, set()).add(name)
        # Headers are not sources: a header belongs to the target that compiles its .cpp, else
        # to the targets whose sources sit in its folder (or the nearest folder above), the
        # libraries there when there are any (a test folder has only its test program).
        self.targets_in_dir = {}
        for name, srcs in self.sources.items():
            for s in srcs:
                self.targets_in_dir.setdefault(os.path.dirname(s), set()).add(name)
        for d, names in self.targets_in_dir.items():
            libraries = {n for n in names if self.type[n].endswith("LIBRARY")}
            self.targets_in_dir[d] = libraries or names

    def nearest(self, d):
        while True:
            if d in self.targets_in_dir:
                return self.targets_in_dir[d]
            if not d:
                return set()
            d = os.path.dirname(d)

    @staticmethod
    def tests_root(path):
        parts = path.split("/")[:-1]
        return "/".join(parts[:parts.index("tests") + 1]) if "tests" in parts else None

    def compiled_in(self, path):
        """The targets that compile the file, or for a header the ones that compile its .cpp."""
        stem, _ = os.path.splitext(path)
        return self.owners_of_source.get(path) or self.owners_of_source.get(stem + ".cpp", set())

    def owners(self, path, including=False):
        """The targets a file belongs to: as seen by the files that include it, or (including)
        the ones whose links it may draw on for its own includes."""
        compiled = self.compiled_in(path)
        if compiled:
            return compiled
        root = self.tests_root(path)
        if root is not None and not including:
            # A header-only test fixture serves the tests of its folder and of the folders
            # above that link it, so to them it counts as part of the folder it tests.
            return self.nearest(os.path.dirname(root))
        if root is not None:
            programs = {t for d, names in self.targets_in_dir.items()
                        if d == root or d.startswith(root + "/") for t in names}
            if programs:
                return programs
        return self.nearest(os.path.dirname(path))

    def reachable(self, names):
        seen = set(names)
        todo = list(names)
        while todo:
            for d in self.deps.get(todo.pop(), ()):
                if d not in seen:
                    seen.add(d)
                    todo.append(d)
        return seen

    def reached_from_cp932(self, path):
        """Whether a CP932 unit may include the header: a target compiled as CP932 links the
        header's target. A test fixture counts only for the tests that actually include it."""
        if self.tests_root(path) is not None and not self.compiled_in(path):
            return False
        owners = self.owners(path)
        return any(owners & self.reachable({t}) for t in self.cp932)

    def is_program_main(self, path):
        if "tests" in path.split("/") or not PROGRAM_MAIN_RE.match(os.path.basename(path)):
            return False
        return any(self.type[t] == "EXECUTABLE" for t in self.owners_of_source.get(path, ()))


def configure(root, build_dir):
    query = os.path.join(build_dir, ".cmake", "api", "v1", "query", "codemodel-v2")
    os.makedirs(os.path.dirname(query), exist_ok=True)
    open(query, "a").close()
    args = ["cmake", "-S", root, "-B", build_dir, "-DKUROFEL_BUILD_TESTS=ON",
            "-DKUROFEL_BUILD_BENCH=ON"]
    if shutil.which("ninja") and not os.path.exists(os.path.join(build_dir, "CMakeCache.txt")):
        args += ["-G", "Ninja"]
    r = subprocess.run(args, capture_output=True, text=True)
    if r.returncode != 0:
        sys.stderr.write(r.stdout + r.stderr)
        sys.exit("check: cmake could not configure the tree, so the layers cannot be read")
    return os.path.join(build_dir, ".cmake", "api", "v1", "reply")


# --- the rules ---------------------------------------------------------------------------------


def resolve_include(includer, name, files):
    for candidate in (os.path.normpath(os.path.join(os.path.dirname(includer), name)),
                      os.path.normpath(name)):
        if candidate in files:
            return candidate
    return None


def check_includes(root, files, targets, graph):
    """Layer and Qt findings; fills graph with each file's includes that resolve in the tree."""
    findings = []
    known = set(files)
    for path in files:
        if not path.endswith(SOURCE_EXTS):
            continue
        with open(os.path.join(root, path), "rb") as f:
            lines = f.read().split(b"\n")
        owners = targets.owners(path, including=True)
        allowed = targets.reachable(owners)
        qt_allowed = in_ui_folder(path) or targets.is_program_main(path)
        for number, line in enumerate(lines, 1):
            m = INCLUDE_RE.match(line)
            if not m:
                continue
            name = m.group(2).decode("utf-8", "replace").strip()
            if QT_HEADER_RE.match(name) and not qt_allowed:
                findings.append(Finding(path, number, "qt-outside-ui",
                                        f"<{name}>: Qt belongs in ui/ folders and the programs' "
                                        "main files"))
                continue
            target_file = resolve_include(path, name, known)
            if target_file is None:
                continue
            graph.setdefault(path, set()).add(target_file)
            if not owners:
                continue
            their_owners = targets.owners(target_file)
            if their_owners and not (their_owners & allowed):
                findings.append(Finding(
                    path, number, "layer",
                    f"includes {target_file} of {', '.join(sorted(their_owners))}, which "
                    f"{', '.join(sorted(owners))} does not link (include only from lower layers "
                    "named in DEPS)"))
    return findings


def code_outside_comments(data):
    """The bytes of C++ source with comments blanked (newlines kept), strings and raw strings kept."""
    out = bytearray()
    i, n = 0, len(data)
    while i < n:
        c = data[i:i + 1]
        two = data[i:i + 2]
        if two == b"//":
            j = data.find(b"\n", i)
            j = n if j < 0 else j
            # A backslash at the end continues a line comment onto the next line.
            while j < n and data[j - 1:j] == b"\\":
                k = data.find(b"\n", j + 1)
                j = n if k < 0 else k
            out += bytes(0x0A if ch == 0x0A else 0x20 for ch in data[i:j])
            i = j
        elif two == b"/*":
            j = data.find(b"*/", i + 2)
            j = n if j < 0 else j + 2
            out += bytes(0x0A if ch == 0x0A else 0x20 for ch in data[i:j])
            i = j
        elif c == b'"' and re.search(rb'(?:^|[^A-Za-z0-9_])(?:u8|u|U|L)?R$', bytes(data[max(0, i - 3):i])):
            m = re.match(rb'"([^()\\\s]{0,16})\(', data[i:])
            if not m:
                out += c
                i += 1
                continue
            end = data.find(b")" + m.group(1) + b'"', i)
            j = n if end < 0 else end + len(m.group(1)) + 2
            out += data[i:j]
            i = j
        elif c == b"'" and i > 0 and data[i - 1:i].isalnum():
            # A digit separator, not a character literal.
            out += c
            i += 1
        elif c in (b'"', b"'"):
            j = i + 1
            while j < n and data[j:j + 1] != c and data[j:j + 1] != b"\n":
                j += 2 if data[j:j + 1] == b"\\" else 1
            j = min(j + 1, n)
            out += data[i:j]
            i = j
        else:
            out += c
            i += 1
    return bytes(out)


def headers_seen_by_cp932(files, targets, graph):
    """Headers a CP932 unit includes today (through any chain) or may include by linking."""
    seen = set()
    todo = [f for f in files if f.endswith(".cpp") and targets.compiled_in(f) & targets.cp932]
    while todo:
        for h in graph.get(todo.pop(), ()):
            if h not in seen:
                seen.add(h)
                todo.append(h)
    return seen | {f for f in files if f.endswith(".h") and targets.reached_from_cp932(f)}


def check_header_bytes(root, headers):
    findings = []
    for path in sorted(headers):
        with open(os.path.join(root, path), "rb") as f:
            data = f.read()
        if all(b < 0x80 for b in data):
            continue
        for number, line in enumerate(code_outside_comments(data).split(b"\n"), 1):
            if any(b >= 0x80 for b in line):
                findings.append(Finding(
                    path, number, "non-ascii-header",
                    "non-ASCII bytes outside comments in a header that a CP932 unit may include "
                    "(declare the text here and define it in a core .cpp)"))
    return findings


def check_format(root, files):
    clang_format = shutil.which("clang-format")
    if not clang_format:
        sys.exit("check: clang-format is missing (scripts/install-deps installs it)")
    sources = [f for f in files if f.endswith(SOURCE_EXTS)]
    batches = [sources[i::3] for i in range(3)]

    def run(batch):
        if not batch:
            return ""
        return subprocess.run([clang_format, "--dry-run", "-Werror", "--style=file", *batch],
                              cwd=root, capture_output=True, text=True, errors="replace").stderr

    first_line = {}
    with ThreadPoolExecutor(max_workers=3) as pool:
        for output in pool.map(run, batches):
            for m in re.finditer(r"^(.+?):(\d+):\d+: (?:error|warning):", output, re.M):
                first_line.setdefault(m.group(1), int(m.group(2)))
    return [Finding(path, line, "format",
                    f"differs from .clang-format from here on (clang-format -i {path})")
            for path, line in sorted(first_line.items())]


def run_checks(root, build_dir):
    root = os.path.abspath(root)
    files = [f for f in listed_files(root) if not f.startswith("build/")]
    targets = Targets(configure(root, build_dir))
    graph = {}
    findings = check_includes(root, files, targets, graph)
    findings += check_header_bytes(root, headers_seen_by_cp932(files, targets, graph))
    findings += check_format(root, files)
    return findings


def report(findings):
    for f in findings:
        print(f)
    if findings:
        counts = {}
        for f in findings:
            counts.setdefault(f.rule, set()).add(f.path)
        summary = ", ".join(f"{rule}: {len(paths)} file(s)" for rule, paths in sorted(counts.items()))
        print(f"check: FAILED ({summary})")
        return 1
    print("check: all rules hold")
    return 0


# --- self-test ---------------------------------------------------------------------------------

FIXTURE = {
    "CMakeLists.txt": (
        "cmake_minimum_required(VERSION 3.25)\n"
        "project(Fixture LANGUAGES CXX)\n"
        "add_library(kurofel_low STATIC low/Low.cpp)\n"
        "add_library(kurofel_high STATIC high/High.cpp)\n"
        "target_link_libraries(kurofel_high PUBLIC kurofel_low)\n"
        "target_compile_options(kurofel_low PRIVATE -fexec-charset=CP932)\n"
        "target_compile_options(kurofel_high PRIVATE -fexec-charset=CP932)\n"
        "add_library(kurofel_high_ui STATIC high/ui/Window.cpp)\n"
        "target_link_libraries(kurofel_high_ui PUBLIC kurofel_high)\n"
        "add_executable(Program high/ui/ProgramMain.cpp)\n"
        "target_link_libraries(Program PRIVATE kurofel_high_ui)\n"),
    "low/Low.h": "// Low: the bottom layer; \xe2\x80\x9c comments may hold any text \xe2\x80\x9d.\n"
                 "#pragma once\n\nint Low();\n",
    "low/Low.cpp": '#include "low/Low.h"\n\nint Low() {\n    return 1;\n}\n',
    "high/High.h": '#pragma once\n#include "low/Low.h"\n\nint High();\n',
    "high/High.cpp": '#include "high/High.h"\n\nint High() {\n    return Low() + 1;\n}\n',
    "high/ui/Window.h": "#pragma once\n#include <QString>\n\n"
                        'inline const char* WindowTitle = "\xe7\xaa\x93";\n',
    "high/ui/Window.cpp": '#include "high/ui/Window.h"\n#include "high/High.h"\n',
    "high/ui/ProgramMain.cpp": '#include "high/ui/Window.h"\n#include <QApplication>\n\n'
                               "int main() {\n    return 0;\n}\n",
}

# (rule, file that must be flagged, files planted)
PLANTS = [
    ("layer", "low/Low.cpp",
     {"low/Low.cpp": '#include "low/Low.h"\n#include "high/High.h"\n\nint Low() {\n    return 1;\n}\n'}),
    ("qt-outside-ui", "high/High.cpp",
     {"high/High.cpp":
      '#include "high/High.h"\n#include <QString>\n\nint High() {\n    return Low() + 1;\n}\n'}),
    ("non-ascii-header", "low/Low.h",
     {"low/Low.h":
      '#pragma once\n\nint Low();\ninline constexpr const char* kTitle = "\xe7\xaa\x93";\n'}),
    # A ui/ header becomes a trap once code compiled as CP932 includes it.
    ("non-ascii-header", "high/ui/Window.h",
     {"CMakeLists.txt": FIXTURE["CMakeLists.txt"] +
      "add_executable(window_tests high/ui/tests/Window_test.cpp)\n"
      "target_link_libraries(window_tests PRIVATE kurofel_high_ui)\n"
      "target_compile_options(window_tests PRIVATE -fexec-charset=CP932)\n",
      "high/ui/tests/Window_test.cpp": '#include "high/ui/Window.h"\n'}),
    ("format", "high/High.cpp",
     {"high/High.cpp": '#include "high/High.h"\n\nint High() {return Low()+1;}\n'}),
]


# Header text and whether non-ASCII bytes remain once comments are set aside.
COMMENT_CASES = [
    (b"int x = 1'000; // \xe7\xaa\x93\n", False),
    (b"/* \xe7\xaa\x93\n \xe7\xaa\x93 */ int a;\n", False),
    (b"char c = '/'; // \xe7\xaa\x93\n", False),
    (b"// continued \\\n \xe7\xaa\x93\n", False),
    (b'const char* s = "// \xe7\xaa\x93";\n', True),
    (b'const char* s = "\\\\" /* \xe7\xaa\x93 */;\n', False),
    (b'auto r = R"x(/* \xe7\xaa\x93 )x";\n', True),
]


def write_fixture(root, style, overrides=None):
    files = dict(FIXTURE)
    files.update(overrides or {})
    for path, text in files.items():
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "wb") as f:
            f.write(text.encode("latin-1"))
    # The planted misformat is judged by the project's own style.
    shutil.copy(style, os.path.join(root, ".clang-format"))


# The test build's warnings-as-errors setting, as cmake/Kurofel.cmake gives it to every core
# target: a planted warning must stop the build, and the same file without it must build.
WARNING_CASES = [
    ("int Planted() {\n    return 1;\n}\n", True),
    ("int Planted() {\n    int unused = 0;\n    return 1;\n}\n", False),
]


def warning_stops_build(tmp, name, source, project_cmake):
    tree = os.path.join(tmp, name)
    os.makedirs(tree)
    with open(os.path.join(tree, "CMakeLists.txt"), "w") as f:
        f.write("cmake_minimum_required(VERSION 3.25)\n"
                "project(Warning LANGUAGES CXX)\n"
                f'include("{project_cmake}")\n'
                "add_library(planted STATIC Planted.cpp)\n"
                "kurofel_core_target(planted)\n")
    with open(os.path.join(tree, "Planted.cpp"), "w") as f:
        f.write(source)
    build = os.path.join(tmp, "build-" + name)
    r = subprocess.run(["cmake", "-S", tree, "-B", build, "-DKUROFEL_WERROR=ON"],
                       capture_output=True, text=True)
    if r.returncode != 0:
        return None, r.stdout + r.stderr
    r = subprocess.run(["cmake", "--build", build], capture_output=True, text=True)
    return r.returncode == 0, r.stdout + r.stderr


def self_test(style):
    failures = []
    for text, expected in COMMENT_CASES:
        if any(b >= 0x80 for b in code_outside_comments(text)) != expected:
            failures.append(f"comment handling is wrong for {text!r}")
    with tempfile.TemporaryDirectory(prefix="kurofel-check-") as tmp:
        # Each fixture is configured on its own; doing them side by side keeps this short.
        def check_fixture(name, overrides):
            tree = os.path.join(tmp, name)
            write_fixture(tree, style, overrides)
            return run_checks(tree, os.path.join(tmp, "build-" + name))

        with ThreadPoolExecutor(max_workers=3) as pool:
            clean = pool.submit(check_fixture, "clean", {})
            planted = [pool.submit(check_fixture, f"{n}-{rule}", files)
                       for n, (rule, _, files) in enumerate(PLANTS)]
            if clean.result():
                failures.append("the clean fixture was flagged: " +
                                "; ".join(map(str, clean.result())))
            for (rule, path, _), job in zip(PLANTS, planted):
                found = job.result()
                hits = [f for f in found if f.rule == rule and f.path == path]
                others = [f for f in found if f not in hits]
                if not hits:
                    failures.append(f"planted {rule} in {path} was not caught")
                if others:
                    failures.append(f"planted {rule} also flagged: " +
                                    "; ".join(map(str, others)))
                for f in hits:
                    print(f"self-test: caught {f}")
        project_cmake = os.path.join(os.path.dirname(style), "cmake", "Kurofel.cmake")
        for n, (source, builds) in enumerate(WARNING_CASES):
            built, output = warning_stops_build(tmp, f"warning-{n}", source, project_cmake)
            if built is None:
                failures.append("the warning fixture could not be configured: " + output)
            elif built != builds:
                failures.append("a planted warning did not stop the build" if not builds else
                                "the warning fixture without a warning did not build: " + output)
            elif not builds:
                print("self-test: caught a planted warning (-Werror stops the build)")
    for f in failures:
        print("self-test: " + f)
    print("self-test: " + ("FAILED" if failures else "passed"))
    return 1 if failures else 0


def main(argv):
    root = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))
    if argv[1:] == ["--self-test"]:
        return self_test(os.path.join(root, ".clang-format"))
    if argv[1:]:
        sys.exit("usage: scripts/check [--self-test]")
    return report(run_checks(root, os.path.join(root, "build", "check")))


if __name__ == "__main__":
    sys.exit(main(sys.argv))
