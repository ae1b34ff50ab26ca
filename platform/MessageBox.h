#pragma once

#include <string>

namespace platform {

// Where the messages that a user must see go. The viewer installs a modal box; tests install
// a recorder. Without one, messages go to standard error.
class MessageBoxSink {
public:
    virtual ~MessageBoxSink() = default;
    virtual void Show(const std::wstring& text) = 0;
};

// Installs sink (nullptr restores the standard-error default) and returns the previous one.
MessageBoxSink* SetMessageBoxSink(MessageBoxSink* sink);

// Shows text through the installed sink: one OK button, warning icon, the application's name.
void ShowMessageBox(const std::wstring& text);

} // namespace platform
