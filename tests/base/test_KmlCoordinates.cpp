/*
 * Checks ExtractKMLCoordinatesSet: one point per nonblank line, fields split on commas, -12000 as
 * the third value when it is absent or unreadable, and blank input giving the single point (361,
 * 361, -12000).
 */
#include "base/KmlCoordinates.h"

#include <gtest/gtest.h>

TEST(KMLCoordinates, OnePointPerLine) {
  auto pts = ExtractKMLCoordinatesSet("-1.5,47.2,0\n\n-1.6,47.3");
  ASSERT_EQ(pts.size(), 2u);
  EXPECT_EQ(pts[0], (TPoint3Df{-1.5, 47.2, 0}));
  EXPECT_EQ(pts[1], (TPoint3Df{-1.6, 47.3, -12000}));
  pts = ExtractKMLCoordinatesSet("-1.5,47.2,0 -1.6,47.3,0");
  ASSERT_EQ(pts.size(), 1u);
  EXPECT_EQ(pts[0], (TPoint3Df{-1.5, 47.2, -12000}));
  EXPECT_EQ(ExtractKMLCoordinatesSet("-1,5,47.2")[0], (TPoint3Df{-1, 5, 47.2}));
  EXPECT_EQ(ExtractKMLCoordinatesSet("  \r\n "), (TArrayPts3Df{{361, 361, -12000}}));
  EXPECT_EQ(ExtractKMLCoordinatesSet("1,2,3\r\n4,5,6\r\n").size(), 2u);
}
