// Errors that reach the user: the window shows the message in its error box, the command line
// prints it on standard error and exits with status 1.
//
// Readers, writers and commands fail one way: they throw an error of this family, and the caller
// that needs a yes or no derives it from the exception. The journal never carries a reason for a
// caller to search.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

class TessarelError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// A file that cannot be opened, read, created or written. The message names the file and the
// system's reason.
class FileError : public TessarelError {
public:
  FileError(const std::string &fileName, const std::string &message) : TessarelError(message), FFileName(fileName) {}
  const std::string &fileName() const { return FFileName; }

private:
  std::string FFileName;
};

// A file whose content cannot be read as its format says. The position is given as fields as well
// as in the message: line and column are 1-based, 0 when not known (the column counts bytes).
class ParseError : public FileError {
public:
  ParseError(const std::string &fileName, int64_t line, int64_t column, const std::string &message)
      : FileError(fileName, message), FLine(line), FColumn(column) {}
  int64_t line() const { return FLine; }
  int64_t column() const { return FColumn; }

private:
  int64_t FLine;
  int64_t FColumn;
};

// A service the work needs could not be had: the conversion library did not start, the GIS module
// could not be loaded. The message says which and why.
class ServiceError : public TessarelError {
public:
  using TessarelError::TessarelError;
};

// The user asked a long operation to stop (Progress::Cancelled). Nothing it was to change has
// changed.
class Cancelled : public TessarelError {
public:
  Cancelled() : TessarelError("annulé") {}
};

// The system's reason for the last failed call (errno), as text.
std::string SystemReason(int err);

[[noreturn]] void ThrowCannotOpen(const std::string &fileName, int err);
[[noreturn]] void ThrowCannotCreate(const std::string &fileName, int err);
[[noreturn]] void ThrowCannotWrite(const std::string &fileName, int err);
[[noreturn]] void ThrowCannotRead(const std::string &fileName, int err);
// A file too large for the memory the system has available.
[[noreturn]] void ThrowNotEnoughMemory(const std::string &fileName);
