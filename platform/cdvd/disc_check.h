// The check a disc image gets before the program starts on it.
//
// The drive stand-in reads any file as sectors, so a wrong file (a folder, an empty or cut-short
// copy, something that is not a disc at all) would only show much later as files the game cannot
// find. The check reads the ISO 9660 primary volume descriptor at sector 16 and walks the whole
// directory tree from the root, and refuses the image when a directory record is damaged or when
// any directory or file lies past the end of the image. The walk is bounded (directory depth,
// directory sectors read, each directory visited once), so a hostile image cannot make it endless.
#pragma once

#include "platform/cdvd/cdvd.h"
#include "platform/ee/host_memory.h"

namespace cdvd {

enum class DiscProblem : u8 {
  None,
  Missing,        // the path names nothing
  Unreadable,     // it exists but cannot be opened
  NotAFile,       // a folder or a device
  Empty,          // no bytes at all
  NotIso9660,     // no primary volume descriptor at sector 16
  DamagedFolder,  // a directory record does not fit its sector or its name
  PastTheEnd,     // a directory or a file lies (partly) past the end of the image
};

struct DiscCheck {
  DiscProblem problem = DiscProblem::None;
  // What is wrong, as the rest of a sentence that begins with the image's name ("is empty").
  ee::HostString detail;
  u32 directories = 0;  // directories walked
  u32 files = 0;        // file records seen
  bool Ok() const { return problem == DiscProblem::None; }
};

// Directory levels below the root the walk follows (ISO 9660 allows eight in all).
constexpr u32 kDiscCheckMaxDepth = 8;
// Directory sectors one check reads at most; the walk stops there and keeps its verdict so far.
constexpr u32 kDiscCheckMaxDirectorySectors = 65536;

DiscCheck CheckDiscImage(DiscImage& image);
// Opens the file first: missing, unreadable, not a file and empty are told apart.
DiscCheck CheckDiscImageFile(const char* path);

// True when the image's root directory holds a folder of that name (compared without regard to
// case). False for an image that is not ISO 9660.
bool DiscHasRootFolder(DiscImage& image, const char* name);

}  // namespace cdvd
