/*
 * Loads sound categories from their two map files and keeps them, with the banks they share, in
 * tables of reference-counted containers. RegisterCatagory reserves a slot, then RegisterBankData
 * builds mCurrentBankList, which the sound map needs next, because its samples name banks by
 * position in that list. The new layout is used in place through table indices, the old one gets
 * addresses written into its records, and a category of plain one-sample sounds keeps four small
 * records instead of the file. The CCategoryContainer accessors hide these three forms from
 * callers.
 */
#include "audio/ddlayer/map_streamer.h"

#include <cstdio>
#include <cstring>

#include "audio/ddlayer/sound_manager.h"
#include "audio/engine/mem_alloc.h"
#include "audio/engine/text.h"

namespace {

constexpr char kQvSource[] = "shared/DDLayer/Dev/MapStreamer";
constexpr u32 kStackMapBytes = 256;

using qvmap::CategoryDescriptor;
using qvmap::ElementRecord;
using qvmap::LinkRecord;
using qvmap::SampleRecord;
using qvmap::SoundRecord;

// Not an address to follow: it only keeps slot 0 non-null. Category() refuses index 0 and the
// loops over mCategories start at 1, so it is not dereferenced.
CCategoryContainer* MarkerSlot() { return reinterpret_cast<CCategoryContainer*>(std::uintptr_t{kUnusedSlotMarker}); }

// Old-layout records hold addresses in their 32-bit fields, so PointerOf and FieldOf work only for
// memory whose addresses fit in 32 bits.
template <typename T>
T* PointerOf(u32 field) {
  return reinterpret_cast<T*>(static_cast<std::uintptr_t>(field));
}

template <typename T>
u32 FieldOf(T* pointer) {
  return Addr32<T>(pointer).mValue;
}

bool ReadWhole(QvFile& file, void* buffer, u32 size) { return file.Read(buffer, size, 1) == static_cast<s32>(size); }

}  // namespace

// ---------------------------------------------------------------------------------------------

CBankContainer::~CBankContainer() {
  if (mpBank) mpBank->Release();
  mpBank = nullptr;
}

CCategoryContainer::CCategoryContainer(u32 index, const char* path) : mIndex(index) {
  QV_ASSERT(std::strlen(path) < kContainerNameSize, "");
  CopyText(mName, kContainerNameSize, path);
}

CCategoryContainer::~CCategoryContainer() {
  QvMapStreamer& streamer = QvMapStreamer::Instance();
  for (u32 i = 0; i < mBankCount; ++i) streamer.ReleaseBank(mBanks[i]);
  streamer.UnloadCatagory(this);
  AudioFree(mpMapBuffer);
  mpMapBuffer = nullptr;
}

CategoryDescriptor* CCategoryContainer::Descriptor() {
  if (IsDirect()) return &mDirect[0].mDescriptor;
  if (mpNewHeader) {
    const auto* tables = reinterpret_cast<const qvmap::SoundMapTables*>(mpNewHeader);
    return reinterpret_cast<CategoryDescriptor*>(mpNewHeader + tables->mDescriptor);
  }
  return mpOldDescriptor;
}

// In the direct form the four records are reused in turn, and the wanted id is written into the
// next one as both sound and sample number. A returned record keeps its id for the next three
// calls and is overwritten by the fourth. In the other forms a sound without elements counts as
// not found.
SoundRecord* CCategoryContainer::FindSound(const QvAudioEvent& event) {
  const u32 id = event.GetSound();
  if (id == 0) return nullptr;
  if (IsDirect()) {
    mDirectRing = (mDirectRing + 1) % 4;
    DirectRecord& r = mDirect[mDirectRing];
    r.mSound.mId = id;
    r.mSample.mSample = id;
    return &r.mSound;
  }
  CategoryDescriptor* d = Descriptor();
  if (!d) return nullptr;
  for (u32 i = 0; i < d->mSoundCount; ++i) {
    SoundRecord* s = mpNewHeader ? reinterpret_cast<SoundRecord*>(mpSounds) + d->mFirstSound + i
                                 : PointerOf<SoundRecord>(d->mFirstSound) + i;
    if (s->mId == id && s->mElementCount != 0) return s;
  }
  return nullptr;
}

// A direct record has one element, found by matching the address of its sound, so a SoundRecord
// copied elsewhere gives null here.
ElementRecord* CCategoryContainer::Element(SoundRecord* sound, u32 k) {
  if (!sound || k >= sound->mElementCount) return nullptr;
  if (IsDirect()) {
    for (auto& r : mDirect)
      if (&r.mSound == sound) return &r.mElement;
    return nullptr;
  }
  if (mpNewHeader) return reinterpret_cast<ElementRecord*>(mpElements) + sound->mFirstElement + k;
  return PointerOf<ElementRecord>(sound->mFirstElement) + k;
}

SampleRecord* CCategoryContainer::Sample(ElementRecord* element, u32 k) {
  if (!element || k >= element->mSampleCount) return nullptr;
  if (IsDirect()) {
    for (auto& r : mDirect)
      if (&r.mElement == element) return &r.mSample;
    return nullptr;
  }
  if (mpNewHeader) return reinterpret_cast<SampleRecord*>(mpSamples) + element->mFirstSample + k;
  return PointerOf<SampleRecord>(element->mFirstSample) + k;
}

LinkRecord* CCategoryContainer::Link(ElementRecord* element, u32 k) {
  if (IsDirect()) {
    QV_ASSERT(false, "");
    return nullptr;
  }
  if (!element || k >= element->mLinkCount) return nullptr;
  if (mpNewHeader) return reinterpret_cast<LinkRecord*>(mpLinks) + element->mFirstLink + k;
  return PointerOf<LinkRecord>(element->mFirstLink) + k;
}

// New-layout links hold a 0-based index into the whole element table; old-layout links hold the
// address that ReadOldLayout made from a 1-based number within the sound.
ElementRecord* CCategoryContainer::LinkElement(LinkRecord* link) {
  if (IsDirect()) {
    QV_ASSERT(false, "");
    return nullptr;
  }
  if (!link) return nullptr;
  if (mpNewHeader) return reinterpret_cast<ElementRecord*>(mpElements) + link->mElement;
  return PointerOf<ElementRecord>(link->mElement);
}

// The position comes from pointer distance: in a sound of 3 elements, one that lies 84 bytes after
// the first has index 2 (42 bytes a record), and one 126 bytes after it gives -1.
s32 CCategoryContainer::ElementIndex(SoundRecord* sound, ElementRecord* element) {
  if (!sound || !element) return -1;
  ElementRecord* first = Element(sound, 0);
  if (!first) return -1;
  const std::ptrdiff_t index = element - first;
  return index >= 0 && index < static_cast<std::ptrdiff_t>(sound->mElementCount) ? static_cast<s32>(index) : -1;
}

// Keeps the list free of duplicates, which the destructor relies on to release each bank once.
void CCategoryContainer::AddIfNotAlreadyExists(u32 bank) {
  if (mBankCount >= kMaxBanksPerCategory) {
    QV_ASSERT(false,
              "CCategoryContainer::AddIfNotAlreadyExists() : Too many banks for one category - need to increase "
              "eMaxBanksList value");
    return;
  }
  for (u32 i = 0; i < mBankCount; ++i)
    if (mBanks[i] == bank) return;
  mBanks[mBankCount++] = static_cast<u8>(bank);
}

// ---------------------------------------------------------------------------------------------

namespace {
bool gStreamerExists = false;
}

QvMapStreamer& QvMapStreamer::Instance() {
  static QvMapStreamer streamer = [] {
    QvMapStreamer s;
    s.mCategories[0] = MarkerSlot();
    gStreamerExists = true;
    return s;
  }();
  return streamer;
}

bool QvMapStreamer::Exists() { return gStreamerExists; }

CCategoryContainer* QvMapStreamer::Category(u32 index) {
  if (index == 0 || index >= kMaxCategories) return nullptr;
  return mCategories[index];
}

CBankContainer* QvMapStreamer::BankContainer(u32 index) { return index < kMaxBankContainers ? mBanks[index] : nullptr; }

// A category already loaded under the same path gains a reference and reports its old index
// without reading files, so each success needs its own unload. Folder and name are compared as
// joined text, case included.
s32 QvMapStreamer::RegisterCatagory(const char* folder, const char* name, u32* out) {
  if (!name) {
    QV_ASSERT(false, "QvMapStreamer::RegisterCatagory() : NULL name specified!");
    return 0;
  }
  // Longer than a stored name may be, so the length test further down still sees a path that is
  // too long instead of one cut to fit.
  char path[kContainerNameSize + 64];
  JoinText(path, sizeof path, folder, name);
  for (u32 i = 1; i < kMaxCategories; ++i) {
    if (mCategories[i] && std::strcmp(mCategories[i]->mName, path) == 0) {
      mCategories[i]->AddRef();
      if (out) *out = i;
      return 1;
    }
  }
  AUDIO_GUARD();
  u32 slot = 0;
  for (u32 i = 1; i < kMaxCategories && !slot; ++i)
    if (!mCategories[i]) slot = i;
  if (!slot) {
    QV_ASSERT(false, "SOUND - out of category indexes");
    return 0;
  }
  if (std::strlen(path) >= kContainerNameSize) {
    QV_ASSERT(false, "");
    return 0;
  }
  // RegisterSFXData finds the container through mCurrentCategory and the table, and the destructor
  // expects the container in its slot, so both have to be set before loading.
  mCurrentCategory = slot;
  CCategoryContainer* container = AudioNew<CCategoryContainer>("CCategoryContainer", slot, path);
  if (!container) return 0;
  mCategories[slot] = container;
  char file[sizeof path + 16];
  JoinText(file, sizeof file, path, qvmap::kBankMapName);
  bool ok = RegisterBankData(file, folder) != 0;
  if (ok) {
    JoinText(file, sizeof file, path, qvmap::kSoundMapName);
    ok = RegisterSFXData(file, out) != 0;
  }
  if (!ok) {
    container->Release();
    mCategories[slot] = nullptr;
    return 0;
  }
  return 1;
}

// Copies names and flags out of the checked file before it touches the bank table, so a malformed
// map changes no bank. After the header and entries comes one name record per entry, a 4-byte
// length and its text; with 3 entries the names start at 28 + 3 * 11 = 61.
s32 QvMapStreamer::RegisterBankData(const char* fileName, const char* bankFolder) {
  QvFile file;
  auto fail = [&] {
    gQvPrint("could not load bank map %s", fileName);
    QV_ASSERT(false, "QvMapStreamer :: RegisterBankData() : failed to load bank.map");
    file.Close();
    return 0;
  };
  if (!file.OpenDisc(fileName, 0)) return fail();
  const s32 size = file.Size();
  if (size < static_cast<s32>(sizeof(qvmap::BankMapHeader))) return fail();
  u8 stackBuffer[kStackMapBytes];
  u8* data = size < static_cast<s32>(kStackMapBytes)
                 ? stackBuffer
                 : static_cast<u8*>(AudioAlloc(static_cast<u32>(size), "QvMapStreamer::data"));
  if (!data) return fail();
  auto release = [&] {
    if (data != stackBuffer) AudioFree(data);
  };
  const u32 bytes = static_cast<u32>(size);
  qvmap::BankMapHeader header;
  if (!ReadWhole(file, data, bytes)) {
    release();
    return fail();
  }
  std::memcpy(&header, data, sizeof header);
  if (std::memcmp(header.mId, qvmap::kBankMapId, sizeof header.mId) != 0) {
    release();
    return fail();
  }
  // Every entry, then its name record, must lie inside the file.
  const u64 entriesEnd = sizeof header + static_cast<u64>(header.mCount) * sizeof(qvmap::BankMapEntry);
  if (entriesEnd > bytes) {
    release();
    return fail();
  }
  const u32 count = header.mCount;
  u64 at = entriesEnd;
  // Copied out so that the map buffer is gone before bank containers are allocated and preloaded
  // banks opened.
  char names[kMaxBanksPerCategory * 4][kContainerNameSize];
  u8 flags[kMaxBanksPerCategory * 4];
  if (count > kMaxBanksPerCategory * 4) {
    release();
    return fail();
  }
  for (u32 i = 0; i < count; ++i) {
    u32 length = 0;
    if (at + 4 > bytes) {
      release();
      return fail();
    }
    std::memcpy(&length, data + at, 4);
    at += 4;
    if (at + length > bytes) {
      release();
      return fail();
    }
    const char* text = reinterpret_cast<const char*>(data + at);
    // For the 6 characters a\bank the scan stops at the backslash, start becomes 2 and the bank is
    // named "bank"; without a backslash the whole text counts.
    u32 start = 0;
    // Only the part after the last backslash names the bank; the scan starts at the last byte.
    for (u32 j = length; j > 0; --j) {
      if (text[j - 1] == '\\') {
        start = j;
        break;
      }
    }
    const u32 n = length - start < kContainerNameSize - 1 ? length - start : kContainerNameSize - 1;
    std::memcpy(names[i], text + start, n);
    names[i][n] = 0;
    qvmap::BankMapEntry entry;
    std::memcpy(&entry, data + sizeof header + i * sizeof entry, sizeof entry);
    flags[i] = entry.mFlags;
    at += length;
  }
  release();
  file.Close();
  mCurrentBankCount = 0;
  for (u32 i = 0; i < count; ++i) {
    char bankName[kContainerNameSize * 2];
    // A global bank gets its name from the sound manager's prefix rather than the category's
    // folder, so categories in different folders find the same container.
    if (flags[i] & qvmap::kBankGlobal) {
      QV_ASSERT(gpSoundManager, "");
      JoinText(bankName, sizeof bankName, gpSoundManager ? gpSoundManager->mPrefix : "", "Global/", names[i]);
    } else {
      JoinText(bankName, sizeof bankName, bankFolder, names[i]);
    }
    s32 existing = -1;
    for (u32 b = 0; b < kMaxBankContainers; ++b)
      if (mBanks[b] && std::strcmp(mBanks[b]->mName, bankName) == 0) existing = static_cast<s32>(b);
    if (existing >= 0) {
      if (mCurrentBankCount >= kMaxBanksPerCategory) {
        QV_ASSERT(false, "");
        continue;
      }
      mCurrentBankList[mCurrentBankCount++] = static_cast<u32>(existing);
      mBanks[existing]->AddRef();
      continue;
    }
    if (std::strlen(bankName) >= kContainerNameSize) {
      QV_ASSERT(false, "");
      continue;
    }
    s32 slot = -1;
    for (u32 b = 0; b < kMaxBankContainers && slot < 0; ++b)
      if (!mBanks[b]) slot = static_cast<s32>(b);
    if (slot < 0) {
      QV_ASSERT(false, "SOUND - out of bank indexes");
      continue;
    }
    if (mCurrentBankCount >= kMaxBanksPerCategory) {
      QV_ASSERT(false, "");
      continue;
    }
    CBankContainer* container = AudioNew<CBankContainer>("CBankContainer");
    if (!container) continue;
    container->mFlags = flags[i];
    CopyText(container->mName, kContainerNameSize, bankName);
    mBanks[slot] = container;
    mCurrentBankList[mCurrentBankCount++] = static_cast<u32>(slot);
    if (mPreloadBanks && gpSoundManager) gpSoundManager->GetBank(static_cast<u32>(slot));
  }
  return 1;
}

// Turns the file's 1-based bank number into an index of mBanks, in place: with a current list of
// {5, 9} a sample naming bank 2 gets 9. A second run would translate the result again, so the
// readers call it once per sample, and they skip bank 0 beforehand.
bool QvMapStreamer::TranslateBank(CCategoryContainer& category, SampleRecord& sample) {
  if (sample.mBank == 0) {
    QV_ASSERT(false, "");
    return false;
  }
  if (sample.mBank > mCurrentBankCount) {
    gQvPrint("QvMapStreamer : sound map names bank %d of %d\n", sample.mBank, mCurrentBankCount);
    return false;
  }
  sample.mBank = static_cast<u16>(mCurrentBankList[sample.mBank - 1] & 0xFFFF);
  category.AddIfNotAlreadyExists(sample.mBank);
  return true;
}

// Checks each table and reference against the file before the category gets a pointer to it.
// Offsets count from the header base, 20 bytes into the block, and so does `room`. On false the
// block still belongs to the caller; on true the category owns it.
bool QvMapStreamer::ReadNewLayout(CCategoryContainer& category, u8* block, u32 size, u32) {
  if (size < qvmap::kHeaderBase + sizeof(qvmap::SoundMapTables)) return false;
  u8* base = block + qvmap::kHeaderBase;
  qvmap::SoundMapTables t;
  std::memcpy(&t, base, sizeof t);
  const u64 room = size - qvmap::kHeaderBase;
  // The tables follow one another: descriptor, sounds, elements, samples, links to the end.
  if (!(t.mDescriptor + sizeof(CategoryDescriptor) <= static_cast<u64>(t.mSounds) && t.mSounds <= t.mElements &&
        t.mElements <= t.mSamples && t.mSamples <= t.mLinks && t.mLinks <= room))
    return false;
  // A remainder means a cut-off record. The subtractions cannot wrap, as the order was checked
  // just above. Sounds at 52 and elements at 92 make (92 - 52) / 20 = 2 sounds.
  if ((t.mElements - t.mSounds) % sizeof(SoundRecord) || (t.mSamples - t.mElements) % sizeof(ElementRecord) ||
      (t.mLinks - t.mSamples) % sizeof(SampleRecord) || (room - t.mLinks) % sizeof(LinkRecord))
    return false;
  const u32 sounds = (t.mElements - t.mSounds) / sizeof(SoundRecord);
  const u32 elements = (t.mSamples - t.mElements) / sizeof(ElementRecord);
  const u32 samples = (t.mLinks - t.mSamples) / sizeof(SampleRecord);
  const u32 links = static_cast<u32>((room - t.mLinks) / sizeof(LinkRecord));
  auto* d = reinterpret_cast<CategoryDescriptor*>(base + t.mDescriptor);
  auto* soundTable = reinterpret_cast<SoundRecord*>(base + t.mSounds);
  auto* elementTable = reinterpret_cast<ElementRecord*>(base + t.mElements);
  auto* sampleTable = reinterpret_cast<SampleRecord*>(base + t.mSamples);
  auto* linkTable = reinterpret_cast<LinkRecord*>(base + t.mLinks);
  // Computed in 64 bits, so a huge first index cannot wrap round to a small sum. Of 5 records,
  // first 3 with count 2 passes (5 <= 5) and first 4 with count 2 fails.
  auto within = [](u64 first, u64 count, u64 total) { return first + count <= total; };
  if (!within(d->mFirstSound, d->mSoundCount, sounds)) return false;
  for (u32 i = 0; i < sounds; ++i)
    if (!within(soundTable[i].mFirstElement, soundTable[i].mElementCount, elements)) return false;
  for (u32 i = 0; i < elements; ++i) {
    const ElementRecord& e = elementTable[i];
    if (!within(e.mFirstSample, e.mSampleCount, samples) || !within(e.mFirstLink, e.mLinkCount, links)) return false;
  }
  for (u32 i = 0; i < links; ++i)
    if (linkTable[i].mElement >= elements) return false;
  // The walk goes over the sample table and not through the elements, so a sample that two
  // elements share is translated once. A bank of 0 stays 0 and claims no bank.
  for (u32 i = 0; i < samples; ++i) {
    SampleRecord& s = sampleTable[i];
    QV_ASSERT(s.mDuration != 0, "");
    if (s.mBank == 0) {
      QV_ASSERT(false, "");
      continue;
    }
    if (!TranslateBank(category, s)) return false;
  }
  category.mpNewHeader = base;
  category.mpSounds = reinterpret_cast<u8*>(soundTable);
  category.mpElements = reinterpret_cast<u8*>(elementTable);
  category.mpSamples = reinterpret_cast<u8*>(sampleTable);
  category.mpLinks = reinterpret_cast<u8*>(linkTable);
  category.mElementCount = elements;
  category.mpMapBuffer = block;
  return true;
}

// Walks the file once from front to back and writes addresses into the first-sound, first-element,
// first-sample and link fields as it meets the records, so the block must not move afterwards.
bool QvMapStreamer::ReadOldLayout(CCategoryContainer& category, u8* block, u32 size, u32 version) {
  if (size < 0x1C) return false;
  u32 descriptors = 0;
  std::memcpy(&descriptors, block + 0x18, 4);
  u64 at = 0x1C + static_cast<u64>(descriptors) * sizeof(CategoryDescriptor);
  if (descriptors == 0 || at > size) return false;
  // Hands out the next piece of the block, or null when it would run past the end. With one
  // descriptor the sounds start at 28 + 24 = 52, and two sounds move `at` to 92. A count of 0
  // gives an empty piece, not null.
  auto take = [&](u64 bytes) -> u8* {
    if (at + bytes > size) return nullptr;
    u8* p = block + at;
    at += bytes;
    return p;
  };
  bool simple = true;
  auto* d = reinterpret_cast<CategoryDescriptor*>(block + 0x1C);
  for (u32 di = 0; di < descriptors; ++di) {
    CategoryDescriptor& desc = d[di];
    mGroup2 = (desc.mGroupWord & 0x4) ? 1 : 0;
    auto* sounds = reinterpret_cast<SoundRecord*>(take(static_cast<u64>(desc.mSoundCount) * sizeof(SoundRecord)));
    if (!sounds) return false;
    desc.mFirstSound = FieldOf(sounds);
    // All elements of a descriptor's sounds stand before the first sample, so this loop has to
    // finish before the next one takes samples and links.
    for (u32 si = 0; si < desc.mSoundCount; ++si) {
      auto* elements =
          reinterpret_cast<ElementRecord*>(take(static_cast<u64>(sounds[si].mElementCount) * sizeof(ElementRecord)));
      if (!elements) return false;
      sounds[si].mFirstElement = FieldOf(elements);
    }
    for (u32 si = 0; si < desc.mSoundCount; ++si) {
      SoundRecord& sound = sounds[si];
      mCurrentSound = sound.mId;
      auto* elements = PointerOf<ElementRecord>(sound.mFirstElement);
      u32 previousTotal = 0;
      for (u32 ei = 0; ei < sound.mElementCount; ++ei) {
        ElementRecord& e = elements[ei];
        if (mGroup2) e.mVolumeMin = e.mVolumeMax = 127;
        if (version == 0) {
          // Version 0 keeps running totals of the weights.
          const u32 total = e.mWeight;
          // Totals of 30, 50 and 100 become weights of 30, 20 and 50.
          if (ei > 0) e.mWeight = total - previousTotal;
          previousTotal = total;
        }
        auto* samples = reinterpret_cast<SampleRecord*>(take(static_cast<u64>(e.mSampleCount) * sizeof(SampleRecord)));
        auto* links = samples ? reinterpret_cast<LinkRecord*>(take(static_cast<u64>(e.mLinkCount) * sizeof(LinkRecord)))
                              : nullptr;
        if (!samples || !links) return false;
        e.mFirstSample = FieldOf(samples);
        e.mFirstLink = FieldOf(links);
        for (u32 k = 0; k < e.mSampleCount; ++k) {
          if (samples[k].mDuration == 0) QV_ASSERT(false, "QvMapStreamer::ReadSounds() : Found a zero length sample!");
          if (samples[k].mBank > kMaxBanksPerCategory) {
            QV_ASSERT(false, "");
            return false;
          }
          if (samples[k].mBank == 0) {
            QV_ASSERT(false, "");
            continue;
          }
          if (!TranslateBank(category, samples[k])) return false;
        }
        for (u32 k = 0; k < e.mLinkCount; ++k) {
          // Within its sound, 1-based.
          const u32 target = links[k].mElement;
          if (target == 0 || target > sound.mElementCount) {
            QV_ASSERT(false, "");
            return false;
          }
          links[k].mElement = FieldOf(elements + (target - 1));
        }
        // `simple` survives only if every sound has one element with one sample whose number
        // equals the sound's id, so that the id alone tells which sample to play.
        if (e.mSampleCount != 1 || ei > 0) simple = false;
      }
      if (sound.mElementCount != 1) simple = false;
      if (sound.mElementCount == 1 && elements[0].mSampleCount == 1 &&
          PointerOf<SampleRecord>(elements[0].mFirstSample)->mSample != sound.mId)
        simple = false;
      // Flags 0x6, list and multi together, become 0xA: the multi bit goes and the looping bit
      // comes, while the list bit stays.
      if ((sound.mFlags & 6) == 6 && sound.mElementCount == 1 && elements[0].mSampleCount == 1 &&
          elements[0].mLinkCount == 0 && elements[0].mWord16 == 0 && elements[0].mWord18 == 0) {
        // A one-element list is a looping single sound.
        sound.mFlags = static_cast<u16>((sound.mFlags & ~qvmap::kSoundMulti) | qvmap::kSoundLooping);
      }
    }
  }
  mSimple = simple ? 1 : 0;
  CategoryDescriptor& first = d[0];
  if (simple && first.mSoundCount > 0) {
    auto* sound = PointerOf<SoundRecord>(first.mFirstSound);
    auto* element = PointerOf<ElementRecord>(sound->mFirstElement);
    auto* sample = PointerOf<SampleRecord>(element->mFirstSample);
    // Each copy is pointed at its own parts, since the copied addresses lead into the block that
    // is freed below. All four begin as the first sound, and FindSound writes the id later.
    for (auto& r : category.mDirect) {
      r.mDescriptor = first;
      r.mSound = *sound;
      r.mElement = *element;
      r.mSample = *sample;
      r.mDescriptor.mFirstSound = FieldOf(&r.mSound);
      r.mSound.mFirstElement = FieldOf(&r.mElement);
      r.mElement.mFirstSample = FieldOf(&r.mSample);
      r.mInUse = 1;
    }
    AudioFree(block);
    category.mpOldDescriptor = nullptr;
    category.mpMapBuffer = nullptr;
    return true;
  }
  category.mpOldDescriptor = &first;
  category.mpMapBuffer = block;
  return true;
}

// Reads the whole sound map into one block and lets the version choose the reader. On success the
// reader has either given the block to the category or freed it. `out` is written only on success.
s32 QvMapStreamer::RegisterSFXData(const char* fileName, u32* out) {
  QvFile file;
  if (!file.OpenDisc(fileName, 0)) return 0;
  const s32 size = file.Size();
  if (size < static_cast<s32>(sizeof(qvmap::SoundMapHeader))) return 0;
  u8* block = static_cast<u8*>(AudioAlloc(static_cast<u32>(size), "QvMapStreamer::pData"));
  if (!block) {
    gQvPrint("QvMapStreamer :: RegisterSFXData : ERROR - Out of memory!\n");
    return 0;
  }
  CCategoryContainer* category = Category(mCurrentCategory);
  qvmap::SoundMapHeader header;
  bool ok = category && ReadWhole(file, block, static_cast<u32>(size));
  if (ok) {
    std::memcpy(&header, block, sizeof header);
    ok = std::memcmp(header.mId, qvmap::kSoundMapId, sizeof header.mId) == 0;
  }
  if (ok) {
    mVersion0 = header.mVersion == 0 ? 1 : 0;
    ok = header.mVersion >= qvmap::kNewLayoutVersion
             ? ReadNewLayout(*category, block, static_cast<u32>(size), header.mVersion)
             : ReadOldLayout(*category, block, static_cast<u32>(size), header.mVersion);
    if (!ok) gQvPrint("QvMapStreamer :: RegisterSFXData : %s is malformed\n", fileName);
  }
  if (!ok) {
    // The readers set mpMapBuffer only as one of their last steps before success, so after a
    // failure the block is still this function's to free. Clearing the pointers leaves the
    // container's destructor nothing of it to free again.
    if (!category || category->mpMapBuffer != block) AudioFree(block);
    if (category) {
      category->mpMapBuffer = nullptr;
      category->mpNewHeader = nullptr;
      category->mpOldDescriptor = nullptr;
    }
    return 0;
  }
  if (out) *out = mCurrentCategory;
  return 1;
}

void QvMapStreamer::UnloadCatagory(CCategoryContainer* container) {
  if (!container || container->mIndex >= kMaxCategories || mCategories[container->mIndex] != container) {
    QV_ASSERT(false, "QvMapStreamer::UnloadCatagory() : Unknown Category!");
    return;
  }
  mCategories[container->mIndex] = nullptr;
}

// Drops one reference; the slot empties through the destructor only when the last one goes, so 1
// does not mean that the category is gone.
s32 QvMapStreamer::UnloadCategory(u32 index) {
  AUDIO_GUARD();
  CCategoryContainer* container = Category(index);
  if (!container) return 0;
  container->Release();
  return 1;
}

// The slot is cleared only when Release returns 0, that is when the container is gone; otherwise
// others still hold it.
void QvMapStreamer::ReleaseBank(u32 index) {
  CBankContainer* bank = BankContainer(index);
  if (!bank) return;
  if (bank->Release() == 0) mBanks[index] = nullptr;
}

// Categories go before banks, since their destructors give back banks through mBanks. Each inner
// loop drops references until Release returns 0, and the break keeps a destroyed container from
// being touched again.
void QvMapStreamer::ReleaseAll() {
  for (u32 i = 1; i < kMaxCategories; ++i) {
    while (CCategoryContainer* c = Category(i)) {
      if (c->Release() == 0) break;
    }
    mCategories[i] = nullptr;
  }
  for (u32 i = 0; i < kMaxBankContainers; ++i) {
    while (CBankContainer* b = mBanks[i]) {
      if (b->Release() == 0) break;
    }
    mBanks[i] = nullptr;
  }
}
