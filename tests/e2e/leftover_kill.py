#!/usr/bin/python3
"""Kills pixvue.exe with SIGKILL while it is in the middle of writing an icon.

Started by the leftover test's driver (from inside Wine, as a Linux program). It finds the
one pixvue.exe process whose command line carries the marker argument the driver started
it with, watches the output folder for a temporary file of ours that is partly written
(between --min and --max bytes), and sends that process SIGKILL, as `kill -9` does: no
handler of the program runs. It reports through files, since the driver cannot wait for
it: --ready once it watches, --result when done ("killed NAME SIZE" or "failed: WHY").
It ends by itself within --timeout seconds whatever happens.
"""
import argparse
import os
import re
import signal
import sys
import time

TEMPORARY = re.compile(r"^\.pixvue-[a-z0-9]{6}\.tmp$")


def find_process(marker):
    """The id of the pixvue.exe process whose arguments hold the marker, or None."""
    for entry in os.listdir("/proc"):
        if not entry.isdigit() or int(entry) == os.getpid():
            continue
        try:
            with open(f"/proc/{entry}/cmdline", "rb") as f:
                args = f.read().split(b"\0")
        except OSError:
            continue
        program = re.split(rb"[\\/]", args[0])[-1].lower() if args else b""
        if program == b"pixvue.exe" and marker.encode() in args[1:]:
            return int(entry)
    return None


def write(path, text):
    with open(path + ".part", "w") as f:
        f.write(text)
    os.replace(path + ".part", path)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--marker", required=True)
    parser.add_argument("--folder", required=True)
    parser.add_argument("--min", type=int, required=True)
    parser.add_argument("--max", type=int, required=True)
    parser.add_argument("--ready", required=True)
    parser.add_argument("--result", required=True)
    parser.add_argument("--timeout", type=float, default=60)
    options = parser.parse_args()
    give_up = time.monotonic() + options.timeout

    pid = None
    while pid is None and time.monotonic() < give_up:
        pid = find_process(options.marker)
        if pid is None:
            time.sleep(0.05)
    if pid is None:
        write(options.result, "failed: no pixvue.exe with the marker")
        return 0
    write(options.ready, f"watching {pid}")

    while time.monotonic() < give_up:
        try:
            names = os.listdir(options.folder)
        except OSError as error:
            write(options.result, f"failed: {error}")
            return 0
        for name in names:
            if not TEMPORARY.match(name):
                continue
            try:
                size = os.stat(os.path.join(options.folder, name)).st_size
            except OSError:
                continue  # renamed meanwhile
            if options.min <= size < options.max:
                os.kill(pid, signal.SIGKILL)
                write(options.result, f"killed {name} {size}")
                return 0
    os.kill(pid, signal.SIGKILL)
    write(options.result, "failed: no temporary file was seen partly written")
    return 0


if __name__ == "__main__":
    sys.exit(main())
