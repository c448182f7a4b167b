#include "base/SharedLibrary.h"

#include "base/Format.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

void *OpenSharedLibrary(const std::filesystem::path &path) {
#if defined(_WIN32)
  return LoadLibraryExW(path.wstring().c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
#else
  return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
#endif
}

std::string SharedLibraryError() {
#if defined(_WIN32)
  return Format("erreur %d au chargement", {static_cast<int64_t>(GetLastError())});
#else
  const char *e = dlerror();
  return e ? e : "chargement impossible";
#endif
}

void CloseSharedLibrary(void *library) {
#if defined(_WIN32)
  FreeLibrary(static_cast<HMODULE>(library));
#else
  dlclose(library);
#endif
}

void *SharedLibrarySymbol(void *library, const char *name) {
#if defined(_WIN32)
  return reinterpret_cast<void *>(GetProcAddress(static_cast<HMODULE>(library), name));
#else
  return dlsym(library, name);
#endif
}
