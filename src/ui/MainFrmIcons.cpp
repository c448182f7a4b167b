/*
 * Builds the main window's icons and images from the resources compiled in under ":/icons/".
 * ImageList1 maps an index through kImageFiles to a 16-pixel and a 32-pixel PNG in one icon, and
 * ResourceImage loads any path under that prefix.
 */
#include "ui/MainFrmIcons.h"

#include <QString>

// Outside any namespace: the resources of a static library are registered by hand, once.
static void RegisterImages() { Q_INIT_RESOURCE(tessarel_icons); }

namespace {

const char *const kImageFiles[kImageList1Count] = {
    "open-folder", "exit-door",    "lines-arrow-down", "map-sheet",     "printed-map",
    "form-fields", "brush",        "magnifier-frame",  "coloured-path", "calculator",
    "area-a",      "network-star", "floppy",           "checked-zones"};

QString ResourcePath(const QString &path) {
  // The function-local static registers the resources exactly once, on the first path asked for,
  // even across threads.
  [[maybe_unused]] static const bool registered = (RegisterImages(), true);
  return ":/icons/" + path;
}

} // namespace

QIcon ImageList1(int index) {
  QIcon icon;
  if (index < 0 || index >= kImageList1Count)
    return icon;
  for (const char *size : {"16/", "32/"})
    icon.addFile(ResourcePath(QString(size) + kImageFiles[index] + ".png"));
  return icon;
}

QImage ResourceImage(const char *path) { return QImage(ResourcePath(path)); }
