// ISO 9660 image writer (level 2 names, directories, one primary volume descriptor, both path
// tables). Enough of the standard for the disc table scan and for common tools to read it.
//
// Paths are given with "/" or "\"; names are stored upper-cased (the disc table upper-cases its
// lookups), files with the version suffix ";1". Files with identical bytes share one extent, so
// the one circuit written under every track folder costs its sectors once.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "tools/mkdisc/bytes.h"

namespace mkdisc {

class IsoBuilder {
 public:
  // Adds (or replaces) a file; missing directories are made.
  void AddFile(const std::string& path, std::vector<u8> bytes);
  void AddDirectory(const std::string& path);
  // Names are written as given (upper-cased); the writer does not police the character set, so
  // tests can build awkward discs.
  std::vector<u8> Build(const std::string& volumeId = "QZ2002") const;
  size_t FileCount() const { return mFiles.size(); }

 private:
  std::map<std::string, std::vector<u8>> mFiles;  // upper-case path without leading "/"
  std::map<std::string, bool> mDirs;              // upper-case directory paths
};

// Splits "a\\b//c" into upper-cased components.
std::vector<std::string> IsoComponents(const std::string& path);

}  // namespace mkdisc
