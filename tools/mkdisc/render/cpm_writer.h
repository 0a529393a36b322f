// Writer of ".cpm" model files, on the loader's own record structs (render/engine/model.h) and
// the strip packet layout of docs/formats/cpm.md.
//
// A model is parts of levels of strips; each strip is a list of vertices drawn as triangle strips
// (a vertex with `drawn` false starts a new run, as the VU1 programs' no-draw flag does), in one
// material of the model's table. The writer splits strips into batches the VU1 buffer holds.
#pragma once

#include <string>
#include <vector>

#include "render/engine/model.h"
#include "tools/mkdisc/bytes.h"

namespace mkdisc {

struct CpmVertex {
  f32 position[3] = {};
  f32 normal[3] = {0, 1, 0};
  f32 uv[2] = {};
  u32 colour = 0x80000000u;  // RGBA bytes; lit models keep RGB 0
  bool drawn = true;         // false: no triangle ends here (the no-draw flag)
  bool odd = false;          // the triangle ending here is wound the other way
};

struct CpmStripContent {
  u32 material = 0;  // index into CpmContent::materials
  u16 flags = 0;     // file form: bit 5 double-sided, low 3 bits the class (folded at load)
  std::vector<CpmVertex> vertices;
  // Appends a triangle (a, b, c counter-clockwise seen from its front) and a quad (a, b, c, d
  // around its edge, counter-clockwise seen from its front).
  void AddTriangle(const CpmVertex& a, const CpmVertex& b, const CpmVertex& c);
  void AddQuad(const CpmVertex& a, const CpmVertex& b, const CpmVertex& c, const CpmVertex& d);
};

struct CpmLevelContent {
  std::vector<CpmStripContent> strips;
  u32 mainStrips = 0xFFFFFFFFu;  // all strips unless set
};

struct CpmPartContent {
  std::vector<CpmLevelContent> levels;
  u32 flags = 0;
};

struct CpmMaterialContent {
  std::string texture;
  u16 layerOffset = 0;
  u16 wrap = 3;
  u32 blendMode = 2;
  u16 flags = 0;
  u16 flags2 = 0;
};

struct CpmContent {
  f32 base[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
  std::vector<CpmPartContent> parts;
  std::vector<CpmMaterialContent> materials;
  u32 optionalWord = 0;
};

Bytes WriteCpm(const CpmContent& content);

// The VIF stream of one batch (at most kCpmBatchVertices vertices), padded to whole quadwords.
std::vector<u32> CpmBatchWords(const CpmVertex* vertices, u32 count);

}  // namespace mkdisc
