#!/usr/bin/env python3
"""Prints the benchmark's figures as a table: medians, ranges and ratios.

Reads lines on standard input ("-" where a figure does not apply):
    native, native-drag: "tool ready file editor maxrss_kib wait_rss_kib
                          server_growth_kib server_cpu_per_step_ms"
    wine:                "tool ready file editor maxrss_kib [wine_working_set_kib]"
    wayland, wayland-drag: the native lines (tools vantrel, slurp, grim+slurp)
    wayland-layouts:     "layout ready maxrss_kib frame_kib"
Usage:
    table.py native|native-drag|wine|wayland|wayland-drag|wayland-layouts TITLE < figures
"""
import statistics
import sys

NATIVE_PEERS = [("vantrel", "vantrel"), ("scrot", "scrot -s"), ("maim", "maim -s")]
WINE_PROGRAMS = [("vantrel.exe", "vantrel.exe"), ("floor", "floor")]
WINE_COLUMNS = [("ready", "start→overlay ms"), ("file", "click→bitmap ms"),
                ("editor", "click→editor ms"), ("rss", "peak RSS MiB"),
                ("wine_ws", "Wine peak WS MiB")]
COLUMNS = [("ready", "ready ms"), ("file", "input→file ms"), ("editor", "input→editor ms"),
           ("rss", "peak RSS MiB")]
NATIVE_NAMES = ["ready", "file", "editor", "rss", "wait_rss", "server_growth", "cpu_step"]
NATIVE_COLUMNS = COLUMNS + [("wait_rss", "RSS in wait MiB"),
                            ("server_growth", "server growth MiB")]
DRAG_COLUMNS = [("cpu_step", "server CPU/step ms"), ("file", "input→file ms"),
                ("editor", "input→editor ms"), ("rss", "peak RSS MiB"),
                ("wait_rss", "RSS in wait MiB"), ("server_growth", "server growth MiB")]
WAYLAND_PEERS = [("vantrel", "vantrel"), ("slurp", "slurp"),
                 ("grim+slurp", 'grim -g "$(slurp)"')]
WAYLAND_COLUMNS = COLUMNS + [("wait_rss", "RSS in wait MiB"), ("server_growth", "sway growth MiB")]
WAYLAND_DRAG_COLUMNS = [("cpu_step", "sway CPU/step ms")] + COLUMNS
# Which peer each figure of the tool is held against: the overlay against
# slurp's, the picture on disk and the memory against the whole pipeline's
# (its peak is the larger of grim's and slurp's).
WAYLAND_RATIOS = [("ready", "slurp"), ("cpu_step", "slurp"), ("file", "grim+slurp"),
                  ("rss", "grim+slurp")]
LAYOUT_NAMES = ["ready", "rss", "frame"]
LAYOUT_COLUMNS = [("ready", "start→overlay ms"), ("rss", "peak RSS MiB"),
                  ("frames", "peak RSS in frames")]
MEMORY = ("rss", "wine_ws", "wait_rss", "server_growth", "frame")


def read_runs(lines, names):
    runs = {}
    for line in lines:
        fields = line.split()
        if not fields:
            continue
        tool, values = fields[0], fields[1:]
        run = {name: (None if value == "-" else float(value)) for name, value in zip(names, values)}
        for memory in MEMORY:
            if run.get(memory) is not None:
                run[memory] /= 1024.0  # KiB -> MiB
        runs.setdefault(tool, []).append(run)
    return runs


def figures(runs, name):
    return [run[name] for run in runs if run.get(name) is not None]


def cell(values):
    if not values:
        return "-"
    return f"{statistics.median(values):7.2f} [{min(values):.2f}–{max(values):.2f}]"


def print_table(title, rows, columns):
    print(title)
    widths = [max(len(label) for label, _ in rows) + 2] + [27] * len(columns)
    header = ["tool"] + [heading for _, heading in columns]
    print("".join(text.ljust(width) for text, width in zip(header, widths)))
    for label, runs in rows:
        line = [label] + [cell(figures(runs, name)) for name, _ in columns]
        print("".join(text.ljust(width) for text, width in zip(line, widths)))


def print_ratios(runs, mine, peers, columns):
    if not runs.get(mine):
        return
    for tool, label in peers:
        if not runs.get(tool):
            continue
        parts = []
        for name, heading in columns:
            a, b = figures(runs[mine], name), figures(runs[tool], name)
            if a and b:
                ratio = statistics.median(a) / statistics.median(b)
                parts.append(f"{heading.rsplit(' ', 1)[0]} {ratio:.2f}×")
        print(f"  {mine} / {label}: " + ", ".join(parts) + " (ratio of medians)")


def print_wayland_ratios(runs, columns):
    names = dict(WAYLAND_PEERS)
    parts = []
    for name, heading in columns:
        peer = dict(WAYLAND_RATIOS).get(name)
        if peer is None or not runs.get("vantrel") or not runs.get(peer):
            continue
        a, b = figures(runs["vantrel"], name), figures(runs[peer], name)
        if a and b:
            ratio = statistics.median(a) / statistics.median(b)
            parts.append(f"{heading.rsplit(' ', 1)[0]} {ratio:.2f}× {names[peer]}")
    if parts:
        print("  vantrel / peer: " + ", ".join(parts) + " (ratio of medians)")


def main():
    kind, title = sys.argv[1], sys.argv[2]
    if kind.startswith("native"):
        runs = read_runs(sys.stdin, NATIVE_NAMES)
        columns = DRAG_COLUMNS if kind == "native-drag" else NATIVE_COLUMNS
        rows = [(label, runs[tool]) for tool, label in NATIVE_PEERS if tool in runs]
        print_table(title, rows, columns)
        print_ratios(runs, "vantrel", NATIVE_PEERS[1:], columns[:4])
    elif kind.startswith("wayland-layouts"):
        runs = read_runs(sys.stdin, LAYOUT_NAMES)
        for layout_runs in runs.values():
            for run in layout_runs:
                run["frames"] = run["rss"] / run["frame"] if run.get("frame") else None
        print_table(title, list(runs.items()), LAYOUT_COLUMNS)
        print("  a frame: the outputs' true pixels, 4 bytes each")
    elif kind.startswith("wayland"):
        runs = read_runs(sys.stdin, NATIVE_NAMES)
        columns = WAYLAND_DRAG_COLUMNS if kind == "wayland-drag" else WAYLAND_COLUMNS
        rows = [(label, runs[tool]) for tool, label in WAYLAND_PEERS if tool in runs]
        print_table(title, rows, columns)
        print_wayland_ratios(runs, columns)
    else:
        runs = read_runs(sys.stdin, ["ready", "file", "editor", "rss", "wine_ws"])
        rows = [(tool, runs[tool]) for tool, _ in WINE_PROGRAMS if tool in runs]
        print_table(title, rows, WINE_COLUMNS)
        print_ratios(runs, "vantrel.exe", WINE_PROGRAMS[1:], WINE_COLUMNS[:4])
    print("  median [min–max] of each figure")
    print()


if __name__ == "__main__":
    main()
