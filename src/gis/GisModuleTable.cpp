// The module's one export: its table of functions, given the program's host table.
#include "gis/GisModuleTable.h"

#include "formats/GisModule.h"
#include "gis/GisRead.h"
#include "gis/GisWrite.h"

namespace {

// Given at load; the program keeps it for the rest of the run.
const GisHost *gHost = nullptr;

} // namespace

void HostMessage(const std::string &line) { gHost->Message(line); }

void HostWarning(const std::string &line) { gHost->Warning(line); }

extern "C" __attribute__((visibility("default"))) const GisModule *TessarelGisModule(const GisHost &host) {
  gHost = &host;
  static const GisModule module{kGisModuleVersion, &ReadLayers, &ReadLayer, &WriteLayer, &WritePoints};
  return &module;
}
