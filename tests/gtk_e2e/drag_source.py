#!/usr/bin/python3
"""A small GTK 3 window that offers files as a desktop file manager does (XDND,
text/uri-list), for the end-to-end tests of the native program: the test moves the
pointer from it onto the program's window with the button held.

  drag_source.py --files LIST --result FILE

LIST holds one entry a line, in the order they are offered: a path (any bytes, so names
that are not UTF-8 are offered as they are, percent-encoded) or "uri:" and a URI offered
unchanged. "FILE.ready" appears once the window is shown; FILE receives "ok" once the
drag has ended with the data taken, or "error: ..." (each written whole, through a
rename). The script ends itself after 40 seconds whatever happens.
"""
import argparse
import os
import sys
import urllib.parse

os.environ.setdefault("NO_AT_BRIDGE", "1")


def report(path, text):
    temporary = path + ".writing"
    with open(temporary, "w", encoding="utf-8") as out:
        out.write(text)
    os.replace(temporary, path)


def uri_of(line):
    if line.startswith(b"uri:"):
        return line[4:].decode("utf-8", "surrogateescape")
    # As file managers write them: every byte outside the unreserved set and "/"
    # percent-encoded.
    return "file://" + urllib.parse.quote(line, safe="/")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--files", required=True)
    parser.add_argument("--result", required=True)
    args = parser.parse_args()
    try:
        import gi

        gi.require_version("Gtk", "3.0")
        gi.require_version("Gdk", "3.0")
        from gi.repository import GLib, Gdk, Gtk
    except (ImportError, ValueError) as error:
        report(args.result, "unavailable: GTK 3 for Python (python3-gi, gir1.2-gtk-3.0): %s" % error)
        return 0
    with open(args.files, "rb") as f:
        uris = [uri_of(line.rstrip(b"\n")) for line in f if line.strip()]

    state = {"ended": False, "delivered": False, "answered": False}

    def answer(text):
        if not state["answered"]:
            state["answered"] = True
            report(args.result, text)
        Gtk.main_quit()
        return False

    window = Gtk.Window(title="pixvue drag source")
    window.set_decorated(False)
    window.set_default_size(160, 100)
    window.move(20, 20)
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
        # The drop's data is asked for before the drag ends; give a late request a moment.
        GLib.timeout_add(300, finish)

    def finish():
        if state["delivered"]:
            return answer("ok")
        return answer("error: the drag ended without the data being asked for")

    def on_failed(_widget, _context, result):
        GLib.timeout_add(300, lambda: answer("error: drag failed (%s)" % result))
        return False

    area.connect("drag-data-get", on_get)
    area.connect("drag-end", on_end)
    area.connect("drag-failed", on_failed)

    def shown(*_):
        # Ready once the server has drawn it.
        GLib.timeout_add(200, lambda: report(args.result + ".ready", "ready") or False)

    window.connect("map-event", shown)
    GLib.timeout_add_seconds(40, lambda: answer("error: timed out"))
    window.show_all()
    Gtk.main()
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except Exception as error:  # noqa: BLE001 - any failure is the answer
        if "--result" in sys.argv:
            report(sys.argv[sys.argv.index("--result") + 1], "error: %s" % error)
        raise
