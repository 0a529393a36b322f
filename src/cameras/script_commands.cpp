/*
 * Turns camera script text into ScriptCommand records, one per successful call. ReadScriptCommand
 * cuts the text into lines from the caller's cursor and passes over those that ParseScriptLine
 * rejects. ParseScriptLine lowercases a copy, searches it for the keywords and has ReadArguments
 * read what follows, as the keyword's argument kinds direct. The cursor is the only state carried
 * between calls.
 */
#include "cameras/script_commands.h"

#include <cstdlib>
#include <cstring>

namespace {

// A missing number reads as -1. kArgNumber passes that on, while kArgNonNegative and kArgDuration
// turn any negative into 0; a duration goes to mDuration instead of mValues.
enum ArgKind : u8 { kArgNone = 0, kArgName = 1, kArgDuration = 2, kArgNumber = 3, kArgNonNegative = 4 };

// Argument kinds left out of a table row are zero, which is kArgNone.
struct Keyword {
  const char* mWord;
  s32 mCommand;
  ArgKind mArgs[4];
};

// Table order decides which keyword of a line wins (the last one found).
constexpr Keyword kKeywords[] = {
    {"fixedcam", kScriptFixedCam, {kArgName, kArgDuration}},
    {"movecam", kScriptMoveCam, {kArgName, kArgName, kArgDuration}},
    {"splinecam", kScriptSplineCam, {kArgName, kArgDuration}},
    {"lookat", kScriptLookAt, {kArgName, kArgName, kArgDuration}},
    {"wait", kScriptWait, {kArgDuration}},
    {"startloop", kScriptStartLoop, {}},
    {"setfade", kScriptSetFade, {kArgName, kArgNonNegative, kArgNonNegative}},
    {"playsound", kScriptPlaySound, {kArgName, kArgNonNegative}},
    {"trackpc", kScriptTrackPc, {kArgName}},
    {"focuspc", kScriptFocusPc, {kArgName}},
    {"animscript", kScriptAnimScript, {kArgName, kArgNonNegative}},
    {"hidecars", kScriptHideCars, {}},
    {"showcars", kScriptShowCars, {}},
    {"flip", kScriptFlip, {kArgName}},
    {"playanim", kScriptPlayAnim, {kArgNumber, kArgNonNegative}},
    {"setblur", kScriptSetBlur, {kArgNumber}},
    {"settint", kScriptSetTint, {kArgNumber, kArgNumber, kArgNumber, kArgNumber}},
    {"shake", kScriptShake, {kArgNumber}},
    {"timelapse", kScriptTimeLapse, {kArgNumber, kArgNumber}},
    {"setsun", kScriptSetSun, {kArgNumber, kArgNumber}},
    {"tlsun", kScriptTlSun, {kArgNumber, kArgNumber, kArgNumber, kArgNumber}},
    {"ambient", kScriptAmbient, {kArgNumber, kArgNumber, kArgNumber}},
    {"diffuse", kScriptDiffuse, {kArgNumber, kArgNumber, kArgNumber}},
    {"skytint", kScriptSkyTint, {kArgNumber, kArgNumber, kArgNumber}},
    {"playscript", kScriptPlayScript, {kArgName, kArgName}},
    {"setcar", kScriptSetCar, {kArgName, kArgNumber}},
    {"dofblur", kScriptDofBlur, {kArgNumber}},
    {"movehelmet", kScriptMoveHelmet, {kArgName, kArgNumber}},
    {"gridwalk", kScriptGridWalk, {kArgDuration}},
    {"gpaudio", kScriptGpAudio, {kArgNumber, kArgNonNegative}},
    {"specroad", kScriptSpecRoad, {kArgName}},
    {"startlights", kScriptStartLights, {kArgNumber, kArgNonNegative}},
};

struct Symbol {
  const char* mName;
  s32 mValue;
};
constexpr Symbol kSymbols[] = {{"black", kSymbolBlack},
                               {"white", kSymbolWhite},
                               {"greyscale", kSymbolGreyscale},
                               {"heartbeat", kSymbolHeartbeat},
                               {"heartbeat2", kSymbolHeartbeat2},
                               {"on", kSymbolOn},
                               {"off", kSymbolOff},
                               {"left", kSymbolLeft},
                               {"right", kSymbolRight},
                               {"grid", kSymbolGrid},
                               {"player", kSymbolPlayer},
                               {"carnum", kSymbolCarNum}};

// Takes digits, letters and whatever else sorts from '0' up, including bytes of 0x80 and above
// through the cast. Spaces, quotes, commas, '-' and '.' separate names, so "cam-1" reads as "cam"
// and then "1".
bool NameChar(char c) { return static_cast<unsigned char>(c) >= '0'; }
bool NumberChar(char c) { return c == '-' || c == '.' || NameChar(c); }

// Both readers stop at the line's end (its terminating zero).
const char* ReadName(const char* p, char* out) {
  while (*p && !NameChar(*p)) ++p;
  // The buffer must hold kScriptNameMax characters and the zero. The rest of a longer name stays
  // unread and goes to the next argument.
  s32 n = 0;
  while (*p && NameChar(*p) && n < kScriptNameMax) out[n++] = *p++;
  out[n] = 0;
  return p;
}

const char* ReadNumber(const char* p, f32* out) {
  while (*p && !NumberChar(*p)) ++p;
  if (!*p) {
    *out = -1.0f;
    return p;
  }
  // kScriptNameMax must stay below 32 to leave room for the zero. Letters are taken too, so "1.5s"
  // is consumed whole and gives 1.5, and a word such as "left" gives 0.
  char text[32];
  s32 n = 0;
  while (*p && NumberChar(*p) && n < kScriptNameMax) text[n++] = *p++;
  text[n] = 0;
  *out = std::strtof(text, nullptr);
  return p;
}

// Starts from an empty command, so nothing remains of an earlier keyword's match. For movecam, " a
// b 2.5" gives the names "a" and "b" and a duration of 2.5.
void ReadArguments(const Keyword& k, const char* p, ScriptCommand* out) {
  *out = ScriptCommand{};
  out->mCommand = k.mCommand;
  for (ArgKind kind : k.mArgs) {
    f32 v = 0.0f;
    switch (kind) {
      case kArgNone:
        break;
      case kArgName:
        // A missing name still takes its place, as an empty string.
        p = ReadName(p, out->mNames[out->mNameCount++]);
        break;
      case kArgDuration:
        p = ReadNumber(p, &v);
        out->mDuration = v < 0.0f ? 0.0f : v;
        break;
      case kArgNumber:
      case kArgNonNegative:
        p = ReadNumber(p, &v);
        out->mValues[out->mValueCount++] = kind == kArgNonNegative && v < 0.0f ? 0.0f : v;
        break;
    }
  }
}

}  // namespace

bool ParseScriptLine(const char* line, s32 length, ScriptCommand* out) {
  char text[kScriptLineMax + 1];
  if (length > kScriptLineMax) length = kScriptLineMax;
  for (s32 i = 0; i < length; ++i) {
    const char c = line[i];
    text[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  }
  text[length] = 0;
  // A comment is recognised only by slashes in the first two columns.
  if (text[0] == '/' && text[1] == '/') return false;
  bool found = false;
  for (const Keyword& k : kKeywords) {
    // The keyword may stand anywhere in the line, and its arguments are read from there: "lookat a
    // b 2 wait 3" ends as a wait of 3, because wait comes later in the table.
    const char* at = std::strstr(text, k.mWord);
    if (!at) continue;
    ReadArguments(k, at + std::strlen(k.mWord), out);
    found = true;
  }
  if (!found) return false;
  // The test relies on the numeric order of the command values. A first name that matches no
  // symbol in full leaves mSymbol at its default.
  if (out->mCommand >= kScriptFirstEffect && out->mNameCount > 0) {
    for (const Symbol& s : kSymbols)
      if (std::strcmp(out->mNames[0], s.mName) == 0) out->mSymbol = s.mValue;
  }
  return true;
}

// On success the cursor stands past the line that was read. On false it stands at the end of the
// text and the command is untouched; a null text also gives false.
bool ReadScriptCommand(const char** cursor, ScriptCommand* out) {
  const char* p = *cursor;
  while (p && *p) {
    const char* start = p;
    s32 length = 0;
    while (p[length] && p[length] != '\n' && p[length] != '\r' && length < kScriptLineMax) ++length;
    p += length;
    if (length == kScriptLineMax && *p && *p != '\n' && *p != '\r') {
      ++p;  // the character at the cut is lost; the rest reads as a further line
    } else if (*p) {
      // Takes one line-end character. After a CR LF pair the LF is left to read as an empty line,
      // which the length test skips.
      ++p;
    }
    if (length > 0 && ParseScriptLine(start, length, out)) {
      *cursor = p;
      return true;
    }
  }
  if (p) *cursor = p;
  return false;
}
