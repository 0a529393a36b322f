/*
 * Builds the one Game before the first test and lets tests watch what it does. The environment
 * opens the heaps, builds the singleton under a debug capture and copies the registered names,
 * which tests later read through two accessors. The message recorder, call trace and host folder
 * each hook into global state in their constructor and undo it in their destructor, so their scope
 * decides what is seen. The trace goes through one global pointer, so only one can be live at a
 * time.
 */
#include "tests/game/game_test_support.h"

#include <gtest/gtest.h>

#include "core/data_log.h"
#include "core/debug_output.h"
#include "core/file_device.h"
#include "core/heap.h"
#include "game/game_trace.h"
#include "tests/support/file_test_support.h"
#include "tools/mkdisc/grid_and_pits.h"
#include "tools/mkdisc/splits_writer.h"

namespace gametest {

namespace {

std::vector<std::string> gKeys;
std::string gConstructionText;

class GameEnvironment : public ::testing::Environment {
 public:
  // The heaps are opened before GetGame, and the ownership test keeps GameSystemHeap from being
  // opened twice. The printed text is copied out while the capture still exists.
  void SetUp() override {
    testsupport::EnsureFileSystemHeap();
    if (!GameSystemHeap.mOwnsMemory) GameSystemHeap.Open(4u * 1024u * 1024u, "GameSystemHeap");
    {
      ScopedDebugCapture capture;
      GetGame();
      gConstructionText = capture.Text();
    }
    for (int i = 0; i < gpDataLog->EntryCount(); ++i) gKeys.emplace_back(gpDataLog->mEntries[i].mName);
  }
};

// The variable exists for its initializer, which registers the environment before main runs.
// GoogleTest takes ownership and deletes the object.
const auto* const gEnvironment = ::testing::AddGlobalTestEnvironment(new GameEnvironment);

std::vector<std::string>* gpTrace = nullptr;
void TraceSink(const char* call) {
  if (gpTrace) gpTrace->emplace_back(call);
}

}  // namespace

const std::vector<std::string>& KeysAtConstruction() { return gKeys; }
const std::string& ConstructionDebugText() { return gConstructionText; }

MessageRecorder::MessageRecorder(std::initializer_list<std::pair<int, int>> ids) {
  for (const auto& [id, words] : ids) {
    auto* h = new Handler;
    h->mpOwner = this;
    h->mId = id;
    h->mWords = words;
    mHandlers.push_back(h);
    gpMessageChains->ChainHandler(id, h);
  }
}

// Each handler leaves its chain before it is deleted, otherwise the next send would call a dead
// object.
MessageRecorder::~MessageRecorder() {
  for (Handler* h : mHandlers) {
    gpMessageChains->UnchainHandler(h->mId, h);
    delete h;
  }
}

// The words are copied during the send, since the sender may reuse the record afterwards. The
// count given for an id must not exceed its record: 3 words read 12 bytes. A null record is stored
// with no words and mNull set.
void MessageRecorder::Handler::Handle(void* record) {
  Sent s{mId, {}, record == nullptr};
  if (record && mWords > 0) {
    s.mWords.resize(static_cast<size_t>(mWords));
    std::memcpy(s.mWords.data(), record, s.mWords.size() * sizeof(int32_t));
  }
  mpOwner->mSent.push_back(std::move(s));
}

std::vector<MessageRecorder::Sent> MessageRecorder::Of(int id) const {
  std::vector<Sent> out;
  for (const Sent& s : mSent)
    if (s.mId == id) out.push_back(s);
  return out;
}

CallTrace::CallTrace() {
  gpTrace = &mCalls;
  gpGameTraceSink = TraceSink;
}

CallTrace::~CallTrace() {
  gpGameTraceSink = nullptr;
  gpTrace = nullptr;
}

// The length test comes first because the unsigned subtraction would wrap for a name shorter than
// the suffix.
std::vector<std::string> CallTrace::Ending(const std::string& suffix) const {
  std::vector<std::string> out;
  for (const std::string& c : mCalls)
    if (c.size() >= suffix.size() && c.compare(c.size() - suffix.size(), suffix.size(), suffix) == 0) out.push_back(c);
  return out;
}

struct GridFileOnHost::Impl {
  testsupport::HostFolder mHost;
  std::string mPrefix;
};

GridFileOnHost::GridFileOnHost(const std::vector<uint8_t>* bytes) : mpImpl(new Impl) {
  mpImpl->mPrefix = GetFileDevicePrefix();
  SetFileDevicePrefix("host0:");
  testsupport::EnsureFileSystemHeap();
  const std::vector<uint8_t> sample = mkdisc::WriteGridAndPits(mkdisc::SampleGridAndPits(false));
  mpImpl->mHost.Write(mkdisc::kGridAndPitsFile, bytes ? *bytes : sample);
  mpImpl->mHost.Write(mkdisc::kSplitsFile, mkdisc::WriteSplits(mkdisc::SampleSplits(false)));
  // No packs: every slot falls back to its folder of loose files, which must be there.
  for (const char* folder :
       {"ps2fedir", "silverstone", "common", "font", "cars", "animl", "animr", "AnimG", "AnimQ", "NCDATA", "teams"})
    mpImpl->mHost.Write(std::string(folder) + "/keep", std::vector<uint8_t>{});
}

GridFileOnHost::~GridFileOnHost() {
  // The prefix string lives in mpImpl, so it is restored before the delete.
  SetFileDevicePrefix(mpImpl->mPrefix.c_str());
  delete mpImpl;
}

}  // namespace gametest
