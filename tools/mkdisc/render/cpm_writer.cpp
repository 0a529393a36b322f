/*
 * Builds a model file in memory, with every offset fixed before any byte is written. WriteCpm
 * first counts levels and strips to place the tables, then makes the packet area: it cuts each
 * strip into batches, has CpmBatchWords turn each batch into a VIF stream, and records the strip's
 * bounds and chain offset. A second walk over the same parts, levels and strips fills the records
 * and merges the bounds upwards. Both walks must visit strips in the same order, and the tables
 * must be written in the order the offsets assume.
 */
#include "tools/mkdisc/render/cpm_writer.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "platform/dma/dmac.h"
#include "platform/vif/vif.h"
#include "platform/vu/vu.h"

namespace mkdisc {
namespace {

constexpr u32 kNoDraw = 0x8000, kOddWinding = 0x20;

// Gives the bit pattern of the float, not its converted value: 1.0f becomes 0x3F800000.
u32 Bits(f32 f) {
  u32 u;
  std::memcpy(&u, &f, 4);
  return u;
}

// Fixed point with 12 fraction bits: 1.0 becomes 4096. Clamping before the cast keeps the result
// in s16, so values from about 8.0 up stick at 32767 and those below -8.0 at -32768.
s16 Fixed12(f32 v) {
  const f32 scaled = std::round(v * 4096.0f);
  return static_cast<s16>(std::clamp(scaled, -32768.0f, 32767.0f));
}

// Maps 1.0 to 127 and -1.0 to -127; -128 is not produced, so opposite normals stay exact
// negatives.
s8 NormalByte(f32 v) { return static_cast<s8>(std::clamp(std::round(v * 127.0f), -127.0f, 127.0f)); }

// Bounds that start inverted, so the first point added sets both ends. The fourth floats stay 0
// and exist because the records take 16 bytes for each corner.
struct Box {
  f32 min[4] = {FLT_MAX, FLT_MAX, FLT_MAX, 0};
  f32 max[4] = {-FLT_MAX, -FLT_MAX, -FLT_MAX, 0};
  void Add(const f32* p) {
    for (int i = 0; i < 3; ++i) {
      min[i] = std::min(min[i], p[i]);
      max[i] = std::max(max[i], p[i]);
    }
  }
  void Add(const Box& b) {
    // A box that received no points still has min above max; adding its FLT_MAX corners would
    // stretch this one over everything, so it is skipped.
    if (b.min[0] <= b.max[0]) {
      Add(b.min);
      Add(b.max);
    }
  }
};

// True at the first vertex of a no-draw pair. The test on the previous vertex keeps the second or
// third of several no-draw vertices from counting as another start.
bool RunStart(const std::vector<CpmVertex>& v, size_t i) {
  return !v[i].drawn && i + 1 < v.size() && !v[i + 1].drawn && (i == 0 || v[i - 1].drawn);
}

void Pad(Bytes& out, size_t alignment) {
  while (out.size() % alignment) out.push_back(0);
}

}  // namespace

// Works on copies and overwrites their drawn and odd flags, so the caller's flags don't matter.
// The two leading no-draw vertices separate the triangle from whatever the strip held before.
void CpmStripContent::AddTriangle(const CpmVertex& a, const CpmVertex& b, const CpmVertex& c) {
  CpmVertex v[3] = {a, b, c};
  v[0].drawn = v[1].drawn = false;
  v[2].drawn = true;
  for (auto& x : v) x.odd = false;
  vertices.insert(vertices.end(), v, v + 3);
}

void CpmStripContent::AddQuad(const CpmVertex& a, const CpmVertex& b, const CpmVertex& c, const CpmVertex& d) {
  // Strip order a, b, d, c: (a, b, d) keeps the winding, (b, d, c) is the odd one.
  CpmVertex v[4] = {a, b, d, c};
  v[0].drawn = v[1].drawn = false;
  v[2].drawn = v[3].drawn = true;
  v[0].odd = v[1].odd = v[2].odd = false;
  v[3].odd = true;
  vertices.insert(vertices.end(), v, v + 4);
}

std::vector<u32> CpmBatchWords(const CpmVertex* v, u32 n) {
  std::vector<u32> w;
  w.push_back(vif::MakeUnpack(vif::UnpackFormat::kS32, 1, kCpmCountSlot, true));
  // The count takes one word; one zero word, a VIF NOP, then brings the stream to three words, so
  // the next code is the fourth and the position data starts on a quadword.
  w.push_back(n | 0x8000u);  // each batch is a whole GIF packet
  while ((w.size() & 3) != 3) w.push_back(0);
  w.push_back(vif::MakeUnpack(vif::UnpackFormat::kV4_32, n, kCpmPositions, true));
  for (u32 i = 0; i < n; ++i) {
    for (int k = 0; k < 3; ++k) w.push_back(Bits(v[i].position[k]));
    // The fourth word of a position carries flags, not a coordinate: 0x8000 when no triangle ends
    // here, plus 0x20 for odd winding.
    w.push_back((v[i].drawn ? 0u : kNoDraw) | (v[i].odd ? kOddWinding : 0u));
  }
  w.push_back(vif::MakeUnpack(vif::UnpackFormat::kV4_8, n, kCpmColours, true, true));
  for (u32 i = 0; i < n; ++i) w.push_back(v[i].colour);
  w.push_back(vif::MakeUnpack(vif::UnpackFormat::kV2_16, n, kCpmUvs, true));
  for (u32 i = 0; i < n; ++i)
    w.push_back(static_cast<u16>(Fixed12(v[i].uv[0])) | u32(static_cast<u16>(Fixed12(v[i].uv[1]))) << 16);
  // Three bytes a vertex rarely fill whole words, so zeros complete the last one: 5 vertices give
  // 15 bytes, padded to 16. VIF expects its next code on a word boundary.
  w.push_back(vif::MakeUnpack(vif::UnpackFormat::kV3_8, n, kCpmNormals, true));
  std::vector<u8> normals;
  for (u32 i = 0; i < n; ++i)
    for (int k = 0; k < 3; ++k) normals.push_back(static_cast<u8>(NormalByte(v[i].normal[k])));
  while (normals.size() % 4) normals.push_back(0);
  for (size_t i = 0; i < normals.size(); i += 4)
    w.push_back(u32(normals[i]) | u32(normals[i + 1]) << 8 | u32(normals[i + 2]) << 16 | u32(normals[i + 3]) << 24);
  // Starts the VU1 program only after all the unpacks of the batch. MSCAL counts in 8-byte
  // instructions, hence the division.
  w.push_back(vif::MakeCode(vif::cmd::kMscal, 0, vu::entry::kModelStrip / 8));
  while (w.size() & 3) w.push_back(0);
  return w;
}

Bytes WriteCpm(const CpmContent& c) {
  // Layout: file header, model header, parts, levels, strips, material table, names, packet area.
  u32 levelCount = 0, stripCount = 0;
  for (const auto& p : c.parts) {
    levelCount += static_cast<u32>(p.levels.size());
    for (const auto& l : p.levels) stripCount += static_cast<u32>(l.strips.size());
  }
  // The file header is padded to 32 bytes before the model header is written, which is what makes
  // this offset true.
  const u32 headerAt = 32;
  const u32 partsAt = headerAt + sizeof(CpmModelHeader);
  const u32 levelsAt = partsAt + static_cast<u32>(c.parts.size() * sizeof(CpmPart));
  const u32 stripsAt = levelsAt + levelCount * static_cast<u32>(sizeof(CpmLevel));
  const u32 materialsAt = stripsAt + stripCount * static_cast<u32>(sizeof(CpmStrip));
  u32 namesAt = materialsAt + static_cast<u32>(c.materials.size() * sizeof(CpmMaterialEntry));
  Bytes names;
  std::vector<u32> nameOffsets;
  for (const auto& m : c.materials) {
    // Offsets count from the file start, and each name ends in a zero byte. Materials that share a
    // texture name each store their own copy.
    nameOffsets.push_back(namesAt + static_cast<u32>(names.size()));
    names.insert(names.end(), m.texture.begin(), m.texture.end());
    names.push_back(0);
  }
  u32 areaAt = namesAt + static_cast<u32>(names.size());
  // Rounds up to a quadword, as DMA data needs: 0x1234 becomes 0x1240. The Pad to 16 after the
  // names must reach the same offset.
  areaAt = (areaAt + 15) & ~15u;

  // The packet area: each strip's chain (REF per batch, then RET), then its batches' data.
  Bytes area;
  std::vector<u32> packetOffsets;
  std::vector<Box> stripBoxes;
  for (const auto& p : c.parts)
    for (const auto& l : p.levels)
      for (const auto& s : l.strips) {
        std::vector<std::vector<u32>> batches;
        Box box;
        for (size_t at = 0; at < s.vertices.size();) {
          // Whole runs only: a batch ends where a run (a no-draw pair) starts.
          size_t end = std::min(at + kCpmBatchVertices, s.vertices.size());
          // Looks back from the size limit for the nearest run start. For separate triangles and a
          // limit of 70, vertex 70 is the middle of a triangle, so the batch ends at 69 and the
          // next begins with a whole triangle.
          if (end < s.vertices.size()) {
            size_t cut = end;
            while (cut > at && !RunStart(s.vertices, cut)) --cut;
            if (cut > at) end = cut;
          }
          batches.push_back(CpmBatchWords(&s.vertices[at], static_cast<u32>(end - at)));
          for (size_t i = at; i < end; ++i) box.Add(s.vertices[i].position);
          at = end;
        }
        stripBoxes.push_back(box);
        const u32 chainAt = static_cast<u32>(area.size());
        packetOffsets.push_back(areaAt + chainAt);
        // The data follows the chain of 16-byte entries, one per batch and one for RET. Two
        // batches in the first strip make a 48-byte chain, so the first batch lies at 48. These
        // addresses count from the packet area, while packetOffsets count from the file start.
        u32 dataAt = chainAt + static_cast<u32>(batches.size() + 1) * 16;
        for (const auto& b : batches) {
          // The quadword count is exact because CpmBatchWords pads its stream to a multiple of
          // four words. The zero u64 after the tag fills the entry's second half.
          PutRecord(area, dma::MakeTag(static_cast<u32>(b.size() / 4), dma::tag::kRef, dataAt));
          PutRecord(area, u64{0});
          dataAt += static_cast<u32>(b.size() * 4);
        }
        PutRecord(area, dma::MakeTag(0, dma::tag::kRet));
        PutRecord(area, u64{0});
        for (const auto& b : batches) PutRecords(area, b.data(), b.size());
      }

  Bytes out;
  CpmFileHeader file{};
  std::memcpy(file.mMagic, kCpmMagic, 4);
  file.mHeader = Addr32<CpmModelHeader>::FromRaw(headerAt);
  file.mPacketArea = Addr32<u8>::FromRaw(areaAt);
  file.mOptionalPresent = c.optionalWord;
  PutRecord(out, file);
  Pad(out, 32);

  Box modelBox;
  std::vector<CpmPart> parts;
  std::vector<CpmLevel> levels;
  std::vector<CpmStrip> strips;
  // Runs on across levels and parts, since stripBoxes and packetOffsets are flat lists in walk
  // order.
  u32 strip = 0;
  for (const auto& p : c.parts) {
    CpmPart part{};
    Box partBox;
    part.mLevelCount = static_cast<u32>(p.levels.size());
    // The number of levels stored so far is the index of this part's first one, so this must be
    // taken before the loop below appends any. The strip offset of a level works the same way.
    part.mLevels = Addr32<CpmLevel>::FromRaw(levelsAt + static_cast<u32>(levels.size() * sizeof(CpmLevel)));
    part.mFlags = p.flags;
    for (const auto& l : p.levels) {
      CpmLevel level{};
      Box levelBox;
      level.mStripCount = static_cast<u32>(l.strips.size());
      // The default of 0xFFFFFFFF becomes the actual strip count here.
      level.mMainStrips = std::min<u32>(l.mainStrips, level.mStripCount);
      level.mStrips = Addr32<CpmStrip>::FromRaw(stripsAt + static_cast<u32>(strips.size() * sizeof(CpmStrip)));
      for (const auto& s : l.strips) {
        CpmStrip r{};
        const Box& b = stripBoxes[strip];
        std::memcpy(r.mMin, b.min, 16);
        std::memcpy(r.mMax, b.max, 16);
        // The index is used as given, so it must be below the number of materials.
        r.mMaterial = Addr32<CpmMaterialEntry>::FromRaw(materialsAt + s.material * sizeof(CpmMaterialEntry));
        r.mTextureId = -1;
        r.mMaterialIndex = -1;
        r.mFlags = s.flags;
        r.mPacket = Addr32<u64>::FromRaw(packetOffsets[strip]);
        strips.push_back(r);
        levelBox.Add(b);
        ++strip;
      }
      std::memcpy(level.mMin, levelBox.min, 16);
      std::memcpy(level.mMax, levelBox.max, 16);
      partBox.Add(levelBox);
      levels.push_back(level);
    }
    std::memcpy(part.mMin, partBox.min, 16);
    std::memcpy(part.mMax, partBox.max, 16);
    modelBox.Add(partBox);
    parts.push_back(part);
  }
  CpmModelHeader header{};
  std::memcpy(header.mBase, c.base, sizeof(header.mBase));
  std::memcpy(header.mMin, modelBox.min, 16);
  std::memcpy(header.mMax, modelBox.max, 16);
  header.mPartCount = static_cast<u32>(parts.size());
  header.mParts = Addr32<CpmPart>::FromRaw(partsAt);
  header.mMaterialCount = static_cast<u32>(c.materials.size());
  header.mMaterials = Addr32<CpmMaterialEntry>::FromRaw(materialsAt);
  PutRecord(out, header);
  PutRecords(out, parts.data(), parts.size());
  PutRecords(out, levels.data(), levels.size());
  PutRecords(out, strips.data(), strips.size());
  for (size_t i = 0; i < c.materials.size(); ++i) {
    const CpmMaterialContent& m = c.materials[i];
    CpmMaterialEntry e{};
    e.mTextureName = Addr32<char>::FromRaw(nameOffsets[i]);
    e.mMaterialIndex = -1;
    e.mLayerOffset = m.layerOffset;
    e.mWrap = m.wrap;
    e.mBlendMode = m.blendMode;
    e.mFlags = m.flags;
    e.mFlags2 = m.flags2;
    PutRecord(out, e);
  }
  out.insert(out.end(), names.begin(), names.end());
  Pad(out, 16);
  out.insert(out.end(), area.begin(), area.end());
  CpmFileHeader done = file;
  // The total size is known only now, so the header written at the start is overwritten with a
  // completed copy.
  done.mFileSize = static_cast<u32>(out.size());
  StoreAt(out, 0, done);
  return out;
}

}  // namespace mkdisc
