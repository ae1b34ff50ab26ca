#include "app/TavimoDlg.h"

#include "app/AboutDlg.h"
#include "app/CineDecoder.h"
#include "app/DialogUnits.h"
#include "app/HeaderDlg.h"
#include "app/LoadRunner.h"
#include "app/RemoteSeries.h"
#include "app/Resources.h"
#include "app/SeriesScanner.h"
#include "app/StatusLine.h"
#include "app/TavimoApp.h"
#include "app/TrackBar.h"
#include "app/UpDownControl.h"
#include "app/Viewport.h"
#include "browse/FileTree.h"
#include "browse/FolderTree.h"
#include "browse/LiveFileList.h"
#include "platform/MessageBox.h"
#include "platform/TextEncoding.h"

#include <QButtonGroup>
#include <QContextMenuEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QShortcut>
#include <QTreeWidget>

#include <iostream>

namespace {

// A control's place in the dialog template, in dialog units.
struct TemplateRect {
    int x, y, width, height;
};

constexpr TemplateRect kDialogSize{0, 0, 734, 443};

// The system command that closes the window.
constexpr unsigned kCloseCommand = 0xF060;

// A load that takes longer than this shows the busy cursor over the viewport.
constexpr int kBusyCursorDelayMs = 150;

// The file name of path, as the status line shows it.
QString FileNameOf(const std::wstring& path) {
    return QString::fromStdWString(
        platform::ShownWithReplacements(std::wstring_view(path).substr(path.rfind(L'/') + 1)));
}

} // namespace

CTavimoDlg::CTavimoDlg(QWidget* parent)
    : QDialog(parent), m_hIcon(TavimoIcon()), m_composer(font()) {
    // First, so that the load thread's one-time work runs while the controls are built.
    m_loads = std::make_unique<CLoadRunner>(
        [this](const CLoadRunner::Request& request, LoadResult&& result) {
            ShowLoad(request.path, std::move(result));
        });
    setObjectName(QStringLiteral("IDD_TAVIMO_DIALOG"));
    setWindowTitle(QStringLiteral("Tavimo"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setMouseTracking(true);
    setAcceptDrops(true); // a dropped file or folder opens as on the command line
    CreateControls();
    BindExchange();
    ConnectHandlers();
    ConnectScreenKeys();
    ConnectTransformKeys();
    ConnectMeasureKeys();
    ConnectExportKeys();
    ConnectCineKeys();
    OnInitDialog();
    CreateSeriesList();
    m_busyDelay.setSingleShot(true);
    connect(&m_busyDelay, &QTimer::timeout, this, [this] {
        m_showBusy = true;
        UpdateCursor();
        ShowLoadingNotice();
        RevealOpenedFolder();
    });
}

CTavimoDlg::~CTavimoDlg() {
    // QDialog's destructor hides the dialog, which moves the focus out of an edit; its
    // editingFinished must not reach this dialog, whose members are gone by then.
    for (QLineEdit* edit : {m_levelEdit, m_widthEdit, m_zoomEdit})
        edit->disconnect(this);
}

void CTavimoDlg::CreateControls() {
    const CDialogUnits units(font());
    auto place = [&](QWidget* widget, const char* name, TemplateRect r) {
        if (name)
            widget->setObjectName(QLatin1String(name));
        widget->setGeometry(units.ToPixels(r.x, r.y, r.width, r.height));
        return widget;
    };
    auto label = [&](const char* text, TemplateRect r) {
        place(new QLabel(QString::fromUtf8(text), this), nullptr, r);
    };

    // Created in template order, which is also the tab order.
    m_fileTree = new QTreeWidget(this);
    place(m_fileTree, "IDC_FILETREE", {7, 225, 147, 199});
    m_fileTree->setRootIsDecorated(false);
    m_liveFiles = new CLiveFileList(*m_fileTree, this);
    place(new QGroupBox(QStringLiteral("Window/Level"), this), nullptr, {158, 7, 236, 81});
    m_presets = new QButtonGroup(this);
    const struct {
        int id;
        const char* name;
        const char* caption;
        TemplateRect rect;
    } radios[] = {
        {IDC_RADIO_USER, "IDC_RADIO_USER", "User Defined", {165, 18, 56, 10}},
        {IDC_RADIO_LUNG, "IDC_RADIO_LUNG", "Lung(-700,1600)", {228, 18, 70, 10}},
        {IDC_RADIO_BONE, "IDC_RADIO_BONE", "Bone(100,2000)", {319, 18, 68, 10}},
        {IDC_RADIO_DEFAULT, "IDC_RADIO_DEFAULT", "Default", {165, 33, 38, 10}},
        {IDC_RADIO_SOFTTISSUE, "IDC_RADIO_SOFTTISSUE", "Soft Tissue(30,300)", {228, 33, 79, 10}},
        {IDC_RADIO_MIXT, "IDC_RADIO_MIXT", "Mixt(-400,1600)", {319, 33, 67, 10}},
    };
    for (const auto& radio : radios) {
        auto* button = new QRadioButton(QLatin1String(radio.caption), this);
        place(button, radio.name, radio.rect);
        button->setFocusPolicy(Qt::ClickFocus); // not a tab stop
        m_presets->addButton(button, radio.id);
    }
    label("Level", {165, 54, 17, 8});
    label("Width", {165, 70, 20, 8});
    m_levelSlider = new CTrackBar(this);
    place(m_levelSlider, "IDC_SLIDER_LEVEL", {194, 53, 162, 10});
    m_levelEdit = new QLineEdit(this);
    place(m_levelEdit, "IDC_EDIT_LEVEL", {354, 50, 34, 14});
    m_widthSlider = new CTrackBar(this);
    place(m_widthSlider, "IDC_SLIDER_WIDTH", {194, 71, 162, 10});
    m_widthEdit = new QLineEdit(this);
    place(m_widthEdit, "IDC_EDIT_WIDTH", {354, 68, 34, 14});
    m_view = new CViewport(this);
    place(m_view, "IDC_VIEW", {162, 95, 336, 242});
    label("Zoom", {399, 77, 19, 8});
    m_folderTree = new CFolderTree(this);
    place(m_folderTree, "IDC_FOLDERTREE", {7, 7, 147, 215});
    m_status = new QLabel(QStringLiteral("OK"), this);
    place(m_status, "IDC_STATUS", {7, 428, 720, 8});
    m_zoomEdit = new QLineEdit(this);
    place(m_zoomEdit, "IDC_EDIT_ZOOM", {420, 74, 14, 13});
    m_zoomEdit->setAlignment(Qt::AlignRight);
    label("0%", {434, 76, 12, 8});
    m_zoomSpin = new CUpDownControl(this);
    place(m_zoomSpin, "IDC_SPIN_ZOOM", {445, 74, 10, 14});

    // The edits would take a dropped path as text; the drop goes to the dialog instead.
    for (QLineEdit* edit : {m_levelEdit, m_widthEdit, m_zoomEdit})
        edit->setAcceptDrops(false);
    for (QTreeWidget* tree : std::initializer_list<QTreeWidget*>{m_fileTree, m_folderTree}) {
        tree->header()->hide();
        tree->setContextMenuPolicy(Qt::PreventContextMenu);
    }
    resize(units.ToPixels(0, 0, kDialogSize.width, kDialogSize.height).size());
}

void CTavimoDlg::BindExchange() {
    m_exchange.BindText(m_status, &m_statusText);
    m_exchange.BindInt(m_levelEdit, &m_level);
    m_exchange.BindInt(m_widthEdit, &m_width);
    m_exchange.BindInt(m_zoomEdit, &m_zoom);
    m_exchange.CheckRange(kMinZoom, kMaxZoom);
}

void CTavimoDlg::ConnectHandlers() {
    for (CTrackBar* slider : {m_levelSlider, m_widthSlider}) {
        connect(slider, &CTrackBar::scrolled, this, [this, slider](int code, int position) {
            if (!m_exchange.Running())
                OnHScroll(code, position, slider);
        });
    }
    m_fileTree->installEventFilter(this);
    m_folderTree->installEventFilter(this);
    m_view->installEventFilter(this);
    connect(m_folderTree, &QTreeWidget::currentItemChanged, this,
            Notify(&CTavimoDlg::OnFolderTreeSelChanged));
    connect(m_fileTree, &QTreeWidget::currentItemChanged, this,
            Notify(&CTavimoDlg::OnFileTreeSelChanged));
    connect(m_levelEdit, &QLineEdit::textChanged, this, Notify(&CTavimoDlg::OnLevelEditChange));
    connect(m_widthEdit, &QLineEdit::textChanged, this, Notify(&CTavimoDlg::OnWidthEditChange));
    connect(m_zoomEdit, &QLineEdit::textChanged, this, Notify(&CTavimoDlg::OnZoomEditChange));
    for (QLineEdit* edit : {m_levelEdit, m_widthEdit, m_zoomEdit})
        connect(edit, &QLineEdit::editingFinished, this, [this, edit] {
            if (!m_exchange.Running())
                OnTypingFinished(edit);
        });
    // W steps through the file's own windows as clicking "Default" again does; O shows and
    // hides the overlay planes. An edit with the focus keeps these letters for typing.
    connect(new QShortcut(QKeySequence(Qt::Key_W), this), &QShortcut::activated, this, [this] {
        if (m_exchange.Running())
            return;
        m_presets->button(IDC_RADIO_DEFAULT)->setChecked(true);
        OnDefaultClicked();
    });
    connect(new QShortcut(QKeySequence(Qt::Key_O), this), &QShortcut::activated, this,
            Notify(&CTavimoDlg::ToggleOverlays));
    const struct {
        int id;
        void (CTavimoDlg::*handler)();
    } presets[] = {
        {IDC_RADIO_USER, &CTavimoDlg::OnUserDefinedClicked},
        {IDC_RADIO_LUNG, &CTavimoDlg::OnLungClicked},
        {IDC_RADIO_BONE, &CTavimoDlg::OnBoneClicked},
        {IDC_RADIO_DEFAULT, &CTavimoDlg::OnDefaultClicked},
        {IDC_RADIO_SOFTTISSUE, &CTavimoDlg::OnSoftTissueClicked},
        {IDC_RADIO_MIXT, &CTavimoDlg::OnMixtClicked},
    };
    for (const auto& preset : presets)
        connect(m_presets->button(preset.id), &QAbstractButton::clicked, this,
                Notify(preset.handler));
}

void CTavimoDlg::OnInitDialog() {
    UpdateData(false);
    setWindowIcon(m_hIcon);
    LayOut();
    m_folderTree->FillFolderRoots();
    FillFileTree(*m_fileTree, std::wstring()); // the root "Files" alone
    m_levelSlider->setRange(-1024, 3071);
    m_widthSlider->setRange(1, 4096);
    for (CTrackBar* slider : {m_levelSlider, m_widthSlider})
        slider->setPageStep(50);
    m_levelSlider->SetPos(m_level);
    m_widthSlider->SetPos(m_width);
    // Every file shows at its own window until the user picks another.
    m_presets->button(IDC_RADIO_DEFAULT)->setChecked(true);
    m_zoomSpin->SetBuddy(m_zoomEdit);
    m_zoomSpin->SetRange(kMinZoom, kMaxZoom);
    m_fileTree->setFocus(Qt::OtherFocusReason);
}

void CTavimoDlg::OnFolderTreeSelChanged() {
    if (ShowRemoteFolder())
        return;
    const std::wstring path = m_folderTree->BuildTreePath(m_folderTree->currentItem());
    if (!m_revealingOpenedFile)
        SetStatusText(QString()); // the status of a file of another folder no longer holds
    FillFileTree(*m_fileTree, path);
    m_liveFiles->Follow(path);
    StartSeriesScan(path);
}

// Every change of the file list's caret item, by mouse or keyboard, loads that file.
void CTavimoDlg::OnFileTreeSelChanged() {
    if (LoadRemoteFile())
        return;
    const std::optional<std::wstring> name = CaretFileName(*m_fileTree);
    if (!name || m_revealingOpenedFile || OpensAsSeriesList(*name))
        return;
    LoadFile(m_folderTree->BuildTreePath(m_folderTree->currentItem()) + *name);
}

void CTavimoDlg::LoadFile(const std::wstring& path) {
    if (m_defaultShown)
        m_defaultShown = 0; // a new file starts at its first window
    StartLoad(path, 0);
}

bool CTavimoDlg::ShowFrame(int frame) {
    if (m_framesPath.empty() || frame < 0 || frame >= m_info.frameCount)
        return false;
    StartLoad(m_framesPath, frame);
    return true;
}

bool CTavimoDlg::Loading() const {
    return m_loads->Busy();
}

// The image that left the screen lends its memory to the load, which writes a frame of the same
// kind and size over it.
// A file or frame chosen by hand stops playing.
void CTavimoDlg::StartLoad(const std::wstring& path, int frame) {
    StopCine();
    m_requestedPath = path;
    m_requestedFrame = frame;
    m_loads->Start({path, frame}, std::move(m_spare));
    m_spare.Clear();
    if (m_showBusy)
        ShowLoadingNotice(); // loads have run past the delay already: name the newest
    else if (!m_busyDelay.isActive())
        m_busyDelay.start(kBusyCursorDelayMs);
}

// The result of the newest load: the picture, the texts and the status line change together.
void CTavimoDlg::ShowLoad(const std::wstring& path, LoadResult&& result) {
    m_busyDelay.stop();
    m_showBusy = false;
    UpdateCursor();
    m_requestedFrame.reset();
    std::cerr << ToolkitLines(result, platform::ToUtf8(path)) << std::flush;
    const CViewportModel before = Model();
    m_lastStatus = result.status;
    if (path != m_framesPath)
        m_cineRate.reset(); // each file plays at its own rate first
    m_framesPath = result.Read() ? path : std::wstring();
    m_info = std::move(result.info);
    m_spare = TakeImage();
    PutImage(std::move(result.image));
    m_fileRead = result.Shown();
    if (m_drawing) // points placed belong to the image that was on display
        m_drawing->points.clear();
    m_measureMove.reset();
    if (m_header && m_header->isVisible() && !m_framesPath.empty())
        m_header->ShowFile(m_framesPath);
    EnableCineKeys();
    const QString fileName = ShownFileName(path);
    SetStatusText(StatusAfterLoad(fileName, result));
    if (!result.Shown()) {
        ShowNotice(fileName, result);
        return RevealOpenedFolder();
    }
    m_dib.Create24Bit(ImageWidth(), ImageHeight());
    // A new image starts from the pan on screen, within its own limits.
    m_panX = before.LoadedPanX(DisplayedWidth());
    m_panY = before.LoadedPanY(DisplayedHeight());
    FollowDefaultWindow();
    RenderView();
    RevealOpenedFolder();
}

// The image area names the file and why it is not shown; a file whose image the toolkit refused
// also raises the message box.
void CTavimoDlg::ShowNotice(const QString& fileName, const LoadResult& result) {
    m_notice = StatusNotShown(fileName, result.reason);
    ShowNoticePicture();
    if (result.ImageRefused())
        platform::ShowMessageBox(m_notice.toStdWString());
}

// A load of another file that runs past the busy delay takes the image on display off the
// screen: the highlighted file is named in the image area while it loads, so that no image of
// another file stands under its name. A frame step of the file on display keeps its frame.
void CTavimoDlg::ShowLoadingNotice() {
    if (m_requestedPath == m_framesPath)
        return;
    m_spare = TakeImage();
    m_fileRead = false;
    m_notice = QStringLiteral("Loading %1").arg(ShownFileName(m_requestedPath));
    SetStatusText(m_notice);
    ShowNoticePicture();
}

// The image on display leaves the screen.
CLoadedImage CTavimoDlg::TakeImage() {
    CLoadedImage taken;
    if (!m_colour.empty())
        taken.MakeColour() = std::move(m_colour);
    else if (!m_image.empty())
        taken.MakeGray() = std::move(m_image);
    m_image.Clear();
    m_colour.Clear();
    return taken;
}

void CTavimoDlg::PutImage(CLoadedImage&& image) {
    if (image.AsGray())
        m_image = std::move(image.MakeGray());
    else if (image.AsColour())
        m_colour = std::move(image.MakeColour());
}

// A fetched instance's caption ("Image 12"), else the file's name.
QString CTavimoDlg::ShownFileName(const std::wstring& path) const {
    return RemoteFileName(path).value_or(FileNameOf(path));
}

void CTavimoDlg::SetStatusText(const QString& text) {
    m_statusFile = text;
    ShowProbe();
}

ViewSettings CTavimoDlg::View() const {
    const CViewportModel model = Model();
    return {.level = m_level,
            .width = m_width,
            .lut = m_lut,
            .zoom = m_zoom,
            .panX = model.DrawnPanX(),
            .panY = model.DrawnPanY(),
            .overlays = m_showOverlays,
            .viewport = m_view->DrawingArea(),
            .scale = Scale(),
            .transform = m_transform};
}

// The viewport keeps its picture, so a repaint of the dialog composes nothing: pictures are
// composed when what they show changes (a load, the window, the zoom, the pan).
void CTavimoDlg::RenderView() {
    UpdateData(true, CDataExchange::Typing::InProgress);
    if (!m_fileRead)
        return; // no image on display: the viewport keeps what it shows
    QImage picture = m_colour.empty() ? m_composer.Compose(m_image, m_dib, View(), m_info)
                                      : m_composer.Compose(m_colour, m_dib, View(), m_info);
    DrawMeasurements(picture, MeasurementsToDraw(), Model(), Scale());
    m_view->ShowPicture(picture);
    ShowProbe(); // the pixel under the mouse may have changed
}

void CTavimoDlg::OnOK() {
    if (UpdateData(true))
        accept();
}

void CTavimoDlg::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        OnOK();
        break;
    case Qt::Key_Escape: // a measurement being drawn is cancelled first, then full screen left
        if (CancelTool())
            break;
        if (isFullScreen())
            ToggleFullScreen();
        else
            reject();
        break;
    default:
        QDialog::keyPressEvent(event);
        break;
    }
}

void CTavimoDlg::OnSysCommand(unsigned id) {
    if ((id & 0xFFF0) == IDM_ABOUTBOX) {
        CAboutDlg about(this);
        about.exec();
    } else if ((id & 0xFFF0) == kCloseCommand) {
        close();
    }
}

void CTavimoDlg::contextMenuEvent(QContextMenuEvent* event) {
    // A right press over the viewport may begin a window drag: there the release opens the
    // menu when the mouse did not move (OnRButtonUp).
    if (event->reason() == QContextMenuEvent::Mouse && OverViewport(event->pos()))
        return;
    // The About item of the window menu, offered on the dialog's own surface.
    const QWidget* child = childAt(event->pos());
    if (child && !qobject_cast<const QLabel*>(child) && !qobject_cast<const QGroupBox*>(child))
        return;
    ShowAboutMenu(event->globalPos());
}

// Over the viewport the menu also starts the measuring tools and deletes measurements: the one
// under the mouse, or all of the image on display.
void CTavimoDlg::ShowAboutMenu(QPoint globalPoint) {
    QMenu menu(this);
    const QPoint at = mapFromGlobal(globalPoint);
    if (m_fileRead && OverViewport(at)) {
        const struct {
            const char* text;
            MeasureKind kind;
        } tools[] = {{"Distance\tD", MeasureKind::Distance},
                     {"Angle\tA", MeasureKind::Angle},
                     {"Ellipse\tE", MeasureKind::Ellipse},
                     {"Rectangle\tR", MeasureKind::Rectangle}};
        for (const auto& tool : tools)
            menu.addAction(QString::fromLatin1(tool.text), this,
                           [this, kind = tool.kind] { StartTool(kind); });
        const std::optional<MeasurementHit> hit = MeasurementUnder(at);
        menu.addAction(QStringLiteral("Delete measurement\tDel"), this,
                       [this, hit] { DeleteMeasurement(hit->measurement); })
            ->setEnabled(hit.has_value());
        menu.addAction(QStringLiteral("Delete all measurements"), this,
                       &CTavimoDlg::DeleteAllMeasurements)
            ->setEnabled(!Measurements().empty());
        menu.addSeparator();
        menu.addAction(QStringLiteral("Header...\tI"), this, &CTavimoDlg::ShowHeader);
        menu.addSeparator();
    }
    menu.addAction(QString::fromUtf8(kAboutItemText), this, [this] { OnSysCommand(IDM_ABOUTBOX); });
    menu.exec(globalPoint);
}
