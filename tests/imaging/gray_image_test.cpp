/*
 * Checks that CGrayImage keeps its samples, width, height and inverted flag in step through
 * construction, Create and Clear.
 */
#include "imaging/GrayImage.h"

#include <gtest/gtest.h>

using Image = Zentrel::CGrayImage<unsigned short>;

TEST(GrayImage, StartsEmpty) {
    Image image;
    EXPECT_TRUE(image.empty());
    EXPECT_EQ(image.m_nWidth, 0);
    EXPECT_EQ(image.m_nHeight, 0);
    EXPECT_FALSE(image.m_bInverted);
}

TEST(GrayImage, CreateSizesRowMajorAndZeroes) {
    Image image;
    // A larger, altered image comes first, so the second Create has old state to drop: sample 3
    // must go from 7 back to 0.
    image.Create(5, 5);
    image[3] = 7;
    image.m_bInverted = true;
    image.Create(3, 2);
    ASSERT_EQ(image.size(), 6u);
    EXPECT_EQ(image.m_nWidth, 3);
    EXPECT_EQ(image.m_nHeight, 2);
    EXPECT_FALSE(image.m_bInverted);
    for (unsigned short sample : image)
        EXPECT_EQ(sample, 0);
    // Row 1, column 2 is the last sample.
    image[1 * image.m_nWidth + 2] = 9;
    EXPECT_EQ(image.back(), 9);
}

TEST(GrayImage, DegenerateSizesLeaveNoSamples) {
    // -2 x -2 has the positive product 4, so testing the product alone would not catch it.
    for (auto [w, h] : {std::pair{0, 4}, {4, 0}, {-3, 4}, {4, -3}, {-2, -2}}) {
        Image image;
        image.Create(w, h);
        EXPECT_TRUE(image.empty()) << w << "x" << h;
    }
}

TEST(GrayImage, ClearIsRepeatable) {
    Image image;
    image.Create(2, 2);
    image.m_bInverted = true;
    image.Clear();
    // The second call meets an image that is already empty.
    image.Clear();
    EXPECT_TRUE(image.empty());
    EXPECT_EQ(image.m_nWidth, 0);
    EXPECT_EQ(image.m_nHeight, 0);
    EXPECT_FALSE(image.m_bInverted);
}
