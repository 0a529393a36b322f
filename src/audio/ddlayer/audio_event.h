// The game's sound events as the audio body reads them: a category number (bit 31 marks a
// car-engine category), a sound number, a position and a flag word, read through the virtual
// operations. A QvAudioEventList is a sentence: a list of (category, sound) pairs played one
// after the other as one sound.
#pragma once

#include "audio/engine/system_config.h"
#include "platform/ee/types.h"

class QvAudioEvent {
 public:
  QvAudioEvent() = default;
  QvAudioEvent(u32 category, u32 sound, const QvVector& position = {}, u32 flags = 0)
      : mCategory(category), mSound(sound), mPosition(position), mFlags(flags) {}
  virtual ~QvAudioEvent() = default;
  virtual s32 IsList() const { return 0; }
  virtual u32 GetCategory() const { return mCategory; }
  virtual u32 GetSound() const { return mSound; }
  virtual const QvVector* GetPosition() const { return &mPosition; }

  u32 mCategory = 0;
  u32 mSound = 0;
  QvVector mPosition;
  u32 mFlags = 0;
};

struct QvAudioEventPair {
  u32 mCategory;
  u32 mSound;
};

class QvAudioEventList : public QvAudioEvent {
 public:
  QvAudioEventList(const QvAudioEventPair* pairs, u32 count, const QvVector& position = {})
      : QvAudioEvent(count ? pairs[0].mCategory : 0, count ? pairs[0].mSound : 0, position),
        mpPairs(pairs),
        mCount(count) {}
  s32 IsList() const override { return 1; }
  u32 GetCategory() const override { return mCount ? mpPairs[0].mCategory : 0; }
  u32 GetSound() const override { return mCount ? mpPairs[0].mSound : 0; }

  const QvAudioEventPair* mpPairs;
  u32 mCount;
};
