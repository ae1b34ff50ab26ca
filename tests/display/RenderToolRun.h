#pragma once

// Running tavimo-render as a user would, and what its tests compare its outputs with.
#include "tests/support/DicomFixtures.h"

#include <QProcess>
#include <QString>
#include <QStringList>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

struct ToolRun {
    int exitCode;
    QString errors;
    QByteArray output;
};

// Runs the renderer (or program, a copy of it); stdoutFile, when given, takes its standard output
// instead of a pipe; stdinFile, when given, is its standard input.
inline ToolRun RenderTool(const QStringList& arguments, const QString& stdoutFile = {},
                          const QString& stdinFile = {},
                          const QString& program = TAVIMO_RENDER_PATH) {
    QProcess process;
    if (!stdoutFile.isEmpty())
        process.setStandardOutputFile(stdoutFile);
    if (!stdinFile.isEmpty())
        process.setStandardInputFile(stdinFile);
    process.start(program, arguments);
    process.waitForFinished(120000);
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardError()),
            process.readAllStandardOutput()};
}

inline QString Sample(const char* name) {
    return QString::fromStdString((fixtures::SamplesDir() / name).string());
}

inline QString PathText(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

inline std::vector<uint16_t> ReadRaw(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint16_t> samples;
    for (int low, high; (low = in.get()) != EOF && (high = in.get()) != EOF;)
        samples.push_back(static_cast<uint16_t>(low | (high << 8)));
    return samples;
}

// The linear window with a real half-width, as the DICOM standard writes it, of a modality value
// x to 0..top.
inline int WindowedValueLevel(double x, double level, double width, int top = 255) {
    const double centre = level - 0.5;
    const double half = (width - 1) / 2;
    if (x <= centre - half)
        return 0;
    if (x > centre + half)
        return top;
    return static_cast<int>(std::floor(((x - centre) / (width - 1) + 0.5) * top + 0.5));
}

// The same of a sample (its modality value + 1024).
inline int WindowedLevel(int sample, double level, double width, int top = 255) {
    return WindowedValueLevel(sample - 1024, level, width, top);
}
