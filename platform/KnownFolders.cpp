#include "platform/KnownFolders.h"

#include "platform/TextEncoding.h"

#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>
#include <fstream>
#include <mutex>
#include <sstream>

namespace platform {
namespace {

std::mutex g_sourceMutex;
std::optional<FolderSource> g_source;

std::optional<FolderSource> CurrentSource() {
    std::lock_guard lock(g_sourceMutex);
    return g_source;
}

std::optional<std::wstring> ExistingFolder(const std::wstring& folder) {
    if (folder.empty() || !QFileInfo(QString::fromStdWString(folder)).isDir())
        return std::nullopt;
    return folder;
}

std::wstring SystemLocation(QStandardPaths::StandardLocation location) {
    return QStandardPaths::writableLocation(location).toStdWString();
}

bool IsOctalDigit(char c) {
    return c >= '0' && c <= '7';
}

// Decodes the three-digit octal escapes ("\040") that the mount table uses for blanks,
// tabs, newlines and backslashes in a field.
std::string DecodeMountField(std::string_view field) {
    std::string decoded;
    for (size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size() && IsOctalDigit(field[i + 1]) &&
            IsOctalDigit(field[i + 2]) && IsOctalDigit(field[i + 3])) {
            decoded += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 +
                                         (field[i + 3] - '0'));
            i += 3;
        } else {
            decoded += field[i];
        }
    }
    return decoded;
}

bool IsBelowMediaFolder(const std::string& mountPoint) {
    for (std::string_view base : {"/media/", "/run/media/", "/mnt/"}) {
        if (mountPoint.size() > base.size() && mountPoint.starts_with(base))
            return true;
    }
    return false;
}

std::string ReadMountTable() {
    std::ifstream table("/proc/self/mounts");
    std::ostringstream text;
    text << table.rdbuf();
    return text.str();
}

} // namespace

std::optional<std::wstring> DesktopFolder() {
    const std::optional<FolderSource> source = CurrentSource();
    return ExistingFolder(source ? source->desktop
                                 : SystemLocation(QStandardPaths::DesktopLocation));
}

std::optional<std::wstring> DocumentsFolder() {
    const std::optional<FolderSource> source = CurrentSource();
    return ExistingFolder(source ? source->documents
                                 : SystemLocation(QStandardPaths::DocumentsLocation));
}

std::vector<std::wstring> DriveRoots() {
    if (const std::optional<FolderSource> source = CurrentSource())
        return source->driveRoots;
    std::vector<std::wstring> roots{L"/"};
    for (std::wstring& mountPoint : MediaMountPoints(ReadMountTable()))
        roots.push_back(std::move(mountPoint));
    return roots;
}

std::vector<std::wstring> MediaMountPoints(std::string_view mountTable) {
    std::vector<std::string> points;
    std::istringstream lines{std::string(mountTable)};
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string device;
        std::string mountPoint;
        if (fields >> device >> mountPoint) {
            mountPoint = DecodeMountField(mountPoint);
            if (IsBelowMediaFolder(mountPoint))
                points.push_back(mountPoint);
        }
    }
    std::sort(points.begin(), points.end());
    points.erase(std::unique(points.begin(), points.end()), points.end());
    std::vector<std::wstring> roots;
    for (const std::string& point : points)
        roots.push_back(FromUtf8KeepingBytes(point.ends_with('/') ? point : point + '/'));
    return roots;
}

void SetFolderSourceForTesting(std::optional<FolderSource> source) {
    std::lock_guard lock(g_sourceMutex);
    g_source = std::move(source);
}

} // namespace platform
