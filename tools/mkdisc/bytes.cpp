/*
 * Splits paths into components and upper-cases ASCII names.
 */
#include "tools/mkdisc/bytes.h"

namespace mkdisc {

std::vector<std::string> SplitPath(const std::string& path) {
  std::vector<std::string> out;
  std::string current;
  for (char c : path) {
    if (c == '/' || c == '\\') {
      if (!current.empty()) out.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  // No separator need follow the last component: of "a//b", the loop pushes "a" and this line "b".
  if (!current.empty()) out.push_back(current);
  return out;
}

std::string UpperCase(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

}  // namespace mkdisc
