#include "display/NoticePicture.h"

#include <QPainter>

QImage NoticePicture(const QFont& font, int size, const QString& text) {
    QImage picture(size, size, QImage::Format_RGB32);
    picture.fill(Qt::black);
    QPainter painter(&picture);
    painter.setFont(font);
    painter.setPen(QColor(0xE0, 0xE0, 0xE0));
    const int margin = size / 8;
    painter.drawText(QRect(margin, 0, size - 2 * margin, size), Qt::AlignCenter | Qt::TextWordWrap,
                     text);
    return picture;
}
