#include "app/HeaderDlg.h"

#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QShortcut>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <functional>

namespace {

QString TagText(const HeaderElement& element) {
    return QStringLiteral("(%1,%2)")
        .arg(element.group, 4, 16, QLatin1Char('0'))
        .arg(element.element, 4, 16, QLatin1Char('0'))
        .toUpper();
}

void AddRows(QTreeWidgetItem* parent, QTreeWidget* tree,
             const std::vector<HeaderElement>& elements) {
    for (const HeaderElement& element : elements) {
        const QStringList columns{TagText(element), QString::fromStdString(element.vr),
                                  QString::fromStdString(element.name),
                                  QString::fromStdWString(element.value)};
        auto* item =
            parent ? new QTreeWidgetItem(parent, columns) : new QTreeWidgetItem(tree, columns);
        AddRows(item, tree, element.children);
    }
}

// Shows the rows that hold text, with the rows above them; whether any row below item did.
bool Filter(QTreeWidgetItem* item, const QString& text) {
    bool shown = text.isEmpty();
    for (int column = 0; column < item->columnCount() && !shown; ++column)
        shown = item->text(column).contains(text, Qt::CaseInsensitive);
    bool below = false;
    for (int i = 0; i < item->childCount(); ++i)
        below = Filter(item->child(i), shown ? QString() : text) || below;
    item->setHidden(!shown && !below);
    if (!text.isEmpty() && below)
        item->setExpanded(true);
    return shown || below;
}

} // namespace

CHeaderDlg::CHeaderDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("IDD_HEADER"));
    resize(760, 560);
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("IDC_EDIT_SEARCH"));
    m_search->setPlaceholderText(QStringLiteral("Search tags, names and values"));
    m_search->setClearButtonEnabled(true);
    m_tree = new QTreeWidget(this);
    m_tree->setObjectName(QStringLiteral("IDC_TREE_HEADER"));
    m_tree->setHeaderLabels({"Tag", "VR", "Name", "Value"});
    m_tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_tree->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_search);
    layout->addWidget(m_tree);
    connect(m_search, &QLineEdit::textChanged, this, &CHeaderDlg::ApplySearch);
    // Before the tree's own copy, which would take the current cell alone.
    connect(
        new QShortcut(QKeySequence::Copy, this, nullptr, nullptr, Qt::WidgetWithChildrenShortcut),
        &QShortcut::activated, this, &CHeaderDlg::CopySelectedRows);
}

void CHeaderDlg::ShowFile(const std::wstring& path) {
    if (path == m_path)
        return;
    m_path = path;
    setWindowTitle(
        QStringLiteral("Header: %1").arg(QFileInfo(QString::fromStdWString(path)).fileName()));
    Fill(ReadHeaderElements(path));
}

void CHeaderDlg::Fill(const HeaderListing& listing) {
    m_tree->clear();
    if (!listing.reason.empty())
        new QTreeWidgetItem(
            m_tree, {QString(), QString(), QString(),
                     QStringLiteral("The file %1.").arg(QString::fromStdString(listing.reason))});
    AddRows(nullptr, m_tree, listing.elements);
    ApplySearch();
}

void CHeaderDlg::ApplySearch() {
    const QString text = m_search->text().trimmed();
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i)
        Filter(m_tree->topLevelItem(i), text);
}

// The selected rows in the tree's order, one line each, columns parted by tabs.
void CHeaderDlg::CopySelectedRows() {
    QStringList lines;
    std::function<void(QTreeWidgetItem*)> collect = [&](QTreeWidgetItem* item) {
        if (item->isSelected()) {
            QStringList columns;
            for (int column = 0; column < item->columnCount(); ++column)
                columns << item->text(column);
            lines << columns.join('\t');
        }
        for (int i = 0; i < item->childCount(); ++i)
            collect(item->child(i));
    };
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i)
        collect(m_tree->topLevelItem(i));
    if (!lines.isEmpty())
        QApplication::clipboard()->setText(lines.join('\n') + '\n');
}
