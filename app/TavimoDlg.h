#pragma once

#include "app/DataExchange.h"
#include "app/DialogLayout.h"
#include "browse/NetworkBranch.h"
#include "display/CineTiming.h"
#include "display/DefaultWindow.h"
#include "display/DibSection.h"
#include "display/MeasurementOverlay.h"
#include "display/ViewportComposer.h"
#include "display/ViewportModel.h"
#include "imaging/ColourImage.h"
#include "imaging/GrayImage.h"
#include "imaging/LoadResult.h"
#include "imaging/SeriesGrouping.h"
#include "imaging/StudyInfo.h"

#include <QDialog>
#include <QIcon>
#include <QImage>
#include <QPoint>
#include <QPointF>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CCineDecoder;
class CFolderTree;
class CHeaderDlg;
struct CRemoteSeries;
class CLoadRunner;
class CLiveFileList;
class CSeriesScanner;
class CTrackBar;
class CUpDownControl;
class CViewport;
class QButtonGroup;
class QLabel;
class QLineEdit;
class QRadioButton;
class QShortcut;
class QTreeWidget;
class QTreeWidgetItem;

// The viewer's main window. It owns every piece of viewer state: the file's header values,
// its gray or colour image (one of them holds the image on display), the drawing surface, the
// window, the zoom and the pan, and all controls. Controls carry their identifier's name as object
// name (for example "IDC_EDIT_LEVEL").
class CTavimoDlg : public QDialog {
    Q_OBJECT
public:
    explicit CTavimoDlg(QWidget* parent = nullptr);
    ~CTavimoDlg() override;

    // Starts loading path as a job (CLoadRunner); when it ends, the screen shows the file and
    // the status line says so: its image under its texts, the surface recreated and the pan kept
    // where the new image can be dragged back. A file whose image is not shown clears the image
    // area, which then names the file and the reason. A newer load supersedes this one.
    void LoadFile(const std::wstring& path);
    // Starts loading frame (0-based) of the file on display, reading that frame alone; false,
    // and nothing started, when the file has no such frame.
    bool ShowFrame(int frame);
    // A load was started whose result is not yet on screen.
    bool Loading() const;
    // What the last load on screen ended in.
    LoadStatus LastLoadStatus() const { return m_lastStatus; }

    // Opens path as the command line and a drop do: a folder is selected in the folder tree and
    // its files listed; a file starts loading at once, and its folder is selected and the file
    // highlighted in the list once the folder tree has gone down to it (its workers list the
    // way). A path that cannot be opened is reported on standard error and in the status line.
    void OpenPath(const std::wstring& path);
    // Adds the folder tree's root "網路" with these DICOMweb servers; none adds no root
    // (TavimoDlgNetwork.cpp).
    void SetServers(std::vector<network::DicomWebServer> servers);
    // Lists the studies of the server selected in the folder tree (or above the selection) that
    // match text (network::ParseStudyQuery), as Ctrl+F does.
    void SearchStudies(const QString& text);
    // Shows text in the status line below the viewport.
    void SetStatusText(const QString& text);

    // Reads the edits back and shows the image under the current window, zoom and pan. An edit
    // that holds a number still being typed (empty, a lone sign) keeps its member's value.
    void RenderView();
    // A system-menu command: 16..31 open the About box; the close command closes.
    void OnSysCommand(unsigned id);
    // F11: full screen, or back to the window as it was.
    void ToggleFullScreen();

    const StudyInfo& Info() const { return m_info; }
    const Zentrel::CGrayImage<unsigned short>& Image() const { return m_image; }
    const Zentrel::CColourImage& ColourImage() const { return m_colour; }
    // The pan as drawn.
    int PanX() const { return Model().DrawnPanX(); }
    int PanY() const { return Model().DrawnPanY(); }
    bool Dragging() const { return m_dragging; }
    // The picture on screen, with the patient's texts or without, and saving it as PNG to path
    // (the reason it failed, or an empty text).
    QImage ViewPicture(bool patientTexts);
    std::string SaveViewTo(const QString& path, bool patientTexts);
    // The header window, once I or the menu opened it.
    CHeaderDlg* HeaderWindow() const { return m_header; }
    // The measurements of the image on display (file and frame), and the tool being drawn.
    const std::vector<Measurement>& Measurements() const;
    const std::optional<Measurement>& Drawing() const { return m_drawing; }
    bool WindowDragging() const { return m_windowDrag.has_value(); }
    // Cine: the timing of the file on display's frames, playing or paused.
    const CCineTiming& Cine() const { return m_cine; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void CreateControls();
    void BindExchange();
    void ConnectHandlers();
    void OnInitDialog();
    void LayOut();
    void ApplyLayout();
    void ConnectScreenKeys();
    // Composes the viewport's picture again for its new size or scale.
    void RefreshViewport();
    double Scale() const;
    bool UpdateData(bool save, CDataExchange::Typing typing = CDataExchange::Typing::Complete) {
        return m_exchange.UpdateData(save, typing);
    }
    // Runs handler unless a data exchange is running, which keeps control notifications that
    // the exchange itself causes from reaching the handlers.
    template <typename Handler> auto Notify(Handler handler) {
        return [this, handler](auto&&...) {
            if (!m_exchange.Running())
                (this->*handler)();
        };
    }
    ViewSettings View() const;
    CViewportModel Model() const;
    // The viewport pixel under a point of the dialog.
    QPoint ToViewport(QPoint point) const;
    // The device pixel of the viewport's picture under a point of the dialog.
    QPoint ToDevicePixel(QPointF point) const;
    // Whether a point of the dialog lies on the viewport, its frame included.
    bool OverViewport(QPoint point) const;
    void TakeKeysToImage(QPoint point);
    int ImageWidth() const { return m_colour.empty() ? m_image.m_nWidth : m_colour.m_nWidth; }
    int ImageHeight() const { return m_colour.empty() ? m_image.m_nHeight : m_colour.m_nHeight; }
    // The sides of the image as turned on screen.
    int DisplayedWidth() const { return m_transform.DisplayedWidth(ImageWidth(), ImageHeight()); }
    int DisplayedHeight() const { return m_transform.DisplayedHeight(ImageWidth(), ImageHeight()); }

    void OnOK();
    void OnFolderTreeSelChanged();
    void OnFileTreeSelChanged();
    void ShowRevealedFolder(QTreeWidgetItem* folder, const std::wstring& fileName,
                            const std::wstring& path);
    // Runs the reveal OpenPath left for later, after what the viewport shows now is painted.
    void RevealOpenedFolder();
    void customEvent(QEvent* event) override;
    void ReportUnopened(const std::wstring& path, const std::string& reason);
    void OnHScroll(int code, int position, CTrackBar* sender);
    void OnLevelEditChange();
    void OnWidthEditChange();
    void ClampToSlider(int& member, CTrackBar* slider, QLineEdit* edit);
    void OnUserDefinedClicked() {}
    void OnLungClicked();
    void OnBoneClicked();
    void OnDefaultClicked();
    void OnSoftTissueClicked();
    void OnMixtClicked();
    void ApplyWindow(int level, int width);
    void ApplyDefaultWindow(int choice, bool render);
    void FollowDefaultWindow();
    void SetWindow(const Window& window);
    void OnTypingFinished(QLineEdit* edit);
    void ToggleOverlays();
    void OnZoomEditChange();
    void ConnectTransformKeys();
    void ConnectMeasureKeys();
    void ConnectExportKeys();
    void ShowHeader();
    void OnSaveView();
    void OnCopyView();
    void StartTool(MeasureKind kind);
    bool CancelTool();
    std::vector<Measurement>& ShownMeasurements();
    ImagePoint ImagePointAt(QPoint point) const;
    std::optional<MeasurementHit> MeasurementUnder(QPoint point) const;
    bool OnMeasurePress(QPoint point);
    bool OnMeasureMove(QPoint point);
    void OnMeasureRelease(QPoint point);
    void FinishToolIfPlaced();
    void DeleteMeasurement(size_t index);
    void DeleteAllMeasurements();
    std::vector<DrawnMeasurement> MeasurementsToDraw() const;
    void Turn(const ViewTransform& transform);
    void OnLButtonDown(QPoint point);
    void OnLButtonUp();
    void SetDragCursor(bool inside);
    void OnMouseMove(QPoint point);
    void OnLButtonDblClk(QPoint point);
    void OnRButtonDown(QPoint point);
    void OnRButtonUp(QPoint globalPoint);
    void OnWindowDrag(QPoint point);
    void OnMouseWheel(int angleDelta);
    void StartLoad(const std::wstring& path, int frame);
    void ShowLoad(const std::wstring& path, LoadResult&& result);
    void ShowNotice(const QString& fileName, const LoadResult& result);
    void ShowNoticePicture();
    void ShowLoadingNotice();
    CLoadedImage TakeImage();
    void PutImage(CLoadedImage&& image);
    void UpdateCursor();
    bool SteppingFrames() const;
    void StepFile(int step);
    void StepFrame(int step);
    void ShowProbe();
    QString WindowStatus() const;
    void ShowAboutMenu(QPoint globalPoint);
    // The series list (TavimoDlgSeries.cpp).
    void CreateSeriesList();
    void StartSeriesScan(const std::wstring& folder);
    void OnSeriesProgress(size_t read, size_t total);
    void OnSeriesGrouped(Grouping&& grouping);
    void OnSeriesThumbnail(size_t index, const QImage& thumbnail);
    void ShowFileList();
    void ToggleSeriesView();
    bool StopsAtSeriesEnd(int key) const;
    bool OpensAsSeriesList(const std::wstring& name);
    // The archives (TavimoDlgNetwork.cpp): a selection in the branch or of a remote instance
    // is handled there (true); the name shown for a memory file's path.
    bool ShowRemoteFolder();
    bool LoadRemoteFile();
    void ListRemoteInstances(const CNetworkBranch::Place& place,
                             std::vector<network::RemoteInstance>&& instances);
    void OnRemoteArrived(size_t index);
    void OnRemoteFailed(size_t index, const QString& reason);
    void OnRemoteProgress(size_t held, size_t total);
    void AskStudySearch();
    std::optional<QString> RemoteFileName(const std::wstring& path) const;
    // Cine (TavimoDlgCine.cpp): Space plays and pauses, + and - change the rate.
    void ConnectCineKeys();
    void EnableCineKeys();
    void ToggleCine();
    void StopCine();
    void ChangeCineRate(bool faster);
    void OnCineTick();
    void ShowCineFrame(long long tick, LoadResult&& result);
    QString CineStatus() const;
    QString ShownFileName(const std::wstring& path) const;

    QIcon m_hIcon;
    StudyInfo m_info;
    Zentrel::CGrayImage<unsigned short> m_image;
    // Whether an image is on display: then every rendering composes the viewport. Otherwise
    // the viewport keeps what it shows (nothing, or the notice of a file not shown).
    bool m_fileRead = false;
    Zentrel::CColourImage m_colour;
    // The memory of the image that left the screen, lent to the next load.
    CLoadedImage m_spare;
    LoadStatus m_lastStatus = LoadStatus::NotRead;
    // The file whose frames the wheel and Page Up/Down step: the last file read, none after a
    // file that was not read; and the file and frame last asked for, while their load runs.
    std::wstring m_framesPath;
    std::wstring m_requestedPath;
    std::optional<int> m_requestedFrame;
    // The tree is being shown the folder of a file that OpenPath already loads.
    bool m_revealingOpenedFile = false;
    // The reveal of that folder, waiting for the file's load to end or to run past the busy
    // delay (RevealOpenedFolder).
    std::function<void()> m_pendingReveal;
    // The status line's text for the file on display, and the point of the dialog under the
    // mouse, whose image pixel the status line adds.
    QString m_statusFile;
    std::optional<QPointF> m_probePoint;
    // The control that had the keyboard before a click gave it to the image.
    QPointer<QWidget> m_keysBeforeImage;
    // What the image area says while no image is on display.
    QString m_notice;
    CDIBSectionLite m_dib;
    bool m_dragging = false;
    QPoint m_dragLast;
    // The pan a drag made; drawing clamps it (CViewportModel).
    int m_panX = 0;
    int m_panY = 0;
    // How the image is turned on screen; kept from file to file.
    ViewTransform m_transform;
    // The measurements of each file (by path) and frame while the viewer runs; the tool being
    // drawn with the points placed so far and where its last press was; a measurement being
    // moved with the image point the mouse was last at.
    std::map<std::pair<std::wstring, int>, std::vector<Measurement>> m_measurements;
    std::optional<Measurement> m_drawing;
    QPoint m_measurePress;
    struct MeasureMove {
        MeasurementHit hit;
        ImagePoint last;
    };
    std::optional<MeasureMove> m_measureMove;
    // The header window (a child, made when first shown); it follows the file on display.
    CHeaderDlg* m_header = nullptr;
    // A right-button press over the viewport: the last point of its drag, and whether it moved.
    struct WindowDrag {
        QPoint last;
        bool moved = false;
    };
    std::optional<WindowDrag> m_windowDrag;
    // Wheel movement not yet taken as a step (a step is 120, one notch).
    int m_wheelRemainder = 0;
    // The template's places the layout grows from, once the dialog is laid out.
    std::optional<LayoutTemplate> m_layout;
    CFolderTree* m_folderTree = nullptr;
    QTreeWidget* m_fileTree = nullptr;
    CViewport* m_view = nullptr;
    QString m_statusText;
    int m_level = -700;
    int m_width = 1600;
    // The file's VOI LUT while "Default" draws the picture through it.
    std::shared_ptr<const VoiLut> m_lut;
    // Which of the file's default windows is on screen (DefaultWindow's choice), while the
    // window is one of them; nothing once another window is chosen.
    std::optional<int> m_defaultShown;
    bool m_showOverlays = true;
    CTrackBar* m_levelSlider = nullptr;
    CTrackBar* m_widthSlider = nullptr;
    int m_zoom = 10;
    CUpDownControl* m_zoomSpin = nullptr;

    QLabel* m_status = nullptr;
    QLineEdit* m_levelEdit = nullptr;
    QLineEdit* m_widthEdit = nullptr;
    QLineEdit* m_zoomEdit = nullptr;
    QButtonGroup* m_presets = nullptr;
    CLiveFileList* m_liveFiles = nullptr;
    CDataExchange m_exchange;
    CViewportComposer m_composer;
    // Shows the busy cursor over the viewport once a load has run for a moment.
    QTimer m_busyDelay;
    bool m_showBusy = false;
    // The series list: the folder listed, what its scan found (with a thumbnail per series), and
    // whether the list is to show series (else the files by name) and shows them.
    std::wstring m_listedFolder;
    std::optional<Grouping> m_grouping;
    std::vector<QImage> m_thumbnails;
    bool m_seriesView = true;
    bool m_seriesShown = false;
    QString m_scanStatus;
    std::unique_ptr<CSeriesScanner> m_scanner;
    // The DICOMweb servers' branch of the folder tree (its child) and what was fetched.
    CNetworkBranch* m_network = nullptr;
    std::unique_ptr<CRemoteSeries> m_remote;
    // Cine: the timing, the rate chosen for the file on display (none until it was played or
    // its rate changed), the timer of the next frame, the keys (on while a file of several
    // frames is on display) and the decoder working ahead of the screen, which goes before the
    // members its handler touches.
    CCineTiming m_cine{SteadyClockSeconds};
    std::optional<double> m_cineRate;
    QTimer m_cineTimer;
    std::vector<QShortcut*> m_cineKeys;
    std::unique_ptr<CCineDecoder> m_cineFrames;
    // Last, so that it is destroyed first: a load still running ends before the dialog's members
    // go, and its result is dropped.
    std::unique_ptr<CLoadRunner> m_loads;
};
