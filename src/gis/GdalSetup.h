// GDAL made ready once, its messages kept while an operation runs, and the datasets it writes
// ended with a reason when they fail.
#pragma once

#include <cpl_error.h>
#include <gdal_priv.h>

#include <memory>
#include <string>

// GDAL's drivers, registered the first time a layer is read or written.
void RegisterGdal();

// GDAL's messages while an operation runs are kept, not printed: the first failure is the reason
// our error gives.
class GdalMessages {
public:
  GdalMessages();
  ~GdalMessages();
  GdalMessages(const GdalMessages &) = delete;
  GdalMessages &operator=(const GdalMessages &) = delete;

  bool Failed() const { return FFailed; }
  std::string Reason(const char *fallback) const { return FReason.empty() ? fallback : FReason; }
  void Forget() {
    FFailed = false;
    FReason.clear();
  }

private:
  static void CPL_STDCALL Handler(CPLErr level, CPLErrorNum, const char *message);
  bool FFailed = false;
  std::string FReason;
};

struct DatasetClose {
  void operator()(GDALDataset *d) const { GDALClose(GDALDataset::ToHandle(d)); }
};
using DatasetPtr = std::unique_ptr<GDALDataset, DatasetClose>;

// A file that could not be written: GDAL's own reason when it gave one, else `fallback`.
[[noreturn]] void CannotWrite(const std::string &fileName, const GdalMessages &messages, const char *fallback);

// Ends the writing of a dataset: its transaction when one was started, then the file closed.
void FinishWriting(DatasetPtr &ds, bool transactions, const std::string &fileName, const GdalMessages &messages);
