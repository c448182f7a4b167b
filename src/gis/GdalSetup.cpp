/*
 * Prepares GDAL once per process and routes its error reports into a GdalMessages object while an
 * operation runs. Writers use this to close a dataset and turn GDAL's first failure into a
 * FileError.
 */
#include "gis/GdalSetup.h"

#include "base/Errors.h"
#include "base/Format.h"

#include <ogr_srs_api.h>
#include <ogrsf_frmts.h>

#include <mutex>

void RegisterGdal() {
  static std::once_flag once;
  std::call_once(once, [] {
    // No network: neither GDAL's nor PROJ's (grids fetched from a server).
    CPLSetConfigOption("PROJ_NETWORK", "OFF");
    OSRSetPROJEnableNetwork(FALSE);
    GDALAllRegister();
  });
}

GdalMessages::GdalMessages() {
  // The handler is pushed with this object as user data so that Handler can find it. The reset
  // drops any error left from before, so only this operation's failures count.
  CPLPushErrorHandlerEx(&GdalMessages::Handler, this);
  CPLErrorReset();
}

GdalMessages::~GdalMessages() { CPLPopErrorHandler(); }

void CPL_STDCALL GdalMessages::Handler(CPLErr level, CPLErrorNum, const char *message) {
  auto *self = static_cast<GdalMessages *>(CPLGetErrorHandlerUserData());
  if ((level == CE_Failure || level == CE_Fatal) && !self->FFailed) {
    self->FFailed = true;
    self->FReason = message ? message : "";
  }
}

void CannotWrite(const std::string &fileName, const GdalMessages &messages, const char *fallback) {
  throw FileError(fileName,
                  Format("Impossible d'écrire le fichier \"%s\" : %s", {fileName, messages.Reason(fallback)}));
}

void FinishWriting(DatasetPtr &ds, bool transactions, const std::string &fileName, const GdalMessages &messages) {
  if (transactions && ds->CommitTransaction() != OGRERR_NONE)
    CannotWrite(fileName, messages, "GDAL ne peut pas terminer l'écriture");
  // Many drivers flush only when the dataset closes, so failures during the close reach only
  // messages, which is checked next.
  ds.reset();
  if (messages.Failed())
    CannotWrite(fileName, messages, "erreur d'écriture");
}
