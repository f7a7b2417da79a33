"""The table that scripts/bench prints: reads the figures that its runs left in the work
folder given as the argument (link.json, startup.txt, window.txt, wine_startup.txt,
exe_sizes.txt, wine_window.txt) and prints one Markdown row per measure."""
import json, statistics, sys
from pathlib import Path

work = Path(sys.argv[1])

def fmt_rate(bytes_per_second):
    return f"{bytes_per_second / 1e9:.2f} GB/s"

def at_most(ratio, limit):
    return f"<= {limit:.2f}x: " + ("met" if ratio <= limit else f"missed by {ratio / limit:.2f}x")

rows = []  # (measure, figure, reference, ratio, goal)

# Google Benchmark's rates are per CPU second, so another build on the machine slows neither.
link = {b["run_name"]: b for b in json.loads((work / "link.json").read_text())["benchmarks"]
        if b.get("aggregate_name") == "median"}
for size, label in ((100, "100 B"), (1 << 20, "1 MB"), (64 << 20, "64 MB")):
    compose = link.get(f"composition/{size}")
    copy = link.get(f"plainCopy/{size}")
    if not compose or not copy:
        rows.append((f"composeLink, {label} source", "failed", "", "", ""))
        continue
    ratio = compose["cpu_time"] / copy["cpu_time"]
    goal = "-" if size < 1 << 20 else at_most(ratio, 1.30)
    rows.append((f"composeLink, {label} source", fmt_rate(compose["bytes_per_second"]),
                 f"memcpy {fmt_rate(copy['bytes_per_second'])}", f"{ratio:.2f}x time", goal))

startup = {}
for line in (work / "startup.txt").read_text().splitlines() if (work / "startup.txt").exists() else []:
    name, mapped, paint, cpu, status, rss = line.split()
    startup.setdefault(name, []).append(
        (float(mapped), float(paint), float(cpu), int(status), int(rss)))

def med(name, index):
    return statistics.median(run[index] for run in startup[name])

if "baseline" in startup:
    base_paint, base_cpu = med("baseline", 1), med("baseline", 2)
    base_rss = med("baseline", 4) / 1024
    for name, what in (("frontlite", "frontlite window"),
                       ("frontdual", "frontdual greeting box 信息：")):
        if name not in startup:
            rows.append((f"start-up to first paint, {what}", "failed", "", "", ""))
            continue
        paint, cpu = med(name, 1), med(name, 2)
        rows.append((f"start-up to first paint, {what} (median of {len(startup[name])})",
                     f"{paint:.0f} ms", f"bare Qt window {base_paint:.0f} ms",
                     f"{paint / base_paint:.2f}x", at_most(paint / base_paint, 1.15)))
        rows.append((f"CPU time to that first paint, {what}", f"{cpu:.0f} ms",
                     f"bare Qt window {base_cpu:.0f} ms", f"{cpu / base_cpu:.2f}x",
                     at_most(cpu / base_cpu, 1.15)))
    for name, what in (("frontlite", "frontlite"), ("frontdual", "frontdual")):
        if name not in startup:
            continue
        rss = med(name, 4) / 1024
        rows.append((f"peak memory (max RSS), {what}", f"{rss:.1f} MiB",
                     f"bare Qt window {base_rss:.1f} MiB", f"{rss / base_rss:.2f}x",
                     at_most(rss / base_rss, 1.15)))
    failed = [n for n, r in startup.items() for run in r if run[3] != 0]
    if failed:
        rows.append(("runs that did not end with exit code 0", ", ".join(sorted(set(failed))),
                     "", "", ""))
else:
    rows.append(("start-up", "failed", "", "", ""))

window = {}
if (work / "window.txt").exists():
    for line in (work / "window.txt").read_text().splitlines():
        key, value = line.split()
        window[key] = float(value)
if "click_10mb_ms" in window:
    rows.append(("(a) click composing a 10 MB link, until the result box holds it (median of 5)",
                 f"{window['click_10mb_ms']:.0f} ms", "-", "-", "-"))
    rows.append(("(a) CPU time of that click", f"{window['click_10mb_cpu_ms']:.0f} ms", "-", "-",
                 "-"))
if "repaint_1mb_ms" in window:
    ms = window["repaint_1mb_ms"]
    rows.append(("(b) repaint of the focused edit box holding 1 MB (median of 9)", f"{ms:.2f} ms",
                 "-", "-", f"< 50 ms: {'met' if ms < 50 else 'missed'}"))
if "peak_10mb_row_mib" in window:
    mib, idle = window["peak_10mb_row_mib"], window["idle_peak_mib"]
    rows.append(("(c) peak memory, 10 MB in source and result box of the Clash row",
                 f"{mib:.1f} MiB", f"same window empty {idle:.1f} MiB", f"{mib / idle:.2f}x",
                 f"< 200 MiB: {'met' if mib < 200 else 'missed'}"))
if not window:
    rows.append(("(a)-(c) the frontlite window with 10 MB links", "failed", "", "", ""))

def under(ms, limit_ms):
    return f"< {limit_ms:g} ms: " + ("met" if ms < limit_ms else f"missed by {ms / limit_ms:.2f}x")

for size, runs, limit in (("10mb", 5, 100), ("100mb", 3, 1000), ("100mb_cjk", 3, 1000),
                          ("100mb_emoji", 3, 1000)):
    megabytes, script = int(size.split("mb")[0]), size.split("mb")[1]
    label = f"{megabytes} MB" + {"": "", "_cjk": " Chinese", "_emoji": " emoji"}[script]
    if f"paste_{size}_ms" not in window:
        rows.append((f"(d) a {label} link pasted, End, Ctrl+A, a click", "failed", "", "", ""))
        continue
    for key, what in (("paste", f"(d) paste of a {label} link from another program, until the box "
                                "holds it with the caret at its end and has repainted"),
                      ("end", f"(d) End in a box holding {label}, nothing measured yet"),
                      ("select_all", f"(d) Ctrl+A in a box holding {label}, nothing measured yet"),
                      ("caret_click", f"(d) a click in a box showing the end of {label}")):
        ms = window[f"{key}_{size}_ms"]
        if key == "paste":
            # Beside what the transfer alone costs: xclip -o taking the same bytes from the same
            # owner, each run right after a paste.
            xclip = window[f"xclip_out_{size}_ms"]
            rows.append((f"{what} (median of {runs})", f"{ms:.1f} ms",
                         f"xclip -o of the same bytes {xclip:.1f} ms", f"{ms / xclip:.2f}x",
                         at_most(ms / xclip, 1.1)))
        else:
            rows.append((f"{what} (median of {runs})", f"{ms:.1f} ms", "-", "-", under(ms, limit)))
        if key == "paste":
            rows.append(("(d) CPU time of the window's process in that paste",
                         f"{window[f'paste_{size}_cpu_ms']:.1f} ms", "-", "-", "-"))
    peak, idle = window[f"paste_{size}_peak_mib"], window[f"idle_{size}_peak_mib"]
    per_byte = (peak - idle) / megabytes
    goal = "-" if megabytes == 10 else \
        "<= 4: " + ("met" if per_byte <= 4 else f"missed by {per_byte / 4:.2f}x")
    rows.append((f"(d) peak memory after the first paste of {label}, per pasted byte above the "
                 f"empty window", f"{per_byte:.2f} B", f"empty window {idle:.1f} MiB, "
                 f"after {peak:.1f} MiB", "-", goal))
    copy_ms = window[f"copy_out_{size}_ms"]
    rows.append((f"(e) Ctrl+A, Ctrl+C of a {label} result, until another program (xclip -o) has "
                 f"it (median of {runs})", f"{copy_ms:.0f} ms", "-", "-",
                 under(copy_ms, 500) if megabytes == 10 else "-"))
    rows.append((f"(e) CPU time of the window's process in that copy",
                 f"{window[f'copy_out_{size}_cpu_ms']:.0f} ms", "-", "-", "-"))

if "lineedit_repaint_1mb_ms" in window and "editbox_repaint_1mb_ms" in window:
    box, line = window["editbox_repaint_1mb_ms"], window["lineedit_repaint_1mb_ms"]
    rows.append(("(f) repaint of a focused box alone holding 1 MB: edit box (median of 9)",
                 f"{box:.2f} ms", f"QLineEdit {line:.0f} ms", f"{box / line:.4f}x", "-"))
    box, line = window["editbox_peak_10mb_mib"], window["lineedit_peak_10mb_mib"]
    rows.append(("(f) peak memory, a box alone holding 10 MB: edit box", f"{box:.1f} MiB",
                 f"QLineEdit {line:.1f} MiB", f"{box / line:.2f}x", "-"))

wine = {}
for line in (work / "wine_startup.txt").read_text().splitlines() \
        if (work / "wine_startup.txt").exists() else []:
    name, mapped, paint, cpu, status, peak_kib = line.split()
    wine.setdefault(name, []).append(
        (float(mapped), float(paint), float(cpu), int(status), int(peak_kib)))

def wine_med(name, index):
    return statistics.median(run[index] for run in wine[name])

if "baseline" in wine:
    base_paint, base_cpu = wine_med("baseline", 1), wine_med("baseline", 2)
    base_peak = wine_med("baseline", 4) / 1024
    for name, what in (("frontlite", "frontlite.exe window"),
                       ("frontdual", "frontdual.exe greeting box 信息：")):
        if name not in wine:
            rows.append((f"start-up to first paint under Wine, {what}", "failed", "", "", ""))
            continue
        paint, cpu = wine_med(name, 1), wine_med(name, 2)
        rows.append((f"start-up to first paint under Wine, {what} (median of {len(wine[name])})",
                     f"{paint:.0f} ms", f"bare Win32 window {base_paint:.0f} ms",
                     f"{paint / base_paint:.2f}x", at_most(paint / base_paint, 1.15)))
        rows.append((f"CPU time to that first paint under Wine, {what}", f"{cpu:.0f} ms",
                     f"bare Win32 window {base_cpu:.0f} ms", f"{cpu / base_cpu:.2f}x",
                     at_most(cpu / base_cpu, 1.15)))
    for name in ("frontlite", "frontdual"):
        if name not in wine:
            continue
        peak = wine_med(name, 4) / 1024
        rows.append((f"peak memory under Wine (VmHWM before Esc), {name}.exe", f"{peak:.1f} MiB",
                     f"bare Win32 window {base_peak:.1f} MiB", f"{peak / base_peak:.2f}x",
                     at_most(peak / base_peak, 1.15)))
    failed = [n for n, r in wine.items() for run in r if run[3] != 0]
    if failed:
        rows.append(("runs under Wine that did not end with exit code 0",
                     ", ".join(sorted(set(failed))), "", "", ""))
else:
    rows.append(("start-up under Wine", "failed", "", "", ""))

sizes = {}
if (work / "exe_sizes.txt").exists():
    for line in (work / "exe_sizes.txt").read_text().splitlines():
        name, size = line.split()
        sizes[name] = int(size)
base_size = sizes.get("baseline_window_win32")
for name in ("frontlite", "frontdual"):
    if name not in sizes or not base_size:
        rows.append((f"size of {name}.exe, stripped", "failed", "", "", ""))
        continue
    rows.append((f"size of {name}.exe, stripped as in the zip", f"{sizes[name] / 1024:.0f} KiB",
                 f"bare Win32 window {base_size / 1024:.0f} KiB",
                 f"{sizes[name] / base_size:.1f}x",
                 "<= 512 KiB: " + ("met" if sizes[name] <= 512 * 1024
                                   else f"missed by {sizes[name] / (512 * 1024):.2f}x")))

wine_window = {}
if (work / "wine_window.txt").exists():
    for line in (work / "wine_window.txt").read_text().splitlines():
        key, value = line.split()
        wine_window[key] = float(value)
if "win_click_10mb_ms" in wine_window:
    ms = wine_window["win_click_10mb_ms"]
    qt = f"Qt window {window['click_10mb_ms']:.0f} ms" if "click_10mb_ms" in window else "-"
    ratio = f"{ms / window['click_10mb_ms']:.1f}x" if "click_10mb_ms" in window else "-"
    rows.append(("(a) under Wine: click composing a 10 MB link, until the result box holds it "
                 "(median of 3)", f"{ms:.0f} ms", qt, ratio, "-"))
    rows.append(("(a) under Wine: CPU time of that click",
                 f"{wine_window['win_click_10mb_cpu_ms']:.0f} ms", "-", "-", "-"))
# The same click step by step: the program's own work (the two conversions and the composition)
# against what the edit control and Wine do with the text (reading it out, taking it whole),
# then the focus and Ctrl+A in the box holding the link, which only the edit control works at.
for key, what, own in (
        ("win_click_read_ms", "reading the 10 MB source box out of the edit control", False),
        ("win_click_utf8_ms", "turning it into UTF-8 (the program's own)", True),
        ("win_click_compose_ms", "composing the link (the program's own)", True),
        ("win_click_utf16_ms", "turning the link into UTF-16 (the program's own)", True),
        ("win_click_set_ms", "the result box taking the link (SetWindowTextW)", False),
        ("win_focus_10mb_ms", "the focus moving into the box holding the link", False),
        ("win_select_all_10mb_ms", "Ctrl+A (EM_SETSEL 0, -1) in that box", False)):
    if key in wine_window:
        rows.append((f"(a) under Wine, step of the click or after it: {what} (median of 3)",
                     f"{wine_window[key]:.0f} ms", "-", "-",
                     "program's own" if own else "edit control's"))
if "win_repaint_1mb_ms" in wine_window:
    ms = wine_window["win_repaint_1mb_ms"]
    qt = f"Qt edit box {window['repaint_1mb_ms']:.2f} ms" if "repaint_1mb_ms" in window else "-"
    rows.append(("(b) under Wine: repaint of the focused edit box holding 1 MB (median of 5)",
                 f"{ms:.1f} ms", qt, "-", under(ms, 50)))
if not wine_window:
    rows.append(("(a), (b) under Wine: the frontlite window with a 10 MB link", "failed", "", "",
                 ""))

header = ("measure", "figure", "baseline/reference", "ratio", "goal")
print("| " + " | ".join(header) + " |")
print("|" + "|".join("---" for _ in header) + "|")
for row in rows:
    print("| " + " | ".join(row) + " |")
