#include "app/AboutDlg.h"

#include "app/DialogUnits.h"
#include "app/TavimoApp.h"

#include <QLabel>
#include <QPushButton>

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("關於 Tavimo"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    const CDialogUnits units(font());

    auto* icon = new QLabel(this);
    const QRect iconRect = units.ToPixels(11, 17, 20, 20);
    icon->setPixmap(TavimoIcon().pixmap(32, 32));
    icon->setGeometry(iconRect.x(), iconRect.y(), 32, 32);

    auto* name = new QLabel(QStringLiteral("Tavimo 1.0 版"), this);
    name->setTextFormat(Qt::PlainText);
    name->setGeometry(units.ToPixels(40, 10, 119, 8).adjusted(0, 0, 0, 4));
    auto* purpose = new QLabel(QStringLiteral("DICOM 影像檢視器"), this);
    purpose->setTextFormat(Qt::PlainText);
    purpose->setGeometry(units.ToPixels(40, 25, 119, 8).adjusted(0, 0, 0, 4));

    auto* ok = new QPushButton(QStringLiteral("確定"), this);
    ok->setGeometry(units.ToPixels(178, 7, 50, 16));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    setFixedSize(units.ToPixels(0, 0, 235, 55).size());
}
