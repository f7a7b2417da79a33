"""A GTK window of the tests' own, titled "GTK entry", with one entry holding the text given on
the command line, selected, so that it can be dragged out of it: the drag source of a drop test.
Run with Debian's python3, which has python3-gi."""
import sys

import gi

gi.require_version("Gtk", "3.0")
from gi.repository import Gtk  # noqa: E402

window = Gtk.Window(title="GTK entry")
window.set_default_size(400, 60)
window.move(40, 40)
entry = Gtk.Entry()
entry.set_text(sys.argv[1])
window.add(entry)
window.connect("destroy", Gtk.main_quit)
window.show_all()
entry.grab_focus()
entry.select_region(0, -1)
Gtk.main()
