/*
 * Makes a short line of text from each of three fixed names and adds it to the disc tree under
 * that name.
 */
#include "tools/mkdisc/frontend/save_icons.h"

namespace mkdisc {

Bytes SampleSaveIcon(const std::string& name) {
  const std::string text = "sample save icon " + name + "\n";
  return Bytes(text.begin(), text.end());
}

void WriteSampleSaveIcons(DiscTree& tree) {
  for (const char* name : {"SLIME1.ICO", "SLIME2.ICO", "SLIME3.ICO"}) tree.AddFile(name, SampleSaveIcon(name));
}

}  // namespace mkdisc
