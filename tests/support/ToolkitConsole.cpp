#include "tests/support/ToolkitConsole.h"

#include <dcmtk/ofstd/ofconsol.h>

#include <iostream>

namespace fixtures {

CapturedConsole::CapturedConsole()
    : m_previous(ofConsole.setCerr(&m_stream)),
      m_previousBuffer(std::cerr.rdbuf(m_stream.rdbuf())) {}

CapturedConsole::~CapturedConsole() {
    std::cerr.rdbuf(m_previousBuffer);
    ofConsole.setCerr(m_previous);
}

std::vector<std::string> CapturedConsole::lines() const {
    std::vector<std::string> result;
    std::istringstream in(m_stream.str());
    for (std::string line; std::getline(in, line);)
        result.push_back(line);
    return result;
}

RecordedMessageBoxes::RecordedMessageBoxes() : m_previous(platform::SetMessageBoxSink(this)) {}

RecordedMessageBoxes::~RecordedMessageBoxes() {
    platform::SetMessageBoxSink(m_previous);
}

} // namespace fixtures
