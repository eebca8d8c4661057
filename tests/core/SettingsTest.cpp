/*
 * Pins down the conversion settings: their starting values, their layout in memory, and the reset
 * of the shared global ConversionSettings. The reset test changes that global and relies on
 * ResetConversionSettings to put it back, while the others leave it alone.
 */
#include <gtest/gtest.h>

#include <cstddef>

#include "ConversionSettings.h"

using namespace granulon;

TEST(ConversionSettings, StartsInBlackAndWhiteWithNoPictureAndDefaultThresholds) {
    const TConversionSettings initial;
    EXPECT_FALSE(initial.FourShades);
    EXPECT_FALSE(initial.ImageLoaded);
    EXPECT_EQ(initial.Threshold32, 64);
    EXPECT_EQ(initial.Threshold21, 128);
    EXPECT_EQ(initial.Threshold10, 192);
    EXPECT_EQ(initial.ThresholdBW, 128);
}

TEST(ConversionSettings, FieldsLieInTheRecordsOrder) {
    // Exact offsets are required only for the two flags, one byte each. The thresholds are checked
    // by order alone, which leaves room for padding before them.
    EXPECT_EQ(offsetof(TConversionSettings, FourShades), 0u);
    EXPECT_EQ(offsetof(TConversionSettings, ImageLoaded), 1u);
    EXPECT_LT(offsetof(TConversionSettings, ImageLoaded), offsetof(TConversionSettings, Threshold32));
    EXPECT_LT(offsetof(TConversionSettings, Threshold32), offsetof(TConversionSettings, Threshold21));
    EXPECT_LT(offsetof(TConversionSettings, Threshold21), offsetof(TConversionSettings, Threshold10));
    EXPECT_LT(offsetof(TConversionSettings, Threshold10), offsetof(TConversionSettings, ThresholdBW));
    EXPECT_EQ(sizeof(TConversionSettings::Threshold32), 4u);
}

TEST(ConversionSettings, ResetRestoresTheInitialValues) {
    // Each value differs from its default, so a field the reset forgot would be noticed.
    ConversionSettings.FourShades = true;
    ConversionSettings.ImageLoaded = true;
    ConversionSettings.Threshold32 = 1;
    ConversionSettings.Threshold21 = 2;
    ConversionSettings.Threshold10 = 3;
    ConversionSettings.ThresholdBW = 4;
    ResetConversionSettings();
    // Comparing with a fresh object keeps this test valid if a default changes.
    const TConversionSettings initial;
    EXPECT_EQ(ConversionSettings.FourShades, initial.FourShades);
    EXPECT_EQ(ConversionSettings.ImageLoaded, initial.ImageLoaded);
    EXPECT_EQ(ConversionSettings.Threshold32, initial.Threshold32);
    EXPECT_EQ(ConversionSettings.Threshold21, initial.Threshold21);
    EXPECT_EQ(ConversionSettings.Threshold10, initial.Threshold10);
    EXPECT_EQ(ConversionSettings.ThresholdBW, initial.ThresholdBW);
}
