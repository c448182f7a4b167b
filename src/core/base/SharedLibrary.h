// Libraries the programs load at run time by their full path (the conversion library, the GIS
// module): no search takes place, so a library of the same name elsewhere is never run.
#pragma once

#include <filesystem>
#include <string>

// The library at `path`. Throws ServiceError (base/Errors.h) saying why it cannot be loaded: the
// loader's reason, or, for a file shorter than its own ELF headers say (a copy cut short, which the
// loader would map and then fault on, killing the program), "NAME endommagée : N octets, ses
// en-têtes ELF en demandent M".
void *OpenSharedLibrary(const std::filesystem::path &path);
void CloseSharedLibrary(void *library);
// The address of an export, nullptr when the library has none of that name.
void *SharedLibrarySymbol(void *library, const char *name);
