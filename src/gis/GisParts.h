// The parts of a layer's output (a Shapefile's .shp, .shx, .dbf, ...): written by GDAL in memory,
// copied by the program into a folder of their own beside the target, and moved in place together
// once complete.
#pragma once

#include <filesystem>
#include <string>

// GDAL writes the output in memory (File()); MoveInPlace() copies its parts into a folder beside
// the target with the program's own checked writes (a full disk, a file size limit or any other
// write failure stops it with the system's reason, the older files kept), then replaces the older
// parts as AtomicTextWriter replaces a file (io/TextFile.h): permissions kept, a file the user may
// not write refused, data on the disk before the renames.
//
// The target is the file a symbolic link points to. A target that is a device or a pipe
// (/dev/null) is written straight to when the output is one file, and refused otherwise.
//
// Writers of the same folder put their parts in place one after the other (a lock on the folder),
// so that no output holds parts of two writers. The parts folder is locked while it lives: one left
// by a writer that was killed is removed by the next write in that folder, or, when the writer was
// killed while moving its complete parts in place, its remaining parts are moved in place then.
class PartsFolder {
public:
  explicit PartsFolder(const std::string &target);
  ~PartsFolder();
  PartsFolder(const PartsFolder &) = delete;
  PartsFolder &operator=(const PartsFolder &) = delete;

  // Where GDAL makes the target's main file (in memory).
  // Named as the target (as the name given, for a device or a pipe).
  std::string File() const {
    return FMemory + "/" + std::filesystem::path(FStraight ? FFileName : FTarget).filename().string();
  }

  // Every part beside the target, in place of the older ones; GDAL having written no file, a folder
  // standing where a part goes, or an older part the user may not replace, stops everything before
  // any part is moved.
  void MoveInPlace();

private:
  void WriteStraight(const std::string &part);
  std::string FFileName;
  std::string FTarget;
  // The target is a device or a pipe.
  bool FStraight = false;
  // The parts are marked complete and not all in place yet.
  bool FMarked = false;
  std::string FMemory;
  std::filesystem::path FPath;
  std::filesystem::path FDir;
  int FLock = -1;
};
