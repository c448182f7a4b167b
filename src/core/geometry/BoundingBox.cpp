/*
 * Finishes a bounding box: moves Mini down and Maxi up by Marge on both axes when WithMarge is
 * set, then journals both ranges.
 */
#include "geometry/BoundingBox.h"

#include "base/Format.h"
#include "base/Journal.h"

void WidenAndLogMiniMaxi(TPoint2Df &Mini, TPoint2Df &Maxi, bool WithMarge, double Marge) {
  if (WithMarge) {
    Mini.X -= Marge;
    Mini.Y -= Marge;
    Maxi.X += Marge;
    Maxi.Y += Marge;
  }
  AfficherMessage(Format("%s: Mini = %12.2f;  Maxi = %12.2f", {"-- X", Mini.X, Maxi.X}));
  AfficherMessage(Format("%s: Mini = %12.2f;  Maxi = %12.2f", {"-- Y", Mini.Y, Maxi.Y}));
}
