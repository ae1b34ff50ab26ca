#pragma once

#include "imaging/StudyInfo.h"

#include <string>

// The labels of the image's four edges: the patient direction that each edge faces, in brackets
// ("[L]", "[LA]"), or empty texts when the file does not say how the image lies.
struct SideMarkers {
    std::wstring left;
    std::wstring right;
    std::wstring top;
    std::wstring bottom;

    bool operator==(const SideMarkers&) const = default;
};

// A second direction joins the first where the vector's cosine towards it reaches this value,
// that is where the vector leans more than about 14 degrees towards it.
inline constexpr double kSecondDirection = 0.25;

// Files store unit vectors; a vector shorter than this has no direction to tell (its numbers are
// damaged or zero), one of any other length is read as the unit vector it points along.
inline constexpr double kShortestDirection = 1e-3;

// The row and column vectors of an image are at right angles; where the cosine of their angle
// is above this (they lie more than about 3 degrees off a right angle, or are parallel), the
// orientation is damaged and gives no markers.
inline constexpr double kMaxRightAngleCosine = 0.05;

// The right edge faces the direction of the row vector and the bottom edge that of the column
// vector, from Image Orientation (Patient); the opposite edges face the opposite directions.
// Without a usable Image Orientation (Patient) (both vectors of a usable length and at nearly a
// right angle), Patient Orientation gives the directions; with neither, or with letters other
// than L, R, A, P, H and F, there are no markers.
SideMarkers OrientationMarkers(const StudyInfo& info);

// The patient direction of the vector (x towards the left, y to the back, z to the head), taken
// at length 1: the letter of its strongest axis (L or R, P or A, H or F), followed by that of the
// second strongest where its cosine reaches kSecondDirection. Empty for a vector shorter than
// kShortestDirection or holding a number that is not finite.
std::wstring DirectionLetters(double x, double y, double z);
