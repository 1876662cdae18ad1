#!/usr/bin/env python3
"""Prints the benchmarks' Google Benchmark JSON files as one markdown table with the machine,
and with --page writes the page docs/benchmarks.md: one table per benchmark, the machine, the
date and the commit, and under each table why its figures are what they are.

    bench_table.py --build BUILD_DIR --scratch SCRATCH_DIR [--page FILE] RESULT.json...

Each row takes the median over the repetitions. A row with a baseline shows the ratio of the
tool's time to the baseline's and whether it meets its goal; any benchmark that no row names
is listed with its time alone, so nothing measured is left out.
"""

import argparse
import datetime
import glob
import json
import os
import platform
import re
import subprocess

# (measurement, tool run, baseline run or None, goal ratio or None), in table order.
ROWS = [
    ("Start-up to main dialog shown (vs. bare QDialog; offscreen)", "StartupToShown/main_dialog/manual_time",
     "StartupToShown/bare_qdialog/manual_time", 1.2),
    ("Start-up of a QDialog with one label (vs. bare QDialog)", "StartupToShown/qdialog_with_one_label/manual_time",
     "StartupToShown/bare_qdialog/manual_time", None),
    ("Start-up to main dialog shown (vs. a QDialog with one label)", "StartupToShown/main_dialog/manual_time",
     "StartupToShown/qdialog_with_one_label/manual_time", None),
    ("BuildFirmwareImage, 65535 bytes (vs. fopen/fread/fwrite copy)", "BM_BuildFirmwareImage",
     "BM_PlainCopy", 1.5),
    ("Update Configuration (vs. its 1 file synced)", "BM_Download/configuration/real_time",
     "BM_SyncedWrites/configuration/real_time", 2.0),
] + [
    (f"{title}, firmware {size_text} (vs. its 3 files synced)",
     f"BM_Download/{name}/{size}/real_time", f"BM_SyncedWrites/{name}/{size}/real_time", 2.0)
    for name, title in (("firmware", "Update Firmware"),
                        ("configuration_firmware", "Update Configuration / Firmware"))
    for size, size_text in ((16384, "16 KiB"), (65535, "65535 B"))
] + [
    ("Update Configuration, read back (vs. not read back)", "BM_Download/configuration/real_time",
     "BM_DownloadWithoutReadBack/configuration/real_time", 1.25),
] + [
    (f"{title}, firmware {size_text}, read back (vs. not read back)",
     f"BM_Download/{name}/{size}/real_time", f"BM_DownloadWithoutReadBack/{name}/{size}/real_time",
     1.25)
    for name, title in (("firmware", "Update Firmware"),
                        ("configuration_firmware", "Update Configuration / Firmware"))
    for size, size_text in ((16384, "16 KiB"), (65535, "65535 B"))
] + [
    ("morlind-cli write --config --firmware, 65535 B, as a process (vs. the same library calls "
     "from a C program)", "BM_CliWrite/real_time", "BM_CliFloor/real_time", 1.3),
] + [
    ("Load of an INI file with all 9 keys", "BM_LoadIniFile/real_time", None, None),
    ("Commit of a full form", "BM_CommitForm", None, None),
    ("ROM image Config_Rom.bin, firmware 65535 B", "BM_WriteRomImage/config_rom/real_time",
     None, None),
    ("ROM image UnConfig_Rom.bin, firmware 65535 B", "BM_WriteRomImage/unconfig_rom/real_time",
     None, None),
    ("Register READ, address 0, length 0x100", "BM_ReadRegisters/real_time", None, None),
    ("Timed firmware write and read-back, 65539 B, timing 0.05 (vs. sleeping the model's time)",
     "BM_TimedFirmwareWriteAndRead/real_time", "BM_ModelTime/real_time", 1.05),
    ("Soak: 10,000 cycles of Load, Save and Load, Load, Update Configuration / Firmware",
     "BM_SoakLoadSaveDownload/iterations:1", None, None),
] + [
    # Time per unit of all stations together; the goal of at least half the floor's units per
    # second is a ratio of at most 2.
    (f"Production unit (Allocate + Finish), {store_name}, {count} (vs. {floor})",
     f"BM_Units/{store}/real_time/threads:{threads}",
     f"BM_Floor/{store}/real_time/threads:{threads}",
     1.5 if (store, threads) == ("postgresql", 8) else 1.3)
    for store, store_name, floor in (("postgresql", "PostgreSQL", "nextval() + INSERT"),
                                     ("sqlite", "SQLite", "one synced INSERT"))
    for threads, count in ((1, "1 station"), (8, "8 stations"))
] + [
    (f"Production allocation alone (what a unit waits for before its device is written), "
     f"PostgreSQL, {count} (vs. nextval() + INSERT)",
     f"BM_Allocate/postgresql/real_time/threads:{threads}",
     f"BM_Floor/postgresql/real_time/threads:{threads}", None)
    for threads, count in ((1, "1 station"), (8, "8 stations"))
] + [
    # A gang of boards against one board; each row also shows the CPU time per board.
    (f"write --device all, {boards} board{'s' if boards > 1 else ''}, 64 KiB firmware, timing "
     "datasheet (vs. one board by write --device 1-1)",
     f"BM_Gang/{boards}/iterations:1/real_time", "BM_OneBoard/iterations:1/real_time",
     1.2 if boards == 8 else None)
    for boards in (1, 2, 4, 8, 16)
] + [
    ("morlind-cli station, time per unit over 20 units, 4 KiB firmware, timing datasheet (vs. "
     "the simulator's model time for the unit's reads and writes)",
     "BM_StationUnit/iterations:1/manual_time", "BM_StationUnitModel/iterations:1/manual_time",
     1.05),
] + [
    (f"morlind-cli station, the store's share of a unit as its unit event times it, {store_name} "
     "(vs. Allocate and Finish on an open connection, back to back)",
     f"BM_StationStore/{store}/iterations:30/manual_time",
     f"BM_OpenConnectionStore/{store}/iterations:300/manual_time", None)
    for store, store_name in (("sqlite", "SQLite"), ("postgresql", "PostgreSQL"))
] + [
    (f"morlind-cli station, the store's share of a unit, {store_name} (vs. the same on an open "
     "connection, paced as boards come: one every 200 ms)",
     f"BM_StationStore/{store}/iterations:30/manual_time",
     f"BM_OpenConnectionStore/{store}/paced/iterations:30/manual_time", 1.1)
    for store, store_name in (("sqlite", "SQLite"), ("postgresql", "PostgreSQL"))
]

# Measurements with a goal of their own rather than a baseline: (measurement, run, describe).
ABSOLUTE_ROWS = [
    ("1,000 stations through PgBouncer (transaction pooling, 20 server connections), one unit "
     "per 10 s each at random: 99th percentile of allocation latency",
     "PgBouncerScale/allocation_p99",
     lambda entry: (f"{entry['units']:.0f} units, {entry['distinct_serials']:.0f} distinct "
                    f"serials, {entry['errors']:.0f} errors in {entry['seconds']:.0f} s; median "
                    f"{entry['allocation_median_ms']:.2f} ms, max "
                    f"{entry['allocation_max_ms']:.2f} ms"),
     20e-3),
    ("morlind-cli station, from plugging a board to its first library write, poll 100 ms",
     "BM_PlugToFirstWrite/iterations:10/manual_time",
     lambda entry: "mean of 10 boards seated one after another", 250e-3),
    ("morlind-cli station waiting with no board: CPU time per second of waiting (10 ms is 1 % "
     "of one core)", "BM_CpuWhileWaiting/iterations:1/manual_time",
     lambda entry: (f"{entry['cpu_percent']:.2f} % of one core over "
                    f"{entry['seconds_waited']:.0f} s"), 10e-3),
] + [
    (f"Dashboard overview, server time, {store_name}, 100,000 units",
     f"BM_DashboardOverview/{store}/100000", lambda entry: "—", 100e-3)
    for store, store_name in (("sqlite", "SQLite"), ("postgresql", "PostgreSQL"))
] + [
    ("Dashboard overview complete with its chart, in chromium, SQLite, 100,000 units",
     "BM_DashboardPageComplete/sqlite/100000 (browser)", lambda entry: "—", 500e-3),
    ("A unit a station records, shown on an open overview, in chromium",
     "BM_DashboardLiveUnit/sqlite/100000 (browser)", lambda entry: "—", 1.0),
]

# The page's tables, one per benchmark: (title, the result files' names, why the figures are
# what they are). A result file no table names gets a table of its own, titled by its name.
PAGE_TABLES = [
    ("Start-up", ["bench_startup"],
     "Start-up runs a new process per iteration, on Qt's offscreen platform, until the window is "
     "shown. No dialog that shows text meets the goal here: a QDialog with a single label already "
     "takes far longer than the bare one, because the first text pays for fontconfig reading the "
     "system's font configuration, Qt's font database and the first glyphs."),
    ("The desktop's downloads and files",
     ["bench_firmware_image", "bench_download", "bench_ini_load", "bench_form_commit",
      "bench_rom_image", "bench_register_read", "bench_soak"],
     "A download's baseline writes the files the download leaves on disk, as many bytes each, "
     "with one open/write/fsync/close per file. A firmware download syncs as often as its "
     "baseline, so the disk under the scratch folder decides these figures, and a shared disk "
     "makes them vary from run to run. Without a disk to wait for (TMPDIR=/dev/shm) the "
     "read-back adds a fifth to a quarter: the simulated controller checks its whole stored "
     "state on every call, and a read-back is one more call per write."),
    ("The command line", ["bench_cli_write"],
     "morlind-cli runs as a new process per iteration, against bench/cli_floor.c, a C program "
     "that makes the same library calls with the same bytes, reads them back and compares."),
    ("The simulated EEPROMs' timing", ["bench_timed_access"], ""),
    ("A station and a gang", ["bench_station", "bench_gang"],
     "The station keeps one store connection and one loaded library for the whole run; its "
     "store share is what its own unit event says it spent in the store, against the same calls "
     "on an open connection paced as boards come. Back to back those calls cost less: a synced "
     "write that follows another at once is cheap, and a station always pauses for the next "
     "board. The gang writes each board from a process of its own, so 8 boards take about as "
     "long as one."),
    ("The production store", ["bench_production", "bench_pgbouncer_scale"],
     "A unit is one synced commit (the allocation) and one that does not wait for the disk "
     "(the outcome). On PostgreSQL the outcome still costs more than it seems: a commit that "
     "does not wait wakes the WAL writer, and the next allocation's synced commit waits for that "
     "sync, so back to back a unit pays two syncs. A station pauses between boards, so the "
     "second sync is off its path; the benchmark's back-to-back loop is not. The goals need the "
     "outcome to ride in the next allocation's transaction. The scale run's clock starts once "
     "every station is connected and PgBouncer holds its server connections."),
    ("The dashboard", ["bench_dashboard", "dashboard_browser"],
     "A store of 100,000 units over 8 stations and 3 pools (bench/dashboard_store_generator). "
     "The overview reads only what it shows, from indexes on the units' time and on the units "
     "that are not a plain written new unit; the hours of the last day that are over are "
     "counted once per connection. The whole log downloaded as CSV does not grow the server's "
     "resident memory after the first download."),
]

SECONDS_PER_UNIT = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}


def load_runs(paths):
    """Run name -> its median entry; a run without repetitions counts as its own median."""
    runs = {}
    for path in paths:
        with open(path, encoding="utf-8") as file:
            for entry in json.load(file)["benchmarks"]:
                name = entry.get("run_name", entry["name"])
                if entry.get("run_type") != "aggregate" or entry.get("aggregate_name") == "median":
                    runs[name] = entry
    return runs


def repetitions(paths):
    for path in paths:
        with open(path, encoding="utf-8") as file:
            for entry in json.load(file)["benchmarks"]:
                if entry.get("run_type") == "aggregate":
                    return entry["repetitions"]
    return 1


def seconds(entry):
    return entry["real_time"] * SECONDS_PER_UNIT[entry.get("time_unit", "ns")]


def format_time(entry):
    if entry.get("error_occurred"):
        return "error: " + entry.get("error_message", "?")
    value = seconds(entry)
    rate = f" ({entry['items_per_second']:.0f}/s)" if "items_per_second" in entry else ""
    for unit, scale in (("s", 1.0), ("ms", 1e-3), ("µs", 1e-6)):
        if value >= scale:
            return f"{value / scale:.3g} {unit}{rate}"
    return f"{value / 1e-9:.3g} ns{rate}"


def soak_note(entry):
    if "rss_highest_KiB" not in entry:
        return ""
    growth = entry["rss_highest_KiB"] - entry["rss_after_warmup_KiB"]
    return (f" (RSS +{growth:.0f} KiB after warm-up, handles "
            f"{entry['fd_after_warmup']:.0f} → {entry['fd_at_end']:.0f})")


def counter_note(entry):
    if "units_per_hour" in entry:
        return f" ({entry['units_per_hour']:.0f} units per hour of the station's own work)"
    if "cpu_per_board_ms" not in entry:
        return ""
    return f" (CPU {entry['cpu_per_board_ms']:.0f} ms per board)"


def row(measurement, tool, baseline, goal, runs):
    tool_entry, base_entry = runs.get(tool), runs.get(baseline) if baseline else None
    if tool_entry is None:
        return None
    cells = [measurement, format_time(tool_entry) + soak_note(tool_entry) + counter_note(tool_entry),
             "—", "—", "—"]
    if base_entry is not None:
        cells[2] = format_time(base_entry) + counter_note(base_entry)
        if not (tool_entry.get("error_occurred") or base_entry.get("error_occurred")):
            ratio = seconds(tool_entry) / seconds(base_entry)
            cells[3] = f"{ratio:.2f}×"
            if goal is not None:
                cells[4] = f"≤ {goal:g}× " + ("(met)" if ratio <= goal else "(missed)")
    return cells


def first_match(path_glob, pattern):
    for path in sorted(glob.glob(path_glob)):
        with open(path, encoding="utf-8") as file:
            if found := re.search(pattern, file.read()):
                return found.group(1)
    return "?"


def machine(build, scratch):
    cpu = first_match("/proc/cpuinfo", r"model name\s*:\s*(.*)")
    compiler = first_match(f"{build}/CMakeFiles/*/CMakeCXXCompiler.cmake",
                           r'CMAKE_CXX_COMPILER_ID "(\w+)"')
    version = first_match(f"{build}/CMakeFiles/*/CMakeCXXCompiler.cmake",
                          r'CMAKE_CXX_COMPILER_VERSION "([\d.]+)"')
    qt_dir = first_match(f"{build}/CMakeCache.txt", r"Qt6Core_DIR:PATH=(.*)")
    qt = first_match(f"{qt_dir}/Qt6CoreConfigVersion*.cmake", r'PACKAGE_VERSION "([\d.]+)"')
    build_type = first_match(f"{build}/CMakeCache.txt", r"CMAKE_BUILD_TYPE:STRING=(.*)")
    fs_type = subprocess.run(["df", "--output=fstype", scratch], capture_output=True,
                             text=True, check=False).stdout.split()[-1:] or ["?"]
    return (f"Machine: {cpu}, {os.cpu_count()} cores, Linux {platform.release()}; scratch "
            f"folder on {fs_type[0]} ({os.path.dirname(scratch.rstrip('/'))}); "
            f"{compiler} {version}, {build_type}; Qt {qt}.")


def table(runs, wanted=None):
    """The markdown table of the runs; with `wanted`, only the rows whose tool run it holds."""
    def chosen(run):
        return wanted is None or run in wanted

    lines = ["| measurement | tool | baseline | ratio | goal |", "|---|---|---|---|---|"]
    for measurement, tool, baseline, goal in ROWS:
        if chosen(tool) and (cells := row(measurement, tool, baseline, goal, runs)):
            lines.append("| " + " | ".join(cells) + " |")
    for measurement, run, describe, goal in ABSOLUTE_ROWS:
        if chosen(run) and (entry := runs.get(run)) is not None:
            met = not entry.get("error_occurred") and seconds(entry) <= goal
            lines.append(f"| {measurement} | {format_time(entry)} | {describe(entry)} | — | "
                         f"≤ {goal * 1e3:g} ms " + ("(met)" if met else "(missed)") + " |")
    named = {run for _, tool, baseline, _ in ROWS for run in (tool, baseline) if run}
    named |= {run for _, run, _, _ in ABSOLUTE_ROWS}
    for name in sorted(set(runs) - named):
        if chosen(name):
            lines.append(f"| {name} | {format_time(runs[name])} | — | — | — |")
    return lines if len(lines) > 2 else []


def run_names(path):
    with open(path, encoding="utf-8") as file:
        return {entry.get("run_name", entry["name"]) for entry in json.load(file)["benchmarks"]}


def commit(build):
    source = os.path.dirname(os.path.abspath(__file__))
    result = subprocess.run(["git", "-C", source, "rev-parse", "--short", "HEAD"],
                            capture_output=True, text=True, check=False)
    return result.stdout.strip() or "?"


def page(arguments, runs):
    """docs/benchmarks.md: one table per benchmark, in PAGE_TABLES' order."""
    by_file = {os.path.splitext(os.path.basename(path))[0]: run_names(path)
               for path in arguments.results}
    tables = list(PAGE_TABLES)
    listed = {name for _, files, _ in PAGE_TABLES for name in files}
    tables += [(name, [name], "") for name in sorted(set(by_file) - listed)]
    lines = [
        "# Benchmarks",
        "",
        "How fast each operation is against its goal: one table per benchmark, from the last "
        "full run of `bash scripts/bench.sh`, which writes this page (a changed figure replaces "
        "the old one; git keeps the history). How to run them: "
        "[CONTRIBUTING](../CONTRIBUTING.md#benchmark). Other manuals: the "
        "[README](../README.md) and [the architecture](architecture.md).",
        "",
        f"Run on {datetime.date.today().isoformat()}, commit {commit(arguments.build)}. "
        f"Medians of {repetitions(arguments.results)} repetitions, interleaved at random; "
        "times are wall-clock.",
        "",
        machine(arguments.build, arguments.scratch),
    ]
    for title, files, note in tables:
        wanted = set().union(*(by_file.get(name, set()) for name in files))
        if rows := table(runs, wanted):
            lines += ["", f"## {title}", "", *rows]
            if note:
                lines += ["", note]
    return "\n".join(lines) + "\n"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--scratch", required=True)
    parser.add_argument("--page", help="write the page of the benchmarks to this file")
    parser.add_argument("results", nargs="+")
    arguments = parser.parse_args()
    runs = load_runs(arguments.results)
    print("\n".join(table(runs)))
    print()
    print(f"Medians of {repetitions(arguments.results)} repetitions, interleaved at random; "
          "times are wall-clock.")
    print(machine(arguments.build, arguments.scratch))
    if arguments.page:
        with open(arguments.page, "w", encoding="utf-8") as file:
            file.write(page(arguments, runs))


if __name__ == "__main__":
    main()
