/*
 * Builds the French messages for file failures and throws them as FileError. Each error keeps the
 * file name apart from the text, and SystemReason supplies the quoted reason from an errno value.
 */
#include "base/Errors.h"

#include "base/Format.h"

#include <cstring>

std::string SystemReason(int err) {
  // errno 0 means no reason was recorded, so a fixed text is used instead of strerror(0).
  if (err == 0)
    return "erreur inconnue";
  return std::strerror(err);
}

namespace {

FileError CannotOpenError(const std::string &fileName, int err) {
  return FileError(fileName, Format("Impossible d'ouvrir le fichier \"%s\" : %s", {fileName, SystemReason(err)}));
}

} // namespace

void ThrowCannotOpen(const std::string &fileName, int err) { throw CannotOpenError(fileName, err); }

void ThrowCannotCreate(const std::string &fileName, int err) {
  throw FileError(fileName, Format("Impossible de créer le fichier \"%s\" : %s", {fileName, SystemReason(err)}));
}

void ThrowCannotWrite(const std::string &fileName, int err) {
  throw FileError(fileName, Format("Impossible d'écrire le fichier \"%s\" : %s", {fileName, SystemReason(err)}));
}

void ThrowCannotRead(const std::string &fileName, int err) {
  throw FileError(fileName, Format("Impossible de lire le fichier \"%s\" : %s", {fileName, SystemReason(err)}));
}

// This message carries the file name but no system reason.
void ThrowNotEnoughMemory(const std::string &fileName) {
  throw FileError(fileName, Format("Mémoire insuffisante pour lire le fichier \"%s\"", {fileName}));
}
