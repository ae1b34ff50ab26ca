#include "app/SeriesList.h"

#include "browse/FileTree.h"
#include "browse/ItemName.h"

#include <QBrush>
#include <QIcon>
#include <QPixmap>
#include <QSignalBlocker>
#include <QTreeWidget>

namespace {

QString Text(const std::wstring& text) {
    return QString::fromStdWString(text).trimmed();
}

QTreeWidgetItem* NewHeading(QTreeWidgetItem* parent, const QString& caption) {
    auto* item = new QTreeWidgetItem(parent, QStringList{caption});
    item->setData(0, kHeadingRole, true);
    return item;
}

// A file's item: its name as caption, its path below the folder kept for loading.
void AddFile(QTreeWidgetItem* parent, const SeriesFile& file) {
    const std::wstring caption = file.name.substr(file.name.rfind(L'/') + 1);
    QTreeWidgetItem* item = NewNamedItem(caption);
    parent->addChild(item);
    if (caption != file.name)
        item->setData(0, kNameRole, QVariant::fromValue(file.name));
    if (file.missing) {
        // Still a file of the list: selecting it says that the file does not exist.
        item->setText(0, item->text(0) + QStringLiteral(" (missing)"));
        item->setForeground(0, QBrush(Qt::gray));
    }
}

void AddSeries(QTreeWidgetItem* parent, const Series& series, size_t index,
               const std::vector<QImage>& thumbnails) {
    QTreeWidgetItem* heading = NewHeading(parent, SeriesCaption(series));
    heading->setData(0, kSeriesIndexRole, QVariant::fromValue(index));
    if (index < thumbnails.size() && !thumbnails[index].isNull())
        heading->setIcon(0, QIcon(QPixmap::fromImage(thumbnails[index])));
    for (const SeriesFile& file : series.files)
        AddFile(heading, file);
}

QString StudyCaption(const Study& study) {
    QString date = Text(study.date);
    if (date.size() == 8)
        date = date.left(4) + '-' + date.mid(4, 2) + '-' + date.right(2);
    const QString caption = (date + ' ' + Text(study.description)).trimmed();
    return caption.isEmpty() ? QStringLiteral("Study") : caption;
}

QString PatientCaption(const Study& study) {
    const QString name = Text(study.patientName).replace('^', ' ').simplified();
    const QString id = Text(study.patientId);
    const QString caption =
        id.isEmpty() ? name : (name + QStringLiteral(" (") + id + ')').trimmed();
    return caption.isEmpty() ? QStringLiteral("Patient") : caption;
}

void ExpandAll(QTreeWidgetItem* item) {
    item->setExpanded(true);
    for (int i = 0; i < item->childCount(); ++i)
        ExpandAll(item->child(i));
}

} // namespace

QString SeriesCaption(const Series& series) {
    QString caption = Text(series.modality);
    if (series.number)
        caption = (caption + ' ' + QString::number(*series.number)).trimmed();
    if (const QString description = Text(series.description); !description.isEmpty())
        caption += caption.isEmpty() ? description : QStringLiteral(": ") + description;
    const size_t count = series.files.size();
    const QString images = QString::number(count) + (count == 1 ? " image" : " images");
    return caption.isEmpty() ? images : caption + QStringLiteral(" (") + images + ')';
}

void FillSeriesTree(QTreeWidget& fileTree, const Grouping& grouping,
                    const std::vector<QImage>& thumbnails) {
    const QSignalBlocker blocker(fileTree);
    fileTree.clear();
    auto* root = new QTreeWidgetItem(QStringList{QString::fromWCharArray(kFilesCaption)});
    const bool single =
        !grouping.fromDirectory && grouping.SeriesCount() == 1 && grouping.others.empty();
    size_t index = 0;
    QTreeWidgetItem* patient = nullptr;
    const Study* patientStudy = nullptr;
    for (const Study& study : grouping.studies) {
        QTreeWidgetItem* parent = root;
        if (grouping.fromDirectory) {
            if (!patientStudy || patientStudy->patientId != study.patientId ||
                patientStudy->patientName != study.patientName) {
                patient = NewHeading(root, PatientCaption(study));
                patientStudy = &study;
            }
            parent = NewHeading(patient, StudyCaption(study));
        } else if (grouping.studies.size() > 1) {
            parent = NewHeading(root, StudyCaption(study));
        }
        for (const Series& series : study.series) {
            if (single)
                for (const SeriesFile& file : series.files)
                    AddFile(root, file);
            else
                AddSeries(parent, series, index, thumbnails);
            ++index;
        }
    }
    if (!grouping.others.empty()) {
        QTreeWidgetItem* others =
            NewHeading(root, QStringLiteral("Other files (%1)").arg(grouping.others.size()));
        for (const std::wstring& name : grouping.others)
            AddFile(others, {name, false, {}});
    }
    fileTree.addTopLevelItem(root);
    ExpandAll(root);
}

void ShowSeriesThumbnail(QTreeWidget& fileTree, size_t index, const QImage& thumbnail) {
    QTreeWidgetItemIterator it(&fileTree);
    for (; *it; ++it) {
        const QVariant shown = (*it)->data(0, kSeriesIndexRole);
        if (shown.isValid() && shown.value<size_t>() == index) {
            (*it)->setIcon(0, QIcon(QPixmap::fromImage(thumbnail)));
            return;
        }
    }
}
