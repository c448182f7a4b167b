// A GIS layer read that must fail: the error is a FileError naming the file and each text of
// `named`, and the list read into stays as it was (the caller checks what it held).
#pragma once

#include "base/Errors.h"
#include "formats/GisLayer.h"
#include "geometry/UnitPolygoneSHP.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

struct GisReadFailure {
  const char *what;
  std::string file;
  GisImportOptions options;
  std::vector<std::string> named;
};

inline void ExpectReadFails(const GisReadFailure &c, TListePolygonesSHP &liste) {
  try {
    liste = ReadGisLayer(c.file, c.options);
    ADD_FAILURE() << "read";
  } catch (const FileError &e) {
    EXPECT_EQ(e.fileName(), c.file);
    const std::string m = e.what();
    EXPECT_NE(m.find("\"" + c.file + "\""), std::string::npos) << m;
    for (const std::string &n : c.named)
      EXPECT_NE(m.find(n), std::string::npos) << m;
  }
}
