#pragma once

#include <QString>

#include <optional>
#include <vector>

class QLabel;
class QLineEdit;

// Moves values between dialog members and controls, in the order they were bound. Towards the
// controls an int is written with "%d" and a text as it is, each only where the control shows
// something else, so an unchanged edit keeps its caret and selection. From the controls an int
// is read with a "%d" scan; an unreadable number or a value outside a bound range shows a
// warning, puts the focus on that edit with its text selected, and stops the exchange, leaving
// earlier members updated and later ones untouched. A number still being typed (an empty text
// or a lone sign) may be let through: its member keeps its value and no warning shows, until the
// edit is checked as complete.
class CDataExchange {
public:
    enum class Typing {
        Complete,   // every edit holds what the user means: all are checked
        InProgress, // edits may hold a number still being typed, which is not read
    };

    void BindText(QLabel* label, QString* member);
    void BindInt(QLineEdit* edit, int* member);
    // Checks the member of the binding just made against min..max after it has been read.
    void CheckRange(int min, int max);

    // save false: members to controls; true: controls to members, with validation. Returns
    // false when it stopped.
    bool UpdateData(bool save, Typing typing = Typing::Complete);
    // Reads the one edit from its control, checked as complete. Returns false when it is refused.
    bool UpdateEdit(QLineEdit* edit);

    // True while an exchange runs: control notifications must not reach their handlers then.
    bool Running() const { return m_running; }

private:
    struct Binding {
        QLabel* label = nullptr;
        QString* text = nullptr;
        QLineEdit* edit = nullptr;
        int* number = nullptr;
        std::optional<std::pair<int, int>> range;
    };

    bool Save(const Binding& binding, Typing typing);
    void Show(const Binding& binding);
    void Fail(QLineEdit* edit, const QString& message);

    std::vector<Binding> m_bindings;
    bool m_running = false;
};

// The leading decimal number of the first 63 characters of text, read like "%d": blanks are
// skipped, an optional sign and digits are taken, anything after is ignored. Nothing when there
// is no number or it does not fit an int.
std::optional<int> ScanInt(const QString& text);

// Whether text is a number still being typed: empty, blanks, or a sign alone.
bool IsNumberBeingTyped(const QString& text);
