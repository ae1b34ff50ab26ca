#include "display/DibSection.h"

#include "display/StretchMap.h"

bool CDIBSectionLite::Create24Bit(int width, int height) {
    m_bits = QImage();
    if (width < 0 || height < 0)
        return false;
    if (width == 0 || height == 0)
        return true; // a valid surface without pixels, which draws nothing
    m_bits = QImage(width, height, QImage::Format_RGB888);
    return !m_bits.isNull();
}

int CDIBSectionLite::StretchDraw(QImage& target, int x, int y, int w, int h) const {
    if (m_bits.isNull() || w <= 0 || h <= 0)
        return 0;
    const StretchMap columns(x, w, m_bits.width(), target.width());
    const StretchMap rows(y, h, m_bits.height(), target.height());
    for (int dy = rows.first; dy < rows.last; ++dy) {
        const uchar* source = m_bits.constScanLine(rows.SourceOf(dy));
        auto* destination = reinterpret_cast<QRgb*>(target.scanLine(dy));
        for (int dx = columns.first; dx < columns.last; ++dx) {
            const uchar* pixel = source + 3 * columns.SourceOf(dx);
            destination[dx] = qRgb(pixel[0], pixel[1], pixel[2]);
        }
    }
    return m_bits.height();
}
