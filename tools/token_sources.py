"""Real source files on this machine, by language, for the token sweep and the tokenizer
benchmark (tools/sweep-tokens, tools/make-tokenizer-bench-inputs).

Each root is walked once, without following links, and its files are sorted by path, so
the same machine always gives the same lists. Java comes out of the JDK's src.zip and
assembler out of gcc -S, so both are written into a folder that the caller gives.
"""
import glob
import os
import subprocess
import zipfile

# Language name (as dovra-tokdump takes it), roots, and which files of them count.
LANGUAGES = [
    ("C", ["/usr/include"], lambda name: name.endswith(".h")),
    ("JAVASCRIPT", ["/usr/lib/node_modules", "/usr/share/nodejs", "/usr/share/javascript"],
     lambda name: name.endswith(".js")),
    ("PASCAL", ["/usr/share/fpcsrc"], lambda name: name.endswith((".pp", ".pas", ".lpr", ".dpr"))),
    ("XML", ["/usr/share"], lambda name: name.endswith(".xml")),
    ("JSON", ["/usr/share"], lambda name: name.endswith(".json")),
    ("CSS", ["/usr/share"], lambda name: name.endswith(".css")),
    ("YAML", ["/usr/share"], lambda name: name.endswith((".yaml", ".yml"))),
    ("MAKEFILE", ["/usr/share", "/usr/include"],
     lambda name: name.endswith(".mk") or name in ("Makefile", "makefile", "GNUmakefile")),
    ("PHP", ["/usr/share"], lambda name: name.endswith(".php")),
    ("REXX", ["/usr/share"], lambda name: name.endswith((".rexx", ".rx"))),
]

_walked = {}


def _files_under(root):
    if root not in _walked:
        found = []
        for folder, dirs, names in os.walk(root):
            dirs.sort()
            for name in names:
                path = os.path.join(folder, name)
                if os.path.isfile(path) and not os.path.islink(path):
                    found.append(path)
        _walked[root] = sorted(found)
    return _walked[root]


def files_of(language):
    """The sorted files of a language from LANGUAGES (none when its roots are missing)."""
    for name, roots, wanted in LANGUAGES:
        if name == language:
            paths = set()
            for root in roots:
                paths.update(p for p in _files_under(root) if wanted(os.path.basename(p)))
            return sorted(paths)
    return []


def sample(paths, count, byte_limit):
    """Up to count paths spread evenly over the list, of at most byte_limit bytes together."""
    if not paths:
        return []
    step = max(1, len(paths) // count)
    chosen, total = [], 0
    for path in paths[::step][:count]:
        size = os.path.getsize(path)
        if size == 0 or total + size > byte_limit:
            continue
        chosen.append(path)
        total += size
    return chosen


def java_zip():
    """The path of a JDK's src.zip, or None."""
    found = sorted(p for p in glob.glob("/usr/lib/jvm/*/lib/src.zip") + glob.glob("/usr/lib/jvm/*/src.zip")
                   if os.path.isfile(p))
    return found[0] if found else None


def extract_java(folder, count=None, byte_limit=None):
    """Writes .java files of the JDK's sources into folder (an even sample of count files when
    count is given, at most byte_limit bytes when that is given); answers their paths."""
    zip_path = java_zip()
    if not zip_path:
        return []
    out, total = [], 0
    try:
        z = zipfile.ZipFile(zip_path)
    except (OSError, zipfile.BadZipFile):
        return []
    with z:
        names = sorted(n for n in z.namelist() if n.endswith(".java"))
        if count:
            names = names[::max(1, len(names) // count)][:count]
        for i, name in enumerate(names):
            data = z.read(name)
            if byte_limit is not None and total + len(data) > byte_limit:
                break
            path = os.path.join(folder, "%05d-%s" % (i, os.path.basename(name)))
            with open(path, "wb") as f:
                f.write(data)
            out.append(path)
            total += len(data)
    return out


SMALL_PROGRAM = r"""
#include <stdio.h>
#include <string.h>
struct node { struct node *next; int value; const char *name; };
static int sum(const struct node *n) { int s = 0; for (; n; n = n->next) s += n->value * 3 + 1; return s; }
static unsigned hash(const char *s) { unsigned h = 2166136261u; while (*s) h = (h ^ (unsigned char)*s++) * 16777619u; return h; }
int main(int argc, char **argv) {
    struct node c = {0, 3, "c"}, b = {&c, 2, "b"}, a = {&b, 1, "a"};
    double d = argc * 1.5e3;
    for (int i = 1; i < argc; i++) printf("%s %u\n", argv[i], hash(argv[i]));
    printf("%d %f %zu\n", sum(&a), d, strlen(argv[0]));
    return 0;
}
"""


def make_assembler(folder, sources=()):
    """gcc -S of the given C or C++ sources, and of a small C program, into folder; answers
    the .s files made (none without gcc)."""
    program = os.path.join(folder, "program.c")
    with open(program, "w") as f:
        f.write(SMALL_PROGRAM)
    out = []
    for i, src in enumerate([program] + list(sources)):
        target = os.path.join(folder, "%03d-%s.s" % (i, os.path.splitext(os.path.basename(src))[0]))
        try:
            done = subprocess.run(["gcc", "-S", "-O1", "-w", "-std=gnu++20" if src.endswith(".cpp") else "-std=gnu17",
                                   "-I", os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                                   "-o", target, src], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        except OSError:
            return out
        if done.returncode == 0:
            out.append(target)
    return out
