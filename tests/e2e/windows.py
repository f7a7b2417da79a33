"""The windows of both programs as the end-to-end tests know them, in one place: titles, the
places of the controls (left, top, width, height in the client area) by their names, the
conversion rows, and the links they compose. The hosts and the rule set are build settings
(FRONTEND_LOOPBACK_HOST, FRONTEND_ONLINE_HOST, FRONTEND_RULESET_URL) that CTest hands on."""
import os
from urllib.parse import parse_qs, urlsplit

FRONTLITE = os.environ.get("FRONTLITE", "frontlite")
FRONTDUAL = os.environ.get("FRONTDUAL", "frontdual")

LITE = "简易订阅转换前端"
BOX = "信息："
MODE = "订阅转换V1.0"
LOCAL = "本地订阅转换模块（前端）"
ONLINE = "在线订阅转换模块（前端）"

LOOPBACK_HOST = os.environ.get("LOOPBACK_HOST", "127.0.0.1")
ONLINE_HOST = os.environ.get("ONLINE_HOST", "sub.xeton.dev")
LOCAL_PREFIX = f"http://{LOOPBACK_HOST}:25500/sub?target={{}}&url="
ONLINE_PREFIX = f"https://{ONLINE_HOST}/sub?target={{}}&url="
LOCAL_SUFFIX = "&insert=false"
ONLINE_SUFFIX = "&sort=false"

# The keys of an online link besides target and url (and a row's own last keys, in its Row), as
# the link templates set them; the rule set is a build setting too (FRONTEND_RULESET_URL).
RULESET_URL = os.environ.get(
    "RULESET_URL",
    "https://raw.githubusercontent.com/ACL4SSR/ACL4SSR/master/Clash/config/ACL4SSR_Online.ini")
ONLINE_KEYS = {"insert": ["false"], "config": [RULESET_URL], "emoji": ["true"], "list": ["false"],
               "udp": ["false"], "tfo": ["false"], "expand": ["true"], "scv": ["false"],
               "fdn": ["false"], "sort": ["false"]}

CONTROLS = {
    LITE: {
        "编辑框1": (8, 24, 304, 32), "按钮1": (96, 72, 120, 40), "编辑框2": (8, 128, 304, 32),
        "编辑框3": (8, 192, 304, 32), "按钮2": (104, 232, 120, 40), "编辑框4": (8, 280, 304, 32),
    },
    MODE: {"按钮1": (8, 24, 240, 64), "按钮2": (8, 104, 240, 64)},
    LOCAL: {
        "编辑框1": (40, 32, 272, 24), "按钮1": (120, 72, 88, 32), "编辑框2": (40, 120, 272, 24),
        "编辑框3": (40, 200, 272, 24), "按钮2": (120, 240, 88, 32), "编辑框4": (40, 288, 272, 24),
    },
    ONLINE: {
        "编辑框1": (56, 32, 272, 24), "按钮1": (136, 72, 88, 32), "编辑框2": (56, 120, 272, 24),
        "混合1": (56, 184, 272, 24), "按钮2": (136, 224, 88, 32), "混合2": (56, 272, 272, 24),
        "冲1": (64, 336, 272, 24), "按钮3": (144, 376, 88, 32), "冲2": (64, 424, 272, 24),
        "编辑框8": (56, 504, 272, 24), "按钮4": (136, 544, 88, 32), "编辑框7": (56, 592, 272, 24),
    },
}

# Outer size of each window, and where it opens on a 1920 x 1080 screen.
FRAMES = {
    LITE: (797, 275, 325, 530),
    MODE: (830, 438, 260, 204),
    LOCAL: (799, 367, 322, 346),
    ONLINE: (784, 212, 352, 655),
}

# How far each window's content reaches in its client area (right, bottom): the rightmost box or
# button, and the lowest control, drawn text included (the labels' headings and rules may overhang
# the sides on purpose). A frame that leaves less room makes the window larger.
CONTENT = {
    LITE: (312, 496),
    MODE: (248, 168),
    LOCAL: (312, 312),
    ONLINE: (336, 624),
}


class Row:
    """One conversion row of a window: its controls' names and places, and the link it
    composes."""

    def __init__(self, window, names, target, prefix, suffix):
        self.window = window
        self.source_name, self.button_name, self.result_name = names
        places = CONTROLS[window]
        self.source, self.button, self.result = (places[name] for name in names)
        self.target = target
        self.prefix, self.suffix = prefix.format(target), suffix

    def check_link(self, test, link, source_text):
        """The link has the row's prefix and suffix, and its url value, decoded, is
        `source_text`: what the source box held."""
        test.assertTrue(link.startswith(self.prefix), link[:200])
        test.assertTrue(link.endswith(self.suffix), link[-200:])
        query = parse_qs(urlsplit(link).query, keep_blank_values=True)
        test.assertEqual(query["url"], [source_text])


LITE_ROWS = [
    Row(LITE, ("编辑框1", "按钮1", "编辑框2"), "clash", LOCAL_PREFIX, LOCAL_SUFFIX),
    Row(LITE, ("编辑框3", "按钮2", "编辑框4"), "mixed", LOCAL_PREFIX, LOCAL_SUFFIX),
]
LOCAL_ROWS = [
    Row(LOCAL, ("编辑框1", "按钮1", "编辑框2"), "clash", LOCAL_PREFIX, LOCAL_SUFFIX),
    Row(LOCAL, ("编辑框3", "按钮2", "编辑框4"), "mixed", LOCAL_PREFIX, LOCAL_SUFFIX),
]
ONLINE_ROWS = [
    Row(ONLINE, ("编辑框1", "按钮1", "编辑框2"), "clash", ONLINE_PREFIX,
        ONLINE_SUFFIX + "&new_name=true"),
    Row(ONLINE, ("混合1", "按钮2", "混合2"), "mixed", ONLINE_PREFIX, ONLINE_SUFFIX),
    Row(ONLINE, ("冲1", "按钮3", "冲2"), "surfboard", ONLINE_PREFIX, ONLINE_SUFFIX),
    Row(ONLINE, ("编辑框8", "按钮4", "编辑框7"), "quanx", ONLINE_PREFIX, ONLINE_SUFFIX),
]


def query(link):
    return parse_qs(urlsplit(link).query, keep_blank_values=True)


def check_rows(test, desktop, window, rows, sources, keys=None):
    """Composes in each row in turn, from its own source; each click fills its own result box
    and leaves the other rows as they were: earlier rows keep their links, later ones stay
    empty. `keys` are the keys every link holds besides target, url and the row's last ones."""
    links = []
    for number, (row, source) in enumerate(zip(rows, sources)):
        with test.subTest(row=number):
            held, link = desktop.convert(window, row, source.encode())
            links.append(link)
            test.assertEqual(held, source)
            row.check_link(test, link, source)
            # The target of the prefix, the url exactly as pasted, and the template's own keys.
            expected = {**query(row.prefix), "url": [source], **(keys or {}),
                        **parse_qs(row.suffix)}
            test.assertEqual(query(link), expected)
            for before, earlier in zip(links, rows):
                test.assertEqual(desktop.read_box(window, earlier.result), before.encode())
            for later in rows[number + 1:]:
                test.assertIsNone(desktop.read_box(window, later.result))


def check_front_end_picture(test, shot, left, top):
    """The front-end window's client area at (left, top) in `shot` shows the smiling face tiled
    behind its labels, and its terms heading in red."""
    black = lambda x, y: max(shot.pixel(left + x, top + y)) < 60
    white = lambda x, y: min(shot.pixel(left + x, top + y)) > 230
    # The dots and the smile of the first tile, and of the tiles to the right and below, under the
    # terms label beside its heading.
    for x, y in [(36, 65), (102, 61), (72, 103), (36 + 139, 65), (36 + 139, 65 + 264)]:
        test.assertTrue(black(x, y), (x, y))
    # Between the separator's hyphens, and around the row headings, the white of the picture.
    for x, y in [(1, 170), (300, 182), (137, 9), (255, 190)]:
        test.assertTrue(white(x, y), (x, y))
    red = [shot.pixel(left + x, top + y) for x in range(8, 120) for y in range(328, 344)]
    test.assertTrue(any(r > 200 and g < 80 and b < 80 for r, g, b in red))


def check_fixed_frame(test, desktop, window, title):
    """The window offers the window manager its title, minimise and close, but no maximise and
    no resize: a fixed single frame."""
    test.assertIn(f'"{title}"', desktop.prop(window, "_NET_WM_NAME"))
    actions = desktop.prop(window, "_NET_WM_ALLOWED_ACTIONS")
    test.assertIn("_NET_WM_ACTION_MINIMIZE", actions)
    test.assertIn("_NET_WM_ACTION_CLOSE", actions)
    test.assertNotIn("MAXIMIZE", actions)
    test.assertNotIn("RESIZE", actions)


# Where the headings and rules of the windows lie, as they are drawn: the headings are moved by
# leading blanks and the rules are runs of "- ", laid out for a font whose Latin letters and blanks
# are half as wide as a Chinese character. Rows (top, bottom) of the client area holding each
# heading's text and each rule.
HEADINGS = {
    LITE: {"headings": {}, "rules": [(168, 184)]},
    LOCAL: {"headings": {"Clash转换": (4, 28), "Base64转换": (177, 191)},
            "rules": [(160, 168)]},
    ONLINE: {"headings": {"Clash": (10, 30), "混合订阅": (154, 174), "冲浪板": (306, 326),
                          "圈X": (474, 494)},
             "rules": [(144, 152), (296, 304), (448, 456), (616, 624)]},
}
# The middle of a heading's word may lie this far from the middle of the client area.
HEADING_TOLERANCE = 15


def check_headings(test, shot, title, left, top, width):
    """In the client area of window `title`, at (left, top) in `shot` and `width` wide, each
    heading's word lies near the middle and each rule reaches the right edge."""
    dark = lambda x, y: max(shot.pixel(left + x, top + y)) < 100
    for heading, (first, last) in HEADINGS[title]["headings"].items():
        with test.subTest(title=title, heading=heading):
            columns = [x for x in range(width) if any(dark(x, y) for y in range(first, last + 1))]
            test.assertTrue(columns)
            middle = (columns[0] + columns[-1]) / 2
            test.assertLessEqual(abs(middle - width / 2), HEADING_TOLERANCE,
                                 (columns[0], columns[-1], width))
    for first, last in HEADINGS[title]["rules"]:
        with test.subTest(title=title, rule=first):
            # A "- " pair is 12 pixels wide: the last dozen columns hold a hyphen.
            test.assertTrue(any(dark(x, y) for x in range(width - 12, width)
                                for y in range(first, last + 1)))
