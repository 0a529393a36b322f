// DECALRENDER: the line markings the challenge mode lays on the circuit (a start line, a finish
// line, a pit line). Each CHALLENGE_DECAL_ISSUED message adds one decal, up to ten; every pass
// draws the circuit parts under each decal again in the decal's material, its texture projected
// straight down onto the surface.
//
// HELIRENDER: the helicopter's body and rotor models. Its draw is switched off in the program
// (the enable word stays 0 and nothing sends the helicopters' positions); switched on, it draws
// every helicopter the bridge holds with its rotor turning.
//
// Init at every race start, Reinit at session restarts, Clean at the end. One static object each;
// main thread only.
#pragma once

#include "core/message_kernel.h"
#include "platform/ee/types.h"
#include "render/engine/model.h"
#include "render/engine/render_root.h"

struct ScreenPass;

constexpr int kMaxDecals = 10;
constexpr s32 kDecalLayer = 14;
constexpr s32 kHeliLayer = 22;
constexpr u32 kDecalTextureFlags = 0x1C0000;
// Metres the decal's centre is raised before it is projected down, and the projection box's half
// height around that centre: the surface may lie up to a metre above or three below the raised
// centre and still take the decal.
constexpr f32 kDecalRaise = 1.0f;
constexpr f32 kDecalHalfHeight = 2.0f;

enum DecalKind : s32 { kDecalStartLine = 0, kDecalFinishLine = 1, kDecalPitLine = 7, kDecalKindSlots = 8 };

extern const char kTooManyDecals[];

// The payload of CHALLENGE_DECAL_ISSUED. An axis is a direction whose length is the decal's half
// length along it (w not read).
struct ChallengeDecal {
  s32 mKind;
  u8 mUnread[12];
  f32 mCentre[4];
  f32 mAlong[4];
  f32 mAcross[4];
};
static_assert(sizeof(ChallengeDecal) == 64);
static_assert(offsetof(ChallengeDecal, mCentre) == 16);
static_assert(offsetof(ChallengeDecal, mAlong) == 32);
static_assert(offsetof(ChallengeDecal, mAcross) == 48);

class DECALRENDER;

class ChallengeDecalHandler : public MESSAGE_HANDLER {
 public:
  explicit ChallengeDecalHandler(DECALRENDER* owner) : mpOwner(owner) {}
  // Keeps the decal, or refuses it with a message when ten are held.
  void Handle(void* record) override;
  DECALRENDER* mpOwner;
};

class DECALRENDER : public RenderModule {
 public:
  const char* ModuleName() const override { return "DECALRENDER"; }
  void Init(const char*) override { Init(); }
  void Draw(RenderCall call, ScreenPass* pass, ScreenPassList*) override {
    if (call == RenderCall::kPassEffects) Draw(pass);
  }
  // Chains the handler, loads the three line textures and makes their materials; then Reinit.
  void Init();
  // No decals.
  void Reinit() override { mCount = 0; }
  // Unchains the handler.
  void Clean() override;
  // One pass: every held decal projected onto the circuit parts beneath it.
  void Draw(ScreenPass* pass);

  // The projector frame of a decal (rows: along, up, across, the raised centre) and its box in that
  // frame; false for a decal whose axes have no length.
  static bool Frame(const ChallengeDecal& decal, f32 frame[4][4], f32 min[4], f32 max[4]);

  ChallengeDecalHandler mHandler{this};
  bool mChained = false;
  s32 mCount = 0;
  ChallengeDecal mDecals[kMaxDecals] = {};
  s16 mMaterials[kDecalKindSlots] = {-1, -1, -1, -1, -1, -1, -1, -1};
  // What the last draw did: decals projected.
  s32 mDrawn = 0;
};

DECALRENDER& TheDecalRender();

constexpr int kHeliCount = 6;
constexpr f32 kHeliRotorTurnsPerSecond = 5.0f;
// The rotor model's hub in the body model's space.
constexpr f32 kHeliRotorHub[3] = {0.0f, 2.1f, 0.2f};

class HELIRENDER : public RenderModule {
 public:
  const char* ModuleName() const override { return "HELIRENDER"; }
  void Init(const char*) override { Init(); }
  void Draw(RenderCall call, ScreenPass* pass, ScreenPassList*) override {
    if (call == RenderCall::kPassEffects) Draw(pass);
  }
  // Loads the body "GEN_pelo_heli" and the rotor "GEN_pelo_rotor" from "gfx/cars/".
  void Init();
  void Reinit() override;
  void Update() override;
  void Clean() override;
  // One pass: nothing while the enable word is 0.
  void Draw(ScreenPass* pass);

  EngineModel mBody;
  EngineModel mRotor;
  s32 mEnable = 0;
  // What the last draw did: helicopters drawn.
  s32 mDrawn = 0;
};

HELIRENDER& TheHeliRender();
