#pragma once

#include "imaging/SeriesGrouping.h"

#include <QImage>
#include <QString>
#include <Qt>

#include <vector>

class QTreeWidget;

// The item role of a series heading: the series' index (Grouping::SeriesAt), for its thumbnail.
inline constexpr int kSeriesIndexRole = Qt::UserRole + 3;

// Fills the file list with grouping under the root "Files", as FillFileTree fills it (no
// signal, nothing loaded): a heading per series ("CT 3: Chest (120 images)", with its thumbnail
// where thumbnails holds one) and its files below it in body order; patients and studies above
// them for a DICOMDIR, studies where there are several; the files that are not images under
// "Other files". A folder of one series and nothing else lists its files under the root. Files
// are captioned with their names and hold their paths relative to the folder (kNameRole);
// missing images are greyed and marked "(missing)". Headings are expanded.
void FillSeriesTree(QTreeWidget& fileTree, const Grouping& grouping,
                    const std::vector<QImage>& thumbnails);

// Puts the index-th series' thumbnail on its heading, if the list shows it.
void ShowSeriesThumbnail(QTreeWidget& fileTree, size_t index, const QImage& thumbnail);

// A series heading's caption: modality, number, description and image count.
QString SeriesCaption(const Series& series);
