// Reading layers: the layers of a file and their fields, and the outlines of one polygon layer
// (the GIS module's side of ReadGisLayers and ReadGisLayer, formats/GisLayer.h).
#pragma once

#include "base/Progress.h"
#include "formats/GisModule.h"

#include <string>
#include <vector>

GisFileInfo ReadLayers(const std::string &fileName);
void ReadLayer(const std::string &fileName, const GisImportOptions &options, const GisOutlineSink &take,
               Progress &progress);
