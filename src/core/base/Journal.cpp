#include "base/Journal.h"

#include "base/Format.h"
#include "io/TextFile.h"

Journal &Journal::Instance() {
  static Journal j;
  return j;
}

void Journal::Append(std::string line) {
  for (auto &l : FListeners)
    l.second(line);
  FLines.push_back(std::move(line));
  ++FAppended;
  // The test is on the selected line, not on the count: the list settles at 5002 lines.
  if (FSelected > 5000) {
    FLines.pop_front();
    ++FDropped;
  }
  FSelected = static_cast<int64_t>(FLines.size()) - 1;
}

void Journal::SaveToFile(const std::string &fileName) const {
  AtomicTextWriter w(fileName);
  for (const auto &l : FLines)
    w.WriteLine(l);
  w.Commit();
}

void Journal::Clear() {
  // Counted as dropped, so views that catch up from the counters see the lines go.
  FDropped += FLines.size();
  FLines.clear();
  FSelected = -1;
}

int Journal::AddListener(Listener l) {
  FListeners.emplace_back(FNextListener, std::move(l));
  return FNextListener++;
}

void Journal::RemoveListener(int id) {
  std::erase_if(FListeners, [id](const auto &p) { return p.first == id; });
  std::erase_if(FWarningListeners, [id](const auto &p) { return p.first == id; });
}

void Journal::Warn(std::string line) {
  Append(line);
  for (auto &l : FWarningListeners)
    l.second(line);
}

int Journal::AddWarningListener(Listener l) {
  FWarningListeners.emplace_back(FNextListener, std::move(l));
  return FNextListener++;
}

void AfficherMessage(const std::string &Msg) { Journal::Instance().Append(Msg); }

void AfficherAvertissement(const std::string &Msg) { Journal::Instance().Warn(Msg); }

void UnreadNumbers::Warn(const std::string &fileName, const char *what) const {
  if (FCount == 0)
    return;
  const char *plural = FCount > 1 ? "s" : "";
  AfficherAvertissement(Format("Fichier \"%s\" : %d %s%s illisible%s%s",
                               {fileName, FCount, what, plural, plural, FComma ? " (virgule décimale ?)" : ""}));
}

void WarnNothingRead(const std::string &fileName, const char *nothing) {
  AfficherAvertissement(Format("Fichier \"%s\" : %s", {fileName, nothing}));
}
