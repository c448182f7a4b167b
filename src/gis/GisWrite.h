// Writing layers: outlines as a polygon layer in any format GDAL writes, findings as a GeoPackage
// point layer (the GIS module's side of WriteGisLayer and WriteGisPoints, formats/GisLayer.h).
#pragma once

#include "base/Progress.h"
#include "formats/GisModule.h"

#include <string>
#include <vector>

void WriteLayer(const std::string &fileName, const GisExportOptions &options, int32_t count,
                const GisOutlineSource &outlineAt, Progress &progress);
void WritePoints(const std::string &fileName, const std::vector<GisPointFeature> &points);
