// The frontend's element system: containers, text, pictures and 3D models in trees, each driven
// by numbered messages sent to its class's handler.
//
// Elements draw themselves when they receive FEMSG_DRAW, inside the frontend's frame step:
// first the next sibling (a container among the children of a root passes it on to nobody),
// then itself when its alpha is not 0, then its first child. Destroying an element destroys its
// subtree and every later sibling; an element that must go alone is detached first.
//
// Message arguments are pointer-sized: several carry a name, a font or a buffer.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "frontend/fe_draw.h"
#include "render/osd/text/locale_text.h"

struct FEFont;
struct FEClass;

enum FEClassId : int32_t { kFEClassContainer = 0, kFEClassText = 1, kFEClassImage = 2, kFEClassModel = 3 };
constexpr int kFEClassCount = 4;

enum FEMessage : int32_t {
  FEMSG_CREATE = 0,
  FEMSG_SETSOURCE = 1,
  FEMSG_DRAW = 2,
  FEMSG_SETTEXT = 3,
  FEMSG_SETTEXTPARAM = 4,
  FEMSG_SETPOS = 5,
  FEMSG_SETSIZE = 6,
  FEMSG_SETCOLOUR = 7,
  FEMSG_SETANGLE = 8,
  FEMSG_SETFONT = 9,
  FEMSG_SETALPHA = 10,
  FEMSG_SETFLAGS = 11,
  FEMSG_SETPIVOT = 12,
  FEMSG_SETLAYER = 13,
  FEMSG_SETDEPTH = 14,
  FEMSG_SETROTX = 15,
  FEMSG_SETROTY = 16,
  FEMSG_SETROTZ = 17,
  FEMSG_SETSPINX = 18,
  FEMSG_SETSPINY = 19,
  FEMSG_SETSPINZ = 20,
  FEMSG_CLEARFLAGS = 21,
  FEMSG_SETFRAME = 22,
  FEMSG_GETFRAME = 23,
  FEMSG_GETFLAGS = 24,
  FEMSG_GETFRAMECOUNT = 25,
  FEMSG_GETX = 26,
  FEMSG_GETY = 27,
  FEMSG_GETW = 28,
  FEMSG_GETH = 29,
  FEMSG_GETCOLOUR = 30,
  FEMSG_GETALPHA = 31,
  FEMSG_GETTEXT = 32,
  FEMSG_GETTEXTID = 33,
  FEMSG_GETANGLE = 34,
  FEMSG_GETPARENT = 35,
  FEMSG_DESTROY = 36,
  FEMSG_CENTREX = 37,
  FEMSG_SETX = 38,
  FEMSG_ALIGNRIGHT = 39,
  FEMSG_GETLEFT = 40,
  FEMSG_GETRIGHT = 41,
  FEMSG_GETTOP = 42,
  FEMSG_GETBOTTOM = 43,
};
constexpr int32_t kFEMsgLastCommon = FEMSG_DESTROY;
constexpr int32_t kFEMsgLastText = FEMSG_GETBOTTOM;

// Element flag bits.
enum FEElementFlag : int32_t {
  kFEFlagSizeFromTexture = 0x1,
  kFEFlagAnimate = 0x2,
  kFEFlagAnimateOnce = 0x4,
  kFEFlagAttachAtEnd = 0x10,
  kFEFlagHalfRate = 0x20,
  kFEFlagRotated = 0x40,
  kFEFlagTextBox = 0x100,
  kFEFlagCentreLines = 0x200,
  kFEFlagEdgeClipped = 0x400,
  kFEFlagMeasureOnly = 0x800,
  kFEFlagThemed = 0x1000,
  kFEFlagBevelled = 0x2000,
  kFEFlagAspectAdjusted = 0x4000,
  kFEFlagClipRect = 0x8000,
};

constexpr uint32_t kFEColourWhite = 0x808080;  // full intensity
constexpr int32_t kFEAlphaFull = 128;
constexpr int kFETextRoom = 552;
constexpr int kFELiteralRoom = 64;
constexpr int32_t kFEScreenWidth = 512, kFEScreenHeight = 480;

struct FEElement {
  FEElement* mpParent;
  FEElement* mpFirstChild;
  FEElement* mpNext;
  int32_t mReserved;
  int32_t mX, mY, mW, mH;
  int32_t mAlpha;  // alpha << 24
  int32_t mColour;
  int32_t mLayer;
  int32_t mFlags;
  const FEClass* mpClass;
};

struct FEContainerElement : FEElement {
  FETexture* mpBackground;
};

struct FETextElement : FEElement {
  FEFont* mpFont;
  int16_t mFontMaterial;
  int32_t mStringId;  // negative: the shared literal text
  uint16_t mText[kFETextRoom];
  int32_t mLanguage;
  int32_t mColour2;
  int32_t mMeasuredW, mMeasuredH;
  int32_t mClip[4];
};

struct FETextureSet {
  int32_t mFrame;
  int32_t mCount;
  FETexture** mpFrames;
  FETexture* mpCurrent;
};

struct FEImageElement : FEElement {
  FETextureSet mSet;
  float mAngle;
  int32_t mPivotX, mPivotY;
  int32_t mDepth;
  int32_t mNominalX, mNominalY, mNominalW, mNominalH;
};

struct FEModelElement : FEElement {
  int32_t mModel;
  int32_t mScale;
  float mRotation[3];
  float mSpin[3];
};

using FEHandler = intptr_t (*)(FEElement* element, int32_t message, intptr_t a, intptr_t b);

struct FEClass {
  int32_t mId;
  FEHandler mHandler;
  int32_t mReserved;
  int32_t mSize;  // bytes of the element record
};

// Registry.
int32_t RegisterElementClass(int32_t id, FEHandler handler, int32_t reserved, int32_t size);
void ResetElementClasses();
int32_t ElementClassCount();
// Resets the registry and registers the four classes.
void RegisterFEElementClassHandlers();
// The same, then loads the fonts; 1 when the fonts failed.
int32_t RegisterFEElementClasses();
intptr_t FEContainerHandler(FEElement* e, int32_t message, intptr_t a, intptr_t b);
intptr_t FETextHandler(FEElement* e, int32_t message, intptr_t a, intptr_t b);
intptr_t FEImageHandler(FEElement* e, int32_t message, intptr_t a, intptr_t b);
intptr_t FEModelHandler(FEElement* e, int32_t message, intptr_t a, intptr_t b);

// The frontend's text object, its language and the region switch that forces the eastern one.
extern LOCALETEXT gFELocaleText;
extern int32_t gFELanguage;
extern bool gFEJapaneseRegion;
// Loads the "FE" table for a language (-1 becomes English; the Japanese region forces 11).
void SetLanguage(int32_t language);
// The shared literal text that negative string ids show.
extern uint16_t gFELiteralText[kFELiteralRoom];
// 1: a multitap in the first controller port (the numbered players' texts read "%d-A").
extern int32_t gFEMultitapWord;
// The horizontal display scale aspect-adjusted images take (0.75 for 4:3).
void SetFEHorizontalScale(float scale);
float FEHorizontalScale();
// Draws a model element's model (the trophy scene); none installed draws nothing.
using FEModelDrawHook = void (*)(int32_t model, int32_t x, int32_t y, int32_t scale, const float angles[3]);
void SetFEModelDrawHook(FEModelDrawHook hook);

// Factories (null when the class is missing or the heap is full).
FEElement* CreateContainerElement(FEElement* parent, const char* image, int32_t x, int32_t y, int32_t w, int32_t h,
                                  int32_t flags, int32_t layer);
FEElement* CreateTextElement(FEElement* parent, int32_t x, int32_t y, int32_t stringId, FEFont* font, int32_t flags,
                             int32_t layer);
FEElement* CreateTextBox(FEElement* parent, int32_t x, int32_t y, int32_t w, int32_t h, int32_t stringId, FEFont* font,
                         int32_t flags, int32_t layer);
FEElement* CreateEdgeClippedText(FEElement* parent, int32_t x, int32_t y, int32_t leftClip, int32_t bottomClip,
                                 int32_t stringId, FEFont* font, int32_t flags, int32_t layer);
FEElement* CreateClippedTextBox(FEElement* parent, int32_t x, int32_t y, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                                int32_t stringId, FEFont* font, int32_t flags, int32_t layer);
FEElement* CreateImageElement(FEElement* parent, const char* image, int32_t x, int32_t y, int32_t w, int32_t h,
                              int32_t flags, int32_t layer);
FEElement* CreateImageFramesElement(FEElement* parent, const char* image, int32_t frames, int32_t x, int32_t y,
                                    int32_t w, int32_t h, int32_t flags, int32_t layer);
FEElement* CreateRotatedImageElement(FEElement* parent, const char* image, int32_t x, int32_t y, int32_t w, int32_t h,
                                     int32_t pivotX, int32_t pivotY, int32_t angle, int32_t flags, int32_t layer);
FEElement* CreateThemedImageElement(FEElement* parent, int32_t x, int32_t y, int32_t w, int32_t h, int32_t flags,
                                    int32_t layer);
FEElement* CreateModelElement(FEElement* parent, int32_t model, int32_t x, int32_t y, int32_t flags, int32_t layer);

// Tree operations (every one accepts null).
void AttachElement(FEElement* parent, FEElement* child, int32_t flags);
void DetachElement(FEElement* element);
intptr_t SendElementMessage(FEElement* element, int32_t message, intptr_t a = 0, intptr_t b = 0);
void DestroyElement(FEElement* element);

// Textures.
FETexture* LoadFETexture(const char* name, int32_t layer);
void ReleaseFETexture(FETexture* texture);
void LoadFETextureSet(FETextureSet* set, const char* name, int32_t count, int32_t layer);
void ReleaseFETextureSet(FETextureSet* set);
// Advances the frame; 1 when the set wrapped.
int32_t StepFETextureSet(FETextureSet* set, int32_t flags);
