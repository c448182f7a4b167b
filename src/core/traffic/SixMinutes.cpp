#include "traffic/SixMinutes.h"

#include "base/DateTime.h"
#include "base/Errors.h"
#include "base/Format.h"
#include "base/GPFunctions.h"
#include "base/Journal.h"
#include "io/BigBuffer.h"
#include "io/LineIndex.h"
#include "io/TextFile.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// ---- sorted duplicate-free line list ----

// Eight bytes of `s` from `depth`, a-z folded to A-Z, as a number that compares like the bytes
// (first byte most significant); bytes past the end of the line read as 0.
inline uint64_t FoldedChunk(std::string_view s, size_t depth) {
  uint64_t v = 0;
  if (depth + 8 <= s.size())
    std::memcpy(&v, s.data() + depth, 8);
  else if (depth < s.size())
    std::memcpy(&v, s.data() + depth, s.size() - depth);
  if constexpr (std::endian::native == std::endian::little)
    v = __builtin_bswap64(v);
  // Per byte, on its low seven bits: the high bit of x + 0x1F is set from 'a' on, that of x + 0x05
  // from '{' on; bytes of 0x80 and above are never letters. No carry crosses a byte.
  constexpr uint64_t ones = 0x0101010101010101ULL, high = 0x8080808080808080ULL;
  const uint64_t x = v & ~high;
  const uint64_t lower = (x + ones * (0x80 - 'a')) & ~(x + ones * (0x80 - 'z' - 1)) & ~v & high;
  return v - (lower >> 2);
}

// One line in the sort: the key of the current level, where the line is, and its length with the
// duplicate mark in the top bit. Lines are views into one text in text order, so the order of
// their addresses is the order in which they were read.
struct SortItem {
  uint64_t key;
  const char *ptr;
  uint64_t lenDup;
};

constexpr uint64_t kDuplicate = uint64_t(1) << 63;
// Items ahead of the current one whose line is fetched early: the lines are all over the text.
constexpr size_t kPrefetch = 16;
// A cancel is looked at after this many items sorted (a millisecond or so of work), and before each
// range of at most kSortRange items of one large sort (about ten milliseconds).
constexpr size_t kCheckEvery = size_t(1) << 15;
constexpr size_t kSortRange = size_t(1) << 17;

} // namespace

std::vector<size_t> SortUniqueLinesCaseInsensitive(const std::vector<std::string_view> &lines, const Executor &executor,
                                                   const Progress &progress) {
  std::vector<size_t> order;
  SortUniqueLinesCaseInsensitive(
      lines.data(), lines.size(),
      [&](std::string_view line) {
        auto it = std::lower_bound(lines.begin(), lines.end(), line.data(),
                                   [](std::string_view l, const char *p) { return l.data() < p; });
        order.push_back(static_cast<size_t>(it - lines.begin()));
      },
      executor, progress);
  return order;
}

namespace {

// Items [first, mid) and [mid, last) each in order, the first few, merged into one order.
constexpr ptrdiff_t kFewInFront = 4096;
template <typename Less> void MergeFewInFront(SortItem *first, SortItem *mid, SortItem *last, Less less) {
  const std::vector<SortItem> few(first, mid);
  // The next output place never passes the next item of [mid, last) still to be taken.
  SortItem *out = first, *b = mid;
  auto a = few.begin();
  while (a != few.end() && b != last)
    *out++ = less(*b, *a) ? *b++ : *a++;
  std::copy(a, few.end(), out);
}

// std::sort in ranges of at most kSortRange items, a cancel looked at before each: a larger range
// is first cut around the median of three of its items (all distinct in the order `less`), as the
// sort itself starts, those before it in front. Past a depth that only a bad run of pivots reaches,
// the range is sorted whole.
template <typename Less> void SortChecked(SortItem *first, SortItem *last, Less less, const Progress &progress) {
  if (static_cast<size_t>(last - first) <= kSortRange) {
    std::sort(first, last, less);
    return;
  }
  struct Range {
    SortItem *first, *last;
    int depth;
  };
  constexpr int kMaxDepth = 48;
  std::vector<Range> ranges{{first, last, 0}};
  while (!ranges.empty()) {
    const Range r = ranges.back();
    ranges.pop_back();
    progress.CheckCancelled();
    if (static_cast<size_t>(r.last - r.first) <= kSortRange || r.depth >= kMaxDepth) {
      std::sort(r.first, r.last, less);
      continue;
    }
    const SortItem &a = *r.first, &b = r.first[(r.last - r.first) / 2], &c = r.last[-1];
    const SortItem pivot = less(a, b) ? (less(b, c) ? b : less(a, c) ? c : a) : (less(a, c) ? a : less(b, c) ? c : b);
    SortItem *const cut = std::partition(r.first, r.last, [&](const SortItem &x) { return less(x, pivot); });
    ranges.push_back({cut, r.last, r.depth + 1});
    ranges.push_back({r.first, cut, r.depth + 1});
  }
}

// Sorts items[b, e) whose keys are those of level `depth` or are to be computed at it (see
// below), and marks the duplicates.
void SortItems(SortItem *items, size_t b, size_t e, size_t depth0, const Progress &progress) {
  // Sorts by eight bytes at a time: items sharing the first `depth` folded bytes are sorted by the
  // next eight, then each run of equal keys goes one level deeper. Lines that end within the eight
  // bytes leave the run in front of it, ordered by length (a line before the longer lines that
  // begin with it); those of the same length are equal. Ties go to the reading order, so of equal
  // lines the first read comes first and stays.
  struct Task {
    size_t b, e, depth;
  };
  std::vector<Task> tasks;
  if (e - b > 1)
    tasks.push_back({b, e, depth0});
  auto byKey = [](const SortItem &a, const SortItem &b) { return a.key != b.key ? a.key < b.key : a.ptr < b.ptr; };
  size_t sinceCheck = 0;
  while (!tasks.empty()) {
    const Task t = tasks.back();
    tasks.pop_back();
    SortItem *const first = items + t.b, *const last = items + t.e;
    const size_t count = t.e - t.b;
    sinceCheck += count;
    if (sinceCheck >= kCheckEvery) {
      sinceCheck = 0;
      progress.CheckCancelled();
    }
    bool oneKey = true;
    for (size_t k = 0; k < count; ++k) {
      if (k + kPrefetch < count)
        __builtin_prefetch(first[k + kPrefetch].ptr + t.depth);
      first[k].key = FoldedChunk({first[k].ptr, first[k].lenDup}, t.depth);
      oneKey = oneKey && first[k].key == first[0].key;
    }
    // Items that all share one key form one run, which the steps below order whatever its order
    // now: only a run of several keys is sorted.
    if (!oneKey) {
      // Already in order but for a few items in front (a heading line before lines that share
      // their first bytes): those few are merged in rather than the whole range sorted. byKey is
      // a total order, so the result is the one the sort gives.
      SortItem *const run = std::is_sorted_until(first, last, byKey);
      if (run != last && run - first <= kFewInFront && std::is_sorted(run, last, byKey))
        MergeFewInFront(first, run, last, byKey);
      else if (run != last)
        SortChecked(first, last, byKey, progress);
    }
    const size_t end = t.depth + 8;
    for (SortItem *rb = first; rb != last;) {
      SortItem *re = rb + 1;
      while (re != last && re->key == rb->key)
        ++re;
      if (re - rb > 1) {
        SortItem *mid = std::partition(rb, re, [&](const SortItem &it) { return it.lenDup <= end; });
        if (mid - rb > 1) {
          std::sort(rb, mid, [](const SortItem &a, const SortItem &b) {
            return a.lenDup != b.lenDup ? a.lenDup < b.lenDup : a.ptr < b.ptr;
          });
          for (SortItem *p = mid - 1; p != rb; --p)
            if (p->lenDup == (p - 1)->lenDup)
              p->lenDup |= kDuplicate;
        }
        if (re - mid > 1)
          tasks.push_back({static_cast<size_t>(mid - items), static_cast<size_t>(re - items), end});
      }
      rb = re;
    }
  }
}

// Whether line a comes before line b in the sort: folded bytes compared as numbers, a line before
// the longer lines that begin with it.
bool FoldedLess(std::string_view a, std::string_view b) {
  for (size_t depth = 0;; depth += 8) {
    const uint64_t ka = FoldedChunk(a, depth), kb = FoldedChunk(b, depth);
    if (ka != kb)
      return ka < kb;
    if (depth + 8 >= a.size() || depth + 8 >= b.size())
      return a.size() < b.size();
  }
}

// Sorts `items` (made in text order, keys not yet set) and marks the duplicates. The work is
// shared between the threads: the items are split at lines taken from a sample into ranges of
// lines, one after the other in the sort, each sorted on its own; a line and its duplicates
// compare equal, hence share their range, and the order within each range is the order of the
// whole.
void SortItemsOnThreads(SortItem *items, size_t n, const Executor &executor, const Progress &progress) {
  const size_t parts = n < (size_t(1) << 16) ? 1 : executor.Threads();
  std::vector<size_t> bounds{0};
  if (parts > 1) {
    std::vector<std::string_view> sample;
    for (size_t k = 0; k < 4096; ++k)
      sample.emplace_back(items[k * (n / 4096)].ptr, items[k * (n / 4096)].lenDup);
    std::sort(sample.begin(), sample.end(), FoldedLess);
    SortItem *from = items;
    for (size_t p = 1; p < parts; ++p) {
      const std::string_view split = sample[p * sample.size() / parts];
      from = std::partition(from, items + n, [split](const SortItem &it) {
        return FoldedLess({it.ptr, it.lenDup}, split);
      });
      bounds.push_back(static_cast<size_t>(from - items));
    }
  }
  bounds.push_back(n);
  executor.ForEachChunkInOrder(
      bounds.size() - 1, [&](size_t p, std::string &) { SortItems(items, bounds[p], bounds[p + 1], 0, progress); },
      [](std::string_view) {});
}

// The items of `lines`, sorted, duplicates marked.
BigVector<SortItem> SortedItems(const std::string_view *lines, size_t n, const Executor &executor,
                                const Progress &progress) {
  BigVector<SortItem> items(n);
  constexpr size_t perChunk = size_t(1) << 16;
  executor.ForEachChunkInOrder((n + perChunk - 1) / perChunk,
                               [&](size_t c, std::string &) {
                                 for (size_t i = c * perChunk, end = std::min(n, i + perChunk); i < end; ++i)
                                   items[i] = {0, lines[i].data(), lines[i].size()};
                               },
                               [](std::string_view) {});
  SortItemsOnThreads(items.data(), n, executor, progress);
  return items;
}

} // namespace

void SortUniqueLinesCaseInsensitive(const std::string_view *lines, size_t n,
                                    const std::function<void(std::string_view)> &visit, const Executor &executor,
                                    const Progress &progress) {
  const BigVector<SortItem> items = SortedItems(lines, n, executor, progress);
  for (size_t k = 0; k < n; ++k) {
    if (k + kPrefetch < n)
      __builtin_prefetch(items[k + kPrefetch].ptr);
    if (!(items[k].lenDup & kDuplicate))
      visit({items[k].ptr, items[k].lenDup});
  }
}

size_t SortUniqueLinesInPlace(std::string_view *lines, size_t n, const Executor &executor, const Progress &progress) {
  const BigVector<SortItem> items = SortedItems(lines, n, executor, progress);
  size_t kept = 0;
  for (size_t k = 0; k < n; ++k)
    if (!(items[k].lenDup & kDuplicate))
      lines[kept++] = {items[k].ptr, items[k].lenDup};
  return kept;
}

// ---- one line ----

std::string FormatLigneBDD6Min(const TDonnee6Minutes &D) {
  return Format(FORMAT_LIGNE_BDD, {D.LibCanal, D.Annee, D.Mois, D.Jour, D.Heure, D.Minute, D.Seconde, D.NatureMesure,
                                   D.IsVacances, D.Mesure});
}

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int TwoDigits(const char *p) { return (p[0] - '0') * 10 + (p[1] - '0'); }

// Date and time of the common forms "dd/mm/yyyy" and "hh:mn" or "hh:mn:ss" (the separators are not
// looked at), read without building the text GetDateTimeFromFrenchFormat builds. False for any
// other form, which then takes the general way. An invalid date or time gives the date-time 0.
bool QuickDateTime(std::string_view d, std::string_view t, int (&out)[6]) {
  if (d.size() != 10 || (t.size() != 5 && t.size() != 8))
    return false;
  for (int i : {0, 1, 3, 4, 6, 7, 8, 9})
    if (!IsDigit(d[i]))
      return false;
  for (int i : {0, 1, 3, 4})
    if (!IsDigit(t[i]))
      return false;
  if (t.size() == 8 && !(IsDigit(t[6]) && IsDigit(t[7])))
    return false;
  const int day = TwoDigits(d.data()), month = TwoDigits(d.data() + 3);
  const int year = TwoDigits(d.data() + 6) * 100 + TwoDigits(d.data() + 8);
  const int hour = TwoDigits(t.data()), minute = TwoDigits(t.data() + 3);
  const int second = t.size() == 8 ? TwoDigits(t.data() + 6) : 0;
  if (year < 1 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) || hour > 23 || minute > 59 ||
      second > 59) {
    out[0] = 1899, out[1] = 12, out[2] = 30, out[3] = out[4] = out[5] = 0;
  } else {
    out[0] = year, out[1] = month, out[2] = day, out[3] = hour, out[4] = minute, out[5] = second;
  }
  return true;
}

// "%.Nd" of a value that is never negative here.
void AppendPadded(std::string &out, int v, int digits) {
  char buf[16];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  for (int k = static_cast<int>(r.ptr - buf); k < digits; ++k)
    out += '0';
  out.append(buf, r.ptr);
}

} // namespace

bool AppendLigneBDD6Min(std::string_view line, std::string &out) {
  // Fields 0..10 cut at TAB and trimmed, as Split gives them; those past the end are empty.
  std::string_view f[11];
  const char *p = line.data(), *const end = p + line.size();
  for (int k = 0; k < 11; ++k) {
    const char *q = p;
    while (q != end && *q != '\t')
      ++q;
    f[k] = Trim({p, static_cast<size_t>(q - p)});
    if (q == end)
      break;
    p = q + 1;
  }
  const std::string_view canal = f[3];
  if (canal.empty() || !IsDigit(canal[0]))
    return false;
  int dt[6];
  if (!QuickDateTime(f[6], f[7], dt))
    DecodeDateTime(GetDateTimeFromFrenchFormat(f[6], f[7]), dt[0], dt[1], dt[2], dt[3], dt[4], dt[5]);
  const double mesure = StrToFloatDef(f[8], -1.0);

  // FORMAT_LIGNE_BDD, piece by piece.
  out.append(canal);
  out += '\t';
  AppendPadded(out, static_cast<uint16_t>(dt[0]), 4);
  out += '-';
  AppendPadded(out, static_cast<uint16_t>(dt[1]), 2);
  out += '-';
  AppendPadded(out, static_cast<uint16_t>(dt[2]), 2);
  out += '\t';
  AppendPadded(out, static_cast<uint16_t>(dt[3]), 2);
  out += ':';
  AppendPadded(out, static_cast<uint16_t>(dt[4]), 2);
  out += ':';
  AppendPadded(out, static_cast<uint16_t>(dt[5]), 2);
  out += '\t';
  out += static_cast<char>('0' + GetNatureMesure(f[5]));
  out += '\t';
  out += f[10] == "O" ? '1' : '0';
  out += '\t';
  AppendFixed(out, mesure, 0);
  return true;
}

// ---- files and folders ----

namespace {

// A file read whole and its lines sorted: the items point into the content.
struct SortedFile {
  std::unique_ptr<FileContent> content;
  BigVector<SortItem> items;
};

// Reads a file and sorts its lines, each cut straight into its item. Runs on any thread: it only
// asks progress whether to stop.
SortedFile ReadSorted(const std::string &FichierCSV, const Executor &executor, const Progress &progress) {
  SortedFile f;
  f.content = std::make_unique<FileContent>(FichierCSV);
  progress.CheckCancelled();
  ForEachLineBig(
      f.content->text(), [&](size_t count) { f.items.resize(count); },
      [&](size_t k, std::string_view line) {
        f.items[k] = {0, line.data(), line.size()};
      },
      executor, progress);
  progress.CheckCancelled();
  SortItemsOnThreads(f.items.data(), f.items.size(), executor, progress);
  return f;
}

// The size of a file, 0 when it cannot be found: what progress counts.
int64_t SizeForProgress(const std::string &fileName) {
  std::error_code ec;
  const uintmax_t size = fs::file_size(fileName, ec);
  return ec ? 0 : static_cast<int64_t>(size);
}

// Where one file stands in a run counted in input bytes: its bytes come after `before` of `total`.
struct FileProgress {
  Progress &progress;
  int64_t before, size, total;
  // done of n lines written.
  void Lines(size_t done, size_t n) const {
    const double share = n == 0 ? 1.0 : static_cast<double>(done) / static_cast<double>(n);
    progress.Advance(before + static_cast<int64_t>(static_cast<double>(size) * share), total);
  }
};

// ConvertirFichierCSVToBDD6Min with the sorted lines given by `sorted`, called once the names
// are logged. whileCommitting, when set, runs once the output is written and the input released,
// before the output is put on the disk.
void Convert(const std::string &FichierCSV, const std::string &FichierSortie, const std::function<SortedFile()> &sorted,
             const std::function<void()> &whileCommitting, const Executor &executor, const FileProgress &progress) {
  AfficherMessage("ConvertirFichierCSVToBDD6Min()");
  AfficherMessage("  Fichier en entrée: " + FichierCSV);
  AfficherMessage("  Fichier en sortie: " + FichierSortie);
  // The input is read whole before the output is created: an unreadable input leaves no output.
  SortedFile f = sorted();
  const bool emptyInput = f.content->text().empty();
  AtomicTextWriter sortie(FichierSortie);
  // The output lines, made by chunks side by side and written in their order. The lines are all
  // over the text in the sorted order: each is fetched a few lines ahead.
  constexpr size_t perChunk = 16384;
  size_t written = 0; // bytes
  size_t chunksWritten = 0;
  const SortItem *const items = f.items.data();
  const size_t n = f.items.size();
  executor.ForEachItemInOrder(
      n, perChunk,
      [items, n](size_t i, std::string &out) {
        if (i + kPrefetch < n) {
          const SortItem &ahead = items[i + kPrefetch];
          __builtin_prefetch(ahead.ptr);
          __builtin_prefetch(ahead.ptr + (ahead.lenDup & ~kDuplicate));
        }
        if (items[i].lenDup & kDuplicate)
          return;
        const size_t mark = out.size();
        try {
          if (AppendLigneBDD6Min({items[i].ptr, items[i].lenDup}, out))
            out += "\r\n";
        } catch (...) {
          // A line that cannot be handled is skipped.
          out.resize(mark);
        }
      },
      [&](std::string_view text) {
        sortie.Write(text);
        written += text.size();
        progress.Lines(std::min(n, ++chunksWritten * perChunk), n);
      });
  f = {};
  // A cancel now still leaves the file as it was.
  progress.progress.CheckCancelled();
  if (whileCommitting)
    whileCommitting();
  sortie.Commit();
  if (written == 0 && !emptyInput)
    WarnNothingRead(FichierCSV, "aucune ligne de mesure lue");
}

} // namespace

void ConvertirFichierCSVToBDD6Min(const std::string &FichierCSV, const std::string &FichierSortie,
                                  const Executor &executor, Progress &progress) {
  const int64_t size = SizeForProgress(FichierCSV);
  Convert(FichierCSV, FichierSortie, [&] { return ReadSorted(FichierCSV, executor, progress); }, {}, executor,
          {progress, 0, size, size});
}

std::vector<std::string> ListCsvFiles(const std::string &Dossier) {
  std::vector<std::string> names;
  std::error_code ec;
  fs::directory_iterator it(Dossier, ec);
  if (ec)
    throw FileError(Dossier, Format("Impossible de lire le dossier \"%s\" : %s", {Dossier, SystemReason(ec.value())}));
  for (const fs::directory_entry &e : it) {
    std::error_code ec2;
    if (!e.is_regular_file(ec2))
      continue;
    std::string name = e.path().filename().string();
    if (name.size() < 4)
      continue;
    if (LowerCaseAscii(std::string_view(name).substr(name.size() - 4)) == ".csv")
      names.push_back(std::move(name));
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string OutputFolder6Min(const std::string &Dossier) { return (fs::path(Dossier) / SOUS_DOSSIER_BDD).string(); }

std::string OutputFile6Min(const std::string &Dossier, const std::string &Nom) {
  return (fs::path(OutputFolder6Min(Dossier)) / (PREFIXE_FICHIER_BDD + Nom)).string();
}

namespace {

void CreateOutputFolder(const std::string &Dossier) {
  const std::string sortie = OutputFolder6Min(Dossier);
  std::error_code ec;
  fs::create_directories(sortie, ec);
  if (ec)
    throw FileError(sortie, Format("Impossible de créer le dossier \"%s\" : %s", {sortie, SystemReason(ec.value())}));
}

} // namespace

void ConvertFolder6Min(const std::string &Dossier, const std::vector<std::string> &Fichiers,
                       const std::function<void(size_t, const std::string &)> &beforeFile, const Executor &executor,
                       Progress &progress) {
  CreateOutputFolder(Dossier);
  std::vector<std::string> inputs;
  std::vector<int64_t> sizes;
  int64_t total = 0;
  for (const std::string &name : Fichiers) {
    inputs.push_back((fs::path(Dossier) / name).string());
    sizes.push_back(SizeForProgress(inputs.back()));
    total += sizes.back();
  }
  // The next file is read and sorted while an output goes to the disk; what it gives, its failure
  // included, is taken at the place where it was read before.
  Later<SortedFile> next;
  int64_t before = 0;
  for (size_t i = 0; i < Fichiers.size(); ++i) {
    progress.Advance(before, total);
    if (beforeFile)
      beforeFile(i, Fichiers[i]);
    Convert(
        inputs[i], OutputFile6Min(Dossier, Fichiers[i]),
        [&] { return next.Valid() ? next.Get() : ReadSorted(inputs[i], executor, progress); },
        [&] {
          if (i + 1 < Fichiers.size())
            next = executor.Async<SortedFile>(
                [&executor, &progress, input = inputs[i + 1]] { return ReadSorted(input, executor, progress); });
        },
        executor, {progress, before, sizes[i], total});
    before += sizes[i];
  }
  progress.Step(total, total);
}

void ConvertFolder6Min(const std::string &Dossier, const Executor &executor, Progress &progress) {
  ConvertFolder6Min(Dossier, ListCsvFiles(Dossier), {}, executor, progress);
}

void ConvertFile6Min(const std::string &Dossier, const std::string &Nom, const Executor &executor, Progress &progress) {
  CreateOutputFolder(Dossier);
  ConvertirFichierCSVToBDD6Min((fs::path(Dossier) / Nom).string(), OutputFile6Min(Dossier, Nom), executor, progress);
}
