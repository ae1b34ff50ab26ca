#pragma once

// The file list: a QTreeWidget whose single root "Files" holds the files of the folder selected
// in the folder tree.
//
// Wiring in the dialog (both on the GUI thread):
// - the folder tree's currentItemChanged -> OnFolderTreeSelChanged:
//       FillFileTree(fileTree, folderTree.BuildTreePath(folderTree.currentItem()));
// - the file tree's currentItemChanged -> OnFileTreeSelChanged:
//       if (auto name = CaretFileName(fileTree))
//           load folderTree.BuildTreePath(folderTree.currentItem()) + *name; on success
//           recreate the drawing surface at the image's size and repaint.
// Every change of the caret item, by mouse or by the arrow keys, thus loads one file.

#include <Qt>

#include <optional>
#include <string>

class QTreeWidget;
class QTreeWidgetItem;

inline constexpr wchar_t kFilesCaption[] = L"Files";

// The item role that marks a heading of the list (a series, a study, a patient, the other
// files), which names no file: selecting one loads nothing.
inline constexpr int kHeadingRole = Qt::UserRole + 2;

// Deletes every item of fileTree and inserts the root "Files"; when folderPath is not empty
// (it is for "我的電腦"), inserts the names that ListFiles gives for it as the root's children
// and expands the root. The refill emits no signal of fileTree, so no handler sees a selection
// change and a refill never loads a file.
void FillFileTree(QTreeWidget& fileTree, const std::wstring& folderPath);

// The file name of fileTree's caret item, exactly as listed (ItemName): nothing when there is
// no caret item, its caption is "Files" or it is a heading. Below a heading, the name is the
// file's path relative to the folder listed.
std::optional<std::wstring> CaretFileName(const QTreeWidget& fileTree);

// The item at any depth of fileTree that names the file name (as CaretFileName gives it), or
// null.
QTreeWidgetItem* FindFileItem(const QTreeWidget& fileTree, const std::wstring& name);

// Makes item (when not null) fileTree's caret item without a selection change reaching any
// handler, so nothing is loaded, and scrolls to it.
void SetCaretQuietly(QTreeWidget& fileTree, QTreeWidgetItem* item);
