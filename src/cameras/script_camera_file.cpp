/*
 * Validates a camera file image and rewrites its stored offsets as addresses, in passes that
 * depend on their order. The header and array bounds come first, since later passes index through
 * them; then the relocation entries and the groups; then the rewrite, followed by a second look at
 * what it may have altered. A refusal after the rewrite leaves the image changed.
 */
#include "cameras/script_camera_file.h"

#include <cstring>

namespace {

u32 Word(const u8* image, u32 offset) {
  u32 w;
  std::memcpy(&w, image + offset, 4);
  return w;
}

// The offset is tested before the subtraction, which could otherwise wrap. The product needs 64
// bits: a count of 0x10000000 at stride 80 would wrap to 0 in 32 bits and pass.
bool ArrayFits(u32 offset, u32 count, u32 stride, u32 size) {
  return offset % 4 == 0 && offset <= size && u64{count} * stride <= size - offset;
}

}  // namespace

const char* RelocateScriptCameraFile(u8* image, u32 size) {
  if (!image || size < sizeof(ScriptCameraFileHeader)) return "shorter than its header";
  ScriptCameraFileHeader h;
  std::memcpy(&h, image, sizeof h);
  // A pack's file is the same block at every open: one that a player relocated already holds
  // addresses inside itself in all three header words, and is checked again as it stands.
  const u32 base = Addr32<u8>(image).mValue;
  // The end address itself counts as inside, so an empty array at the very end of the file is
  // still recognised.
  auto inside = [&](u32 word) { return word >= base && word - base <= size; };
  const int addresses = inside(h.mCameras.mValue) + inside(h.mGroups.mValue) + inside(h.mRelocations.mValue);
  if (addresses != 0 && addresses != 3) return "header offsets partly relocated";
  // Taking the shift off lets the same checks serve both states: with base 0x100000, a relocated
  // word 0x100018 is checked as offset 24.
  const u32 shift = addresses == 3 ? base : 0;
  const u32 cameras = h.mCameras.mValue - shift, groups = h.mGroups.mValue - shift;
  const u32 relocations = h.mRelocations.mValue - shift;
  if (!ArrayFits(cameras, h.mCameraCount, sizeof(ScriptCamera), size)) return "camera array runs past the end";
  if (!ArrayFits(groups, h.mGroupCount, sizeof(ScriptCameraGroup), size)) return "group array runs past the end";
  if (!ArrayFits(relocations, h.mRelocationCount, 4, size)) return "relocation table runs past the end";
  // The limit also bounds the pairwise duplicate check below, to about 8.4 million comparisons at
  // 4096 entries.
  if (h.mRelocationCount > kScriptMaxRelocations) return "too many relocations";
  bool headerRelocated[3] = {};
  for (u32 i = 0; i < h.mRelocationCount; ++i) {
    const u32 at = Word(image, relocations + 4 * i);
    // The subtraction cannot wrap, because the size is already known to cover the header.
    if (at % 4 != 0 || at > size - 4) return "relocation outside the file";
    // An entry of the table itself would turn into an address before it is read.
    if (at >= relocations && at - relocations < 4 * h.mRelocationCount) return "relocation of the relocation table";
    const u32 value = Word(image, at);
    if (value < shift || value - shift > size) return "relocated offset outside the file";
    for (u32 k = 0; k < 3; ++k)
      if (at == offsetof(ScriptCameraFileHeader, mCameras) + 4 * k) headerRelocated[k] = true;
  }
  if (!headerRelocated[0] || !headerRelocated[1] || !headerRelocated[2]) return "header offsets not relocated";
  // A word listed twice would be relocated twice: refuse before touching the image.
  for (u32 i = 0; i < h.mRelocationCount; ++i)
    for (u32 j = i + 1; j < h.mRelocationCount; ++j)
      if (Word(image, relocations + 4 * i) == Word(image, relocations + 4 * j)) return "a word relocated twice";
  auto* groupArray = reinterpret_cast<ScriptCameraGroup*>(image + groups);
  for (u32 g = 0; g < h.mGroupCount; ++g) {
    const ScriptCameraGroup& group = groupArray[g];
    if (group.mCount < 0 || group.mCount > kScriptGroupMaxCameras) return "group with a bad camera count";
    for (s32 k = 0; k < group.mCount; ++k)
      if (group.mCameras[k] >= h.mCameraCount) return "group names a camera that is not in the file";
  }
  for (u32 g = 0; g < h.mGroupCount; ++g) groupArray[g].mName[sizeof groupArray[g].mName - 1] = 0;
  auto* cameraArray = reinterpret_cast<ScriptCamera*>(image + cameras);
  for (u32 c = 0; c < h.mCameraCount; ++c) cameraArray[c].mName[sizeof cameraArray[c].mName - 1] = 0;
  // An image that already holds addresses must stop here, or the base would be added a second
  // time.
  if (shift != 0) return nullptr;
  for (u32 i = 0; i < h.mRelocationCount; ++i) {
    const u32 at = Word(image, relocations + 4 * i);
    const Addr32<u8> address(image + Word(image, at));
    std::memcpy(image + at, &address.mValue, 4);
  }
  // A relocation may have landed on a count or an index: the relocated file is checked again.
  ScriptCameraFileHeader r;
  std::memcpy(&r, image, sizeof r);
  if (r.mCameraCount != h.mCameraCount || r.mGroupCount != h.mGroupCount || r.mRelocationCount != h.mRelocationCount ||
      r.mCameras.mValue != base + cameras || r.mGroups.mValue != base + groups ||
      r.mRelocations.mValue != base + relocations)
    return "a relocation changed the header";
  // groupArray was computed from the checked offset, so it still points at the groups now that the
  // header words are addresses.
  for (u32 g = 0; g < h.mGroupCount; ++g) {
    const ScriptCameraGroup& group = groupArray[g];
    if (group.mCount < 0 || group.mCount > kScriptGroupMaxCameras) return "group with a bad camera count";
    for (s32 k = 0; k < group.mCount; ++k)
      if (group.mCameras[k] >= h.mCameraCount) return "group names a camera that is not in the file";
  }
  return nullptr;
}
