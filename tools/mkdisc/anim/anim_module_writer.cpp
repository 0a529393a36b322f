/*
 * Turns in-memory animation content into one binary module image, and builds sample figure clips
 * to fill such modules. The header is written first with zero table offsets, then each table, its
 * records and their arrays are appended, and the header is stored again once every position is
 * known. The record writers work the same way: append a placeholder, append what it points to,
 * then overwrite it. Table entries and header offsets count from the start of the file, while
 * offsets inside a record count from that record or, for nested tracks, from the track.
 */
#include "tools/mkdisc/anim/anim_module_writer.h"

#include <cmath>
#include <cstring>

namespace mkdisc {

namespace {

// Appends records aligned to 4 and returns where they start; offsets are u32 from a base.
template <typename T>
u32 Append(Bytes& out, const T* records, size_t count) {
  // Padding comes before the position is taken, so an array of odd size cannot misalign the next
  // record: three u16 frames take 6 bytes, and whatever follows starts at 8.
  PadTo(out, 4);
  const u32 at = static_cast<u32>(out.size());
  PutRecords(out, records, count);
  return at;
}

template <typename T>
u32 Append(Bytes& out, const std::vector<T>& v) {
  return Append(out, v.data(), v.size());
}

// Clears the whole field first, then copies at most size - 1 characters, so the text always ends
// in a zero and the unused bytes are the same on every run. A 16-byte field keeps 15 characters.
void CopyName(char* to, size_t size, const std::string& name) {
  std::memset(to, 0, size);
  std::memcpy(to, name.data(), name.size() < size - 1 ? name.size() : size - 1);
}

// Both arguments are positions in the output buffer, and base must not lie after at, since the
// unsigned difference would wrap.
template <typename T>
Addr32<T> Offset(u32 at, u32 base) {
  return Addr32<T>::FromRaw(at - base);
}

// A track record followed by its two arrays, whose offsets are measured from the track.
template <typename Track, typename A, typename B>
u32 WriteTrack(Bytes& out, Track track, Addr32<A> Track::*first, const std::vector<A>& a, Addr32<B> Track::*second,
               const std::vector<B>& b) {
  // The track goes out before its arrays only to fix its position; the copy stored at the end
  // carries the real offsets.
  const u32 at = Append(out, &track, 1);
  track.*first = Offset<A>(Append(out, a), at);
  track.*second = Offset<B>(Append(out, b), at);
  StoreAt(out, at, track);
  return at;
}

u32 WriteClip(Bytes& out, const AnimClipContent& c) {
  AnimClip clip{};
  std::memcpy(clip.mUnread, &c.identity, 4);
  CopyName(clip.mName, sizeof clip.mName, c.name);
  clip.mDuration = c.duration;
  clip.mEventFrameSeconds = c.eventFrameSeconds;
  clip.mSampleRate = c.sampleRate;
  // The clip's pointer fields stay zero for parts that are left out, since each is set only inside
  // its own branch below.
  clip.mBoneCount = static_cast<u32>(c.bones.size());
  const u32 at = Append(out, &clip, 1);
  if (!c.rootFrames.empty()) {
    AnimVectorTrack root{};
    // The key count comes from the frames alone, so the caller must supply equally many values;
    // the same holds for bone rotations and event codes.
    root.mKeyCount = static_cast<u32>(c.rootFrames.size());
    const u32 trackAt =
        WriteTrack(out, root, &AnimVectorTrack::mpFrames, c.rootFrames, &AnimVectorTrack::mpValues, c.rootValues);
    clip.mpRoot = Offset<AnimVectorTrack>(trackAt, at);
  }
  if (!c.bones.empty()) {
    std::vector<u32> elements(c.bones.size());
    // Reserves the element table with zeros, so it stands ahead of the bone tracks. The entries
    // are filled in afterwards, when the track positions are known.
    const u32 arrayAt = Append(out, elements);
    for (size_t b = 0; b < c.bones.size(); ++b) {
      const AnimBoneContent& bc = c.bones[b];
      AnimBoneTrack track{};
      std::memcpy(track.mOffset, bc.offset, sizeof track.mOffset);
      track.mParent = bc.parent;
      track.mKeyCount = static_cast<u32>(bc.frames.size());
      elements[b] =
          WriteTrack(out, track, &AnimBoneTrack::mpFrames, bc.frames, &AnimBoneTrack::mpRotations, bc.rotations) - at;
    }
    for (size_t b = 0; b < elements.size(); ++b) StoreAt(out, arrayAt + 4 * b, elements[b]);
    clip.mpBones = Offset<Addr32<AnimBoneTrack>>(arrayAt, at);
  }
  // The flag decides, not the list length, so a clip can carry an event track with a count of
  // zero.
  if (c.hasEvents) {
    AnimEventTrack events{};
    events.mEventCount = static_cast<u32>(c.eventFrames.size());
    const u32 trackAt =
        WriteTrack(out, events, &AnimEventTrack::mpFrames, c.eventFrames, &AnimEventTrack::mpCodes, c.eventCodes);
    clip.mpEvents = Offset<AnimEventTrack>(trackAt, at);
  }
  StoreAt(out, at, clip);
  return at;
}

u32 WriteScript(Bytes& out, const AnimScriptContent& s) {
  AnimScript script{};
  CopyName(script.mName, sizeof script.mName, s.name);
  script.mTrackCount = static_cast<u32>(s.tracks.size());
  const u32 at = Append(out, &script, 1);
  if (!s.tracks.empty()) {
    std::vector<u32> elements(s.tracks.size());
    const u32 arrayAt = Append(out, elements);
    for (size_t t = 0; t < s.tracks.size(); ++t) {
      const AnimTrackContent& tc = s.tracks[t];
      AnimScriptTrack track{};
      CopyName(track.mName, sizeof track.mName, tc.name);
      track.mActor = tc.actor;
      track.mKeyCount = static_cast<u32>(tc.keys.size());
      track.mAttachPoint = tc.attachPoint;
      const u32 trackAt = Append(out, &track, 1);
      // Two bases meet here: the keys are measured from their track, while the table entry for the
      // track is measured from the script.
      track.mpKeys = Offset<AnimScriptKey>(Append(out, tc.keys), trackAt);
      StoreAt(out, trackAt, track);
      elements[t] = trackAt - at;
    }
    for (size_t t = 0; t < elements.size(); ++t) StoreAt(out, arrayAt + 4 * t, elements[t]);
    script.mpTracks = Offset<Addr32<AnimScriptTrack>>(arrayAt, at);
  }
  StoreAt(out, at, script);
  return at;
}

u32 WriteActor(Bytes& out, const AnimActorContent& a) {
  AnimActor actor{};
  CopyName(actor.mName, sizeof actor.mName, a.name);
  actor.mKind = a.kind;
  // The variant count is copied from the content and not compared with the level arrays, so each
  // level should hold that many variants.
  actor.mVariantCount = a.variantCount;
  actor.mLevelCount = static_cast<u16>(a.levels.size());
  actor.mDisplayWord[0] = a.displayWords[0];
  actor.mDisplayWord[1] = a.displayWords[1];
  const u32 at = Append(out, &actor, 1);
  if (!a.levels.empty()) {
    std::vector<u32> elements(a.levels.size());
    const u32 arrayAt = Append(out, elements);
    for (size_t l = 0; l < a.levels.size(); ++l) elements[l] = Append(out, a.levels[l]) - at;
    for (size_t l = 0; l < elements.size(); ++l) StoreAt(out, arrayAt + 4 * l, elements[l]);
    actor.mpLevels = Offset<Addr32<AnimVariant>>(arrayAt, at);
  }
  StoreAt(out, at, actor);
  return at;
}

u32 WriteTextureSet(Bytes& out, const std::vector<u32>& indices) {
  AnimTextureSet set{};
  set.mIndexCount = static_cast<u32>(indices.size());
  const u32 at = Append(out, &set, 1);
  if (!indices.empty()) set.mpTextureIndices = Offset<u32>(Append(out, indices), at);
  StoreAt(out, at, set);
  return at;
}

// Names are fixed-size records laid end to end, so they need no offset table, and the returned
// position is that of the first name.
u32 WriteNames(Bytes& out, const std::vector<std::string>& names) {
  std::vector<AnimName> list(names.size());
  for (size_t i = 0; i < names.size(); ++i) CopyName(list[i].mText, sizeof list[i].mText, names[i]);
  return Append(out, list);
}

// A table of record offsets from the file start, filled after the records are written.
template <typename T, typename Fn>
u32 WriteTable(Bytes& out, const std::vector<T>& items, Fn writeOne) {
  // Zero can stand for an absent table because the header occupies the start of the file.
  if (items.empty()) return 0;
  std::vector<u32> offsets(items.size());
  const u32 tableAt = Append(out, offsets);
  // Each writer appends to the same buffer, so the entries are kept aside and stored afterwards. A
  // table at 64 with three items has its entries at 64, 68 and 72.
  for (size_t i = 0; i < items.size(); ++i) offsets[i] = writeOne(out, items[i]);
  for (size_t i = 0; i < offsets.size(); ++i) StoreAt(out, tableAt + 4 * i, offsets[i]);
  return tableAt;
}

}  // namespace

Bytes WriteAnimModule(const AnimModuleContent& c) {
  Bytes out;
  AnimModuleHeader h{};
  std::memcpy(h.mMagic, kAnimModuleMagic, sizeof h.mMagic);
  h.mVersion = kAnimModuleVersion;
  // Counts are stored in 16 bits, so no list may exceed 65535 entries.
  h.mClipCount = static_cast<u16>(c.clips.size());
  h.mScriptCount = static_cast<u16>(c.scripts.size());
  h.mActorCount = static_cast<u16>(c.actors.size());
  h.mTextureSetCount = static_cast<u16>(c.textureSets.size());
  h.mLabelCount = static_cast<u16>(c.labels.size());
  h.mSkinCount = static_cast<u16>(c.skins.size());
  h.mTextureCount = static_cast<u16>(c.textures.size());
  PutRecord(out, h);
  h.mpClips = Addr32<Addr32<AnimClip>>::FromRaw(WriteTable(out, c.clips, WriteClip));
  h.mpScripts = Addr32<Addr32<AnimScript>>::FromRaw(WriteTable(out, c.scripts, WriteScript));
  h.mpActors = Addr32<Addr32<AnimActor>>::FromRaw(WriteTable(out, c.actors, WriteActor));
  h.mpTextureSets = Addr32<Addr32<AnimTextureSet>>::FromRaw(WriteTable(out, c.textureSets, WriteTextureSet));
  if (!c.labels.empty()) h.mpLabels = Addr32<AnimName>::FromRaw(WriteNames(out, c.labels));
  if (!c.skins.empty()) h.mpSkins = Addr32<AnimName>::FromRaw(WriteNames(out, c.skins));
  if (!c.textures.empty()) h.mpTextures = Addr32<AnimName>::FromRaw(WriteNames(out, c.textures));
  PadTo(out, 4);
  StoreAt(out, 0, h);
  return out;
}

// Bit numbers become byte and bit positions, lowest bit first: bit 11 sets value 8 in byte 1.
// Numbers outside 0 to kAnimEventBits - 1 are dropped, and repeats have no further effect.
AnimScriptKey MakeAnimKey(u32 clip, f32 x, f32 y, f32 z, f32 heading, f32 startTime, std::vector<s32> waitBits,
                          std::vector<s32> signalBits) {
  AnimScriptKey k{};
  k.mPosition[0] = x;
  k.mPosition[1] = y;
  k.mPosition[2] = z;
  k.mStartTime = startTime;
  k.mClip = clip;
  k.mHeading = heading;
  for (s32 b : waitBits)
    if (b >= 0 && b < static_cast<s32>(kAnimEventBits)) k.mWaitMask[b / 8] |= static_cast<u8>(1u << (b % 8));
  for (s32 b : signalBits)
    if (b >= 0 && b < static_cast<s32>(kAnimEventBits)) k.mSignalMask[b / 8] |= static_cast<u8>(1u << (b % 8));
  return k;
}

namespace {

// The sample figure: pelvis, spine, chest, neck, head, two arms of four bones from the chest, a
// hip bone, two legs of four bones from the pelvis and a flag bone in the right hand.
struct FigureBone {
  // Index into kFigure, or -1 for the root; each parent stands before its children.
  s32 parent;
  f32 offset[3];
  f32 swingAxis;  // 0 x, 1 y, 2 z
};
// The order matters: MakeSampleFigureClip picks the trunk (0 to 4) and the opposite side (9 to 12
// and 20 to 23) by index, so moving a row changes how it swings.
constexpr FigureBone kFigure[kSampleFigureBones] = {
    {-1, {0.0f, 1.0f, 0.0f}, 1},   {0, {0.0f, 0.15f, 0.0f}, 0},    {1, {0.0f, 0.2f, 0.0f}, 0},
    {2, {0.0f, 0.2f, 0.0f}, 0},    {3, {0.0f, 0.1f, 0.0f}, 1},     {2, {0.18f, 0.15f, 0.0f}, 2},
    {5, {0.1f, 0.0f, 0.0f}, 0},    {6, {0.28f, 0.0f, 0.0f}, 0},    {7, {0.25f, 0.0f, 0.0f}, 0},
    {2, {-0.18f, 0.15f, 0.0f}, 2}, {9, {-0.1f, 0.0f, 0.0f}, 0},    {10, {-0.28f, 0.0f, 0.0f}, 0},
    {11, {-0.25f, 0.0f, 0.0f}, 0}, {0, {0.0f, -0.05f, 0.0f}, 1},   {8, {0.1f, 0.0f, 0.0f}, 2},
    {14, {0.0f, 0.4f, 0.0f}, 2},   {13, {0.1f, -0.05f, 0.0f}, 0},  {16, {0.0f, -0.45f, 0.0f}, 0},
    {17, {0.0f, -0.45f, 0.0f}, 0}, {18, {0.0f, -0.05f, 0.12f}, 0}, {13, {-0.1f, -0.05f, 0.0f}, 0},
    {20, {0.0f, -0.45f, 0.0f}, 0}, {21, {0.0f, -0.45f, 0.0f}, 0},  {22, {0.0f, -0.05f, 0.12f}, 0},
};

// Builds a rotation about one axis from the half angle, in units of 1/32768. The upper clamp is
// needed because 1.0 would become 32768, which overflows s16; a zero angle therefore stores w as
// 32767. An angle of 0.6 about x gives x 9684 and w 31304.
AnimQuatKey AxisQuat(u32 axis, f32 angle) {
  const f32 s = std::sin(angle * 0.5f), c = std::cos(angle * 0.5f);
  auto q = [](f32 v) {
    return static_cast<s16>(std::lround(std::fmax(-1.0f, std::fmin(v, 32767.0f / 32768.0f)) * 32768.0f));
  };
  AnimQuatKey k{};
  k.mX = q(axis == 0 ? s : 0.0f);
  k.mY = q(axis == 1 ? s : 0.0f);
  k.mZ = q(axis == 2 ? s : 0.0f);
  k.mW = q(c);
  return k;
}

}  // namespace

AnimClipContent MakeSampleFigureClip(const std::string& name, u32 identity, f32 duration, f32 amplitude, f32 bob,
                                     u32 keys, std::vector<std::pair<u16, u8>> events) {
  AnimClipContent c;
  c.name = name;
  c.identity = identity;
  c.duration = duration;
  c.sampleRate = 30.0f;
  c.eventFrameSeconds = 1.0f / 30.0f;
  if (keys < 1) keys = 1;
  const u32 lastFrame = static_cast<u32>(std::lround(duration * c.sampleRate));
  std::vector<u16> frames(keys);
  // Spreads the keys evenly from frame 0 to the last frame, rounding down. One second at 30 frames
  // with 5 keys gives 0, 7, 15, 22 and 30. A single key sits at frame 0, which also avoids
  // dividing by zero.
  for (u32 k = 0; k < keys; ++k) frames[k] = static_cast<u16>(keys == 1 ? 0 : lastFrame * k / (keys - 1));
  c.rootFrames = frames;
  for (u32 k = 0; k < keys; ++k) {
    // The phase covers one full turn, so the last key matches the first and the clip can loop.
    // Five keys sample the sine at 0, 1, 0, -1, 0; with two or three keys all samples fall on its
    // zeros and the figure stands still.
    const f32 phase = keys == 1 ? 0.0f : 6.2831853f * static_cast<f32>(k) / static_cast<f32>(keys - 1);
    // Only the vertical component moves, and bob times the scale has to fit in 16 bits.
    c.rootValues.push_back({0, static_cast<s16>(std::lround(bob * std::sin(phase) * kAnimTranslationScale)), 0});
  }
  for (u32 b = 0; b < kSampleFigureBones; ++b) {
    AnimBoneContent bone;
    std::memcpy(bone.offset, kFigure[b].offset, sizeof bone.offset);
    bone.parent = kFigure[b].parent;
    bone.frames = frames;
    // Limbs swing in opposite phase on the two sides; the trunk barely moves.
    const f32 side = (b >= 9 && b <= 12) || b >= 20 ? -1.0f : 1.0f;
    // Trunk bones get a fifth of the swing: an amplitude of 0.5 radians peaks at 0.1 there.
    const f32 weight = b < 5 ? 0.2f : 1.0f;
    for (u32 k = 0; k < keys; ++k) {
      const f32 phase = keys == 1 ? 0.0f : 6.2831853f * static_cast<f32>(k) / static_cast<f32>(keys - 1);
      bone.rotations.push_back(
          AxisQuat(static_cast<u32>(kFigure[b].swingAxis), side * weight * amplitude * std::sin(phase)));
    }
    c.bones.push_back(bone);
  }
  if (!events.empty()) {
    c.hasEvents = true;
    // Events keep the caller's order; nothing here sorts them or checks them against the last
    // frame.
    for (auto [frame, code] : events) {
      c.eventFrames.push_back(frame);
      c.eventCodes.push_back(code);
    }
  }
  return c;
}

void WriteSampleAnimModules(DiscTree& tree) {
  // Every module is built in its own buffer, so its offsets do not depend on the others.
  for (auto& [path, content] : SampleAnimModules()) tree.AddFile(path, WriteAnimModule(content));
}

}  // namespace mkdisc
