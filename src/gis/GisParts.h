// The parts of a layer's output (a Shapefile's .shp, .shx, .dbf, ...) made in a folder of their own
// beside the target and moved in place together once complete.
#pragma once

#include <filesystem>
#include <string>

// A folder beside the target for the output's parts, removed with what it still holds. The target
// is the file a symbolic link points to; the parts replace the older ones as AtomicTextWriter
// replaces a file (io/TextFile.h): permissions kept, a file the user may not write refused, data on
// the disk before the renames. The folder is locked while it lives: one left by a writer that was
// killed is removed by the next write in that folder.
class PartsFolder {
public:
  explicit PartsFolder(const std::string &target);
  ~PartsFolder();
  PartsFolder(const PartsFolder &) = delete;
  PartsFolder &operator=(const PartsFolder &) = delete;

  // Where the writer makes the target's main file.
  std::string File() const { return (FPath / std::filesystem::path(FTarget).filename()).string(); }

  // Every part beside the target, in place of the older ones; a folder standing where a part
  // goes, or an older part the user may not replace, stops everything before any part is moved.
  void MoveInPlace();

private:
  std::string FFileName;
  std::string FTarget;
  std::filesystem::path FPath;
  std::filesystem::path FDir;
  int FLock = -1;
};
