// The check of the program's wiring: every entry of the tables through which the subsystems reach
// the ones above them is filled once InstallModuleWiring has run, except the few written down in
// empty_links.cpp with their reasons.
#pragma once

// An entry left empty on purpose, and a message that is chained without a sender in the program
// (or sent without a handler), each with its reason. An entry its owner sets itself while it runs
// (a renderer registering its view while it is initialised) may be either.
enum class WrittenEmpty { kAlways, kRunTime };
struct WrittenEmptyLink {
  const char* mTable;
  const char* mEntry;
  WrittenEmpty mKind;
  const char* mReason;
};
struct WrittenLoneMessage {
  const char* mMessage;
  const char* mReason;
};
extern const WrittenEmptyLink kWrittenEmptyLinks[];
extern const int kWrittenEmptyLinkCount;
extern const WrittenLoneMessage kWrittenLoneMessages[];
extern const int kWrittenLoneMessageCount;

// Calls `report` once for every entry that is empty and not on the written list ("empty"), and for
// every listed entry that is filled after all ("listed but filled"); returns how many.
using WiringProblemReport = void (*)(const char* table, const char* entry, const char* problem, void* user);
int CheckModuleWiring(WiringProblemReport report, void* user);

// Once the game singleton is built (its construction fills the game's own links), at the first
// module start-up: one line on standard error per problem; in a build with the invariant checks on
// (QZ_VALIDATE) the first problem ends the program.
void CheckModuleWiringAtStartUp();
