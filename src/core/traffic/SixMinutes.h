// Six-minute traffic files converted into tab-separated files ready for a database load: one
// normalised measurement per line (channel, ISO date, time, kind of measure, holiday flag, value).
// The preparation window and the command line both call these; neither holds any data here.
#pragma once

#include "base/Parallel.h"
#include "base/Progress.h"
#include "traffic/SixMinuteRecord.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// The sub-folder that receives the converted files, and the prefix of every converted file.
inline constexpr const char *SOUS_DOSSIER_BDD = "PourBDD";
inline constexpr const char *PREFIXE_FICHIER_BDD = "0_Out_";
// One output line per accepted measurement.
inline constexpr const char *FORMAT_LIGNE_BDD = "%s\t%.4d-%.2d-%.2d\t%.2d:%.2d:%.2d\t%d\t%d\t%.0f";

// Converts one file: logs its names, keeps each distinct line once (case-insensitive, see
// SortUniqueLinesCaseInsensitive) in that order, writes one output line per line that
// ConvertToDonnees6Min accepts. Throws FileError when the input cannot be read (no output file is
// created then) or the output cannot be written, and Cancelled when progress asks to stop: in both
// cases a file of that name is left as it was. Progress counts the input's bytes.
void ConvertirFichierCSVToBDD6Min(const std::string &FichierCSV, const std::string &FichierSortie,
                                  const Executor &executor = Executor(), Progress &progress = Progress::None());

// The output line of a record, as FORMAT_LIGNE_BDD writes it.
std::string FormatLigneBDD6Min(const TDonnee6Minutes &D);

// The output line of one input line appended to `out` (without line end), exactly as
// ConvertToDonnees6Min then FormatLigneBDD6Min give it; false, `out` untouched, when the line is
// rejected. The hot path of the conversion: no allocation for well-formed lines.
bool AppendLigneBDD6Min(std::string_view line, std::string &out);

// Positions of `lines` in ascending order of a case-insensitive comparison, one position for each
// group of lines that compare equal: the first of them in `lines`. This is the order and the
// duplicate removal of a sorted line list that ignores duplicates, filled in reading order.
// "Case-insensitive" means ASCII case folding, what `LC_ALL=C sort -f` does: the bytes a-z compare
// as A-Z; every other byte, the bytes of multi-byte UTF-8 characters included, compares as its
// unsigned value. So "é" and "É" are different lines, non-ASCII text sorts by code point, and a
// line sorts before every longer line that begins with it.
// `lines` are views into one text, in text order (as SplitLines gives them). The sort runs on the
// executor's threads and throws Cancelled when progress asks to stop (it is asked about every
// millisecond of work, from any thread).
std::vector<size_t> SortUniqueLinesCaseInsensitive(const std::vector<std::string_view> &lines,
                                                   const Executor &executor = Executor(),
                                                   const Progress &progress = Progress::None());
// The same, handing each kept line to `visit` in that order.
void SortUniqueLinesCaseInsensitive(const std::string_view *lines, size_t n,
                                    const std::function<void(std::string_view)> &visit,
                                    const Executor &executor = Executor(), const Progress &progress = Progress::None());
// The same in place: the kept lines, in that order, replace the first ones of `lines`; returns
// how many were kept.
size_t SortUniqueLinesInPlace(std::string_view *lines, size_t n, const Executor &executor = Executor(),
                              const Progress &progress = Progress::None());

// The names of the ".csv" files of Dossier (the extension in any letter case; regular files
// only), in name order (bytes of the UTF-8 names). Throws FileError when the folder cannot be read.
std::vector<std::string> ListCsvFiles(const std::string &Dossier);

// Dossier/PourBDD and Dossier/PourBDD/0_Out_<Nom>.
std::string OutputFolder6Min(const std::string &Dossier);
std::string OutputFile6Min(const std::string &Dossier, const std::string &Nom);

// "Convertir le dossier": creates Dossier/PourBDD with any missing parent, then converts Dossier/<name>
// into Dossier/PourBDD/0_Out_<name> for each name of Fichiers, in that order. Before each file it
// calls beforeFile(i, name) when set (the window selects the entry in progress). The next file is
// read and sorted while an output is put on the disk (with one thread, at its own turn).
// Progress counts the bytes of the listed files (their sizes at the start; one that cannot be
// found counts 0): it steps before each file and while a file's lines are written, and ends at the
// total. The first error stops the loop and reaches the caller; so does a cancel (Cancelled). The
// files converted before stay; the one in progress is left as it was.
void ConvertFolder6Min(const std::string &Dossier, const std::vector<std::string> &Fichiers,
                       const std::function<void(size_t, const std::string &)> &beforeFile = {},
                       const Executor &executor = Executor(), Progress &progress = Progress::None());
// The same on the files ListCsvFiles gives.
void ConvertFolder6Min(const std::string &Dossier, const Executor &executor = Executor(),
                       Progress &progress = Progress::None());
// One file of the folder (the window's selected entry): creates Dossier/PourBDD, then converts
// Dossier/<Nom> into Dossier/PourBDD/0_Out_<Nom>.
void ConvertFile6Min(const std::string &Dossier, const std::string &Nom, const Executor &executor = Executor(),
                     Progress &progress = Progress::None());
