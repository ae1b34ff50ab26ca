/*
 * Paints a centred light gray message on a black picture.
 */
#include "display/NoticePicture.h"

#include <QPainter>

QImage NoticePicture(const QFont& font, ViewportSize size, double scale, const QString& text) {
    QImage picture(ScaledLength(size.width, scale), ScaledLength(size.height, scale),
                   QImage::Format_RGB32);
    // Set before the painter opens, so that drawing counts in viewport pixels: a width of 800
    // gives margins of 100 and 600 for the text.
    picture.setDevicePixelRatio(scale);
    picture.fill(Qt::black);
    QPainter painter(&picture);
    painter.setFont(font);
    painter.setPen(QColor(0xE0, 0xE0, 0xE0));
    const int margin = size.width / 8;
    painter.drawText(QRect(margin, 0, size.width - 2 * margin, size.height),
                     Qt::AlignCenter | Qt::TextWordWrap, text);
    return picture;
}
