/*
 * Collects files in memory under case-merged paths, then writes them out as a host folder or an
 * ISO image. Adding a file records the spelling of each path prefix, and later additions and
 * lookups pass through that record to reach the same map entry. Both writers walk the finished
 * map, so files must be added first.
 */
#include "tools/mkdisc/disc_tree.h"

#include <filesystem>
#include <fstream>

#include "tools/mkdisc/iso_writer.h"

namespace mkdisc {
// Unknown parts keep the caller's spelling: after "TRACKS/S_STONE.ccd", "tracks\common.ccd" gives
// "TRACKS/common.ccd".
std::string DiscTree::Canonical(const std::string& path) const {
  const auto parts = SplitPath(path);
  std::string canonical, upper;
  for (size_t i = 0; i < parts.size(); ++i) {
    const std::string key = upper + (i ? "/" : "") + UpperCase(parts[i]);
    auto it = mSpelling.find(key);
    const std::string name = it != mSpelling.end() ? it->second : parts[i];
    canonical += (i ? "/" : "") + name;
    upper = key;
  }
  return canonical;
}

void DiscTree::AddFile(const std::string& path, Bytes bytes) {
  const auto parts = SplitPath(path);
  if (parts.empty()) return;
  std::string upper;
  for (size_t i = 0; i < parts.size(); ++i) {
    upper += (i ? "/" : "") + UpperCase(parts[i]);
    mSpelling.emplace(upper, parts[i]);  // keeps the first spelling
  }
  // Must follow the loop: a path differing only in case then replaces the existing entry instead
  // of adding a second.
  mFiles[Canonical(path)] = std::move(bytes);
}

void DiscTree::AddPack(const std::string& path, const PackImageBuilder& image, PackForm form) {
  AddFile(path, PackImage(image.Build(), form));
}

bool DiscTree::Has(const std::string& path) const { return mFiles.count(Canonical(path)) != 0; }

bool DiscTree::WriteFolder(const std::string& folder, std::string& error) const {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) {
    error = "cannot create " + folder + ": " + ec.message();
    return false;
  }
  for (const auto& [path, bytes] : mFiles) {
    const fs::path target = fs::path(folder) / path;
    // A failure here is not tested directly; it surfaces when the temporary file cannot be opened.
    fs::create_directories(target.parent_path(), ec);
    const fs::path temporary = target.string() + ".part";
    {
      std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
      if (!out) {
        error = "cannot write " + target.string();
        return false;
      }
    }
    // The inner scope has closed the stream by now, so the target name only appears once writing
    // has finished.
    fs::rename(temporary, target, ec);
    if (ec) {
      error = "cannot write " + target.string() + ": " + ec.message();
      return false;
    }
  }
  return true;
}

Bytes DiscTree::BuildIso(const std::string& programFolder) const {
  IsoBuilder iso;
  iso.AddDirectory(programFolder);
  for (const auto& [path, bytes] : mFiles) iso.AddFile(programFolder + "/" + path, bytes);
  return iso.Build(programFolder);
}

}  // namespace mkdisc
