// A memory card for the frontend's tests: the card library started on a card root of its own,
// the sample save icons on the host device (loaded by LoadIcons or the frontend's start), and helpers to insert,
// describe and inspect the card.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/data_log.h"
#include "core/file_device.h"
#include "core/file_system.h"
#include "frontend/fe_lifecycle.h"
#include "frontend/save/memory_card.h"
#include "game/progress_block.h"
#include "platform/mc/mc.h"
#include "tests/support/file_test_support.h"
#include "tools/mkdisc/frontend/save_icons.h"

namespace fetest {

class TestCard {
 public:
  TestCard() {
    char pattern[] = "/tmp/qz-card-XXXXXX";
    mRoot = ::mkdtemp(pattern);
    mc::ResetForTest();
    mc::SetCardRoot(mRoot.c_str());
    mc::StartCardServer();
    sceMcInit();
    ResetMemoryCardLayer();
    SetMemoryCardRegion(0);
    mPrefix = GetFileDevicePrefix();
    SetFileDevicePrefix("host0:");
    for (const char* name : kFESaveIcons) mHost.Write(name, mkdisc::SampleSaveIcon(name));
  }
  // Loads the save icons from the host device (after the file-system heap is ready).
  void LoadIcons() const { LoadSaveIcons(kFESaveIconCount, kFESaveIcons); }
  ~TestCard() {
    ReleaseSaveIcons(kFESaveIconCount);
    ResetMemoryCardLayer();
    mc::ResetForTest();
    mc::SetCardRoot(nullptr);
    SetFileDevicePrefix(mPrefix.c_str());
    std::error_code ignored;
    std::filesystem::remove_all(mRoot, ignored);
  }
  std::string Folder() const { return mRoot + "/port0"; }
  // A card in the slot; the description line ("QZMC id clusters type formatted") when given.
  void Insert(const std::string& description = "") const {
    std::filesystem::create_directories(Folder());
    if (!description.empty()) std::ofstream(Folder() + ".card") << description;
  }
  void Remove() const {
    std::error_code ignored;
    std::filesystem::remove_all(Folder(), ignored);
  }
  std::string Path(const std::string& relative) const { return Folder() + "/" + relative; }
  bool Has(const std::string& relative) const { return std::filesystem::exists(Path(relative)); }
  std::vector<uint8_t> Bytes(const std::string& relative) const {
    std::ifstream in(Path(relative), std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
  }
  void Put(const std::string& relative, const std::vector<uint8_t>& bytes) const {
    std::ofstream out(Path(relative), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  const testsupport::HostFolder& Host() const { return mHost; }
  static constexpr const char* kDirectory = "BESLES-93117";
  static std::string DataFile() { return std::string(kDirectory) + "/" + kDirectory; }

 private:
  std::string mRoot;
  std::string mPrefix;
  testsupport::HostFolder mHost;
};

// Runs a card operation outside the dialog, leaving the dialog's pending result as it was.
inline void RunCardOpAlone(void (*op)(int32_t)) {
  const int32_t pending = gFECardPendingResult;
  op(kCardPhaseRun);
  gFECardPendingResult = pending;
  gFECardOutcomePosted = 0;
}

// The settings store with a ZethSaveGame entry, for as long as it lives.
class TestZethSaveGame {
 public:
  TestZethSaveGame() : mBytes(kZethSaveGameSize, 0) {
    mSaved = gpDataLog;
    gpDataLog = &mLog;
    mLog.Register("ZethSaveGame", mBytes.data(), DataLogType::Record);
  }
  ~TestZethSaveGame() { gpDataLog = mSaved; }
  std::vector<uint8_t> mBytes;

 private:
  DataLog mLog;
  DataLog* mSaved = nullptr;
};

}  // namespace fetest
