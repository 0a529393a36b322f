/*
 * Plays spoken commentary one line at a time from a queue. Activate picks the sample categories,
 * opens the phrase format and three voice tables and chains the message handlers; Update then
 * polls the files until all are parsed and kReady is set. From then on requests are turned into
 * lists of samples, pushed into a ring buffer and started when no line is playing.
 * READY_FOR_COMMENTARY reports whether the queue has run dry. The audio system must be active and
 * the categories registered before Activate, or it returns 0 without subscribing.
 */
#include "gameaudio/commentary_playback.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "audio/ddlayer/audio_body.h"
#include "audio/ddlayer/system_commands.h"
#include "core/debug_output.h"
#include "core/game_messages.h"
#include "core/kernel.h"
#include "core/messages.h"
#include "core/settings.h"
#include "gameaudio/audio_links.h"
#include "gameaudio/audio_main.h"
#include "platform/ee/clock.h"

namespace GameAudio {

namespace {

using GameUpdateCommentary::CommentaryRequest;

// Indexed by voice number, as are the tables and parsers: 0 Qrn, 1 Kedo, 2 instructor.
constexpr u32 kOpened[3] = {0x004, 0x008, 0x010};
constexpr u32 kLoaded[3] = {0x040, 0x080, 0x100};
constexpr f32 kVolumeFactor = 1.0f;
constexpr s32 kItemRoom = 5;
constexpr s32 kSeedWhenZero = 31337;
constexpr u32 kInstructorCategoryNumber = 23;
constexpr f32 kDebugTextSeconds = 5.0f;
constexpr s32 kFirstKedoPhrase = 388;
constexpr s32 kFirstInstructorPhrase = 555;

// The phrase number alone decides the voice: 387 is Qrn, 388 to 554 are Kedo, and 555 and above
// are the instructor.
CommentaryVoice VoiceOf(s32 phrase) {
  if (phrase < kFirstKedoPhrase) return CommentaryVoice::kQrn;
  if (phrase < kFirstInstructorPhrase) return CommentaryVoice::kKedo;
  return CommentaryVoice::kInstructor;
}

}  // namespace

CCommentary::~CCommentary() {
  // Tables are closed once parsed, so only those still holding data are closed here.
  for (cRESOURCE& t : mTables) {
    if (t.mpData) t.Close();
  }
  if (mFormat.mpData) mFormat.Close();
}

void CCommentary::SendReady(s32 ready) {
  CommentaryReadyRecord r{ready};
  SendRecord(READY_FOR_COMMENTARY, r);
}

s32 CCommentary::Activate() {
  std::snprintf(mDebugText, sizeof mDebugText, "\n");
  mHandle = 0;
  mDebugExpiry = mDebugTimer = 0.0f;
  // Equal indices mean an empty queue.
  mRead = mWrite = 0;
  mLoadFlags = 0;
  if (!SystemActive()) {
    DebugPrintf("*** AUDIO SYSTEM NOT ACTIVE, TELL Tobrin ***\n");
    return 0;
  }
  u32 seed = ee::GetCpuCycleCount();
  if (seed == 0) seed = kSeedWhenZero;
  std::srand(seed);
  DebugPrintf("CCommentary::Activate : srand(%#08x)\n", seed);
  if (!SettingExists("GameState")) DebugPrintf("Can't find mode in AudioMain::Init\n");
  const s32 state = SettingS32("GameState", 1);
  for (s32 i = 0; i < 6; ++i) mCategories[i] = 0;
  bool canRun = false;
  if (state == 0) {
    // Each voice owns two neighbouring entries, the main category at 2 * v and the stitch category
    // at 2 * v + 1; ProcessRequest relies on this layout.
    mCategories[2] = Category(kSlotKedoMain);
    mCategories[3] = Category(kSlotKedoStitch);
    mCategories[0] = Category(kSlotQrnMain);
    mCategories[1] = Category(kSlotQrnStitch);
    mCategories[4] = Category(kSlotInstructorMain);
    mCategories[5] = Category(kSlotInstructorStitch);
    // One complete pair, Kedo or Qrn, is enough in this state; a missing instructor pair does not
    // prevent activation.
    canRun = (mCategories[2] && mCategories[3]) || (mCategories[0] && mCategories[1]);
  } else if (state == 1) {
    mCategories[4] = Category(kSlotInstructorMain);
    mCategories[5] = Category(kSlotInstructorStitch);
    canRun = mCategories[4] && mCategories[5];
  }
  if (!canRun) return 0;
  if (mFormat.Open(kFormatFileName, "CCommentary", "format") > 0) mLoadFlags |= kFormatOpened;
  // A bit is set only for a file that opened. LoadStep needs all of them to reach kReady, so one
  // failed open keeps Update in the loading phase.
  for (s32 v = 0; v < 3; ++v) {
    if (mTables[v].Open(kPhraseTableNames[v], "CCommentary", "table") > 0) mLoadFlags |= kOpened[v];
  }
  gCommentaryStitcher.SetCategories(mCategories[1], mCategories[3], kInstructorCategoryNumber);
  Chain(COMMENTARY_SOUND, &mRequests);
  Chain(STOP_COMMENTARY, &mStop);
  Chain(INSTRUCTOR_COMM_WALKTHROUGH, &mWalkthrough);
  mSubscribed = 1;
  return 1;
}

void CCommentary::Deactivate() {
  // Runs even without a subscription, so a sounding line is stopped and the ready message is sent
  // in either case.
  Stop();
  if (!mSubscribed) return;
  Unchain(COMMENTARY_SOUND, &mRequests);
  Unchain(STOP_COMMENTARY, &mStop);
  Unchain(INSTRUCTOR_COMM_WALKTHROUGH, &mWalkthrough);
  mSubscribed = 0;
}

// The table and a copy of the format go to the parser with a closing line break each (the
// parser keeps only terminated lines); both copies come from AudioHeap and are freed at once.
void CCommentary::ParseTable(s32 v) {
  cRESOURCE& table = mTables[v];
  const u32 formatSize = static_cast<u32>(mFormat.GetSize());
  const u32 tableSize = static_cast<u32>(table.GetSize());
  char* format = static_cast<char*>(PhraseAlloc(formatSize + 1));
  char* text = static_cast<char*>(PhraseAlloc(tableSize + 1));
  // If either buffer could not be allocated, parsing is skipped, but the table is still closed
  // below and will not be tried again.
  if (format && text && mFormat.mpData && table.mpData) {
    std::memcpy(format, mFormat.mpData, formatSize);
    format[formatSize] = '\n';
    std::memcpy(text, table.mpData, tableSize);
    text[tableSize] = '\n';
    mParsers[v].Parse(text, tableSize + 1, format, formatSize + 1, kVoiceEventCounts[v]);
  }
  PhraseFree(text);
  PhraseFree(format);
  table.Close();
}

void CCommentary::LoadStep() {
  // The files may arrive in any order. Tables that came before the format are only marked as
  // loaded and are parsed here once the format is in; later ones are parsed in the loop below.
  // Since this block runs first, a table arriving in the same call as the format is still parsed
  // just once.
  if ((mLoadFlags & kFormatOpened) && !(mLoadFlags & kFormatLoaded) && mFormat.IsLoaded()) {
    for (s32 v = 0; v < 3; ++v) {
      if (mLoadFlags & kLoaded[v]) ParseTable(v);
    }
    mLoadFlags |= kFormatLoaded;
  }
  static constexpr s32 kOrder[3] = {1, 0, 2};  // Kedo, Qrn, instructor
  for (const s32 v : kOrder) {
    if ((mLoadFlags & kOpened[v]) && !(mLoadFlags & kLoaded[v]) && mTables[v].IsLoaded()) {
      if (mLoadFlags & kFormatLoaded) ParseTable(v);
      mLoadFlags |= kLoaded[v];
    }
  }
  if ((mLoadFlags & kFormatLoaded) && (mLoadFlags & kLoaded[0]) && (mLoadFlags & kLoaded[1]) &&
      (mLoadFlags & kLoaded[2])) {
    // The format may be closed only now, because ParseTable reads it for each voice. Update stops
    // calling LoadStep once kReady is set.
    mLoadFlags |= kReady;
    mFormat.Close();
  }
}

bool CCommentary::Push(const CommentaryQueueEntry& entry) {
  // One slot stays unused to tell a full queue from an empty one, so it holds kQueueSize - 1
  // entries. mRead and mWrite name the last slot read and written, hence the index moves before
  // the entry is stored. When the queue is full the new entry is refused and the older ones stay.
  const s32 next = (mWrite + 1) % kQueueSize;
  if (next == mRead) return false;
  mWrite = next;
  mQueue[mWrite] = entry;
  return true;
}

void CCommentary::ProcessRequest(const CommentaryRequest& r) {
  const CommentaryVoice voice = VoiceOf(r.mPhraseId);
  const s32 v = static_cast<s32>(voice);
  const u32 mainCategory = mCategories[2 * v];
  const u32 stitchCategory = mCategories[2 * v + 1];
  s32 event = -1;
  if (mainCategory == mCategories[0]) {
    event = QrnEvent(r);
  } else if (mainCategory == mCategories[2]) {
    event = KedoEvent(r);
  }
  // A negative event means there is nothing to say. Neither branch handles instructor phrases as
  // such; Update queues that voice through the walkthrough message.
  if (event < 0) return;
  StitchItem items[kItemRoom];
  const s32 n = gCommentaryStitcher.Stitch(items, kItemRoom, event, r, mParsers[v], mainCategory, stitchCategory,
                                           voice != CommentaryVoice::kQrn);
  if (n <= 0) return;
  CommentaryQueueEntry e;
  for (s32 i = 0; i < n; ++i) e.mItems[i] = QvAudioEventPair{items[i].mCategory, static_cast<u32>(items[i].mSample)};
  e.mCount = n;
  e.mKind = r.mKind;
  // The text is copied with the samples because the stitcher is shared and may have handled other
  // requests by the time this entry plays.
  std::memcpy(e.mText, gCommentaryStitcher.mText, sizeof gCommentaryStitcher.mText);
  Push(e);
}

void CCommentary::Stop() {
  if (CommentarySwitch || mHandle) {
    StopSound(mHandle);
    mHandle = 0;
  }
  if (CommentaryDebugText || (mLoadFlags & kDebugText)) {
    std::snprintf(mDebugText, sizeof mDebugText, "\n\n\n\n\n\n");
    mLoadFlags &= ~kDebugText;
  }
  // Drops the waiting entries by moving the write index back; the slots themselves are not
  // cleared.
  mWrite = mRead;
  SendReady(1);
}

void CCommentary::Update() {
  const f32 now = Kernel::GetTime(kKernelTaskNone);
  if (!(mLoadFlags & kReady)) {
    // Requests arriving while files load stay in the handler's list and are processed after kReady
    // is set.
    LoadStep();
    return;
  }
  if (!SystemActive()) {
    DebugPrintf("*** AUDIO SYSTEM NOT ACTIVE, TELL Tobrin ***\n");
    return;
  }
  // Handled before the pause check, so a stop request also takes effect while the game is paused.
  if (mStop.Take()) Stop();
  if (Paused()) {
    if (mDebugTimer != 0.0f) {
      mDebugTimer += 1.0f / 24.0f;
      mDebugExpiry += 1.0f / 24.0f;
    }
    return;
  }
  // With commentary off, pending requests and queued lines are discarded so that they do not play
  // late when it is switched on again. A line already sounding keeps its handle and is still
  // updated below.
  if (!CommentarySwitch) {
    mRequests.mListSize = 0;
    mWrite = mRead;
  }
  for (s32 i = 0; i < mRequests.mListSize; ++i) ProcessRequest(mRequests.mList[i]);
  mRequests.mListSize = 0;
  if (mWalkthrough.mFlag) {
    mWalkthrough.mFlag = 0;
    // The count comes from the message and is clamped to the array size; a negative count becomes
    // 0 and nothing is queued.
    const s32 count = std::min(std::max(mWalkthrough.mRecord.mCount, 0), kWalkthroughItems);
    StitchItem items[kWalkthroughItems];
    gCommentaryStitcher.WalkthroughSamples(items, count, mWalkthrough.mRecord.mItems);
    CommentaryQueueEntry e;
    for (s32 i = 0; i < count; ++i)
      e.mItems[i] = QvAudioEventPair{items[i].mCategory, static_cast<u32>(items[i].mSample)};
    e.mCount = count;
    e.mKind = GameUpdateCommentary::kKindUrgent;
    if (count > 0) Push(e);
  }
  f32 listener[3];
  FirstCameraPosition(listener);
  QvAudioBody* body = Body();
  if ((CommentarySwitch || mHandle) && body) {
    const QvVector p{listener[0], listener[1], listener[2]};
    const QvVector zero{};
    // The sound follows the first camera with zero velocity. The returned handle replaces the old
    // one, and a 0 lets the next queued line start in this same call.
    mHandle = body->UpdateHandle(mHandle, &p, &zero);
  }
  if (!(CommentarySwitch && mHandle)) {
    // At most one entry is taken per Update. With A and B queued, A starts and ready 0 is sent,
    // then B starts after A ends and 0 is sent again; 1 follows only when B has finished and the
    // queue is empty.
    if (QueueEmpty()) {
      SendReady(1);
    } else {
      mRead = (mRead + 1) % kQueueSize;
      const CommentaryQueueEntry& e = mQueue[mRead];
      if (CommentarySwitch && body) {
        const QvAudioEventList list(e.mItems, static_cast<u32>(e.mCount),
                                    QvVector{listener[0], listener[1], listener[2]});
        mHandle = body->PlayEvent(0, list);
        if (mHandle) SetHandleVolumeScale(mHandle, kVolumeFactor);
        if (CommentaryDebugText) {
          // The debug line shows as much of the phrase text as it holds.
          std::snprintf(mDebugText, sizeof mDebugText, "%.*s\n", static_cast<int>(sizeof mDebugText) - 2, e.mText);
          mLoadFlags |= kDebugText;
          mDebugExpiry = now + kDebugTextSeconds;
        }
      }
      SendReady(0);
    }
  }
  // The flag is tested as well as the switch, so text already shown still expires after the debug
  // switch is turned off.
  if (CommentaryDebugText || (mLoadFlags & kDebugText)) {
    if ((mLoadFlags & kDebugText) && now > mDebugExpiry) {
      mLoadFlags &= ~kDebugText;
      std::snprintf(mDebugText, sizeof mDebugText, "\n\n\n\n\n\n");
      mDebugTimer = now + 0.5f;
    }
  }
}

}  // namespace GameAudio
