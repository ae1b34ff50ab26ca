#pragma once

#include "app/TavimoDlg.h"
#include "app/TrackBar.h"
#include "app/Viewport.h"
#include "platform/TextEncoding.h"
#include "tests/support/DicomFixtures.h"
#include "tests/support/ToolkitConsole.h"
#include "tests/support/WaitUntil.h"

#include <QLineEdit>
#include <QRadioButton>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

// A shown main dialog with its message boxes recorded, and DICOM files made on demand.
class DialogTest : public testing::Test {
protected:
    DialogTest() { ShowDialog(); }
    // For fixtures that prepare the folders first and then call ShowDialog themselves.
    struct Deferred {};
    explicit DialogTest(Deferred) {}

    void ShowDialog() {
        m_dialog = std::make_unique<CTavimoDlg>();
        m_dialog->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(m_dialog.get()));
    }

    template <typename Widget> Widget* Control(const char* name) const {
        auto* widget = m_dialog->findChild<Widget*>(QLatin1String(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }

    QLineEdit* LevelEdit() const { return Control<QLineEdit>("IDC_EDIT_LEVEL"); }
    QLineEdit* WidthEdit() const { return Control<QLineEdit>("IDC_EDIT_WIDTH"); }
    QLineEdit* ZoomEdit() const { return Control<QLineEdit>("IDC_EDIT_ZOOM"); }
    CTrackBar* LevelSlider() const { return Control<CTrackBar>("IDC_SLIDER_LEVEL"); }
    CTrackBar* WidthSlider() const { return Control<CTrackBar>("IDC_SLIDER_WIDTH"); }
    CViewport* View() const { return Control<CViewport>("IDC_VIEW"); }
    QRadioButton* Radio(const char* name) const { return Control<QRadioButton>(name); }

    // Waits until the loads started have reached the screen.
    bool WaitForLoads() const {
        return WaitUntil([this] { return !m_dialog->Loading(); });
    }

    // Loads path as selecting it does, and waits for the result to reach the screen; whether
    // its pixel data passed the conversion.
    bool Load(const std::filesystem::path& path) {
        m_dialog->LoadFile(platform::FromUtf8(path.string()));
        const LoadStatus status = WaitForLoads() ? m_dialog->LastLoadStatus() : LoadStatus::NotRead;
        return status != LoadStatus::NotRead && status != LoadStatus::NotDecoded;
    }

    // Writes an image of width x height whose stored value at (x, y) is sample(x, y) (a
    // 16-bit CT with intercept -1024, so gray-image samples equal these values) and loads it.
    void LoadImage(int width, int height, const std::function<int(int, int)>& sample) {
        std::vector<int32_t> values;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                values.push_back(sample(x, y));
        fixtures::ImageSpec spec = fixtures::Ct12Bit(height, width, values);
        spec.bitsStored = 16;
        const auto path = m_files / ("image" + std::to_string(m_fileCount++) + ".dcm");
        fixtures::WriteFile(spec, path);
        ASSERT_TRUE(Load(path));
    }

    // Selects the whole text of edit and types text over it.
    static void Type(QLineEdit* edit, const QString& text) {
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }

    // The gray level the viewport shows at viewport pixel (x, y).
    int Shown(int x, int y) const { return qRed(View()->Picture().pixel(x, y)); }

    // A point of the dialog over viewport pixel (x, y).
    QPoint OverView(int x, int y) const {
        return View()->geometry().topLeft() + QPoint(1 + x, 1 + y);
    }

    fixtures::RecordedMessageBoxes m_boxes;
    fixtures::TempDir m_files;
    int m_fileCount = 0;
    std::unique_ptr<CTavimoDlg> m_dialog;
};
