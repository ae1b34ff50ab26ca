// Export and the header: Ctrl+S saves the picture on screen as PNG, to the file named in the save
// dialog (the only file the viewer writes), with the patient's texts only when its check box is
// ticked; Ctrl+C copies the picture without them to the clipboard. I opens the header window, which
// lists the elements of the file on display and follows it.
#include "app/HeaderDlg.h"
#include "app/TavimoDlg.h"
#include "platform/OutputFile.h"
#include "platform/TextEncoding.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QClipboard>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QShortcut>

// Within this window only: the header window copies its own rows.
void CTavimoDlg::ConnectExportKeys() {
    connect(
        new QShortcut(QKeySequence::Save, this, nullptr, nullptr, Qt::WidgetWithChildrenShortcut),
        &QShortcut::activated, this, &CTavimoDlg::OnSaveView);
    connect(
        new QShortcut(QKeySequence::Copy, this, nullptr, nullptr, Qt::WidgetWithChildrenShortcut),
        &QShortcut::activated, this, &CTavimoDlg::OnCopyView);
    connect(new QShortcut(QKeySequence(Qt::Key_I), this), &QShortcut::activated, this,
            &CTavimoDlg::ShowHeader);
}

void CTavimoDlg::ShowHeader() {
    if (m_framesPath.empty())
        return;
    if (!m_header)
        m_header = new CHeaderDlg(this);
    m_header->ShowFile(m_framesPath);
    m_header->show();
    m_header->raise();
    m_header->activateWindow();
}

// The picture on screen, composed again at the viewport's size and scale, measurements
// included; the patient's texts only when asked.
QImage CTavimoDlg::ViewPicture(bool patientTexts) {
    ViewSettings view = View();
    view.patientTexts = patientTexts;
    QImage picture = m_colour.empty() ? m_composer.Compose(m_image, m_dib, view, m_info)
                                      : m_composer.Compose(m_colour, m_dib, view, m_info);
    DrawMeasurements(picture, MeasurementsToDraw(), Model(), Scale());
    return picture;
}

std::string CTavimoDlg::SaveViewTo(const QString& path, bool patientTexts) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!ViewPicture(patientTexts).save(&buffer, "PNG"))
        return "the picture could not be encoded";
    return platform::WriteOutput(QFile::encodeName(path).toStdString(), bytes.toStdString());
}

// The save dialog is Qt's own, so that it can hold the check box.
void CTavimoDlg::OnSaveView() {
    if (!m_fileRead)
        return;
    QFileDialog dialog(this, QStringLiteral("Save view as PNG"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilter(QStringLiteral("PNG pictures (*.png)"));
    dialog.setDefaultSuffix(QStringLiteral("png"));
    auto* texts = new QCheckBox(QStringLiteral("Include the patient's texts"), &dialog);
    texts->setObjectName(QStringLiteral("IDC_CHECK_PATIENT_TEXTS"));
    if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout()))
        grid->addWidget(texts, grid->rowCount(), 0, 1, grid->columnCount());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString path = dialog.selectedFiles().first();
    const std::string reason = SaveViewTo(path, texts->isChecked());
    SetStatusText(
        reason.empty()
            ? QStringLiteral("Saved %1").arg(path)
            : QStringLiteral("Not saved: %1: %2").arg(path, QString::fromStdString(reason)));
}

void CTavimoDlg::OnCopyView() {
    if (m_fileRead)
        QApplication::clipboard()->setImage(ViewPicture(false));
}
