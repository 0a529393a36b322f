// The byte buffer every writer of the tool fills, and the one set of helpers that put numbers and
// records into it, and the one path splitter.
//
// Records are the readers' own structs (with their static_asserts), so a writer lays out exactly
// what the program reads; the host is little-endian like the console, so a struct's bytes are the
// file's bytes. Numbers outside a record go through PutU16/PutU32/PutF32 (little-endian) or
// PutBigU32 (the pack header's size).
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/ee/types.h"

namespace mkdisc {

using Bytes = std::vector<u8>;

// Appends the bytes of count records (PutRecord: of one).
template <typename T>
void PutRecords(Bytes& out, const T* records, size_t count) {
  static_assert(std::is_trivially_copyable_v<T>);
  if (count == 0) return;
  const size_t at = out.size();
  out.resize(at + count * sizeof(T));
  std::memcpy(out.data() + at, records, count * sizeof(T));
}

template <typename T>
void PutRecord(Bytes& out, const T& record) {
  PutRecords(out, &record, 1);
}

inline void PutU8(Bytes& out, u8 v) { out.push_back(v); }
inline void PutU16(Bytes& out, u16 v) { PutRecord(out, v); }
inline void PutU32(Bytes& out, u32 v) { PutRecord(out, v); }
inline void PutF32(Bytes& out, float v) { PutRecord(out, v); }
// Most significant byte first.
inline void PutBigU32(Bytes& out, u32 v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<u8>(v >> shift));
}

// Overwrites the bytes of a record already laid out at a byte offset. A writer that stores past
// what it laid out has a bug: the tool stops rather than write a file the reader would refuse.
template <typename T>
void StoreAt(Bytes& out, size_t at, const T& record) {
  static_assert(std::is_trivially_copyable_v<T>);
  if (at > out.size() || out.size() - at < sizeof(T)) {
    std::fprintf(stderr, "mkdisc: record stored at %zu past the end of a %zu-byte file\n", at, out.size());
    std::abort();
  }
  std::memcpy(out.data() + at, &record, sizeof(T));
}

// The record at a byte offset; false when the bytes do not hold it (the tool's own decoders).
template <typename T>
bool LoadAt(const Bytes& in, size_t at, T* record) {
  static_assert(std::is_trivially_copyable_v<T>);
  if (at > in.size() || in.size() - at < sizeof(T)) return false;
  std::memcpy(record, in.data() + at, sizeof(T));
  return true;
}

inline size_t AlignUp(size_t v, size_t alignment) { return (v + alignment - 1) / alignment * alignment; }
// Pads with zeros to a multiple of the alignment.
inline void PadTo(Bytes& out, size_t alignment) { out.resize(AlignUp(out.size(), alignment), 0); }

// The components of a path written with "/" or "\" (doubled separators and empty components are
// skipped).
std::vector<std::string> SplitPath(const std::string& path);
// ASCII a to z upper-cased, as the disc and the packs compare names.
std::string UpperCase(std::string text);

}  // namespace mkdisc
