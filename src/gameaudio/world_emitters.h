// The emitters of the circuit and the race: swish points, reverb zones, crowd zones, collisions,
// the pit crews and the frontend's menu sounds.
#pragma once

#include "gameaudio/ambience_file.h"
#include "gameaudio/audio_handlers.h"
#include "gameaudio/emitter.h"

namespace GameAudio {

// A whoosh when a player's camera passes a swish point at speed.
class CSwish : public CEmitter {
 public:
  explicit CSwish(const EmitterDesc& d) : mpBegin(d.mpAmbienceBegin), mpEnd(d.mpAmbienceEnd) {}
  s32 Activate() override { return 1; }
  void Update() override;
  void Deactivate() override;
  void DebugDraw() override;
  s32 IsKind(const EmitterDesc& d) override { return d.mEmitterKind == EMITTER_SWISH; }
  u32 mHandles[4] = {};
  const AmbienceRecord* mpBegin;
  const AmbienceRecord* mpEnd;
};

// The zone reverb while the first player's camera is under cover, and the under-cover flag.
class CReverbPoint : public CEmitter {
 public:
  explicit CReverbPoint(const EmitterDesc& d) : mpBegin(d.mpAmbienceBegin), mpEnd(d.mpAmbienceEnd) {}
  s32 Activate() override;
  void Update() override;
  void Deactivate() override;
  s32 IsKind(const EmitterDesc& d) override { return d.mEmitterKind == EMITTER_REVERB; }
  CHandler_Commentary mCommentary;
  s32 mActive = 0;
  const AmbienceRecord* mpBegin;
  const AmbienceRecord* mpEnd;
};
// The reverb command's settings (default and zone).
void ApplyReverb(bool zone);

struct CrowdZone {
  const AmbienceRecord* mpRecord = nullptr;
  u32 mLoop = 0;
  u32 mCheer = 0;
  s32 mInRange = 0;
  s32 mCheerCountdown = 0;
  f32 mRangeSquared = 0.0f;
  f32 mNearest = 0.0f;
  f32 mLength = 0.0f;
  f32 mMid[3] = {};
  f32 mStart[3] = {};
  f32 mSound[3] = {};
  f32 mSum[3] = {};
  s32 mCount = 0;
  f32 mAxis[2] = {};  // unit direction of the zone on the ground plane (the frame's rotation)
  f32 mRadius = 0.0f;
  f32 mNearestPoint[3] = {};
};

// Crowd loops and cheers of the stands near the listeners.
class CCrowd : public CEmitter {
 public:
  explicit CCrowd(const EmitterDesc& d);
  ~CCrowd() override;
  s32 Activate() override {
    mActive = 1;
    return 1;
  }
  void Update() override;
  void Deactivate() override;
  void DebugDraw() override;
  s32 IsKind(const EmitterDesc& d) override { return d.mEmitterKind == EMITTER_CROWD; }
  // The zone's sound position for a listener at L (also its nearest axis point).
  static void SoundPosition(CrowdZone& z, const f32* listener, f32* out);
  CrowdZone* mpZones = nullptr;
  s32 mZoneCount = 0;
  s32 mActive = 0;

 private:
  void ZoneSound(CrowdZone& z);
};

// Impact, scrape and marker-board sounds.
class CCrunch : public CEmitter {
 public:
  s32 Activate() override;
  void Update() override;
  void Deactivate() override;
  s32 IsKind(const EmitterDesc& d) override { return d.mEmitterKind == EMITTER_CRASH; }
  void HandleCollision(const PhysicsCollisionRecord& r);
  CHandler_PhysicsCollision mCollisions;
  CHandler_MarkerBoardCollision mMarkerBoard;
  u32 mImpact = 0;
  u32 mScrape[4] = {};
  s32 mTouched[4] = {};
  s32 mCountdown[4] = {};
  u32 mCategory = 0;
};

// The pit crews' tools, through ten actors.
class CPitEmit : public CEmitter {
 public:
  struct CPitActor {
    s32 mIdentity = 0;
    u32 mHandle = 0;
    void HandleEvent(s32 event, const f32* position);
  };
  ~CPitEmit() override;
  s32 Activate() override;
  void Update() override;
  void Deactivate() override;
  s32 IsKind(const EmitterDesc& d) override { return d.mEmitterKind == EMITTER_PITS; }
  s32 mActive = 0;
  CHandler_PitSound mHandler;
  CPitActor mActors[10];
};

// The menu sounds, the challenge cues and the frontend music.
class CFrontend2 : public CEmitter {
 public:
  explicit CFrontend2(s32 language) : mLanguage(language) {}
  s32 Activate() override;
  void Update() override;
  void Deactivate() override;
  s32 IsKind(const EmitterDesc& d) override { return d.mEmitterKind == EMITTER_FRONTEND; }
  s32 mActive = 0;
  u32 mMenuSound = 0;
  u32 mMusic = 0;
  CHandler_FRONTEND_SOUND mFrontendSound;
  CHandler_CHALLENGE_SOUND mChallengeSound;
  s32 mUnused[3] = {};
  s32 mLanguage;
};

}  // namespace GameAudio
