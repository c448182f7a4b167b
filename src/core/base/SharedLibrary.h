// Libraries the programs load at run time by their full path (the conversion library, the GIS
// module): no search takes place, so a library of the same name elsewhere is never run.
#pragma once

#include <filesystem>
#include <string>

// The library at `path`, its own dependencies looked for beside it on Windows; nullptr when it
// cannot be loaded (SharedLibraryError then says why).
void *OpenSharedLibrary(const std::filesystem::path &path);
// Why the last load failed, as the system says it.
std::string SharedLibraryError();
void CloseSharedLibrary(void *library);
// The address of an export, nullptr when the library has none of that name.
void *SharedLibrarySymbol(void *library, const char *name);
