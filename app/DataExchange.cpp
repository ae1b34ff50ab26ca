#include "app/DataExchange.h"

#include "platform/MessageBox.h"

#include <QLabel>
#include <QLineEdit>

#include <climits>

void CDataExchange::BindText(QLabel* label, QString* member) {
    m_bindings.push_back({.label = label, .text = member, .range = std::nullopt});
}

void CDataExchange::BindInt(QLineEdit* edit, int* member) {
    m_bindings.push_back({.edit = edit, .number = member, .range = std::nullopt});
}

void CDataExchange::CheckRange(int min, int max) {
    m_bindings.back().range = {min, max};
}

bool CDataExchange::UpdateData(bool save, Typing typing) {
    // A warning box runs an event loop inside the exchange, in which another exchange may run:
    // the lock-out lasts until the outermost one ends.
    const bool outer = m_running;
    m_running = true;
    bool completed = true;
    for (const Binding& binding : m_bindings) {
        if (!save) {
            Show(binding);
        } else if (!Save(binding, typing)) {
            completed = false;
            break;
        }
    }
    m_running = outer;
    return completed;
}

bool CDataExchange::UpdateEdit(QLineEdit* edit) {
    const bool outer = m_running;
    m_running = true;
    bool saved = true;
    for (const Binding& binding : m_bindings)
        if (binding.edit == edit)
            saved = Save(binding, Typing::Complete);
    m_running = outer;
    return saved;
}

bool CDataExchange::Save(const Binding& binding, Typing typing) {
    if (binding.label) {
        *binding.text = binding.label->text();
        return true;
    }
    if (typing == Typing::InProgress && IsNumberBeingTyped(binding.edit->text()))
        return true;
    const std::optional<int> value = ScanInt(binding.edit->text());
    if (!value) {
        Fail(binding.edit, QStringLiteral("Please enter an integer."));
        return false;
    }
    *binding.number = *value;
    if (binding.range && (*value < binding.range->first || *value > binding.range->second)) {
        Fail(binding.edit, QStringLiteral("Please enter an integer between %1 and %2.")
                               .arg(binding.range->first)
                               .arg(binding.range->second));
        return false;
    }
    return true;
}

void CDataExchange::Show(const Binding& binding) {
    if (binding.label) {
        if (binding.label->text() != *binding.text)
            binding.label->setText(*binding.text);
        return;
    }
    const QString text = QString::number(*binding.number);
    if (binding.edit->text() != text)
        binding.edit->setText(text);
}

void CDataExchange::Fail(QLineEdit* edit, const QString& message) {
    platform::ShowMessageBox(message.toStdWString());
    edit->setFocus(Qt::OtherFocusReason);
    edit->selectAll();
}

std::optional<int> ScanInt(const QString& text) {
    const QString head = text.left(63);
    qsizetype i = 0;
    while (i < head.size() && head[i].isSpace())
        ++i;
    bool negative = false;
    if (i < head.size() && (head[i] == u'+' || head[i] == u'-'))
        negative = head[i++] == u'-';
    const qsizetype digitsStart = i;
    long long value = 0;
    for (; i < head.size() && head[i] >= u'0' && head[i] <= u'9'; ++i) {
        value = value * 10 + (head[i].unicode() - u'0');
        if (value > static_cast<long long>(INT_MAX) + 1)
            return std::nullopt; // too large for an int: no integer
    }
    if (i == digitsStart)
        return std::nullopt;
    value = negative ? -value : value;
    if (value > INT_MAX || value < INT_MIN)
        return std::nullopt;
    return static_cast<int>(value);
}

bool IsNumberBeingTyped(const QString& text) {
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() || trimmed == u"-" || trimmed == u"+";
}
