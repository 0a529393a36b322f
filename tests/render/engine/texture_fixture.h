// Render engine tests with the texture and material managers on a heap of their own, and a host
// folder served as "host0:" for the files they load.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include "core/debug_output.h"
#include "core/file_device.h"
#include "core/file_system.h"
#include "core/game_heaps.h"
#include "core/resource.h"
#include "platform/hostfs/hostfs.h"
#include "render/engine/font.h"
#include "render/engine/material.h"
#include "render/engine/texture.h"
#include "scene_fixture.h"
#include "tools/mkdisc/pack_writer.h"

class TextureFixture : public SceneFixture {
 public:
  static constexpr u32 kTextureHeapBytes = 6u * 1024u * 1024u;

  // The host root and device prefix are set before the managers open. The old prefix is kept for
  // TearDown. The file heap is opened only if it has no memory yet, so a later test reuses it
  // after a reset.
  void SetUp() override {
    SceneFixture::SetUp();
    char pattern[] = "/tmp/qz-tex-XXXXXX";
    mFolder = ::mkdtemp(pattern);
    hostfs::SetHostRoot(mFolder);
    mPrefix = GetFileDevicePrefix();
    SetFileDevicePrefix("host0:");
    if (!FileSystemHeap.mOwnsMemory) FileSystemHeap.Open(8u * 1024u * 1024u, "FileSystemHeap");
    FileSystemHeap.Reset();
    ResetFileSystemSlots();
    OpenManagers(kTextureHeapBytes);
    // The lambda captures nothing and gets the fixture through the user pointer, so that debug
    // text collects in mLog.
    SetDebugTextSink(
        [](int, const char* text, size_t n, void* self) { static_cast<TextureFixture*>(self)->mLog.append(text, n); },
        this);
  }

  // The sink goes first because it points into this object. The scene is stopped before the file
  // slots and heap are reset, and the folder is deleted last.
  void TearDown() override {
    SetDebugTextSink(nullptr, nullptr);
    SceneFixture::Stop();
    ResetFileSystemSlots();
    FileSystemHeap.Reset();
    SetFileDevicePrefix(mPrefix.c_str());
    hostfs::SetHostRoot("");
    std::error_code ignored;
    std::filesystem::remove_all(mFolder, ignored);
  }

  // The relative path may name subfolders, which are created as needed; an existing file is
  // replaced.
  void WriteFile(const std::string& relative, const mkdisc::Bytes& bytes) const {
    const std::filesystem::path p = std::filesystem::path(mFolder) / relative;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }

  std::string mFolder;
  std::string mPrefix;
  std::string mLog;
};
