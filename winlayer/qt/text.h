// Where the window layer's own values become Qt's: UTF-8 texts become QStrings only here, at the
// toolkit's boundary, so a link holds the same bytes on every platform; a template's pixels
// become the screen's, multiplied by the window's scale (winlayer/scale.h), only here too.
#pragma once

#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QRect>
#include <QString>
#include <span>
#include <string_view>

#include "winlayer/picture.h"
#include "winlayer/scale.h"
#include "winlayer/window_template.h"

namespace winlayer::qt {

// `pixels` at the scale of what is not a window of ours (the information box, its font): the
// desktop's, as far as a box of the information box's width fits on the primary screen. The
// toolkit settles it once, before the first window is made.
int scaled(int pixels);

inline QRect toQRect(const Rect& place) {
    return QRect(place.left, place.top, place.width, place.height);
}

inline QString toQString(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A QString's UTF-16 units, for the shared rules that take them (winlayer/text_rules.h).
inline std::u16string_view toUnits(const QString& text) {
    return {reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size())};
}

inline QColor toQColor(Rgb rgb) { return QColor(rgb.red, rgb.green, rgb.blue); }

// A null image when the bytes are not a readable PNG.
inline QImage toQImage(std::span<const unsigned char> png) {
    const std::optional<Picture> picture = decodePicture(png);
    if (!picture) return {};
    // Format_ARGB32 is one 0xAARRGGBB word per pixel, as the picture holds them.
    return QImage(reinterpret_cast<const uchar*>(picture->pixels.data()), picture->width,
                  picture->height, picture->width * 4, QImage::Format_ARGB32)
        .copy();
}

inline QPixmap toQPixmap(std::span<const unsigned char> png) {
    return png.empty() ? QPixmap() : QPixmap::fromImage(toQImage(png));
}

// A picture enlarged by the window's scale as winlayer::scaledPicture enlarges it: the same
// pixels as the Windows backend draws.
inline QPixmap toScaledQPixmap(std::span<const unsigned char> png, Scale scale) {
    const std::optional<Picture> picture = png.empty() ? std::nullopt : decodePicture(png);
    if (!picture) return {};
    const Picture scaled = scaledPicture(*picture, scale);
    // Format_ARGB32 is one 0xAARRGGBB word per pixel, as the picture holds them.
    return QPixmap::fromImage(QImage(reinterpret_cast<const uchar*>(scaled.pixels.data()),
                                     scaled.width, scaled.height, scaled.width * 4,
                                     QImage::Format_ARGB32)
                                  .copy());
}

}  // namespace winlayer::qt
