/*
 * Keeps the frontend's element tree and turns it into quads and text runs. An element points at
 * its registered class record, and SendElementMessage hands a message to that class's handler,
 * which leaves the shared ones to Common. A factory allocates an element, links it under its
 * parent, sends FEMSG_CREATE and then sets source or text by further messages. Draw and destroy
 * messages travel by recursion, along siblings and down to children. Classes, language and
 * horizontal scale are shared by all elements, and the classes must be registered before a factory
 * can succeed.
 */
#include "frontend/fe_element.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>

#include "core/data_log.h"
#include "core/debug_output.h"
#include "frontend/fe_alloc.h"
#include "frontend/fe_font.h"

LOCALETEXT gFELocaleText;
int32_t gFELanguage = 0;
bool gFEJapaneseRegion = false;
uint16_t gFELiteralText[kFELiteralRoom] = {};
int32_t gFEMultitapWord = 0;

namespace {

// Elements keep pointers to these records, so registering an id again also changes the handler of
// elements that already exist.
FEClass gClasses[kFEClassCount] = {};
int32_t gClassCount = 0;
float gHorizontalScale = 0.75f;
FEModelDrawHook gModelDraw = nullptr;

constexpr int32_t kJapaneseLanguage = 11;
constexpr float kWideAdjustX = 0.09375f;  // 16:9 images keep their centre
constexpr float kRotatedXScale = 0.75f;
constexpr int32_t kMovieAreaY = 62, kMovieAreaW = 512, kMovieAreaH = 378;
constexpr int32_t kBigPanelHeight = 100;

// Number parameters: 32 rotating buffers shared by every text element.
constexpr int kParamBuffers = 32;
// The locale text holds pointers to these buffers, not copies, so a number stays readable only
// until the 32nd later parameter takes the same buffer.
uint16_t gParamBuffers[kParamBuffers][kFELiteralRoom] = {};
int gNextParamBuffer = 0;
constexpr int32_t kPlayerParamSlot = 16;

// For these ids SetTextParam may move on to the next string id, so id + 1 has to be the multitap
// form of the same text.
bool IsNumberedPlayerText(int32_t id) { return id == 291 || id == 293 || (id >= 176 && id <= 247); }

const FEClass* FindClass(int32_t id) {
  for (int32_t i = 0; i < gClassCount; ++i)
    if (gClasses[i].mId == id) return &gClasses[i];
  return nullptr;
}

// The alpha sits in the top byte. The shift is done unsigned because 128 is stored as 0x80000000,
// which would come back negative from a signed shift.
int32_t Alpha(const FEElement* e) { return static_cast<int32_t>(static_cast<uint32_t>(e->mAlpha) >> 24); }
// The alpha is already in place and is simply combined: colour 0xFFFFFF with alpha 128 gives
// 0x80FFFFFF.
uint32_t ColourAlpha(int32_t colour, const FEElement* e) {
  return (static_cast<uint32_t>(colour) & 0xFFFFFFu) | static_cast<uint32_t>(e->mAlpha);
}

// Puts the child at the front of the list unless the flag asks for the end. Text, image and model
// handlers draw their next sibling before themselves, so a child at the front is drawn last. The
// child must not be in another list, as its mpNext is overwritten.
void LinkChild(FEElement* parent, FEElement* child, int32_t flags) {
  child->mpParent = parent;
  child->mpNext = nullptr;
  if (!parent) return;
  if (flags & kFEFlagAttachAtEnd) {
    FEElement** link = &parent->mpFirstChild;
    while (*link) link = &(*link)->mpNext;
    *link = child;
  } else {
    child->mpNext = parent->mpFirstChild;
    parent->mpFirstChild = child;
  }
}

// Returns null when the class is unknown or the heap has no room. No constructor runs: the
// zero-filled block is the initial state, so a field that is not set here or by the handler starts
// at 0.
FEElement* CreateObject(int32_t classId, FEElement* parent, int32_t x, int32_t y, int32_t w, int32_t h, int32_t flags,
                        int32_t layer) {
  const FEClass* cls = FindClass(classId);
  if (!cls) {
    DebugPrintf("FE:CreateObject: Object Class Not Found!\n");
    return nullptr;
  }
  auto* e = static_cast<FEElement*>(FEAlloc(static_cast<size_t>(cls->mSize)));
  if (!e) {
    DebugPrintf("FE:CreateObject: Out Of Memory!\n");
    return nullptr;
  }
  e->mX = x;
  e->mY = y;
  e->mW = w;
  e->mH = h;
  e->mpClass = cls;
  e->mFlags = flags;
  // A negative layer means one above the parent: under a parent on layer 3 the child gets 4, and a
  // root gets 0.
  e->mLayer = layer >= 0 ? layer : (parent ? parent->mLayer + 1 : 0);
  // Linked before FEMSG_CREATE, so the handler already finds position, flags, layer and parent in
  // place.
  LinkChild(parent, e, flags);
  SendElementMessage(e, FEMSG_CREATE);
  return e;
}

// A new element has alpha 0 from its zeroed block and would be skipped when drawing, so the
// factories call this to make it visible.
void Colour(FEElement* e) {
  SendElementMessage(e, FEMSG_SETCOLOUR, kFEColourWhite);
  SendElementMessage(e, FEMSG_SETALPHA, kFEAlphaFull);
}

// Common to every class: position, flags, alpha, parent, destroy.
bool Common(FEElement* e, int32_t message, intptr_t a, intptr_t b, intptr_t* result) {
  *result = 0;
  switch (message) {
    case FEMSG_SETALPHA:
      // Only the low eight bits of the argument survive the shift, and they land where ColourAlpha
      // expects them.
      e->mAlpha = static_cast<int32_t>(static_cast<uint32_t>(a) << 24);
      return true;
    case FEMSG_SETFLAGS:
      // Adds to the flags already set; dropping one takes FEMSG_CLEARFLAGS.
      e->mFlags |= static_cast<int32_t>(a);
      return true;
    case FEMSG_CLEARFLAGS:
      e->mFlags &= ~static_cast<int32_t>(a);
      return true;
    case FEMSG_GETFLAGS:
      *result = e->mFlags;
      return true;
    case FEMSG_GETX:
      *result = e->mX;
      return true;
    case FEMSG_GETY:
      *result = e->mY;
      return true;
    case FEMSG_GETALPHA:
      *result = Alpha(e);
      return true;
    case FEMSG_GETPARENT:
      *result = reinterpret_cast<intptr_t>(e->mpParent);
      return true;
    case FEMSG_DESTROY:
      // The element's memory is gone after this call, so neither the handler nor the sender may
      // touch it again.
      DestroyElement(e);
      return true;
    default:
      (void)b;
      return false;
  }
}

// Text.
void FetchText(FETextElement* t, int32_t id) {
  // The id is kept because DrawText and SetTextParam fetch the string again through it.
  t->mStringId = id;
  std::memset(t->mText, 0, sizeof t->mText);
  // A negative id copies whatever gFELiteralText holds at this moment. The same happens on a later
  // refetch, so the literal has to be still there if the language or a parameter changes.
  if (id >= 0)
    gFELocaleText.GetString(t->mText, id, kFETextRoom);
  else
    std::memcpy(t->mText, gFELiteralText, sizeof gFELiteralText);
  // Forces an end mark in the last place, whatever the source wrote there.
  t->mText[kFETextRoom - 1] = 0;
  // Remembers the language of this fetch, which DrawText compares with the current one.
  t->mLanguage = gFELanguage;
  MeasureFEText(t->mpFont, t->mText, &t->mMeasuredW, &t->mMeasuredH);
}

// Only a box without a clip rectangle reports its own width and height; clipped boxes and plain
// runs report the measured text.
bool UnclippedBox(const FETextElement* t) { return (t->mFlags & kFEFlagTextBox) && !(t->mFlags & kFEFlagClipRect); }

// Goes through the drawing call in measure-only mode, so the answer rests on the same wrapping
// that DrawText uses.
int32_t WrappedBottom(FETextElement* t) {
  return DrawFEWrapped(t->mpFont, t->mX, t->mY, t->mW, t->mH, t->mText,
                       (t->mFlags & (kFEFlagCentreLines | kFEFlagClipRect)) | kFEFlagMeasureOnly);
}

// Writes the number into the next shared buffer, points the locale text's slot at it and fetches
// the string again with the slot filled. A slot outside the table is ignored.
void SetTextParam(FETextElement* t, int32_t slot, int32_t number) {
  if (slot < 0 || slot >= kTextParamSlots) return;
  uint16_t* buffer = gParamBuffers[gNextParamBuffer];
  gNextParamBuffer = (gNextParamBuffer + 1) % kParamBuffers;
  char digits[kFELiteralRoom];
  int32_t id = t->mStringId;
  // With the multitap word at 1, player 2 becomes "2-A" and the following string is fetched;
  // FetchText then stores that raised id as the element's own.
  if (slot == kPlayerParamSlot && IsNumberedPlayerText(id) && gFEMultitapWord == 1) {
    std::snprintf(digits, sizeof digits, "%d-A", number);
    ++id;
  } else {
    std::snprintf(digits, sizeof digits, "%d", number);
  }
  int i = 0;
  // Stops one short of the buffer's size so that the terminator still fits.
  for (; digits[i] && i < kFELiteralRoom - 1; ++i) buffer[i] = static_cast<uint8_t>(digits[i]);
  buffer[i] = 0;
  // The slots belong to the one shared locale text, so this number stays in effect for later
  // fetches by other elements too.
  gFELocaleText.mParams.mpSlots[slot] = buffer;
  FetchText(t, id);
}

void DrawText(FETextElement* t) {
  // A language change does not visit the elements; each text notices it here, on its next visible
  // draw.
  if (t->mLanguage != gFELanguage) FetchText(t, t->mStringId);
  // Colour, shadow and layer are settings of the font code rather than arguments of the draw
  // calls, so they have to be set before the run is drawn.
  SetFETextColour(ColourAlpha(t->mColour, t));
  SetFEShadowColour(ColourAlpha(t->mColour2, t));
  SetFETextLayer(t->mLayer);
  // The box flag is tested first, so an element with both flags is wrapped and not edge-clipped.
  if (t->mFlags & kFEFlagTextBox) {
    if (t->mFlags & kFEFlagClipRect) SetFEClipRect(t->mClip[0], t->mClip[1], t->mClip[2], t->mClip[3]);
    DrawFEWrapped(t->mpFont, t->mX, t->mY, t->mW, t->mH, t->mText,
                  t->mFlags & (kFEFlagCentreLines | kFEFlagClipRect | kFEFlagMeasureOnly));
  } else if (t->mFlags & kFEFlagEdgeClipped) {
    DrawFERunEdgeClipped(t->mpFont, t->mX, t->mY, t->mW, t->mH, t->mText);
  } else {
    DrawFERun(t->mpFont, t->mX, t->mY, t->mText);
  }
}

// Images.
void ApplyFrame(FETextureSet* set, int32_t flags) {
  // At half rate each picture lasts two steps: mFrame 0 and 1 show picture 0, 2 and 3 show picture
  // 1. A set with fewer than two pictures keeps its current one.
  if (set->mCount >= 2 && set->mpFrames)
    set->mpCurrent = set->mpFrames[(flags & kFEFlagHalfRate) ? set->mFrame / 2 : set->mFrame];
}

// When no picture was loaded, the size given at creation stays.
void SizeFromTexture(FEImageElement* im) {
  if ((im->mFlags & kFEFlagSizeFromTexture) && im->mSet.mpCurrent) {
    im->mW = im->mSet.mpCurrent->mWidth;
    im->mH = im->mSet.mpCurrent->mHeight;
  }
}

void DrawQuad(FEQuad q) {
  if (FERenderBackend* b = GetFERenderBackend()) b->DrawQuad(q);
}

// Texel coordinates of a screen point on the movie area beneath it.
void MovieUV(const FETexture* tex, float x, float y, float* u, float* v) {
  // With a 256 x 256 texture, the screen point (256, 251) is the middle of the area: 256 / 512 and
  // (251 - 62) / 378 are both one half, giving texel (128, 128).
  const float tw = tex ? static_cast<float>(tex->mWidth) : 0.0f, th = tex ? static_cast<float>(tex->mHeight) : 0.0f;
  *u = x / kMovieAreaW * tw;
  *v = (y - kMovieAreaY) / kMovieAreaH * th;
}

uint32_t Scaled(uint32_t colour, float f) {
  uint32_t out = colour & 0xFF000000u;
  for (int s = 0; s < 24; s += 8) out |= static_cast<uint32_t>(static_cast<float>((colour >> s) & 0xFFu) * f) << s;
  return out;
}

// Draws a body at full brightness and four darker edges. Panels up to 100 high get edges 1 wide
// and 2 high, taller ones 6 and 8.
void BevelledPanel(FEImageElement* im, float x, float y, float w, float h, uint32_t colour) {
  const float bx = im->mH <= kBigPanelHeight ? 1.0f : 6.0f, by = im->mH <= kBigPanelHeight ? 2.0f : 8.0f;
  struct Part {
    float x0, y0, x1, y1, shade;
  };
  // Top and bottom span the full width and the sides fit between them, so the parts meet without
  // overlapping and a translucent panel is not blended twice along its rim.
  const Part parts[5] = {
      {x + bx, y + by, x + w - bx, y + h - by, 1.0f},  // body
      {x, y, x + w, y + by, 0.9f},                     // top
      {x, y + by, x + bx, y + h - by, 0.7f},           // left
      {x + w - bx, y + by, x + w, y + h - by, 0.5f},   // right
      {x, y + h - by, x + w, y + h, 0.4f},             // bottom
  };
  const FETexture* tex = im->mSet.mpCurrent;
  for (const Part& p : parts) {
    FEQuad q =
        MakeSpriteQuad(tex, p.x0, p.y0, p.x1 - p.x0, p.y1 - p.y0, Scaled(colour, p.shade), im->mLayer, im->mDepth);
    // Replaces the whole-texture coordinates by those of the screen point at each corner, so the
    // five parts together show one continuous picture.
    for (int i = 0; i < 4; ++i) MovieUV(tex, q.mX[i], q.mY[i], &q.mU[i], &q.mV[i]);
    DrawQuad(q);
  }
}

// A rotated image takes its own path, in which the aspect adjustment and the bevel play no part.
void DrawImage(FEImageElement* im) {
  const uint32_t colour = ColourAlpha(im->mColour, im);
  const FETexture* tex = im->mSet.mpCurrent;
  if (im->mFlags & kFEFlagRotated) {
    FEQuad q = MakeSpriteQuad(tex, 0, 0, static_cast<float>(im->mW), static_cast<float>(im->mH), colour, im->mLayer,
                              im->mDepth);
    // The angle is in degrees. The quad was built at the origin, so it can be turned about the
    // pivot and then placed with the pivot at mX, mY.
    const float r = im->mAngle * std::numbers::pi_v<float> / 180.0f;
    const float c = std::cos(r), s = std::sin(r);
    for (int i = 0; i < 4; ++i) {
      const float dx = q.mX[i] - static_cast<float>(im->mPivotX), dy = q.mY[i] - static_cast<float>(im->mPivotY);
      // The horizontal squeeze is applied after the turn, to screen x only. With the pivot at 0,
      // the corner (100, 0) lands 75 to the right at 0 degrees and 100 down at 90 degrees.
      q.mX[i] = static_cast<float>(im->mX) + (dx * c - dy * s) * kRotatedXScale;
      q.mY[i] = static_cast<float>(im->mY) + dx * s + dy * c;
    }
    DrawQuad(q);
  } else {
    // Computed afresh from the nominal values at each draw, so repeated draws do not shrink the
    // image further. At scale 0.5625 a nominal width of 640 becomes 360 and x moves by 60, which
    // keeps the centre that the 480 wide picture has at 0.75. The results overwrite mX and mW, so
    // those are what the position and size messages report.
    if (im->mFlags & kFEFlagAspectAdjusted) {
      im->mW = static_cast<int32_t>(static_cast<float>(im->mNominalW) * gHorizontalScale);
      im->mX = gHorizontalScale < 0.75f
                   ? im->mNominalX + static_cast<int32_t>(static_cast<float>(im->mNominalW) * kWideAdjustX)
                   : im->mNominalX;
    }
    const float x = static_cast<float>(im->mX), y = static_cast<float>(im->mY);
    const float w = static_cast<float>(im->mW), h = static_cast<float>(im->mH);
    if (im->mFlags & kFEFlagBevelled)
      BevelledPanel(im, x, y, w, h, colour);
    else
      DrawQuad(MakeSpriteQuad(tex, x, y, w, h, colour, im->mLayer, im->mDepth));
  }
  // The step comes after the drawing, so the current picture is shown before it changes. It has to
  // precede the animate-once test, since its result tells that the last picture has passed; the
  // image then rests on its first picture.
  if ((im->mFlags & kFEFlagAnimate) && StepFETextureSet(&im->mSet, im->mFlags) && (im->mFlags & kFEFlagAnimateOnce))
    im->mFlags &= ~kFEFlagAnimate;
}

// Only the first child is addressed; its handler decides whether the message goes on to the next
// sibling.
void DrawChildren(FEElement* e) { SendElementMessage(e->mpFirstChild, FEMSG_DRAW); }

// Rotation and spin arrive as the bit pattern of a float, not as a converted number: 1.0f travels
// as 0x3F800000.
float FloatBits(intptr_t a) {
  const auto bits = static_cast<uint32_t>(a);
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

}  // namespace

// Registering a known id rewrites its record in place. The result is 1 even when the table is
// full, so ElementClassCount is the way to see whether a class was added.
int32_t RegisterElementClass(int32_t id, FEHandler handler, int32_t reserved, int32_t size) {
  for (int32_t i = 0; i < gClassCount; ++i) {
    if (gClasses[i].mId != id) continue;
    DebugPrintf("FE:RegisterClass: <WARNING> Class Already Registered!\n");
    gClasses[i].mSize = size;
    gClasses[i].mHandler = handler;
    gClasses[i].mReserved = reserved;
    return 1;
  }
  // The table is sized for the four classes; a fifth is refused rather than written past it.
  if (gClassCount >= kFEClassCount) return 1;
  gClasses[gClassCount++] = FEClass{id, handler, reserved, size};
  return 1;
}

// Clears only the count. The records stay, so elements created earlier still reach a handler
// through their class pointer.
void ResetElementClasses() { gClassCount = 0; }
int32_t ElementClassCount() { return gClassCount; }

void RegisterFEElementClassHandlers() {
  // Starting from an empty table lets a repeated call refill the same slots in the same order,
  // without a warning for each id.
  ResetElementClasses();
  // The size must be that of the type the handler casts to, because CreateObject allocates exactly
  // this many bytes.
  RegisterElementClass(kFEClassContainer, FEContainerHandler, 0, sizeof(FEContainerElement));
  RegisterElementClass(kFEClassText, FETextHandler, 0, sizeof(FETextElement));
  RegisterElementClass(kFEClassImage, FEImageHandler, 0, sizeof(FEImageElement));
  RegisterElementClass(kFEClassModel, FEModelHandler, 0, sizeof(FEModelElement));
}

// Returns 0 on success and 1 when the fonts do not load. The folder switch comes first so that it
// already holds for the font loading.
int32_t RegisterFEElementClasses() {
  RegisterFEElementClassHandlers();
  if (FERenderBackend* backend = GetFERenderBackend()) backend->UseRootTextureFolder();
  return LoadFEFonts(gFEJapaneseRegion) ? 0 : 1;
}

void SetLanguage(int32_t language) {
  gFELocaleText.UnloadTable();
  // The Japanese region overrides the requested language, so the checks below see 11 there.
  if (gFEJapaneseRegion) language = kJapaneseLanguage;
  if (language == -1) {
    DebugPrintf("*** Language invalid, forcing eLOCALETEXT_LANG_ENGLISH ***\n");
    language = eLOCALETEXT_LANG_ENGLISH;
  }
  // Catches the remaining values outside the table; they become English without the message that
  // -1 gets.
  if (language < 0 || language >= kLocaleLanguageCount) language = eLOCALETEXT_LANG_ENGLISH;
  gFELocaleText.mLanguage = language;
  if (gpDataLog)
    if (uint8_t* key = gpDataLog->GetAs<uint8_t>("Language")) *key = static_cast<uint8_t>(language);
  DebugPrintf("*** Language %d ***\n", language);
  gFELocaleText.LoadTable("FE");
  // Changed last: texts fetch again once they see a new value, and the new table must be loaded by
  // then.
  gFELanguage = language;
}

void SetFEHorizontalScale(float scale) { gHorizontalScale = scale; }
float FEHorizontalScale() { return gHorizontalScale; }
void SetFEModelDrawHook(FEModelDrawHook hook) { gModelDraw = hook; }

intptr_t FEContainerHandler(FEElement* e, int32_t message, intptr_t a, intptr_t b) {
  auto* c = static_cast<FEContainerElement*>(e);
  intptr_t r = 0;
  switch (message) {
    case FEMSG_CREATE:
      c->mColour = 0xFFFFFF;
      return 1;
    case FEMSG_SETSOURCE:
      // The old background goes before the new one is loaded, so a failed load leaves the
      // container without a picture.
      ReleaseFETexture(c->mpBackground);
      c->mpBackground = LoadFETexture(reinterpret_cast<const char*>(a), c->mLayer);
      return 0;
    case FEMSG_SETCOLOUR:
      c->mColour = static_cast<int32_t>(a);
      return 0;
    case FEMSG_DRAW:
      // A root container, or one directly under a root, does not pass the draw on, so siblings
      // behind it in the list are not reached from it.
      if (c->mpParent && c->mpParent->mpParent) SendElementMessage(c->mpNext, FEMSG_DRAW);
      // Alpha 0 hides only the container's own background; its children are still drawn.
      if (c->mAlpha && c->mpBackground)
        DrawQuad(MakeSpriteQuad(c->mpBackground, static_cast<float>(c->mX), static_cast<float>(c->mY),
                                static_cast<float>(c->mW), static_cast<float>(c->mH), ColourAlpha(c->mColour, c),
                                c->mLayer, 0));
      DrawChildren(c);
      return 0;
    case FEMSG_DESTROY:
      // The picture must be released first, as DestroyElement frees the container that points at
      // it.
      ReleaseFETexture(c->mpBackground);
      c->mpBackground = nullptr;
      DestroyElement(c);
      return 0;
    case FEMSG_SETFLAGS:
    case FEMSG_CLEARFLAGS:
    case FEMSG_GETFLAGS:
    case FEMSG_GETX:
    case FEMSG_GETY:
    case FEMSG_GETALPHA:
      return 0;  // containers answer none of these
    default:
      if (message > kFEMsgLastCommon) return 0;
      Common(e, message, a, b, &r);
      return r;
  }
}

intptr_t FETextHandler(FEElement* e, int32_t message, intptr_t a, intptr_t b) {
  auto* t = static_cast<FETextElement*>(e);
  intptr_t r = 0;
  switch (message) {
    case FEMSG_CREATE:
      return 1;
    case FEMSG_DRAW:
      // Siblings further down the list are drawn first, then this element, then its children. An
      // alpha of 0 skips only the element itself.
      SendElementMessage(t->mpNext, FEMSG_DRAW);
      if (t->mAlpha) DrawText(t);
      DrawChildren(t);
      return 0;
    case FEMSG_SETTEXT:
      FetchText(t, static_cast<int32_t>(a));
      return 0;
    case FEMSG_SETTEXTPARAM:
      SetTextParam(t, static_cast<int32_t>(a), static_cast<int32_t>(b));
      return 0;
    case FEMSG_SETPOS:
      t->mX = static_cast<int32_t>(a);
      t->mY = static_cast<int32_t>(b);
      return 0;
    case FEMSG_SETCOLOUR:
      t->mColour = static_cast<int32_t>(a);
      t->mColour2 = static_cast<int32_t>(b);
      return 0;
    case FEMSG_SETFONT:
      t->mpFont = reinterpret_cast<FEFont*>(a);
      t->mFontMaterial = t->mpFont ? t->mpFont->mTexture.mMaterial : -1;
      // The size depends on the font, so the text already fetched is measured again.
      MeasureFEText(t->mpFont, t->mText, &t->mMeasuredW, &t->mMeasuredH);
      return 0;
    case FEMSG_GETW:
      return UnclippedBox(t) ? t->mW : t->mMeasuredW;
    case FEMSG_GETH:
      return UnclippedBox(t) ? t->mH : t->mMeasuredH;
    case FEMSG_GETTEXT:
      // Copies the whole array whatever the text's length, so the receiver needs room for all of
      // mText.
      if (a) std::memcpy(reinterpret_cast<uint16_t*>(a), t->mText, sizeof t->mText);
      return 0;
    case FEMSG_GETTEXTID:
      return t->mStringId;
    case FEMSG_CENTREX:
      // Centres the text between a and b: for 100 and 300 with a text 60 wide, x becomes 100 +
      // (200 - 60) / 2 = 170.
      t->mX = static_cast<int32_t>(a + ((b - a) - t->mMeasuredW) / 2);
      return 0;
    case FEMSG_SETX:
      t->mX = static_cast<int32_t>(a);
      return 0;
    case FEMSG_ALIGNRIGHT:
      // The right edge is b; a is not used.
      t->mX = static_cast<int32_t>(b) - t->mMeasuredW;
      return 0;
    case FEMSG_GETLEFT:
      return t->mX;
    case FEMSG_GETRIGHT:
      return t->mX + t->mMeasuredW;
    case FEMSG_GETTOP:
      return t->mY;
    case FEMSG_GETBOTTOM:
      // For a box the bottom follows the wrapped text rather than the box height.
      return (t->mFlags & kFEFlagTextBox) ? WrappedBottom(t) : t->mY + t->mMeasuredH;
    default:
      if (message > kFEMsgLastText) return 0;
      Common(e, message, a, b, &r);
      return r;
  }
}

intptr_t FEImageHandler(FEElement* e, int32_t message, intptr_t a, intptr_t b) {
  auto* im = static_cast<FEImageElement*>(e);
  FETextureSet* set = &im->mSet;
  const bool half = im->mFlags & kFEFlagHalfRate;
  intptr_t r = 0;
  switch (message) {
    case FEMSG_CREATE:
      // The nominal rectangle is what DrawImage derives the aspect-adjusted x and width from.
      im->mNominalX = im->mX;
      im->mNominalY = im->mY;
      im->mNominalW = im->mW;
      im->mNominalH = im->mH;
      return 1;
    case FEMSG_SETSOURCE:
      // Frees the old pictures first, because LoadFETextureSet clears the set without releasing
      // anything.
      ReleaseFETextureSet(set);
      LoadFETextureSet(set, reinterpret_cast<const char*>(a), static_cast<int32_t>(b), im->mLayer);
      SizeFromTexture(im);
      return 0;
    case FEMSG_DRAW:
      SendElementMessage(im->mpNext, FEMSG_DRAW);
      if (im->mAlpha) DrawImage(im);
      DrawChildren(im);
      return 0;
    case FEMSG_SETPOS:
      im->mX = static_cast<int32_t>(a);
      im->mY = static_cast<int32_t>(b);
      // DrawImage recomputes mX from the nominal value, so without this copy the next draw would
      // undo the move. FEMSG_SETSIZE does the same for the width.
      if (im->mFlags & kFEFlagAspectAdjusted) {
        im->mNominalX = im->mX;
        im->mNominalY = im->mY;
      }
      return 0;
    case FEMSG_SETSIZE:
      im->mW = static_cast<int32_t>(a);
      im->mH = static_cast<int32_t>(b);
      if (im->mFlags & kFEFlagAspectAdjusted) {
        im->mNominalW = im->mW;
        im->mNominalH = im->mH;
      }
      return 0;
    case FEMSG_SETCOLOUR:
      im->mColour = static_cast<int32_t>(a);
      return 0;
    case FEMSG_SETANGLE:
      im->mAngle = static_cast<float>(a);
      return 0;
    case FEMSG_SETPIVOT:
      im->mPivotX = static_cast<int32_t>(a);
      im->mPivotY = static_cast<int32_t>(b);
      return 0;
    case FEMSG_SETLAYER:
      im->mLayer = static_cast<int32_t>(a);
      return 0;
    case FEMSG_SETDEPTH:
      im->mDepth = static_cast<int32_t>(a);
      return 0;
    case FEMSG_SETFRAME: {
      // The highest step allowed: with 5 pictures it is 4, or 9 at half rate. A request for
      // picture 3 at half rate sets step 6, and one for picture 5 is held at step 9, which still
      // shows picture 4.
      const int32_t last = set->mCount > 0 ? (half ? set->mCount * 2 : set->mCount) - 1 : 0;
      int32_t frame = static_cast<int32_t>(half ? a * 2 : a);
      set->mFrame = frame < 0 ? 0 : (frame > last ? last : frame);
      ApplyFrame(set, im->mFlags);
      return 0;
    }
    case FEMSG_GETFRAME:
      return set->mCount < 2 ? 0 : (half ? set->mFrame / 2 : set->mFrame);
    case FEMSG_GETFRAMECOUNT:
      return set->mCount;
    case FEMSG_GETW:
      return im->mW;
    case FEMSG_GETH:
      return im->mH;
    case FEMSG_GETCOLOUR:
      return im->mColour;
    case FEMSG_GETANGLE:
      return static_cast<intptr_t>(im->mAngle);
    case FEMSG_DESTROY:
      // The set has to be released while the element that holds it still exists.
      ReleaseFETextureSet(set);
      DestroyElement(im);
      return 0;
    default:
      if (message > kFEMsgLastCommon) return 0;
      Common(e, message, a, b, &r);
      return r;
  }
}

intptr_t FEModelHandler(FEElement* e, int32_t message, intptr_t a, intptr_t b) {
  auto* m = static_cast<FEModelElement*>(e);
  intptr_t r = 0;
  switch (message) {
    case FEMSG_CREATE:
      return 1;
    case FEMSG_SETSOURCE:
      m->mModel = static_cast<int32_t>(a);
      return 0;
    case FEMSG_DRAW:
      SendElementMessage(m->mpNext, FEMSG_DRAW);
      if (m->mAlpha) {
        if (gModelDraw) gModelDraw(m->mModel, m->mX, m->mY, m->mScale, m->mRotation);
        // The spin is added once per visible draw, with or without a hook, so a hidden model does
        // not turn.
        for (int i = 0; i < 3; ++i) m->mRotation[i] += m->mSpin[i];
      }
      DrawChildren(m);
      return 0;
    case FEMSG_SETPOS:
      m->mX = static_cast<int32_t>(a);
      m->mY = static_cast<int32_t>(b);
      return 0;
    case FEMSG_SETSIZE:
      m->mW = static_cast<int32_t>(a);
      m->mH = static_cast<int32_t>(b);
      return 0;
    case FEMSG_SETDEPTH:
      // For a model the depth message carries the scale that is handed to the draw hook.
      m->mScale = static_cast<int32_t>(a);
      return 0;
    case FEMSG_SETROTX:
    case FEMSG_SETROTY:
    case FEMSG_SETROTZ:
      // Relies on the X, Y and Z messages having consecutive numbers; the spin messages below do
      // too.
      m->mRotation[message - FEMSG_SETROTX] = FloatBits(a);
      return 0;
    case FEMSG_SETSPINX:
    case FEMSG_SETSPINY:
    case FEMSG_SETSPINZ:
      m->mSpin[message - FEMSG_SETSPINX] = FloatBits(a);
      return 0;
    case FEMSG_GETW:
      return m->mW;
    case FEMSG_GETH:
      return m->mH;
    default:
      if (message > kFEMsgLastCommon) return 0;
      Common(e, message, a, b, &r);
      return r;
  }
}

// Factories.
FEElement* CreateContainerElement(FEElement* parent, const char* image, int32_t x, int32_t y, int32_t w, int32_t h,
                                  int32_t flags, int32_t layer) {
  FEElement* e = CreateObject(kFEClassContainer, parent, x, y, w, h, flags, layer);
  if (!e) return nullptr;
  if (image) SendElementMessage(e, FEMSG_SETSOURCE, reinterpret_cast<intptr_t>(image), 0);
  Colour(e);
  return e;
}

FEElement* CreateTextElement(FEElement* parent, int32_t x, int32_t y, int32_t stringId, FEFont* font, int32_t flags,
                             int32_t layer) {
  FEElement* e = CreateObject(kFEClassText, parent, x, y, 0, 0, flags, layer);
  if (!e) return nullptr;
  static_cast<FETextElement*>(e)->mpFont = font;  // measured with its font from the first fetch
  SendElementMessage(e, FEMSG_SETTEXT, stringId);
  Colour(e);
  // Records the font's material as well, which the direct assignment above does not.
  SendElementMessage(e, FEMSG_SETFONT, reinterpret_cast<intptr_t>(font));
  return e;
}

FEElement* CreateTextBox(FEElement* parent, int32_t x, int32_t y, int32_t w, int32_t h, int32_t stringId, FEFont* font,
                         int32_t flags, int32_t layer) {
  FEElement* e = CreateTextElement(parent, x, y, stringId, font, flags | kFEFlagTextBox, layer);
  if (e) {
    e->mW = w;
    e->mH = h;
  }
  return e;
}

FEElement* CreateEdgeClippedText(FEElement* parent, int32_t x, int32_t y, int32_t leftClip, int32_t bottomClip,
                                 int32_t stringId, FEFont* font, int32_t flags, int32_t layer) {
  FEElement* e = CreateTextElement(parent, x, y, stringId, font, flags | kFEFlagEdgeClipped, layer);
  if (e) {
    // For this kind of text the width and height fields hold the left and bottom clip edges, which
    // DrawText passes on as such.
    e->mW = leftClip;
    e->mH = bottomClip;
  }
  return e;
}

FEElement* CreateClippedTextBox(FEElement* parent, int32_t x, int32_t y, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                                int32_t stringId, FEFont* font, int32_t flags, int32_t layer) {
  // The wrapping box runs from the text position to the clip's right and bottom edges: x 40 and x1
  // 240 give a width of 200.
  FEElement* e = CreateTextBox(parent, x, y, x1 - x, y1 - y, stringId, font, flags | kFEFlagClipRect, layer);
  if (e) {
    auto* t = static_cast<FETextElement*>(e);
    t->mClip[0] = x0;
    t->mClip[1] = y0;
    t->mClip[2] = x1;
    t->mClip[3] = y1;
  }
  return e;
}

FEElement* CreateImageFramesElement(FEElement* parent, const char* image, int32_t frames, int32_t x, int32_t y,
                                    int32_t w, int32_t h, int32_t flags, int32_t layer) {
  FEElement* e = CreateObject(kFEClassImage, parent, x, y, w, h, flags, layer);
  if (!e) return nullptr;
  SendElementMessage(e, FEMSG_SETSOURCE, reinterpret_cast<intptr_t>(image), frames);
  Colour(e);
  return e;
}

FEElement* CreateImageElement(FEElement* parent, const char* image, int32_t x, int32_t y, int32_t w, int32_t h,
                              int32_t flags, int32_t layer) {
  return CreateImageFramesElement(parent, image, 1, x, y, w, h, flags, layer);
}

FEElement* CreateRotatedImageElement(FEElement* parent, const char* image, int32_t x, int32_t y, int32_t w, int32_t h,
                                     int32_t pivotX, int32_t pivotY, int32_t angle, int32_t flags, int32_t layer) {
  FEElement* e = CreateImageFramesElement(parent, image, 1, x, y, w, h, flags | kFEFlagRotated, layer);
  if (e) {
    auto* im = static_cast<FEImageElement*>(e);
    im->mPivotX = pivotX;
    im->mPivotY = pivotY;
    im->mAngle = static_cast<float>(angle);
  }
  return e;
}

FEElement* CreateThemedImageElement(FEElement* parent, int32_t x, int32_t y, int32_t w, int32_t h, int32_t flags,
                                    int32_t layer) {
  // The count -1 makes LoadFETextureSet ask for the movie picture, which has no name.
  return CreateImageFramesElement(parent, nullptr, -1, x, y, w, h, flags | kFEFlagThemed, layer);
}

// Unlike the other factories this sets no alpha, so the model stays undrawn until FEMSG_SETALPHA
// gives it one.
FEElement* CreateModelElement(FEElement* parent, int32_t model, int32_t x, int32_t y, int32_t flags, int32_t layer) {
  FEElement* e = CreateObject(kFEClassModel, parent, x, y, 0, 0, flags, layer);
  if (e) SendElementMessage(e, FEMSG_SETSOURCE, model);
  return e;
}

// Tree operations.
void AttachElement(FEElement* parent, FEElement* child, int32_t flags) {
  // A child that still has a parent must be detached first; otherwise the old list keeps pointing
  // at it while its mpNext leads into the new one.
  if (!parent || !child) return;
  LinkChild(parent, child, flags);
}

// Closes the gap in the sibling list and leaves the element's own children attached. Afterwards
// the element can be attached elsewhere or destroyed without taking its former siblings along.
void DetachElement(FEElement* element) {
  if (!element || !element->mpParent) return;
  for (FEElement** link = &element->mpParent->mpFirstChild; *link; link = &(*link)->mpNext) {
    if (*link == element) {
      *link = element->mpNext;
      break;
    }
  }
  element->mpNext = nullptr;
  element->mpParent = nullptr;
}

// A null element answers 0, which is what ends the recursion at the last sibling and at an element
// without children.
intptr_t SendElementMessage(FEElement* element, int32_t message, intptr_t a, intptr_t b) {
  if (!element || !element->mpClass || !element->mpClass->mHandler) return 0;
  return element->mpClass->mHandler(element, message, a, b);
}

// Frees the element, its children and the siblings after it in the list, while those before it
// stay. To destroy one element alone, detach it first.
void DestroyElement(FEElement* element) {
  if (!element) return;
  // Children and later siblings are reached through this block, so they have to go before it is
  // freed.
  SendElementMessage(element->mpFirstChild, FEMSG_DESTROY);
  SendElementMessage(element->mpNext, FEMSG_DESTROY);
  if (FEElement* parent = element->mpParent) {
    // The siblings behind this element are already gone, so the link to it becomes null instead of
    // skipping to the next.
    for (FEElement** link = &parent->mpFirstChild; *link; link = &(*link)->mpNext) {
      if (*link == element) {
        *link = nullptr;
        break;
      }
    }
  }
  FEFree(element);
}

// Textures.
FETexture* LoadFETexture(const char* name, int32_t layer) {
  FERenderBackend* backend = GetFERenderBackend();
  if (!backend) return nullptr;
  FETexture* t = FENew<FETexture>();
  if (!t) return nullptr;
  if (!backend->LoadTexture(name, layer, t)) {
    FEFree(t);
    return nullptr;
  }
  // Marks the movie controller's picture, which is the one loaded without a name.
  t->mMovie = name ? 0 : 1;
  return t;
}

void ReleaseFETexture(FETexture* texture) {
  if (!texture) return;
  // The backend needs the record to release its texture, so the record is freed last.
  if (FERenderBackend* backend = GetFERenderBackend()) backend->ReleaseTexture(texture);
  FEFree(texture);
}

void LoadFETextureSet(FETextureSet* set, const char* name, int32_t count, int32_t layer) {
  // Overwrites the set without releasing what it held; the caller releases it beforehand.
  if (!set) return;
  *set = FETextureSet{};
  // A single picture lives in mpCurrent with no frame table. The count -1 asks for the movie
  // picture whatever the name, while 1 without a name leaves the set empty.
  if (count <= 1) {
    if (count == 1 && !name) return;
    if (FETexture* t = LoadFETexture(count == -1 ? nullptr : name, layer)) {
      set->mCount = 1;
      set->mpCurrent = t;
    }
    return;
  }
  auto** frames = static_cast<FETexture**>(FEAlloc(sizeof(FETexture*) * static_cast<size_t>(count)));
  if (!frames || !name) {
    FEFree(frames);
    return;
  }
  int32_t loaded = 0;
  for (; loaded < count; ++loaded) {
    char frame[128];
    const int n = loaded + 1;
    // Pictures are numbered from 1 with at least two digits: the name "flag" gives "flag01" up to
    // "flag09", then "flag10".
    std::snprintf(frame, sizeof frame, n < 10 ? "%s0%d" : "%s%d", name, n);
    FETexture* t = LoadFETexture(frame, layer);
    // The first picture that does not load ends the sequence, so the set may hold fewer than were
    // asked for.
    if (!t) break;
    frames[loaded] = t;
  }
  // One picture or none needs no table; dropping it gives the single form, which
  // ReleaseFETextureSet recognises by the null mpFrames.
  if (loaded <= 1) {
    set->mCount = loaded;
    set->mpCurrent = loaded ? frames[0] : nullptr;
    FEFree(frames);
    return;
  }
  set->mCount = loaded;
  set->mpFrames = frames;
  set->mpCurrent = frames[0];
}

void ReleaseFETextureSet(FETextureSet* set) {
  if (!set) return;
  if (set->mpFrames) {
    // With a table, mpCurrent is one of its entries and is released here, so it must not be
    // released a second time.
    for (int32_t i = 0; i < set->mCount; ++i) ReleaseFETexture(set->mpFrames[i]);
    FEFree(set->mpFrames);
  } else {
    ReleaseFETexture(set->mpCurrent);
  }
  *set = FETextureSet{};
}

// Advances one step and returns 1 only on the step that wraps to the start. A set with fewer than
// two pictures returns 0 each time.
int32_t StepFETextureSet(FETextureSet* set, int32_t flags) {
  if (!set || set->mCount < 2) return 0;
  // Four pictures at half rate use steps 0 to 7, so counted from step 0 the eighth call wraps.
  const int32_t end = (flags & kFEFlagHalfRate) ? set->mCount * 2 : set->mCount;
  int32_t wrapped = 0;
  if (++set->mFrame >= end) {
    set->mFrame = 0;
    wrapped = 1;
  }
  ApplyFrame(set, flags);
  return wrapped;
}
