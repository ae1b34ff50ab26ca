#pragma once

#include "platform/MessageBox.h"

// Shows each message in a modal box with the warning icon, one OK button and the
// application's name as its title.
class CQtMessageBox : public platform::MessageBoxSink {
public:
    void Show(const std::wstring& text) override;
};
