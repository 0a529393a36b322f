// Writer of compressed packs (".ccd"): the image builder for the directory tree and the
// compressor, and the file forms 0x15FB and 0x16FB (see docs/formats/ccd.md).
//
// PackImageBuilder collects files by path ("dir/sub/name.ext", "\" or "/") and lays out the
// image the loader relocates: 16-byte header, root entry at 16, then nodes, entry arrays, names
// and data (data 16-byte aligned), every offset from the image start, open counts 0.
// CompressPack finds real matches (hash chains over a 128 KB window) and uses every command form;
// PackStreamWriter emits single commands for tests that need a given form.
#pragma once

#include <string>
#include <vector>

#include "tools/mkdisc/bytes.h"

namespace mkdisc {

class PackImageBuilder {
 public:
  // Adds (or replaces) a file. Empty path components are skipped. Names that differ only in
  // letter case are one directory or file (the first spelling is kept).
  void AddFile(const std::string& path, Bytes bytes);
  void AddFile(const std::string& path, const std::string& text) { AddFile(path, Bytes(text.begin(), text.end())); }
  // Adds an empty directory (files may be added below it later).
  void AddDirectory(const std::string& path);
  // The image. A file's stored name keeps the case given here; lookups ignore case.
  Bytes Build() const;
  size_t FileCount() const;

 private:
  struct Dir {
    std::string name;
    std::vector<std::pair<std::string, Bytes>> files;
    std::vector<Dir> subdirs;
  };
  Dir& DirFor(const std::vector<std::string>& components, size_t count);
  Dir mRoot;
};

// Emits commands one at a time. Each call checks the ranges of its form and returns false
// (writing nothing) when the arguments do not fit it.
class PackStreamWriter {
 public:
  // form 1: 0-3 literals, copy 3-10 from distance 1-1024
  // form 2: 0-3 literals, copy 4-67 from distance 1-16384
  // form 3: 0-3 literals, copy 5-1028 from distance 1-131072
  bool Copy(int form, const u8* literals, u32 literalCount, u32 length, u32 distance);
  // 4-112 literals, a multiple of 4.
  bool LiteralRun(const u8* literals, u32 count);
  // 0-3 literals, then the end of the stream.
  bool End(const u8* literals, u32 count);
  const Bytes& Commands() const { return mOut; }

 private:
  Bytes mOut;
};

// The commands that rebuild the image, ending with an end command (no header).
Bytes CompressPackCommands(const Bytes& image);

enum class PackForm {
  k15FB,  // 0x15 0xFB, four-byte size
  k16FB,  // 0x16 0xFB, four-byte size, 512 foreign bytes at file offset 32768
};

// Header + commands, in the file form. For 0x16FB the gap holds gapFill (repeated) and is only
// inserted when the stream reaches offset 32768.
Bytes WritePackFile(u32 unpackedSize, const Bytes& commands, PackForm form, u8 gapFill = 0xA5);
// Image -> pack file in one call.
Bytes PackImage(const Bytes& image, PackForm form = PackForm::k15FB, u8 gapFill = 0xA5);
// Builder -> pack file in one call.
inline Bytes PackFiles(const PackImageBuilder& builder, PackForm form = PackForm::k15FB) {
  return PackImage(builder.Build(), form);
}

}  // namespace mkdisc
