"""frontlite in a real X server with a window manager: the window as a person sees and uses it,
the Qt program on X11 and the Windows program under Wine (E2E_DESKTOP)."""
import os
import unittest

from desktop import ProgramTest, centre, only_on
from windows import (FRAMES, LITE, LITE_ROWS, check_fixed_frame, check_front_end_picture,
                     check_rows)

PROGRAM = os.environ.get("PROGRAM", os.environ.get("FRONTLITE", "frontlite"))
OUT_OF_MEMORY_FRONTLITE = os.environ.get("OUT_OF_MEMORY_FRONTLITE", "")

# What a link must carry through unchanged, a source for each row: characters outside ASCII, and
# "&", "#", "+", "%" and a blank, each of which means something in a URL.
SOURCES = ["https://example.com/sub?token=abc&flag=clash#top 1+1=%41",
           "https://例子.测试/订阅?名=值&x=1"]


class Frontlite(ProgramTest):
    PROGRAM = PROGRAM
    FIRST_WINDOW = LITE

    def setUp(self):
        super().setUp()
        self.window = self.first_window

    def read(self, place):
        text = self.desktop.read_box(self.window, place)
        return None if text is None else text.decode()

    def test_opens_centred_at_its_outer_size_not_resizable(self):
        frame = self.desktop.frame(self.window)
        self.assertEqual(self.desktop.geometry(frame), FRAMES[LITE])
        check_fixed_frame(self, self.desktop, self.window, LITE)

    @only_on("wine")
    def test_win32_places_the_window_where_the_window_manager_shows_it(self):
        self.assertEqual(self.desktop.places(LITE)["outer"], FRAMES[LITE])

    def test_offers_the_window_manager_its_icon_drawn_for_each_size(self):
        sizes = self.desktop.icon_sizes(self.window)
        for size in self.desktop.ICON_SIZES:
            self.assertIn((size, size), sizes)

    def test_focus_starts_in_the_clash_source_and_enter_composes_nothing(self):
        # Typed, not pasted: xdotool types only what the keyboard map holds, under Wine ASCII.
        self.desktop.type("typed-first")
        self.desktop.key("Return", "KP_Enter")
        self.desktop.type("-still-here")
        self.assertEqual(self.desktop.copy_focused_box(), b"typed-first-still-here")
        self.assertIsNone(self.read(LITE_ROWS[0].result))

    def test_tab_and_shift_tab_follow_the_focus_cycle_not_the_screen(self):
        clash, base64 = LITE_ROWS
        # From the Clash source: its button, its result, the Base64 source, the Base64 result
        # (above the Base64 button on the screen, but stored after it), the Base64 button, and
        # round to the Clash source, where Tab selects what was typed, so "e" replaces "a".
        self.desktop.type("a")
        self.desktop.key("Tab", "Tab")
        self.desktop.type("b")
        self.desktop.key("Tab")
        self.desktop.type("c")
        self.desktop.key("Tab")
        self.desktop.type("d")
        self.desktop.key("Tab", "space", "Tab")
        self.desktop.type("e")
        self.desktop.key("shift+Tab", "shift+Tab")
        self.desktop.type("f")
        self.assertEqual(self.read(clash.source), "e")
        self.assertEqual(self.read(clash.result), "b")
        self.assertEqual(self.read(base64.source), "c")
        self.assertEqual(self.read(base64.result), "f")

    def test_each_row_composes_its_link_into_its_own_result_box_only(self):
        check_rows(self, self.desktop, self.window, LITE_ROWS, SOURCES)

    def test_a_click_with_an_empty_source_writes_prefix_and_suffix(self):
        clash, base64 = LITE_ROWS
        self.desktop.click_in(self.window, *centre(clash.button))
        self.assertEqual(self.read(clash.result), clash.prefix + clash.suffix)
        self.assertIsNone(self.read(base64.result))

    def test_a_ten_megabyte_link_survives_a_click_whole(self):
        clash = LITE_ROWS[0]
        source = "https://example.com/" + "a" * (10 * 1024 * 1024)
        self.desktop.paste_whole(self.window, LITE, clash.source, source)
        self.desktop.click_in(self.window, *centre(clash.button))
        # Under Wine the native edit control lays out the whole line at every key: minutes on a
        # busy machine.
        link = self.desktop.read_box(self.window, clash.result, timeout=300).decode()
        self.assertEqual(link, clash.prefix + source + clash.suffix)

    def test_the_picture_is_tiled_behind_the_labels(self):
        left, top, width, height = self.desktop.client_area(self.window)
        # Taken once the window shows the white of the picture instead of an unpainted black.
        shot = self.desktop.screenshot_when(
            f"frontlite-window-{self.desktop.NAME}",
            lambda shot: min(shot.pixel(left + 1, top + 1)) > 230)
        check_front_end_picture(self, shot, left, top)

    @only_on("x11")
    def test_the_toolkits_scaling_settings_change_no_pixel(self):
        # Only the desktop's Xft.dpi scales the window (hidpi_e2e); Qt's own variables do not.
        self.desktop.kill(self.program)
        with self.desktop.density(96):
            self.program = self.desktop.launch(PROGRAM, {
                "QT_SCALE_FACTOR": "2", "QT_SCREEN_SCALE_FACTORS": "2", "QT_FONT_DPI": "192",
                "QT_ENABLE_HIGHDPI_SCALING": "1", "QT_AUTO_SCREEN_SCALE_FACTOR": "1"})
            self.window = self.desktop.wait_active(LITE)
            frame = self.desktop.frame(self.window)
            self.assertEqual(self.desktop.geometry(frame), FRAMES[LITE])
            self.test_the_picture_is_tiled_behind_the_labels()

    def test_esc_ends_the_program_with_zero(self):
        self.desktop.key("Escape")
        self.ended_with(0)

    @only_on("x11")
    def test_close_box_ends_the_program_with_zero(self):
        # Openbox's close box, at the right end of its title bar.
        left, top, width, _ = self.desktop.geometry(self.desktop.frame(self.window))
        self.desktop.click(left + width - 13, top + 10)
        self.ended_with(0)

    def test_close_request_ends_the_program_with_zero(self):
        self.desktop.request_close(self.window)
        self.ended_with(0)


@only_on("wine")
class OutOfMemory(ProgramTest):
    """frontlite whose nothrow array requests above 1 MiB fail (out_of_memory_frontlite.cpp)."""
    PROGRAM = OUT_OF_MEMORY_FRONTLITE
    FIRST_WINDOW = LITE

    def test_the_report_names_the_byte_count_and_the_process_ends_with_minus_one(self):
        row = LITE_ROWS[0]
        source = "https://example.com/" + "a" * (2 << 20)
        self.desktop.paste_whole(self.first_window, LITE, row.source, source)
        self.desktop.click_in(self.first_window, *centre(row.button))
        self.desktop.wait_active("错误")
        # Reading the box's text asks for its length in bytes and one more for the zero.
        report = f"运行时出错!\n\n错误信息：分配 {len(source) + 1} 字节内存失败!"
        self.assertEqual(self.desktop.places("错误")["text"], report)
        self.desktop.key("Return")
        # -1 arrives through wine as 255.
        self.ended_with(255)


if __name__ == "__main__":
    unittest.main()
