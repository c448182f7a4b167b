// Outlines drawn in an OpenStreetMap editor: every node element of the file, in document order,
// is one corner. Ways, relations and tags are not used.
#pragma once

#include "geometry/VertexUnit.h"

#include <pugixml.hpp>

#include <exception>
#include <string>

// Reads an OpenStreetMap XML file into a document tree and collects the longitude (X) and
// latitude (Y) of every "node" element, unconverted, into its own vertex list.
class TOSMStructure {
public:
  static constexpr const char *ClassName = "TOSMStructure";

  TOSMStructure();
  ~TOSMStructure();
  TOSMStructure(const TOSMStructure &) = delete;
  TOSMStructure &operator=(const TOSMStructure &) = delete;

  // Empties the vertex list, then reads the file. False when the file does not exist, cannot be
  // read or is not well-formed XML (the list is then left as it was, or empty), with the reason
  // kept for LastError (a FileError, or a ParseError with the line and column).
  bool LoadFromFile(const std::string &FileName);
  // Why the last LoadFromFile returned false (null after a success).
  const std::exception_ptr &LastError() const { return FLastError; }
  // Collects the node elements of the document read, at any depth, in document order.
  void ListerArbre();
  // The reader's own list, not a copy.
  TListeVertex &GetOSMListeVertex() { return FListeVertex; }

private:
  pugi::xml_document FDocXML;
  // The file read last, and whether it held anything: the warnings of ListerArbre name it.
  std::string FFileName;
  bool FEmpty = true;
  TListeVertex FListeVertex;
  std::exception_ptr FLastError;
};
