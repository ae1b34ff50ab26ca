#include "browse/ItemName.h"

#include "platform/TextEncoding.h"

QTreeWidgetItem* NewNamedItem(const std::wstring& name) {
    const std::wstring shown = platform::ShownWithReplacements(name);
    auto* item = new QTreeWidgetItem(QStringList{QString::fromStdWString(shown)});
    if (shown != name)
        item->setData(0, kNameRole, QVariant::fromValue(name));
    return item;
}

std::wstring ItemName(const QTreeWidgetItem* item) {
    const QVariant name = item->data(0, kNameRole);
    return name.isValid() ? name.value<std::wstring>() : item->text(0).toStdWString();
}
