/*
 * Checks which patient directions are written at the four edges of an image. Two helpers build a
 * StudyInfo from either six direction cosines or two orientation texts, and OrientationMarkers
 * turns it into the letters. Further tests fix which source wins when both are present and,
 * through DirectionLetters, when a slanted vector gets a second letter.
 */
#include "display/SideMarkers.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

StudyInfo WithOrientation(std::array<double, 6> cosines) {
    StudyInfo info;
    info.imageOrientation = cosines;
    return info;
}

// The row text names the side the right edge faces and the column text the bottom edge; the left
// and top edges get the opposite letters.
StudyInfo WithPatientOrientation(const wchar_t* row, const wchar_t* column) {
    StudyInfo info;
    info.rowDirection = row;
    info.columnDirection = column;
    return info;
}

} // namespace

TEST(SideMarkers, EdgesFaceThePatientDirectionsOfTheImage) {
    // The first three cosines point along a row to the right edge, the last three down a column.
    // Positive axes mean L, P and H. For (0.6, 0.8, 0) the right edge is PL, larger part first,
    // and the left edge AR.
    const struct {
        const char* desc;
        StudyInfo info;
        SideMarkers expected; // left, right, top, bottom
    } cases[] = {
        {"axial", WithOrientation({1, 0, 0, 0, 1, 0}), {L"[R]", L"[L]", L"[A]", L"[P]"}},
        {"axial seen from below, flipped",
         WithOrientation({-1, 0, 0, 0, 1, 0}),
         {L"[L]", L"[R]", L"[A]", L"[P]"}},
        {"sagittal", WithOrientation({0, 1, 0, 0, 0, -1}), {L"[A]", L"[P]", L"[H]", L"[F]"}},
        {"coronal", WithOrientation({1, 0, 0, 0, 0, -1}), {L"[R]", L"[L]", L"[H]", L"[F]"}},
        {"oblique rows: two directions by size",
         WithOrientation({0.6, 0.8, 0, 0, 0, -1}),
         {L"[AR]", L"[PL]", L"[H]", L"[F]"}},
        {"a slight tilt keeps one letter",
         WithOrientation({0.98, 0.2, 0, 0, 0.2, -0.98}),
         {L"[R]", L"[L]", L"[H]", L"[F]"}},
        // Vectors are read at length 1 before the quarter rule.
        {"axial tilted 0.6 degrees, cosines not normalised",
         WithOrientation({100, 1, 0, 0, 100, 0}),
         {L"[R]", L"[L]", L"[A]", L"[P]"}},
        {"short oblique row vector keeps its second letter",
         WithOrientation({0.5, 0.2, 0, 0, 0, -1}),
         {L"[RA]", L"[LP]", L"[H]", L"[F]"}},
        // Vectors that are not at a right angle say nothing.
        {"parallel vectors", WithOrientation({1, 0, 0, 1, 0, 0}), {}},
        {"vectors 60 degrees apart", WithOrientation({1, 0, 0, 0.5, 0.866, 0}), {}},
        {"a number that is not finite",
         WithOrientation({1, 0, 0, 0, std::numeric_limits<double>::infinity(), 0}),
         {}},
        {"radiograph by Patient Orientation",
         WithPatientOrientation(L"L", L"F"),
         {L"[R]", L"[L]", L"[H]", L"[F]"}},
        {"Patient Orientation of two letters",
         WithPatientOrientation(L"AL", L"F"),
         {L"[PR]", L"[AL]", L"[H]", L"[F]"}},
        {"letters that name no direction", WithPatientOrientation(L"X", L"F"), {}},
        {"no orientation at all", StudyInfo{}, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OrientationMarkers(c.info), c.expected) << c.desc;
}

TEST(SideMarkers, ImageOrientationComesBeforePatientOrientation) {
    // Both sources are filled and disagree about the right edge, P against L, so the marker shows
    // which one was used.
    StudyInfo info = WithOrientation({0, 1, 0, 0, 0, -1});
    info.rowDirection = L"L";
    info.columnDirection = L"F";
    EXPECT_EQ(OrientationMarkers(info).right, L"[P]");
    // Vectors of zero length say nothing: Patient Orientation then holds.
    info.imageOrientation = std::array<double, 6>{};
    EXPECT_EQ(OrientationMarkers(info).right, L"[L]");
}

TEST(SideMarkers, SecondDirectionFromAQuarterOn) {
    // At length 1, 0.249 becomes 0.2486, just below a quarter, and 0.25 beside 0.96 becomes 0.252,
    // just above it.
    EXPECT_EQ(DirectionLetters(0.97, 0, 0.249), L"L");
    EXPECT_EQ(DirectionLetters(0.96, 0, 0.25), L"LH");
    EXPECT_EQ(DirectionLetters(-0.1, -0.3, -0.95), L"FA");
    // At length 1: (2, 0, 0.5) leans 0.24 towards H, (0.2, 0, 0.06) 0.29.
    EXPECT_EQ(DirectionLetters(2, 0, 0.5), L"L");
    EXPECT_EQ(DirectionLetters(0.2, 0, 0.06), L"LH");
    // A vector this short counts as having no direction, although scaling it would give a clear H.
    EXPECT_EQ(DirectionLetters(0, 0, 0.0001), L"");
}
