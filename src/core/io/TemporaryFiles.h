// The temporary files and folders of the atomic writers (io/TextFile.h): their names, the lock each
// writer holds on its own, and the removal of those nobody holds, left by writers that were killed.
#pragma once

#include <string>
#include <string_view>

// ".tessarel-" and six letters or digits, whatever the target's name (a name of 255 bytes stays
// legal beside it).
std::string TemporaryName();
// The name is one TemporaryName gives.
bool IsTemporaryName(std::string_view name);
// Locks what fd designates and checks that `name` in the folder dirFd still is it: a leftover
// removal running between its creation and its lock may have taken it.
bool LockAsCreated(int dirFd, const std::string &name, int fd);
// The folder, open for the *at calls; throws FileError ("cannot create") naming fileName.
int OpenFolder(const std::string &folder, const std::string &fileName);
// Whether writers make their temporary file without a name (UseUnnamedTemporaryFiles).
bool UnnamedTemporaryFiles();
