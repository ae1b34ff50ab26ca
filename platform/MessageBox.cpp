#include "platform/MessageBox.h"

#include "platform/TextEncoding.h"

#include <iostream>

namespace platform {
namespace {

class StandardErrorSink : public MessageBoxSink {
public:
    void Show(const std::wstring& text) override {
        std::cerr << "message: " << ToUtf8(text) << std::endl;
    }
};

StandardErrorSink g_standardError;
MessageBoxSink* g_sink = &g_standardError;

} // namespace

MessageBoxSink* SetMessageBoxSink(MessageBoxSink* sink) {
    MessageBoxSink* previous = g_sink;
    g_sink = sink ? sink : &g_standardError;
    return previous;
}

void ShowMessageBox(const std::wstring& text) {
    g_sink->Show(text);
}

} // namespace platform
