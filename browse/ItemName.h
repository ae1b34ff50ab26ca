#pragma once

#include <QTreeWidgetItem>

#include <string>

// The item role that holds a name exactly where the caption shows it otherwise: a name with
// bytes that are not UTF-8 is shown with U+FFFD in their place, and two names may then look
// alike. Items whose caption is their name hold nothing in it.
inline constexpr int kNameRole = Qt::UserRole + 1;

// An item captioned with name as it is shown, keeping name itself where the two differ.
QTreeWidgetItem* NewNamedItem(const std::wstring& name);

// The exact name of an item made by NewNamedItem; the caption of any other item.
std::wstring ItemName(const QTreeWidgetItem* item);
