#!/usr/bin/python3
"""A small X11 window that offers files as a desktop file manager does (text/uri-list), and
drags them with xdotool onto a point of the screen: the end-to-end tests' stand-in for a
person dragging files from a file manager onto pixvue.exe.

  workflow_drag_source.py --files LIST --target X Y --result FILE

LIST holds one path per line, in the order they are offered. FILE receives "ok" once the
drag has ended, or "error: ..." (written whole, through a rename). The script ends itself
after 30 seconds whatever happens.
"""
import argparse
import os
import subprocess
import sys
import time
import urllib.parse

os.environ.setdefault("NO_AT_BRIDGE", "1")
GLib = Gdk = Gtk = None


def load_toolkit():
    global GLib, Gdk, Gtk
    import gi

    gi.require_version("Gtk", "3.0")
    gi.require_version("Gdk", "3.0")
    from gi.repository import GLib, Gdk, Gtk  # noqa: F811

SOURCE_X, SOURCE_Y, SOURCE_W, SOURCE_H = 20, 20, 160, 100


def report(path, text):
    temporary = path + ".writing"
    with open(temporary, "w", encoding="utf-8") as out:
        out.write(text)
    os.replace(temporary, path)


def xdotool(*args):
    subprocess.run(["/usr/bin/xdotool", *map(str, args)], check=True, timeout=10)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--files", required=True)
    parser.add_argument("--target", nargs=2, type=int, required=True)
    parser.add_argument("--result", required=True)
    args = parser.parse_args()
    try:
        load_toolkit()
    except (ImportError, ValueError) as error:
        report(args.result, "unavailable: GTK 3 for Python (python3-gi, gir1.2-gtk-3.0): %s" % error)
        return 0
    if not os.access("/usr/bin/xdotool", os.X_OK):
        report(args.result, "unavailable: /usr/bin/xdotool")
        return 0
    with open(args.files, encoding="utf-8") as f:
        uris = ["file://" + urllib.parse.quote(line.rstrip("\n")) for line in f if line.strip()]

    state = {"ended": False, "delivered": False, "answered": False}

    def answer(text):
        if not state["answered"]:
            state["answered"] = True
            report(args.result, text)
        Gtk.main_quit()

    window = Gtk.Window(title="pixvue drag source")
    window.set_decorated(False)
    window.set_default_size(SOURCE_W, SOURCE_H)
    window.move(SOURCE_X, SOURCE_Y)
    area = Gtk.EventBox()
    area.add(Gtk.Label(label="%d file(s)" % len(uris)))
    window.add(area)
    targets = Gtk.TargetList.new([])
    targets.add_uri_targets(0)
    area.drag_source_set(Gdk.ModifierType.BUTTON1_MASK, [], Gdk.DragAction.COPY)
    area.drag_source_set_target_list(targets)

    def on_get(_widget, _context, data, _info, _time):
        data.set_uris(uris)
        state["delivered"] = True

    def on_end(_widget, _context):
        state["ended"] = True

    area.connect("drag-data-get", on_get)
    area.connect("drag-end", on_end)

    def drag():
        try:
            cx, cy = SOURCE_X + SOURCE_W // 2, SOURCE_Y + SOURCE_H // 2
            tx, ty = args.target
            # A pointer that jumps onto the target in one move never drops: move in steps,
            # with pauses for the toolkits on both sides.
            xdotool("mousemove", cx, cy)
            pause(0.2)
            xdotool("mousedown", 1)
            pause(0.1)
            for step in range(1, 11):
                xdotool("mousemove", cx + (tx - cx) * step // 10, cy + (ty - cy) * step // 10)
                pause(0.02)
            pause(0.2)
            xdotool("mouseup", 1)
            deadline = time.monotonic() + 5
            while not state["ended"] and time.monotonic() < deadline:
                pause(0.05)
            if state["ended"] and state["delivered"]:
                answer("ok")
            else:
                answer("error: drag ended %s, data delivered %s" % (state["ended"], state["delivered"]))
        except Exception as error:  # noqa: BLE001 - any failure is the answer
            answer("error: %s" % error)
        return False

    def shown(*_):
        GLib.timeout_add(300, drag)

    window.connect("map-event", shown)
    GLib.timeout_add_seconds(30, lambda: answer("error: timed out") or False)
    window.show_all()
    Gtk.main()
    return 0


def pause(seconds):
    # Sleeps while the toolkit goes on answering the X server (the drag needs it).
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        while Gtk.events_pending():
            Gtk.main_iteration_do(False)
        time.sleep(0.005)


if __name__ == "__main__":
    try:
        sys.exit(main())
    except Exception as error:  # noqa: BLE001
        args = sys.argv
        if "--result" in args:
            report(args[args.index("--result") + 1], "error: %s" % error)
        raise
