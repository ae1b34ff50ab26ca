#pragma once

#include "imaging/HeaderElements.h"

#include <QDialog>

#include <string>

class QLineEdit;
class QTreeWidget;
class QTreeWidgetItem;

// The header window: every element of the file on display (tag, VR, name, value), sequences as
// a tree, a search field that keeps the rows whose tag, name or value holds the text (and the
// sequences above them), and Ctrl+C copying the selected rows as tab-separated lines.
class CHeaderDlg : public QDialog {
    Q_OBJECT
public:
    explicit CHeaderDlg(QWidget* parent);

    // Lists the elements of the file at path; a file already listed is not read again.
    void ShowFile(const std::wstring& path);

    // Copies the selected rows to the clipboard (Ctrl+C in the window).
    void CopySelectedRows();

    QTreeWidget* Tree() const { return m_tree; }
    QLineEdit* Search() const { return m_search; }

private:
    void Fill(const HeaderListing& listing);
    void ApplySearch();

    std::wstring m_path;
    QLineEdit* m_search = nullptr;
    QTreeWidget* m_tree = nullptr;
};
