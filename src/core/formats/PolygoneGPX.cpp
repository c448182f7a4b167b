/*
 * Writes a polygon list as a GPX 1.1 document: each polygon becomes one track with a single
 * segment, whose points are its corners converted from a Lambert system to WGS84 and closed by
 * repeating the first corner. The conversion service is started before the writer is created, and
 * the text reaches the target only at Commit, after the closing gpx tag.
 */
#include "formats/PolygoneGPX.h"

#include "base/Errors.h"
#include "base/Format.h"
#include "base/Journal.h"
#include "conversion/ConversionsCoordonnees.h"
#include "io/TextFile.h"
#include "xml/XmlText.h"

#include <string>
#include <string_view>

namespace {

constexpr const char *GPX_NAMESPACE = "http://www.topografix.com/GPX/1/1";
constexpr const char *GPX_SCHEMA = "http://www.topografix.com/GPX/1/1/gpx.xsd";
constexpr const char *XSI_NAMESPACE = "http://www.w3.org/2001/XMLSchema-instance";

} // namespace

void WriteGpx(const std::string &FichierGPX, const TListePolygonesSHP &Liste, TConversionSysteme &Conv,
              const std::string &SystemeGeo, Progress &progress) {
  AfficherMessage(Format("%s.ExportToGPX(%s, %s)", {TListePolygonesSHP::ClassName, FichierGPX, SystemeGeo}));
  // Checked before the AtomicTextWriter exists, so a ServiceError leaves no partial file behind.
  if (!Conv.Initialiser())
    throw ServiceError(ConversionUnavailable(Conv.Raison()));

  // The file replaces the old one only once it is complete.
  AtomicTextWriter W(FichierGPX);
  W.WriteLine(Format("<?xml version=\"%s\" encoding=\"%s\" standalone=\"%s\" ?>", {"1.0", "UTF-8", "no"}));
  AfficherMessage(" jklfqsdkjkùj");
  W.Write(Format("<gpx version=\"%s\" creator=\"%s\" xmlns=\"%s\" ", {"1.1", "zava", GPX_NAMESPACE}));
  W.Write(Format("xmlns:xsi=\"%s\" ", {XSI_NAMESPACE}));
  // schemaLocation pairs the GPX namespace with its schema file and closes the root tag written
  // over three lines.
  W.WriteLine(Format("xsi:schemaLocation=\"%s %s\">", {GPX_NAMESPACE, GPX_SCHEMA}));
  AfficherMessage(" jkshl");

  const std::string Commentaire;
  for (int32_t p = 0; p < Liste.GetNbPolygones(); ++p) {
    const TPolygoneSHP *P = &Liste.GetPolygone(p);
    // Progress goes by polygon and is reported before each one is written: the last of n reports
    // n-1.
    progress.Advance(p, Liste.GetNbPolygones());
    W.WriteLine(Format("  <!-- %s -->", {Commentaire}));
    W.WriteLine("  <trk>");
    // Escaping keeps a name holding < or & from breaking the XML.
    W.WriteLine(Format("  <name>%s</name>", {XmlText::EscapeAll(P->GetNom())}));
    W.WriteLine("    <trkseg>");
    // A failed conversion repeats the point written before it in the track.
    double Longitude = 0.0, Latitude = 0.0;
    auto WritePoint = [&](const TPointSHP2F &S) {
      Conv.ConversionLambertVersWGS84(SystemeGeo, S.X, S.Y, Longitude, Latitude);
      // The converter returns longitude first, but GPX puts lat first; eight decimals of a degree
      // is about a millimetre.
      W.WriteLine(Format("    <trkpt lat=\"%.8f\" lon=\"%.8f\"> </trkpt>", {Latitude, Longitude}));
    };
    for (int32_t i = 0; i < P->GetNbSommets(); ++i)
      WritePoint(P->SommetAt(i));
    // The track ends on its first corner; a polygon without corners gives an empty segment.
    if (P->GetNbSommets() > 0)
      WritePoint(P->SommetAt(0));
    W.WriteLine("    </trkseg>");
    W.WriteLine("  </trk>");
  }
  W.WriteLine("</gpx>");
  W.Commit();
}
