// The tree of files the sample disc holds, written both as a host folder (for the host device)
// and as an ISO 9660 image with the program's folder at its root (for the disc device).
//
// Paths are relative to the program's folder and may use "\" or "/". Directories that differ only
// in letter case are one directory (the first spelling is kept), because the game names the same
// folder in several cases ("TRACKS/S_STONE.ccd", "tracks\common.ccd") and lookups ignore case.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "tools/mkdisc/pack_writer.h"

namespace mkdisc {

class DiscTree {
 public:
  // Adds (or replaces) a file.
  void AddFile(const std::string& path, Bytes bytes);
  void AddText(const std::string& path, const std::string& text) { AddFile(path, Bytes(text.begin(), text.end())); }
  // Compresses the image and adds the pack file.
  void AddPack(const std::string& path, const PackImageBuilder& image, PackForm form = PackForm::k15FB);

  // The canonical spelling of a path (directories merged without regard to case).
  std::string Canonical(const std::string& path) const;
  const std::map<std::string, Bytes>& Files() const { return mFiles; }
  bool Has(const std::string& path) const;

  // Writes every file under folder (created; existing files replaced). False with a reason.
  bool WriteFolder(const std::string& folder, std::string& error) const;
  // The ISO 9660 image: every file under programFolder at the root.
  Bytes BuildIso(const std::string& programFolder = "QZ2002") const;

 private:
  std::map<std::string, Bytes> mFiles;           // canonical path -> bytes
  std::map<std::string, std::string> mSpelling;  // upper-case directory or file path -> canonical
};

}  // namespace mkdisc
