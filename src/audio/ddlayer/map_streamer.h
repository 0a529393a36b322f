// The engine-wide registry of categories and bank containers (QvMapStreamer) and one loaded
// category (CCategoryContainer).
//
// A category is a folder and a name whose two map files (see map_format.h) say which banks it
// needs and which sounds it offers. Registering a category loads both maps (the bank map's
// banks are loaded at once); a category and a bank container are reference counted, so a second
// registration of the same name shares them. Loaders check every offset, count and reference of
// a map before using it and refuse a malformed map with a message.
#pragma once

#include "audio/ddlayer/audio_event.h"
#include "audio/ddlayer/map_format.h"
#include "audio/engine/bank.h"
#include "audio/engine/ref_count.h"
#include "platform/ee/addr32.h"

constexpr u32 kMaxCategories = 32;  // slot 0 holds a marker
constexpr u32 kMaxBankContainers = 64;
constexpr u32 kMaxBanksPerCategory = 12;
constexpr u32 kContainerNameSize = 128;
constexpr u32 kUnusedSlotMarker = 0xff00ff00u;

class CBankContainer : public CRefCount {
 public:
  ~CBankContainer() override;
  Bank::CBank* mpBank = nullptr;
  char mName[kContainerNameSize] = {};
  u32 mFlags = 0;
};

class CCategoryContainer : public CRefCount {
 public:
  struct DirectRecord {
    qvmap::CategoryDescriptor mDescriptor;
    qvmap::SoundRecord mSound;
    qvmap::ElementRecord mElement;
    qvmap::SampleRecord mSample;
    u32 mInUse;
  };

  CCategoryContainer(u32 index, const char* path);
  ~CCategoryContainer() override;

  bool IsDirect() const { return mDirect[0].mInUse != 0; }
  bool HasSounds() const { return mpOldDescriptor || mpNewHeader || IsDirect(); }
  qvmap::CategoryDescriptor* Descriptor();
  u16 GroupWord() { return Descriptor() ? Descriptor()->mGroupWord : 0; }
  qvmap::SoundRecord* FindSound(const QvAudioEvent& event);
  qvmap::ElementRecord* Element(qvmap::SoundRecord* sound, u32 k);
  qvmap::SampleRecord* Sample(qvmap::ElementRecord* element, u32 k);
  qvmap::LinkRecord* Link(qvmap::ElementRecord* element, u32 k);
  qvmap::ElementRecord* LinkElement(qvmap::LinkRecord* link);
  // The index of an element within its sound, or -1.
  s32 ElementIndex(qvmap::SoundRecord* sound, qvmap::ElementRecord* element);
  void AddIfNotAlreadyExists(u32 bank);

  qvmap::CategoryDescriptor* mpOldDescriptor = nullptr;
  u8* mpNewHeader = nullptr;
  u32 mIndex;
  u8* mpMapBuffer = nullptr;
  char mName[kContainerNameSize] = {};
  u8 mBanks[kMaxBanksPerCategory] = {};
  u32 mBankCount = 0;
  DirectRecord mDirect[4] = {};
  u32 mDirectRing = 0;
  // New layout: the tables' places (from the header base).
  u8* mpSounds = nullptr;
  u8* mpElements = nullptr;
  u8* mpSamples = nullptr;
  u8* mpLinks = nullptr;
  u32 mElementCount = 0;
};

class QvMapStreamer {
 public:
  static QvMapStreamer& Instance();
  static bool Exists();

  s32 RegisterCatagory(const char* folder, const char* name, u32* out);
  s32 RegisterBankData(const char* file, const char* bankFolder);
  s32 RegisterSFXData(const char* file, u32* out);
  void UnloadCatagory(CCategoryContainer* container);
  s32 UnloadCategory(u32 index);
  void ReleaseBank(u32 index);
  void ReleaseAll();
  CCategoryContainer* Category(u32 index);
  CBankContainer* BankContainer(u32 index);

  CCategoryContainer* mCategories[kMaxCategories] = {};
  u32 mCurrentCategory = 1;
  CBankContainer* mBanks[kMaxBankContainers] = {};
  u32 mCurrentBankList[kMaxBanksPerCategory] = {};
  u32 mCurrentBankCount = 0;
  u32 mVersion0 = 0;
  u32 mGroup2 = 0;
  u32 mPreloadBanks = 1;
  u32 mSimple = 0;
  u32 mCurrentSound = 0;

 private:
  QvMapStreamer() = default;
  bool ReadNewLayout(CCategoryContainer& category, u8* block, u32 size, u32 version);
  bool ReadOldLayout(CCategoryContainer& category, u8* block, u32 size, u32 version);
  // Replaces a sample's 1-based bank field by the global index; false when it cannot be.
  bool TranslateBank(CCategoryContainer& category, qvmap::SampleRecord& sample);
};
