// Bounding boxes, as the polygon list, the vertex list and the zone reader compute them.
#pragma once

#include "base/MyTypes.h"

// Widens the box (MinX, MinY) - (MaxX, MaxY) to hold (X, Y). Comparisons only: a NaN coordinate
// changes nothing on its axis.
inline void Enclose(double &MinX, double &MinY, double &MaxX, double &MaxY, double X, double Y) {
  if (MinX > X)
    MinX = X;
  if (MinY > Y)
    MinY = Y;
  if (MaxX < X)
    MaxX = X;
  if (MaxY < Y)
    MaxY = Y;
}
inline void Enclose(TPoint2Df &Mini, TPoint2Df &Maxi, double X, double Y) {
  Enclose(Mini.X, Mini.Y, Maxi.X, Maxi.Y, X, Y);
}

// The margin and the two journal lines that end SetMiniMaxi.
void WidenAndLogMiniMaxi(TPoint2Df &Mini, TPoint2Df &Maxi, bool WithMarge, double Marge);

// SetMiniMaxi of the polygon list and of the vertex list: the box starts empty, (1.0E10, 1.0E10) -
// (-1.0E10, -1.0E10), encloses every point that forEach(visit) gives to visit(X, Y), is widened by
// Marge on every side WithMarge, and is logged on two lines. The first journal line is the
// caller's.
template <typename ForEach>
void SetMiniMaxiOf(TPoint2Df &Mini, TPoint2Df &Maxi, bool WithMarge, double Marge, ForEach forEach) {
  Mini = {1.0E10, 1.0E10};
  Maxi = {-1.0E10, -1.0E10};
  forEach([&](double X, double Y) { Enclose(Mini, Maxi, X, Y); });
  WidenAndLogMiniMaxi(Mini, Maxi, WithMarge, Marge);
}
