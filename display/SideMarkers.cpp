#include "display/SideMarkers.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string_view>

namespace {

constexpr std::wstring_view kLetters = L"LRPAHF";

// Each letter's opposite, or nothing when text holds a letter that names no direction.
std::wstring Opposite(const std::wstring& letters) {
    std::wstring opposite;
    for (wchar_t letter : letters) {
        const size_t index = kLetters.find(letter);
        if (index == std::wstring_view::npos)
            return {};
        opposite += kLetters[index ^ 1]; // the letters stand in opposite pairs
    }
    return opposite;
}

using Vector = std::array<double, 3>;

// The vector scaled to length 1, or nothing for one without a usable direction (of no length or
// holding a number that is not finite).
std::optional<Vector> Unit(const Vector& v) {
    const double length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (!std::isfinite(length) || length < kShortestDirection)
        return std::nullopt;
    return Vector{v[0] / length, v[1] / length, v[2] / length};
}

std::wstring Bracketed(const std::wstring& letters) {
    return letters.empty() ? std::wstring() : L"[" + letters + L"]";
}

// The markers of a row and a column direction; none unless both are known.
SideMarkers Markers(const std::wstring& row, const std::wstring& column) {
    const std::wstring left = Opposite(row);
    const std::wstring top = Opposite(column);
    if (left.empty() || top.empty())
        return {};
    return {Bracketed(left), Bracketed(row), Bracketed(top), Bracketed(column)};
}

} // namespace

std::wstring DirectionLetters(double x, double y, double z) {
    struct Axis {
        double cosine;
        wchar_t towards;
        wchar_t away;
    };
    const std::optional<Vector> unit = Unit({x, y, z});
    if (!unit)
        return {};
    std::array<Axis, 3> axes{
        {{(*unit)[0], L'L', L'R'}, {(*unit)[1], L'P', L'A'}, {(*unit)[2], L'H', L'F'}}};
    std::stable_sort(axes.begin(), axes.end(), [](const Axis& a, const Axis& b) {
        return std::abs(a.cosine) > std::abs(b.cosine);
    });
    std::wstring letters(1, axes[0].cosine > 0 ? axes[0].towards : axes[0].away);
    if (std::abs(axes[1].cosine) >= kSecondDirection)
        letters += axes[1].cosine > 0 ? axes[1].towards : axes[1].away;
    return letters;
}

SideMarkers OrientationMarkers(const StudyInfo& info) {
    if (info.imageOrientation) {
        const std::array<double, 6>& c = *info.imageOrientation;
        const std::optional<Vector> row = Unit({c[0], c[1], c[2]});
        const std::optional<Vector> column = Unit({c[3], c[4], c[5]});
        const bool orthogonal = row && column &&
                                std::abs((*row)[0] * (*column)[0] + (*row)[1] * (*column)[1] +
                                         (*row)[2] * (*column)[2]) <= kMaxRightAngleCosine;
        const SideMarkers markers = orthogonal ? Markers(DirectionLetters(c[0], c[1], c[2]),
                                                         DirectionLetters(c[3], c[4], c[5]))
                                               : SideMarkers{};
        if (!markers.left.empty())
            return markers;
    }
    return Markers(info.rowDirection, info.columnDirection);
}
