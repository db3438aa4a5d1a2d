#!/usr/bin/env python3
"""VELMOR side by side with LibreOffice and Gnumeric on the same data.

Generates each workload twice from one description, as a .vlb book for velmor-cli and as an .ods
book for the peers, then runs the three programs one at a time (read, calculate, write), checks
that the first page's values agree cell for cell, and prints the time and peak-memory ratios of
VELMOR against the faster and the lighter peer.

    bench/side_by_side.py                  # every shape
    bench/side_by_side.py sumif chain      # some of them
    bench/side_by_side.py --list
    bench/side_by_side.py --repeat 3 windowed-20k   # medians of three runs of each program
    bench/side_by_side.py --repeat 3 exchange       # reading and writing .xlsx and .ods

The exchange shapes time the file formats instead: each program reads the same .xlsx and .ods to
CSV, and writes .xlsx and .ods from its own book; peak memory comes from /usr/bin/time -v.

The peers are Debian's libreoffice-calc-nogui and gnumeric; they are installed here when missing
(apt-get as root, sudo otherwise), never by the test suite. velmor-cli is taken from build/bin
(`make build` first), or from --velmor.
"""
import argparse
import csv
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
import zipfile
from xml.sax.saxutils import escape

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PEER_PACKAGES = ["libreoffice-calc-nogui", "gnumeric"]


def col_letters(c):
    s = ""
    while c:
        c, r = divmod(c - 1, 26)
        s = chr(65 + r) + s
    return s


# A shape is pages of rows; each cell is (kind, velmor_input, peer_form) with kind "n", "s" or "f".
# The peer form of a formula is OpenFormula text without the leading "of:=".

def shape_standard(rows, pages=1):
    """Numbers, chained formulas and a 250-cell Sum per row: 26 columns, on each of the pages."""
    def cells():
        for r in range(1, rows + 1):
            row = []
            for c in range(1, 14):  # A..M numbers
                row.append(("n", repr((r * 7 + c) / 4), None))
            for c in range(14, 26):  # N..Y chains down the column
                own, src = col_letters(c), col_letters(c - 13)
                if r == 1:
                    row.append(("f", f"={src}1*2", f"[.{src}1]*2"))
                else:
                    row.append(("f", f"={src}{r}+{own}{r - 1}*0.5", f"[.{src}{r}]+[.{own}{r - 1}]*0.5"))
            top = max(1, r - 9)
            row.append(("f", f"=Sum(A{top}:Y{r})", f"SUM([.A{top}:.Y{r}])"))
            yield row
    return {"pages": [cells() for _ in range(pages)], "rows": rows, "page_count": max(3, pages)}


def shape_sumif(rows=10000, formulas=1000):
    """SumIf formulas over one range: the sum of column A where column B equals k."""

    def cells():
        for r in range(1, rows + 1):
            row = [("n", str(r % 977 + 0.5), None), ("n", str(r % 100), None)]
            if r <= formulas:
                k = r % 100
                row.append(("f", f"=SumIf($A$1:$A${rows},$B1={k})",
                            f"SUMIF([.$B$1:.$B${rows}];{k};[.$A$1:.$A${rows}])"))
            yield row
    return {"pages": [cells()], "rows": rows, "page_count": 3}


def shape_windowed(sums):
    """Sums over windows of one column, copied down: column B's row r sums A r to A r+sums-1."""
    rows = 2 * sums - 1

    def cells():
        for r in range(1, rows + 1):
            row = [("n", str((r * 37) % 1009 / 8), None)]
            if r <= sums:
                row.append(("f", f"=Sum(A{r}:A{r + sums - 1})", f"SUM([.A{r}:.A{r + sums - 1}])"))
            yield row
    return {"pages": [cells()], "rows": rows, "page_count": 3}


def shape_chain():
    """One column of 100,000 cells, each the one above plus one."""
    rows = 100000

    def cells():
        yield [("n", "1", None)]
        for r in range(2, rows + 1):
            yield [("f", f"=A{r - 1}+1", f"[.A{r - 1}]+1")]
    return {"pages": [cells()], "rows": rows, "page_count": 3}


def shape_texts():
    """780,000 short texts: 30,000 rows of 26."""
    rows = 30000

    def cells():
        for r in range(1, rows + 1):
            yield [("s", f"品目{r}{col_letters(c)}", None) for c in range(1, 27)]
    return {"pages": [cells()], "rows": rows, "page_count": 3}


def shape_pages():
    """3-D references over 10 pages: pages 2-10 hold 3,000 x 26 numbers, page 1 sums each cell's
    column of pages 2 to 10."""
    rows = 3000

    def formulas():
        for r in range(1, rows + 1):
            yield [("f", f"=Sum(2!{col_letters(c)}{r}:10!{col_letters(c)}{r})",
                    f"SUM([$P2.{col_letters(c)}{r}:$P10.{col_letters(c)}{r}])") for c in range(1, 27)]

    def numbers(p):
        for r in range(1, rows + 1):
            yield [("n", str(p * 1000 + r + c / 8), None) for c in range(1, 27)]
    return {"pages": [formulas()] + [numbers(p) for p in range(2, 11)], "rows": rows, "page_count": 10}


def shape_exchange(rows=100000):
    """The exchange book: 10 columns of numbers, 8 of short texts and 8 of formulas per row."""
    def cells():
        for r in range(1, rows + 1):
            row = [("n", repr((r * 13 + c) / 8), None) for c in range(1, 11)]  # A..J
            row += [("s", f"品目{r}{col_letters(c)}", None) for c in range(11, 19)]  # K..R
            row.append(("f", f"=A{r}*$A$1+B{r}", f"[.A{r}]*[.$A$1]+[.B{r}]"))  # S
            for k in range(1, 8):  # T..Z
                last = col_letters(k + 2)
                row.append(("f", f"=Sum(A{r}:{last}{r})*{k}", f"SUM([.A{r}:.{last}{r}])*{k}"))
            yield row
    return {"pages": [cells()], "rows": rows, "page_count": 3}


SHAPES = {
    "standard": ("30,000 x 26: numbers, chained formulas, a 250-cell Sum per row", lambda: shape_standard(30000)),
    "standard-large": ("100,000 x 26 (2.6 million cells), the same", lambda: shape_standard(100000)),
    "standard-1m": ("38,462 x 26 (1 million cells), the same", lambda: shape_standard(38462)),
    "standard-10m": ("4 pages of 96,154 x 26 (10 million cells), the same", lambda: shape_standard(96154, 4)),
    "sumif": ("1,000 SumIf formulas over 10,000 rows", shape_sumif),
    "sumif-100k": ("10,000 SumIf formulas over 100,000 rows", lambda: shape_sumif(100000, 10000)),
    "windowed-10k": ("10,000 Sums, each over a 10,000-cell window of one column", lambda: shape_windowed(10000)),
    "windowed-20k": ("20,000 Sums, each over a 20,000-cell window of one column", lambda: shape_windowed(20000)),
    "chain": ("a 100,000-cell chain", shape_chain),
    "texts": ("780,000 short texts", shape_texts),
    "pages": ("3-D references over 10 pages (780,000 cells)", shape_pages),
}

# Not calculated side by side like the shapes above: each program reads .xlsx and .ods to CSV and
# writes .xlsx and .ods from its own book (see run_exchange).
EXCHANGE = {
    "exchange": ("read and write .xlsx and .ods: 100,000 x 26 of numbers, texts and formulas",
                 lambda: shape_exchange(100000)),
    "exchange-small": ("the same on 3,000 rows, to try the run", lambda: shape_exchange(3000)),
}


def write_books(shape, vlb_path, ods_path):
    """Writes one shape as both books in one pass over its cells."""
    pages = shape["pages"]
    with open(vlb_path, "wb") as vlb, open(os.path.join(os.path.dirname(ods_path), "content.xml"), "w",
                                            encoding="utf-8") as xml:
        vlb.write(b"- VELMOR SaveVersion \t370 -\n")
        xml.write('<?xml version="1.0" encoding="UTF-8"?>\n'
                  '<office:document-content xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
                  'xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" '
                  'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" '
                  'xmlns:of="urn:oasis:names:tc:opendocument:xmlns:of:1.2" office:version="1.2">'
                  '<office:body><office:spreadsheet>\n')
        for p, rows in enumerate(pages, start=1):
            xml.write(f'<table:table table:name="P{p}">')
            for r, row in enumerate(rows, start=1):
                xml.write("<table:table-row>")
                out = []
                for c, (kind, text, peer) in enumerate(row, start=1):
                    vlb.write(f"Adr\t{c}\t{r}\t{p}\nSik\t".encode("ascii") + text.encode("cp932") + b"\n\n")
                    if kind == "n":
                        out.append(f'<table:table-cell office:value-type="float" office:value="{text}"/>')
                    elif kind == "s":
                        out.append(f'<table:table-cell office:value-type="string"><text:p>{escape(text)}</text:p>'
                                   '</table:table-cell>')
                    else:
                        out.append(f'<table:table-cell table:formula="of:={escape(peer, {chr(34): "&quot;"})}"/>')
                xml.write("".join(out))
                xml.write("</table:table-row>\n")
            xml.write("</table:table>\n")
        xml.write("</office:spreadsheet></office:body></office:document-content>\n")
        vlb.write(b"END\n")
    folder = os.path.dirname(ods_path)
    with zipfile.ZipFile(ods_path, "w") as z:
        z.writestr(zipfile.ZipInfo("mimetype"), "application/vnd.oasis.opendocument.spreadsheet")
        z.writestr("META-INF/manifest.xml",
                   '<?xml version="1.0" encoding="UTF-8"?>\n'
                   '<manifest:manifest xmlns:manifest="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0" '
                   'manifest:version="1.2">'
                   '<manifest:file-entry manifest:full-path="/" manifest:version="1.2" '
                   'manifest:media-type="application/vnd.oasis.opendocument.spreadsheet"/>'
                   '<manifest:file-entry manifest:full-path="content.xml" manifest:media-type="text/xml"/>'
                   '</manifest:manifest>\n', compress_type=zipfile.ZIP_DEFLATED)
        z.write(os.path.join(folder, "content.xml"), "content.xml", compress_type=zipfile.ZIP_DEFLATED)
    os.remove(os.path.join(folder, "content.xml"))


def measured(cmd, **kw):
    """Runs cmd in a child of a fresh interpreter, so that the peak resident size reported is this
    run's alone (the peers start helper processes; the maximum covers the whole tree waited for)."""
    probe = ("import resource,subprocess,sys,time\n"
             "t=time.monotonic(); rc=subprocess.run(sys.argv[1:],stdout=subprocess.DEVNULL).returncode\n"
             "e=time.monotonic()-t\n"
             "print(rc, e, resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)\n")
    out = subprocess.run([sys.executable, "-c", probe] + cmd, capture_output=True, text=True, check=True, **kw)
    rc, seconds, kib = out.stdout.split()
    if int(rc) != 0:
        raise RuntimeError(f"{' '.join(cmd)} exited {rc}: {out.stderr.strip()}")
    return float(seconds), int(kib) * 1024


def timed(cmd, env=None):
    """Runs cmd under /usr/bin/time -v: the wall time measured here, the peak resident size as GNU
    time reports it (the largest of the process and the children it waited for)."""
    t = time.monotonic()
    out = subprocess.run(["/usr/bin/time", "-v"] + cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                         text=True, errors="replace", env=env)
    seconds = time.monotonic() - t
    if out.returncode != 0:
        raise RuntimeError(f"{' '.join(cmd)} exited {out.returncode}: {out.stderr.strip()[-2000:]}")
    for line in out.stderr.splitlines():
        if "Maximum resident set size" in line:
            return seconds, int(line.rsplit(":", 1)[1]) * 1024
    raise RuntimeError(f"no peak memory from /usr/bin/time for {' '.join(cmd)}")


def run_exchange(name, args, work, soffice):
    """Reading: each program turns the same .xlsx and .ods into CSV (values of the first page).
    Writing: each program turns its own book (VELMOR .vlb, LibreOffice .ods, Gnumeric .gnumeric)
    into .xlsx and .ods. The .ods and .xlsx are the ones LibreOffice writes from the generated book,
    made once and not timed, as is the .gnumeric book. Every figure is the whole process."""
    shape = EXCHANGE[name][1]()
    folder = os.path.join(work, name)
    os.makedirs(folder, exist_ok=True)
    vlb, ods = os.path.join(folder, "book.vlb"), os.path.join(folder, "book.ods")
    write_books(shape, vlb, ods)
    # The generated .ods carries no results of its formulas, which would make LibreOffice calculate
    # the whole book on every load; the books read are the ones LibreOffice writes, with results.
    generated = os.path.join(folder, "generated")
    os.makedirs(generated, exist_ok=True)
    os.replace(ods, os.path.join(generated, "book.ods"))
    subprocess.run(soffice + ["--convert-to", "ods", "--outdir", folder, os.path.join(generated, "book.ods")],
                   capture_output=True, check=True)
    xlsx, gnumeric = os.path.join(folder, "book.xlsx"), os.path.join(folder, "book.gnumeric")
    gn_env = dict(os.environ, NO_AT_BRIDGE="1")
    subprocess.run(soffice + ["--convert-to", "xlsx:Calc MS Excel 2007 XML", "--outdir", folder, ods],
                   capture_output=True, check=True)
    subprocess.run(["ssconvert", ods, gnumeric], capture_output=True, check=True, env=gn_env)
    table = ["--rows", str(max(shape["rows"], 10)), "--pages", str(shape["page_count"])]
    lo_csv = 'csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false'
    gn_csv = ["--export-type=Gnumeric_stf:stf_assistant", "-O", "separator=, format=raw sheet=P1"]

    def out(prog, op):
        d = os.path.join(folder, prog, op)
        os.makedirs(d, exist_ok=True)
        return d

    ops = {}
    for kind, source in (("xlsx", xlsx), ("ods", ods)):
        ops[f"read .{kind}"] = {
            "velmor": ([args.velmor, "convert", "--csv"] + table + [source, os.path.join(out("velmor", kind), "book.csv")], None),
            "lo": (soffice + ["--convert-to", lo_csv, "--outdir", out("lo", kind), source], None),
            "gn": (["ssconvert", "--recalc"] + gn_csv + [source, os.path.join(out("gn", kind), "book.csv")], gn_env),
        }
    for kind, lo_filter in (("xlsx", "xlsx:Calc MS Excel 2007 XML"), ("ods", "ods")):
        ops[f"write .{kind}"] = {
            "velmor": ([args.velmor, "convert"] + table + [vlb, os.path.join(out("velmor", "w" + kind), "book." + kind)], None),
            "lo": (soffice + ["--convert-to", lo_filter, "--outdir", out("lo", "w" + kind), ods], None),
            "gn": (["ssconvert", "--recalc", gnumeric, os.path.join(out("gn", "w" + kind), "book." + kind)], gn_env),
        }
    runs = {(op, prog): [] for op in ops for prog in ("velmor", "lo", "gn")}
    # The programs take turns within each operation, so that a slower minute of a shared machine
    # falls on all three.
    for _ in range(max(1, args.repeat)):
        for op, progs in ops.items():
            for prog, (cmd, env) in progs.items():
                runs[(op, prog)].append(timed(cmd, env))
    failed = False
    for kind in ("xlsx", "ods"):
        mine = read_csv(os.path.join(folder, "velmor", kind, "book.csv"))
        for label, path in (("LibreOffice", os.path.join(folder, "lo", kind, "book.csv")),
                            ("Gnumeric", os.path.join(folder, "gn", kind, "book.csv"))):
            problem = compare(label, mine, read_csv(path))
            if problem:
                failed = True
                print(f"read .{kind}: {problem}")
    mb = 1024 * 1024
    print(f"{name}: {shape['rows']:,} x 26, medians of {max(1, args.repeat)} run(s)")
    print(f"{'operation':12} {'VELMOR s':>9} {'LO s':>8} {'Gnm s':>8} {'/LO':>6}"
          f" {'VELMOR MB':>9} {'LO MB':>7} {'Gnm MB':>7} {'/LO':>6}")
    for op in ops:
        t = {p: statistics.median(s for s, _ in runs[(op, p)]) for p in ("velmor", "lo", "gn")}
        m = {p: statistics.median(k for _, k in runs[(op, p)]) for p in ("velmor", "lo", "gn")}
        spread = max(s for s, _ in runs[(op, "velmor")]) - min(s for s, _ in runs[(op, "velmor")])
        print(f"{op:12} {t['velmor']:>9.2f} {t['lo']:>8.2f} {t['gn']:>8.2f} {t['velmor'] / t['lo']:>6.3f}"
              f" {m['velmor'] / mb:>9.0f} {m['lo'] / mb:>7.0f} {m['gn'] / mb:>7.0f} {m['velmor'] / m['lo']:>6.3f}"
              f"   (VELMOR's runs spread {spread:.2f} s)", flush=True)
    print("ratios: VELMOR's median time and peak memory over LibreOffice's; values of the reads "
          + ("differ (above)" if failed else "equal both peers' cell for cell"))
    if not args.keep:
        shutil.rmtree(folder)
    return failed


def ensure_peers():
    missing = [p for p in PEER_PACKAGES
               if subprocess.run(["dpkg-query", "-W", "-f=${Status}", p], capture_output=True,
                                 text=True).stdout.find("install ok installed") < 0]
    if not missing:
        return
    print("Installing the peers:", " ".join(missing), flush=True)
    sudo = [] if os.geteuid() == 0 else ["sudo"]
    env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
    subprocess.run(sudo + ["apt-get", "update", "-qq"], check=True, env=env)
    subprocess.run(sudo + ["apt-get", "install", "-y", "-qq", "--no-install-recommends"] + missing,
                   check=True, env=env)


def read_velmor_values(velmor, table_args, vlb):
    out = subprocess.run([velmor, "cat"] + table_args + [vlb, "1"], capture_output=True, check=True)
    return [line.split("\t") for line in out.stdout.decode("utf-8").split("\n") if line != ""]


def read_csv(path):
    with open(path, encoding="utf-8", newline="") as f:
        return list(csv.reader(f))


def as_number(text):
    try:
        return float(text.replace(",", ""))
    except ValueError:
        return None


def compare(name, reference, other):
    """Cell by cell: numbers agree within the six decimals VELMOR displays, texts exactly."""
    rows = max(len(reference), len(other))
    for r in range(rows):
        a = reference[r] if r < len(reference) else []
        b = other[r] if r < len(other) else []
        for c in range(max(len(a), len(b))):
            x = a[c] if c < len(a) else ""
            y = b[c] if c < len(b) else ""
            if x == y:
                continue
            nx, ny = as_number(x), as_number(y)
            if nx is not None and ny is not None and abs(nx - ny) <= 1e-6 + 1e-9 * abs(nx):
                continue
            return f"{name} differs at {col_letters(c + 1)}{r + 1}: VELMOR {x!r}, {name} {y!r}"
    return None


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("shapes", nargs="*", help="shapes to run (default: all)")
    parser.add_argument("--list", action="store_true", help="list the shapes")
    parser.add_argument("--velmor", default=os.path.join(ROOT, "build", "bin", "velmor-cli"))
    parser.add_argument("--work", help="folder for the generated books (default: a temporary one)")
    parser.add_argument("--keep", action="store_true", help="keep the generated books")
    parser.add_argument("--repeat", type=int, default=1,
                        help="runs of each program per shape; the median time and peak are shown")
    args = parser.parse_args()
    if args.list:
        for k, (d, _) in {**SHAPES, **EXCHANGE}.items():
            print(f"{k:15} {d}")
        return 0
    chosen = args.shapes or list(SHAPES)
    for s in chosen:
        if s not in SHAPES and s not in EXCHANGE:
            parser.error(f"unknown shape {s} (see --list)")
    if not os.access(args.velmor, os.X_OK):
        parser.error(f"{args.velmor} not found: run `make build` first, or give --velmor")
    ensure_peers()
    work = args.work or tempfile.mkdtemp(prefix="velmor-side-")
    os.makedirs(work, exist_ok=True)
    profile = os.path.join(work, "lo-profile")
    soffice = ["soffice", f"-env:UserInstallation=file://{profile}", "--headless", "--norestore"]
    # The first start of LibreOffice builds its profile; that is not part of any measurement.
    warm = os.path.join(work, "warm.csv")
    with open(warm, "w") as f:
        f.write("1\n")
    subprocess.run(soffice + ["--convert-to", "ods", "--outdir", work, warm], capture_output=True, check=True)

    failed = False
    for name in [s for s in chosen if s in EXCHANGE]:
        failed |= run_exchange(name, args, work, soffice)
    chosen = [s for s in chosen if s in SHAPES]
    if chosen:
        failed |= run_shapes(chosen, args, work, soffice)
    if not args.work and not args.keep:
        shutil.rmtree(work)
    return 1 if failed else 0


def run_shapes(chosen, args, work, soffice):
    print(f"{'shape':15} {'cells':>9} {'VELMOR s':>9} {'LO s':>8} {'Gnm s':>8} {'time':>6}"
          f" {'VELMOR MB':>9} {'LO MB':>7} {'Gnm MB':>7} {'memory':>6}  values")
    failed = False
    for name in chosen:
        shape = SHAPES[name][1]()
        folder = os.path.join(work, name)
        os.makedirs(folder, exist_ok=True)
        vlb, ods = os.path.join(folder, "book.vlb"), os.path.join(folder, "book.ods")
        write_books(shape, vlb, ods)
        cells = sum(1 for line in open(vlb, "rb") if line.startswith(b"Adr\t"))
        table = ["--rows", str(max(shape["rows"], 10)), "--pages", str(shape["page_count"])]

        lo_out = os.path.join(folder, "lo")
        os.makedirs(lo_out, exist_ok=True)
        gn_csv = os.path.join(folder, "gnumeric.csv")
        runs = {"velmor": [], "lo": [], "gn": []}
        # The programs take turns, so that a slower minute of a shared machine falls on all three.
        for _ in range(max(1, args.repeat)):
            runs["velmor"].append(measured([args.velmor, "convert"] + table + [vlb, os.path.join(folder, "out.vlb")]))
            # Raw values at full precision (token 9 false: not "as shown"), UTF-8, comma-separated.
            runs["lo"].append(measured(soffice + ["--convert-to",
                                                  'csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false',
                                                  "--outdir", lo_out, ods]))
            runs["gn"].append(measured(["ssconvert", "--recalc", "--export-type=Gnumeric_stf:stf_assistant",
                                        "-O", "separator=, format=raw sheet=P1", ods, gn_csv],
                                       env=dict(os.environ, NO_AT_BRIDGE="1")))
        (v_time, v_mem), (lo_time, lo_mem), (gn_time, gn_mem) = (
            (statistics.median(t for t, _ in runs[k]), statistics.median(m for _, m in runs[k]))
            for k in ("velmor", "lo", "gn"))

        velmor_values = read_velmor_values(args.velmor, table, vlb)
        problems = [p for p in (compare("LibreOffice", velmor_values, read_csv(os.path.join(lo_out, "book.csv"))),
                                compare("Gnumeric", velmor_values, read_csv(gn_csv))) if p]
        failed |= bool(problems)
        mb = 1024 * 1024
        print(f"{name:15} {cells:>9} {v_time:>9.2f} {lo_time:>8.2f} {gn_time:>8.2f} {v_time / min(lo_time, gn_time):>6.3f}"
              f" {v_mem / mb:>9.0f} {lo_mem / mb:>7.0f} {gn_mem / mb:>7.0f} {v_mem / min(lo_mem, gn_mem):>6.3f}  "
              + ("equal" if not problems else "; ".join(problems)), flush=True)
        if not args.keep:
            shutil.rmtree(folder)
    print("time: VELMOR / the faster peer; memory: VELMOR's peak / the lighter peer's peak")
    return failed


if __name__ == "__main__":
    sys.exit(main())
