#include "base/SharedLibrary.h"

#include "base/Errors.h"
#include "base/Format.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <dlfcn.h>
#include <elf.h>
#include <fstream>
#include <limits>

namespace fs = std::filesystem;

namespace {

constexpr uint64_t kIncoherent = std::numeric_limits<uint64_t>::max();

// The length an ELF file must have by its own headers: the end of its program header table, of
// its section header table and of every segment's bytes in the file. kIncoherent when the headers
// add up to no length at all.
template <typename Ehdr, typename Phdr, typename Shdr> uint64_t LengthByHeaders(std::ifstream &f, uint64_t size) {
  Ehdr e{};
  if (size < sizeof e || !f.seekg(0) || !f.read(reinterpret_cast<char *>(&e), sizeof e))
    return sizeof e;
  auto end = [&](uint64_t start, uint64_t count, uint64_t pieceSize) {
    uint64_t bytes, last;
    if (__builtin_mul_overflow(count, pieceSize, &bytes) || __builtin_add_overflow(start, bytes, &last))
      return kIncoherent;
    return last;
  };
  uint64_t length = sizeof e;
  // With very many entries the real counts stand in the first section header.
  uint64_t programHeaders = e.e_phnum, sections = e.e_shnum;
  if (e.e_shoff != 0) {
    Shdr first{};
    const uint64_t endOfFirst = end(e.e_shoff, 1, e.e_shentsize);
    length = std::max(length, endOfFirst);
    if (endOfFirst <= size && e.e_shentsize >= sizeof first && f.seekg(static_cast<std::streamoff>(e.e_shoff)) &&
        f.read(reinterpret_cast<char *>(&first), sizeof first)) {
      if (sections == 0)
        sections = first.sh_size;
      if (programHeaders == PN_XNUM)
        programHeaders = first.sh_info;
    }
    length = std::max(length, end(e.e_shoff, sections, e.e_shentsize));
  }
  if (programHeaders != 0) {
    const uint64_t endOfTable = end(e.e_phoff, programHeaders, e.e_phentsize);
    length = std::max(length, endOfTable);
    if (endOfTable <= size && e.e_phentsize >= sizeof(Phdr))
      for (uint64_t i = 0; i < programHeaders; ++i) {
        Phdr p{};
        if (!f.seekg(static_cast<std::streamoff>(e.e_phoff + i * e.e_phentsize)) ||
            !f.read(reinterpret_cast<char *>(&p), sizeof p))
          return kIncoherent;
        if (p.p_filesz != 0)
          length = std::max(length, end(p.p_offset, 1, p.p_filesz));
      }
  }
  return length;
}

// Why the file at `path` is a damaged ELF file, named by its file name; "" when it is as long as
// its headers say, or is no ELF file of this machine's byte order (the loader refuses those without
// mapping them).
std::string DamagedElfReason(const fs::path &path) {
  std::ifstream f(path, std::ios::binary);
  if (!f || !f.seekg(0, std::ios::end))
    return "";
  const auto last = f.tellg();
  if (last < 0)
    return "";
  const uint64_t size = static_cast<uint64_t>(last);
  unsigned char ident[EI_NIDENT] = {};
  f.seekg(0);
  f.read(reinterpret_cast<char *>(ident), EI_NIDENT);
  if (size < SELFMAG || std::memcmp(ident, ELFMAG, SELFMAG) != 0)
    return "";
  const unsigned char order = std::endian::native == std::endian::little ? ELFDATA2LSB : ELFDATA2MSB;
  uint64_t length = EI_NIDENT;
  if (size >= EI_NIDENT) {
    if (ident[EI_DATA] != order)
      return "";
    f.clear();
    if (ident[EI_CLASS] == ELFCLASS64)
      length = LengthByHeaders<Elf64_Ehdr, Elf64_Phdr, Elf64_Shdr>(f, size);
    else if (ident[EI_CLASS] == ELFCLASS32)
      length = LengthByHeaders<Elf32_Ehdr, Elf32_Phdr, Elf32_Shdr>(f, size);
    else
      return "";
  }
  const std::string name = path.filename().string();
  if (length == kIncoherent)
    return Format("%s endommagée : ses en-têtes ELF sont incohérents", {name});
  if (length > size)
    return Format("%s endommagée : %d octets, ses en-têtes ELF en demandent %d",
                  {name, static_cast<int64_t>(size), static_cast<int64_t>(length)});
  return "";
}

} // namespace

void *OpenSharedLibrary(const fs::path &path) {
  if (std::string damage = DamagedElfReason(path); !damage.empty())
    throw ServiceError(damage);
  void *library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    const char *e = dlerror();
    throw ServiceError(e ? e : "chargement impossible");
  }
  return library;
}

void CloseSharedLibrary(void *library) { dlclose(library); }

void *SharedLibrarySymbol(void *library, const char *name) { return dlsym(library, name); }
