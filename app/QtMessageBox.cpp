#include "app/QtMessageBox.h"

#include <QApplication>
#include <QMessageBox>

void CQtMessageBox::Show(const std::wstring& text) {
    QMessageBox box(QMessageBox::Warning, QCoreApplication::applicationName(),
                    QString::fromStdWString(text), QMessageBox::Ok, QApplication::activeWindow());
    box.exec();
}
