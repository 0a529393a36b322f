// Bounded text for the engine's fixed name and path fields: results are always ended and cut to
// fit, never written past the field.
#pragma once

#include <cstddef>
#include <cstring>
#include <initializer_list>

// Copies `text` (null: empty) into out[room], cut to room - 1 characters.
inline void CopyText(char* out, size_t room, const char* text) {
  if (room == 0) return;
  const size_t n = text ? strnlen(text, room - 1) : 0;
  if (n) std::memcpy(out, text, n);
  out[n] = '\0';
}

// a, b and c (null: empty) one after another into out[room]; false when the result was cut.
inline bool JoinText(char* out, size_t room, const char* a, const char* b = "", const char* c = "") {
  if (room == 0) return false;
  size_t used = 0;
  bool whole = true;
  for (const char* part : {a, b, c}) {
    if (!part) continue;
    const size_t length = std::strlen(part);
    const size_t n = length < room - 1 - used ? length : room - 1 - used;
    if (n) std::memcpy(out + used, part, n);
    used += n;
    whole = whole && n == length;
  }
  out[used] = '\0';
  return whole;
}
