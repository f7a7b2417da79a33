// Where the window layer's own values become Qt's: UTF-8 texts become QStrings only here, at the
// toolkit's boundary, so a link holds the same bytes on every platform; a template's pixels
// become the desktop's, enlarged by its scale factor, only here too.
#pragma once

#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QRect>
#include <QString>
#include <span>
#include <string_view>

#include "winlayer/picture.h"
#include "winlayer/window_template.h"

namespace winlayer::qt {

// `pixels` times the desktop's whole scale factor (winlayer::scaleFactor of its dpi), which the
// toolkit settles once, before the first window is made.
int scaled(int pixels);

inline QRect toQRect(const Rect& place) {
    return QRect(scaled(place.left), scaled(place.top), scaled(place.width), scaled(place.height));
}

inline QString toQString(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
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

// A picture enlarged by the desktop's factor, each pixel a square of whole pixels: smoothing
// would blur the black dots of a tile into grey.
inline QPixmap toScaledQPixmap(std::span<const unsigned char> png) {
    const QImage image = png.empty() ? QImage() : toQImage(png);
    if (image.isNull()) return {};
    const QSize size(scaled(image.width()), scaled(image.height()));
    return QPixmap::fromImage(image.scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation));
}

}  // namespace winlayer::qt
