/*
 * Checks how text becomes an int and how CDataExchange moves values between variables and the
 * controls bound to them. UpdateData(false) writes the variables to the controls; UpdateData(true)
 * reads the controls back in the order they were bound and stops at the first one that fails. A
 * failure shows a message box, then focuses the control and selects its text, unless the second
 * argument asks for quiet.
 */
#include "app/DataExchange.h"
#include "tests/support/ToolkitConsole.h"

#include <QLabel>
#include <QLineEdit>
#include <QWidget>

#include <gtest/gtest.h>

// Leading spaces are skipped, then a sign and digits are read up to the first other character. A
// number beyond the range of int gives no value instead of wrapping or being clamped.
TEST(ScanInt, ReadsLikePercentD) {
    const struct {
        const char* text;
        std::optional<int> expected;
    } cases[] = {
        {"12", 12},
        {"  -40", -40},
        {"+7", 7},
        {"12abc", 12},
        {"", std::nullopt},
        {"-", std::nullopt},
        {"abc", std::nullopt},
        {" - 5", std::nullopt},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"2147483648", std::nullopt},
        {"99999999999999999999", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ScanInt(QString::fromLatin1(c.text)), c.expected) << c.text;
    // Only the first 63 characters are read.
    EXPECT_EQ(ScanInt(QString(62, u' ') + "42"), 4);
    // With 62 spaces only the 4 falls within the 63 characters, with 63 no digit does, and with 61
    // both do.
    EXPECT_EQ(ScanInt(QString(63, u' ') + "42"), std::nullopt);
    EXPECT_EQ(ScanInt(QString(61, u' ') + "42"), 42);
}

class Exchange : public testing::Test {
protected:
    Exchange() {
        m_exchange.BindText(&m_status, &m_statusText);
        m_exchange.BindInt(&m_level, &m_levelValue);
        m_exchange.BindInt(&m_width, &m_widthValue);
        m_exchange.BindInt(&m_zoom, &m_zoomValue);
        // The range belongs to the binding made just before it, the zoom; the level of -700 is not
        // held to it.
        m_exchange.CheckRange(1, 30);
        // The first write to the controls also replaces the label's OK with the bound status text.
        m_exchange.UpdateData(false);
        m_window.show();
    }

    // Declared before its child controls so that it is destroyed after them: a QWidget deletes the
    // children it still has, and these are members, not heap objects.
    QWidget m_window;
    QLabel m_status{QStringLiteral("OK"), &m_window};
    QLineEdit m_level{&m_window};
    QLineEdit m_width{&m_window};
    QLineEdit m_zoom{&m_window};
    QString m_statusText;
    int m_levelValue = -700;
    int m_widthValue = 1600;
    int m_zoomValue = 10;
    CDataExchange m_exchange;
    fixtures::RecordedMessageBoxes m_boxes;
};

TEST_F(Exchange, ShowsMembersInTheControls) {
    EXPECT_EQ(m_status.text(), "");
    EXPECT_EQ(m_level.text(), "-700");
    EXPECT_EQ(m_width.text(), "1600");
    EXPECT_EQ(m_zoom.text(), "10");
}

// The level is bound before the width, so its failure leaves the valid 5 unread and the width at
// 1600.
TEST_F(Exchange, LettersInTheLevelStopBeforeAnyNumber) {
    m_level.setText("abc");
    m_width.setText("5");
    EXPECT_FALSE(m_exchange.UpdateData(true));
    EXPECT_EQ(m_boxes.texts, std::vector<std::wstring>{L"Please enter an integer."});
    EXPECT_EQ(m_levelValue, -700);
    EXPECT_EQ(m_widthValue, 1600);
    EXPECT_EQ(m_window.focusWidget(), &m_level);
    EXPECT_EQ(m_level.selectedText(), "abc");
}

// Nothing is rolled back: the level's 40 stays stored, the width keeps 1600, and the zoom's 20 is
// never reached.
TEST_F(Exchange, LettersInTheWidthKeepTheLevelRead) {
    m_level.setText("40");
    m_width.setText("x");
    m_zoom.setText("20");
    EXPECT_FALSE(m_exchange.UpdateData(true));
    EXPECT_EQ(m_levelValue, 40);
    EXPECT_EQ(m_widthValue, 1600);
    EXPECT_EQ(m_zoomValue, 10);
    EXPECT_EQ(m_window.focusWidget(), &m_width);
}

// The number is stored before its range is checked, so after a false result the variable holds 0
// or 31. Callers must not take it as valid.
TEST_F(Exchange, ZoomOutsideItsRangeIsKeptAndWarned) {
    for (const char* text : {"0", "31"}) {
        m_boxes.texts.clear();
        m_zoom.setText(text);
        EXPECT_FALSE(m_exchange.UpdateData(true));
        EXPECT_EQ(m_boxes.texts,
                  std::vector<std::wstring>{L"Please enter an integer between 1 and 30."});
        EXPECT_EQ(m_zoomValue, QString(text).toInt());
        EXPECT_EQ(m_zoom.selectedText(), text);
    }
}

TEST_F(Exchange, QuietExchangeStopsWithoutAWarningOrFocusChange) {
    m_width.setFocus();
    m_zoom.setText("99");
    EXPECT_FALSE(m_exchange.UpdateData(true, true));
    EXPECT_TRUE(m_boxes.texts.empty());
    EXPECT_EQ(m_zoomValue, 99);
    EXPECT_EQ(m_window.focusWidget(), &m_width);
}

// Setting a line edit's text drops its selection, so an exchange must leave a control alone when
// its text already matches. Two characters from index 1 of -700 are 70.
TEST_F(Exchange, UnchangedTextKeepsCaretAndSelection) {
    m_level.setText("-700");
    m_level.setSelection(1, 2);
    m_exchange.UpdateData(false);
    EXPECT_EQ(m_level.selectedText(), "70");
    m_levelValue = 55;
    m_exchange.UpdateData(false);
    EXPECT_EQ(m_level.text(), "55");
}

// Running() lets a change handler tell the exchange's own writes from edits made elsewhere:
// writing 1 through UpdateData records true, setting 2 directly records false.
TEST_F(Exchange, ControlChangesDuringAnExchangeAreMarked) {
    std::vector<bool> runningWhenChanged;
    QObject::connect(&m_level, &QLineEdit::textChanged,
                     [&] { runningWhenChanged.push_back(m_exchange.Running()); });
    m_levelValue = 1;
    m_exchange.UpdateData(false);
    m_level.setText("2");
    EXPECT_EQ(runningWhenChanged, (std::vector<bool>{true, false}));
}
