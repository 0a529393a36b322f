// Fuzz target: a bitmap font (".sfn") loaded through its real loader from a host folder, then
// measured and drawn into an open frame. Nothing may be read outside the file.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "core/debug_output.h"
#include "core/file_device.h"
#include "core/file_system.h"
#include "core/heap.h"
#include "platform/ee/arena.h"
#include "platform/hostfs/hostfs.h"
#include "render/engine/font.h"
#include "render/engine/material.h"
#include "render/engine/scene.h"
#include "render/engine/texture.h"

namespace {

// Writes each input to f.sfn in a temporary folder set as the host root, then has FONT::Load read
// it back by name. World makes the folder and heaps once, and later inputs reuse them. A font that
// loads is measured with narrow and wide text, and its glyphs are looked up.
void Quiet(int, const char*, size_t, void*) {}

struct World {
  std::string folder;
  CHeap textures;
  World() {
    // mkdtemp replaces the Xs in place, so this must be a writable array rather than a pointer to
    // a literal.
    char pattern[] = "/tmp/qz-fuzz-font-XXXXXX";
    folder = ::mkdtemp(pattern);
    hostfs::SetHostRoot(folder.c_str());
    SetFileDevicePrefix("host0:");
    FileSystemHeap.Open(8u * 1024u * 1024u, "FileSystemHeap");
    void* memory = ee::ArenaAlloc(4u * 1024u * 1024u, 128);
    textures.OpenOnMemory(memory, 4u * 1024u * 1024u);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static World world;
  SetDebugTextSink(Quiet, nullptr);
  if (size > (1u << 20)) return 0;
  const std::string path = world.folder + "/f.sfn";
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  // Closing flushes the buffered bytes, so it has to come before the load opens the file.
  std::fclose(f);
  // Both heaps are emptied before the managers are set up on the texture heap again, so earlier
  // inputs do not use up its room.
  FileSystemHeap.Reset();
  world.textures.Reset();
  EngineTextureManager::ResetForTest();
  EngineMaterialManager::ResetForTest();
  EngineMaterialManager::Init(&world.textures);
  EngineTextureManager::Init(&world.textures);
  {
    FONT font;
    if (FONT::Load(&font, "f.sfn", 0, 1)) {
      f32 x, y, w, h, e[4];
      FONT::GetTextExtent(&font, "Fuzz 0123 !~", &x, &y, &w, &h);
      const u16 wide[] = {'A', '\n', 'B', 0x2013, 0xFFFF, 0};
      FONT::GetWideTextBlockExtent(&font, wide, &x, &y, &w, &h);
      FONT::GetGlyphExtents(&font, e);
      volatile u32 sink = 0;
      // Codes run to 299, past what a byte can hold, and a null glyph is skipped.
      for (u32 c = 0; c < 300; ++c)
        if (const FontGlyph* g = font.Glyph(c)) sink = sink + g->mWidth;
    }
  }
  return 0;
}
