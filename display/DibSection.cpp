#include "display/DibSection.h"

#include "display/ViewportModel.h"

#include <algorithm>

namespace {

// Reads the samples that one destination row shows from image row sourceRow. The shown columns
// ascend in small steps, which a sequence iterator takes cheaply.
void ReadRow(unsigned short* shown, const StretchMap& columns, int sourceRow,
             const Zentrel::CGrayImage<unsigned short>& image) {
    auto sample = image.begin() + static_cast<ptrdiff_t>(sourceRow) * image.m_nWidth;
    int previous = 0;
    for (int source : columns.sources) {
        sample += source - previous;
        previous = source;
        *shown++ = *sample;
    }
}

} // namespace

bool CDIBSectionLite::Create24Bit(int width, int height) {
    m_created = width >= 0 && height >= 0;
    m_width = m_created ? width : 0;
    m_height = m_created ? height : 0;
    m_shownValid = false;
    m_shown.clear();
    return m_created;
}

int CDIBSectionLite::StretchDraw(QImage& target, int x, int y, int w, int h,
                                 const Zentrel::CGrayImage<unsigned short>& image,
                                 const CWindowTable& levels) {
    if (!m_created || m_width == 0 || m_height == 0 || w <= 0 || h <= 0 ||
        image.m_nWidth != m_width || image.m_nHeight != m_height)
        return 0;
    const ShownArea area{x, y, w, h, target.width(), target.height(), &image};
    if (!m_shownValid || !(area == m_shownArea))
        ReadShownSamples(area, image);
    const unsigned short* shown = m_shown.data();
    const int rows = m_columns ? static_cast<int>(m_shown.size()) / m_columns : 0;
    for (int row = 0; row < rows; ++row) {
        QRgb* destination =
            reinterpret_cast<QRgb*>(target.scanLine(m_firstRow + row)) + m_firstColumn;
        for (int column = 0; column < m_columns; ++column)
            destination[column] = levels.Pixel(*shown++);
    }
    return m_height;
}

void CDIBSectionLite::ReadShownSamples(const ShownArea& area,
                                       const Zentrel::CGrayImage<unsigned short>& image) {
    const StretchMap columns(area.x, area.w, m_width, area.targetWidth);
    const StretchMap rows(area.y, area.h, m_height, area.targetHeight);
    m_firstColumn = columns.first;
    m_firstRow = rows.first;
    m_columns = static_cast<int>(columns.sources.size());
    m_shown.resize(columns.sources.size() * rows.sources.size());
    unsigned short* shown = m_shown.data();
    int previousRow = -1;
    for (int source : rows.sources) {
        if (source == previousRow) // an enlarged row repeats the one above it
            std::copy(shown - m_columns, shown, shown);
        else
            ReadRow(shown, columns, source, image);
        previousRow = source;
        shown += m_columns;
    }
    m_shownArea = area;
    m_shownValid = true;
}
