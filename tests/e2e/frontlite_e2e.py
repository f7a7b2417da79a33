"""frontlite in a real X server with a window manager: the window as a person sees and uses it."""
import os
import unittest
from urllib.parse import parse_qs, urlsplit

from desktop import ProgramTest, centre
from windows import (CONTROLS, FRAMES, LITE, LITE_ROWS, LOCAL_PREFIX, check_fixed_frame,
                     check_front_end_picture)

PROGRAM = os.environ.get("PROGRAM", "frontlite")
TITLE = LITE
PLACES = CONTROLS[LITE]


class Frontlite(ProgramTest):
    PROGRAM = PROGRAM
    FIRST_WINDOW = TITLE

    def setUp(self):
        super().setUp()
        self.window = self.first_window

    def ended_with(self, code):
        self.assertEqual(self.program.wait(10), code)
        self.assertEqual(self.desktop.visible_windows(TITLE), [])

    def read(self, box, timeout=30):
        text = self.desktop.read_box(self.window, PLACES[box], timeout)
        return None if text is None else text.decode()

    def click(self, button):
        self.desktop.click_in(self.window, *centre(PLACES[button]))

    def test_opens_centred_at_its_outer_size_not_resizable(self):
        frame = self.desktop.frame(self.window)
        self.assertEqual(self.desktop.geometry(frame), FRAMES[LITE])
        check_fixed_frame(self, self.desktop, self.window, TITLE)

    def test_offers_the_window_manager_its_icon_drawn_for_each_size(self):
        # A title bar takes 16 pixels, a task switcher 48, a high-resolution dock 256: each must
        # find its own drawing rather than a blurred scaling of another.
        sizes = self.desktop.icon_sizes(self.window)
        for size in [16, 22, 24, 32, 48, 64, 128, 256]:
            self.assertIn((size, size), sizes)

    def test_focus_starts_in_the_clash_source_and_enter_composes_nothing(self):
        self.desktop.type("typed-first")
        self.desktop.key("Return", "KP_Enter")
        self.desktop.type("-still-here")
        self.assertEqual(self.desktop.copy_focused_box(), b"typed-first-still-here")
        self.assertIsNone(self.read("编辑框2"))

    def test_each_row_composes_its_link_into_its_own_result_box_only(self):
        sources = {
            "编辑框1": "https://example.com/sub?token=abc&flag=clash#top 1+1=%41",
            "编辑框3": "https://例子.测试/订阅?名=值&x=1",
        }
        for row in LITE_ROWS:
            source, button, result, target = (row.source_name, row.button_name, row.result_name,
                                              row.target)
            with self.subTest(button=button):
                self.desktop.click_in(self.window, *centre(PLACES[source]))
                self.desktop.set_clipboard(sources[source].encode())
                self.desktop.key("ctrl+a", "ctrl+v")
                self.click(button)
                link = self.read(result)
                self.assertTrue(link.startswith(LOCAL_PREFIX.format(target)), link)
                self.assertTrue(link.endswith("&insert=false"), link)
                query = parse_qs(urlsplit(link).query, keep_blank_values=True)
                self.assertEqual(query, {"target": [target], "url": [sources[source]],
                                         "insert": ["false"]})
                self.assertEqual(self.read(source), sources[source])
        # The Base64 click left the Clash result as the Clash click wrote it.
        self.assertTrue(self.read("编辑框2").startswith(LOCAL_PREFIX.format("clash")))

    def test_a_click_with_an_empty_source_writes_prefix_and_suffix(self):
        self.click("按钮1")
        self.assertEqual(self.read("编辑框2"), LOCAL_PREFIX.format("clash") + "&insert=false")
        self.assertIsNone(self.read("编辑框4"))

    def test_a_ten_megabyte_link_survives_a_click_whole(self):
        source = "https://example.com/" + "a" * (10 * 1024 * 1024)
        self.desktop.set_clipboard(source.encode())
        self.desktop.key("ctrl+v")
        self.click("按钮1")
        link = self.read("编辑框2", timeout=120)
        self.assertEqual(link, LOCAL_PREFIX.format("clash") + source + "&insert=false")

    def test_the_picture_is_tiled_behind_the_labels(self):
        left, top, width, height = self.desktop.geometry(self.window)
        # Taken once the window shows the white of the picture instead of an unpainted black.
        shot = self.desktop.screenshot_when(
            "frontlite-window", lambda shot: min(shot.pixel(left + 1, top + 1)) > 230)
        check_front_end_picture(self, shot, left, top)

    def test_the_toolkits_scaling_settings_change_no_pixel(self):
        # Only the desktop's Xft.dpi scales the window (hidpi_e2e); Qt's own variables do not.
        self.desktop.kill(self.program)
        self.desktop.run("xrdb", "-merge", input=b"Xft.dpi: 96\n")
        try:
            self.program = self.desktop.launch(PROGRAM, {
                "QT_SCALE_FACTOR": "2", "QT_SCREEN_SCALE_FACTORS": "2", "QT_FONT_DPI": "192",
                "QT_ENABLE_HIGHDPI_SCALING": "1", "QT_AUTO_SCREEN_SCALE_FACTOR": "1"})
            self.window = self.desktop.wait_active(TITLE)
            frame = self.desktop.frame(self.window)
            self.assertEqual(self.desktop.geometry(frame), FRAMES[LITE])
            self.test_the_picture_is_tiled_behind_the_labels()
        finally:
            self.desktop.run("xrdb", "-remove")

    def test_esc_ends_the_program_with_zero(self):
        self.desktop.key("Escape")
        self.ended_with(0)

    def test_close_box_ends_the_program_with_zero(self):
        left, top, width, _ = self.desktop.geometry(self.desktop.frame(self.window))
        self.desktop.click(left + width - 13, top + 10)
        self.ended_with(0)

    def test_close_request_ends_the_program_with_zero(self):
        self.desktop.request_close(self.window)
        self.ended_with(0)


if __name__ == "__main__":
    unittest.main()
