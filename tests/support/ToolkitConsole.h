#pragma once

#include "platform/MessageBox.h"

#include <sstream>
#include <string>
#include <vector>

namespace fixtures {

// Captures what is written to standard error, by the toolkit's console and by the program, while
// it lives.
class CapturedConsole {
public:
    CapturedConsole();
    ~CapturedConsole();
    std::string text() const { return m_stream.str(); }
    std::vector<std::string> lines() const;

private:
    std::ostringstream m_stream;
    std::ostream* m_previous;
    std::streambuf* m_previousBuffer;
};

// Records message-box texts in place of showing them, while it lives.
class RecordedMessageBoxes : public platform::MessageBoxSink {
public:
    RecordedMessageBoxes();
    ~RecordedMessageBoxes() override;
    void Show(const std::wstring& text) override { texts.push_back(text); }
    std::vector<std::wstring> texts;

private:
    platform::MessageBoxSink* m_previous;
};

} // namespace fixtures
