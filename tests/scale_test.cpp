// The scale that every backend multiplies the templates' pixels by, the opening of a window on
// its screen, and the picture enlarged by the scale: the arithmetic for any density a desktop
// may claim, and the sizes the end-to-end tests then measure on real screens.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

#include "winlayer/placement.h"
#include "winlayer/scale.h"

namespace {

using winlayer::ControlKind;
using winlayer::Opening;
using winlayer::Picture;
using winlayer::Rect;
using winlayer::Scale;

void expectRect(const Rect& actual, const Rect& expected) {
    EXPECT_EQ(actual.left, expected.left);
    EXPECT_EQ(actual.top, expected.top);
    EXPECT_EQ(actual.width, expected.width);
    EXPECT_EQ(actual.height, expected.height);
}

TEST(Scale, TakesTheDesktopsDensityExactlyWithinSaneBounds) {
    const double notANumber = std::numeric_limits<double>::quiet_NaN();
    const double infinite = std::numeric_limits<double>::infinity();
    const struct {
        double given;
        int density;
    } cases[] = {
        {96, 96},          {120, 120},          {144, 144},     {168, 168},  {192, 192},
        {144.5, 145},      {240, 240},          {4800, 4800},   {9600, 9600},  // as given
        {72, 96},          {0, 96},             {-96, 96},      {notANumber, 96},  // unscaled
        {2147483647, 9600}, {1e300, 9600},      {infinite, 9600},  // the densest known
    };
    for (const auto& density : cases) {
        SCOPED_TRACE(density.given);
        EXPECT_EQ(Scale::forDensity(density.given).density(), density.density);
    }
}

TEST(Scale, RoundsEachEdgeToTheNearestPixelWithAHalfDown) {
    const struct {
        int density;
        int pixels;
        int edge;
    } cases[] = {
        {96, 325, 325},  {96, 530, 530},   {96, -8, -8},               // pixel for pixel
        {120, 325, 406}, {120, 530, 662},  {144, 325, 487},  {144, 530, 795},
        {168, 325, 569}, {168, 530, 927},  {192, 325, 650},  {192, 530, 1060},
        {120, -8, -10},  {120, -3, -4},    {144, -1, -2},    {144, 1, 1},  // halves go down
        {9600, INT_MAX, INT_MAX},          {9600, INT_MIN, INT_MIN},       // no overflow
    };
    for (const auto& edge : cases) {
        SCOPED_TRACE(testing::Message() << edge.density << " dpi, " << edge.pixels);
        EXPECT_EQ(Scale::forDensity(edge.density).edge(edge.pixels), edge.edge);
    }
}

TEST(Scale, KeepsNeighbouringControlsNeighboursAtEveryDensity) {
    // frontlite's first edit box and a control that starts where it ends, and one below it.
    const Rect box{8, 24, 304, 32};
    const Rect right{312, 24, 13, 32};
    const Rect below{8, 56, 304, 1};
    for (int density = 96; density <= 400; ++density) {
        SCOPED_TRACE(density);
        const Scale scale = Scale::forDensity(density);
        const Rect a = scale.place(box);
        EXPECT_EQ(a.left + a.width, scale.place(right).left);
        EXPECT_EQ(a.top + a.height, scale.place(below).top);
        EXPECT_GE(scale.place(below).height, 1);  // a 1-pixel rule never vanishes
    }
    expectRect(Scale::forDensity(120).place(box), {10, 30, 380, 40});
    expectRect(Scale::forDensity(9600).place({0, 0, INT_MAX, INT_MAX}), {0, 0, INT_MAX, INT_MAX});
}

TEST(Scale, FitsAWindowIntoItsAreaAtTheLargestScaleButNeverBelowUnscaled) {
    const struct {
        int density;
        int width, height;          // at 96 dots per inch
        int areaWidth, areaHeight;  // what is free on the screen
        int fitted;
    } cases[] = {
        {192, 325, 530, 1920, 1080, 192},   // frontlite at 200 % on a 1080-line screen: 1060
        {192, 352, 655, 1920, 1080, 158},   // the online window: 1078 lines, not 1310
        {192, 352, 655, 3840, 2160, 192},   // the same on a 2160-line screen: 704 × 1310
        {4800, 325, 530, 1920, 1080, 195},  // Xft.dpi 4800: 660 × 1077, not 16250 × 26500
        {9600, 325, 530, 1920, 1080, 195},
        {9600, 325, 530, 800, 4000, 236},   // the width can bound it too
        {192, 2000, 2000, 1920, 1080, 96},  // too large even unscaled: never below 96
        {192, 325, 530, 0, 0, 192},         // an area not known bounds nothing
    };
    for (const auto& fit : cases) {
        SCOPED_TRACE(testing::Message() << fit.density << " dpi, " << fit.width << " x "
                                        << fit.height << " in " << fit.areaWidth << " x "
                                        << fit.areaHeight);
        const Scale scale = Scale::forDensity(fit.density)
                                .fitting(fit.width, fit.height, fit.areaWidth, fit.areaHeight);
        EXPECT_EQ(scale.density(), fit.fitted);
        if (fit.fitted == 96 || fit.areaWidth == 0) continue;
        EXPECT_LE(scale.size(fit.width), fit.areaWidth);
        EXPECT_LE(scale.size(fit.height), fit.areaHeight);
        // One dot per inch more would not fit.
        const Scale denser = Scale::forDensity(fit.fitted + 1);
        if (fit.fitted < fit.density) {
            EXPECT_TRUE(denser.size(fit.width) > fit.areaWidth ||
                        denser.size(fit.height) > fit.areaHeight);
        }
    }
}

TEST(Opening, CentresOnTheScreenInsideWhatPanelsLeaveFree) {
    winlayer::WindowTemplate frontlite;
    frontlite.outerWidth = 325;
    frontlite.outerHeight = 530;
    const Rect screen{0, 0, 1920, 1080};
    const Rect none{};
    const struct {
        const char* what;
        int density;
        Rect screen, workArea;
        Rect outer;
        int scaledTo;
        bool placed;
    } cases[] = {
        {"96 dpi", 96, screen, screen, {797, 275, 325, 530}, 96, true},
        {"120 dpi", 120, screen, screen, {757, 209, 406, 662}, 120, true},
        {"192 dpi", 192, screen, screen, {635, 10, 650, 1060}, 192, true},
        {"Xft.dpi 4800", 4800, screen, screen, {630, 1, 660, 1077}, 195, true},
        {"a panel at the top", 192, screen, {0, 40, 1920, 1040}, {642, 40, 636, 1038}, 188, true},
        {"a second screen", 96, {1920, 0, 1280, 1024}, {1920, 0, 1280, 1024},
         {2397, 247, 325, 530}, 96, true},
        {"screen too small", 96, {0, 0, 300, 400}, {0, 0, 300, 400}, {0, 0, 325, 530}, 96, true},
        {"no work area told", 96, screen, none, {797, 275, 325, 530}, 96, true},
        {"a 0 x 0 screen", 192, none, none, {0, 0, 325, 530}, 96, false},
    };
    for (const auto& opening : cases) {
        SCOPED_TRACE(opening.what);
        const Opening opened = winlayer::openingOf(frontlite, Scale::forDensity(opening.density),
                                                   opening.screen, opening.workArea);
        expectRect(opened.outer, opening.outer);
        EXPECT_EQ(opened.scale.density(), opening.scaledTo);
        EXPECT_EQ(opened.placed, opening.placed);
    }
}

TEST(Opening, GrowsByWhatATallerOrWiderFrameLeavesTheContentShortAndStaysCentred) {
    winlayer::WindowTemplate window;
    window.outerWidth = 325;
    window.outerHeight = 530;
    window.controls = {
        // A heading that overhangs both sides on purpose: not content that needs room.
        {.name = "heading", .kind = ControlKind::Label, .place = {-56, 8, 456, 24}},
        {.name = "box", .kind = ControlKind::EditBox, .place = {8, 24, 304, 32}},
        {.name = "terms", .kind = ControlKind::TransLabel, .place = {8, 328, 304, 168}},
    };
    const winlayer::ContentExtent content = winlayer::contentExtent(window);
    EXPECT_EQ(content.right, 312);
    EXPECT_EQ(content.bottom, 496);

    const Rect screen{0, 0, 1920, 1080};
    const struct {
        const char* what;
        int left, top, right, bottom;  // the frame's sides
        Rect outer;
    } frames[] = {
        {"openbox: room enough", 1, 22, 1, 1, {797, 275, 325, 530}},
        {"mutter's 37-pixel title bar", 0, 37, 0, 0, {797, 273, 325, 533}},
        {"KWin's Breeze", 0, 41, 0, 0, {797, 271, 325, 537}},
        {"8-pixel sides", 8, 31, 8, 8, {796, 272, 328, 535}},
    };
    const Opening opening = winlayer::openingOf(window, Scale(), screen, screen);
    for (const auto& frame : frames) {
        SCOPED_TRACE(frame.what);
        expectRect(winlayer::grownToContent(opening, 325 - frame.left - frame.right,
                                            530 - frame.top - frame.bottom, content, screen,
                                            screen),
                   frame.outer);
    }
    // No screen known: the size grows, the place is the window manager's.
    const Opening unplaced = winlayer::openingOf(window, Scale(), Rect{}, Rect{});
    expectRect(winlayer::grownToContent(unplaced, 325, 489, content, Rect{}, Rect{}),
               {0, 0, 325, 537});
}

// frontlite's outline: boxes to x 312, text to y 496, and a rule wider than the window.
winlayer::WindowTemplate framedWindow() {
    winlayer::WindowTemplate window;
    window.outerWidth = 325;
    window.outerHeight = 530;
    window.controls = {
        {.name = "rule", .kind = ControlKind::Label, .place = {0, 168, 400, 8}},
        {.name = "box", .kind = ControlKind::EditBox, .place = {8, 280, 304, 32}},
        {.name = "terms", .kind = ControlKind::TransLabel, .place = {8, 328, 304, 168}},
        {.name = "hidden", .kind = ControlKind::Button, .place = {0, 0, 900, 900},
         .visible = false},
    };
    return window;
}

TEST(Opening, GrowsByWhatATallerOrWiderFrameTakesAndStaysCentred) {
    const winlayer::WindowTemplate window = framedWindow();
    const winlayer::ContentExtent extent = winlayer::contentExtent(window);
    EXPECT_EQ(extent.right, 312);
    EXPECT_EQ(extent.bottom, 496);
    const Rect screen{0, 0, 1920, 1080};
    const struct {
        const char* what;
        int density;
        winlayer::FrameSize frame;
        Rect outer;
        int scaledTo;
    } cases[] = {
        {"a frame that leaves room", 96, {6, 26}, {797, 275, 325, 530}, 96},
        {"8-pixel sides, a 37-pixel frame", 96, {16, 37}, {796, 273, 328, 533}, 96},
        {"twice as large at 200 %", 192, {32, 74}, {632, 7, 656, 1066}, 192},
        {"too tall for the screen at 200 %", 192, {16, 90}, {636, 1, 647, 1077}, 191},
    };
    for (const auto& opening : cases) {
        SCOPED_TRACE(opening.what);
        const Opening opened = winlayer::openingOf(window, Scale::forDensity(opening.density),
                                                   screen, screen, opening.frame);
        expectRect(opened.outer, opening.outer);
        EXPECT_EQ(opened.scale.density(), opening.scaledTo);
    }
}

TEST(Opening, AWindowMovedToAnotherDensityFitsThatScreensFreePartByTheSameRule) {
    const winlayer::WindowTemplate window = framedWindow();
    const Rect free{0, 0, 1920, 1040};
    const struct {
        const char* what;
        int density;
        Rect suggested;
        Rect outer;
        int scaledTo;
    } cases[] = {
        {"room enough at 144 dpi", 144, {100, 50, 487, 795}, {100, 50, 487, 795}, 144},
        // Windows suggests the old size doubled: taller than the screen, and off its edges.
        {"200 % on a 1080-line screen", 192, {1500, 600, 650, 1060}, {1284, 2, 636, 1038}, 188},
    };
    for (const auto& move : cases) {
        SCOPED_TRACE(move.what);
        const Opening moved = winlayer::movedTo(window, Scale::forDensity(move.density),
                                                move.suggested, free, {8, 30});
        expectRect(moved.outer, move.outer);
        EXPECT_EQ(moved.scale.density(), move.scaledTo);
    }
}

Picture picture(int width, int height, std::vector<std::uint32_t> pixels) {
    return Picture{width, height, std::move(pixels)};
}

TEST(ScaledPicture, IsTheSameAtUnscaledAndSquaresOfWholePixelsAtWholeScales) {
    const Picture dots = picture(2, 1, {0xFF000000, 0x80FFFFFF});
    EXPECT_EQ(winlayer::scaledPicture(dots, Scale()).pixels, dots.pixels);
    const Picture doubled = winlayer::scaledPicture(dots, Scale::forDensity(192));
    EXPECT_EQ(doubled.width, 4);
    EXPECT_EQ(doubled.height, 2);
    EXPECT_EQ(doubled.pixels, (std::vector<std::uint32_t>{0xFF000000, 0xFF000000, 0x80FFFFFF,
                                                           0x80FFFFFF, 0xFF000000, 0xFF000000,
                                                           0x80FFFFFF, 0x80FFFFFF}));
}

TEST(ScaledPicture, BlendsSmoothlyBetweenWholeScalesWithoutTintFromTransparentPixels) {
    // A black dot on a white tile, and beside it a pixel that is transparent but red.
    std::vector<std::uint32_t> pixels(16, 0xFFFFFFFF);
    pixels[5] = 0xFF000000;
    pixels[6] = 0x00FF0000;
    const Picture tile = picture(4, 4, pixels);
    const Picture scaled = winlayer::scaledPicture(tile, Scale::forDensity(144));
    ASSERT_EQ(scaled.width, 6);
    ASSERT_EQ(scaled.height, 6);
    bool grey = false;
    for (const std::uint32_t pixel : scaled.pixels) {
        const unsigned red = (pixel >> 16) & 0xFF, green = (pixel >> 8) & 0xFF, blue = pixel & 0xFF;
        // Every colour a grey between the dot and the tile: no red bleeds in from the
        // transparent pixel, whose colour nobody sees.
        EXPECT_EQ(red, green);
        EXPECT_EQ(green, blue);
        grey = grey || (red > 0 && red < 255);
    }
    EXPECT_TRUE(grey);
    // The tile's edges blend with its far side: a dot in the corner darkens the opposite corner.
    std::vector<std::uint32_t> corner(16, 0xFFFFFFFF);
    corner[0] = 0xFF000000;
    const Picture wrapped = winlayer::scaledPicture(picture(4, 4, corner), Scale::forDensity(120));
    EXPECT_LT(wrapped.pixels.back() & 0xFF, 0xFFu);
}

}  // namespace
