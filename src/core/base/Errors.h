// Errors that reach the user: the window shows the message in its error box, the command line
// prints it on standard error and exits with status 1.
#pragma once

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

// The system's reason for the last failed call (errno), as text.
std::string SystemReason(int err);

[[noreturn]] void ThrowCannotOpen(const std::string &fileName, int err);
[[noreturn]] void ThrowCannotCreate(const std::string &fileName, int err);
[[noreturn]] void ThrowCannotWrite(const std::string &fileName, int err);
[[noreturn]] void ThrowCannotRead(const std::string &fileName, int err);
