#include "core/message_kernel.h"

#include "core/debug_output.h"

namespace {

struct MessageName {
  int mId;
  const char* mpName;
};

constexpr MessageName kMessageNames[] = {
#include "core/message_names.inc"
};
static_assert(sizeof(kMessageNames) / sizeof(kMessageNames[0]) == GAMEMESSAGES_LIMIT + 1);

constinit MESSAGE_CHAINS gMessageChainTable;

// Ids that index the chain table. An id beyond the table would write outside it; such a call is
// refused with a message instead (the console would corrupt whatever follows the table).
bool InChainRange(int id) {
  if (id >= 0 && id < MESSAGE_CHAINS::kChainCount) return true;
  DebugPrintf("# MESSAGE ID OUT OF RANGE %d\n", id);
  return false;
}

}  // namespace

MESSAGE_CHAINS* gpMessageChains = &gMessageChainTable;

const char* GetMessageName(int id) {
  // Scans until the id matches, the end marker, or at most GAMEMESSAGES_LIMIT pairs: the end
  // marker itself is never a name that is found.
  for (int i = 0; i < GAMEMESSAGES_LIMIT; ++i) {
    if (kMessageNames[i].mId == GAMEMESSAGES_LIMIT) break;
    if (kMessageNames[i].mId == id) return kMessageNames[i].mpName;
  }
  return "Unknown Message ID";
}

void MESSAGE_CHAINS::Clear() {
  for (int id = 0; id < kChainCount; ++id) {
    // A handler whose mark is already cleared has been visited: a looped chain ends the walk.
    for (MESSAGE_HANDLER* h = mpChains[id]; h && h->mChainId == id;) {
      MESSAGE_HANDLER* next = h->mpNext;
      h->mChainId = MESSAGE_HANDLER::kNotChained;
      h = next;
    }
    mpChains[id] = nullptr;
  }
  mNextDynamicChain = 1;
}

void MESSAGE_CHAINS::ChainHandler(int id, MESSAGE_HANDLER* h) {
  if (!h || !InChainRange(id)) return;
  if (id == NO_MESSAGE) {
    // A chain number for id 0 would be taken from 1 upwards, i.e. from the chains of real
    // messages, and replace their first handler. No caller asks for one, so none is handed out.
    DebugPrintf("# ATTEMPT TO CHAIN HANDLER TO %s\n", GetMessageName(NO_MESSAGE));
    return;
  }
  if (h->mChainId != MESSAGE_HANDLER::kNotChained && h->mChainId != id) {
    DebugPrintf("# ATTEMPT TO CHAIN HANDLER ALREADY CHAINED TO %s\n", GetMessageName(h->mChainId));
    return;
  }
  MESSAGE_HANDLER* first = mpChains[id];
  if (first == h) {
    DebugPrintf("# ATTEMPT TO CHAIN HANDLER TWICE MESSAGE\n");
    return;
  }
  MESSAGE_HANDLER* last = nullptr;
  for (MESSAGE_HANDLER* walk = first; walk; walk = walk->mpNext) {
    if (walk->mpNext == walk) {
      DebugPrintf("%s %d\n", "# MESSAGE CHAIN LOOPED", id);
      return;
    }
    if (walk->mpNext == h) {
      DebugPrintf("# ATTEMPT TO CHAIN HANDLER TWICE MESSAGE\n");
      return;
    }
    last = walk;
  }
  h->mpNext = nullptr;
  h->mChainId = id;
  if (last)
    last->mpNext = h;
  else
    mpChains[id] = h;
}

void MESSAGE_CHAINS::UnchainHandler(int id, MESSAGE_HANDLER* h) {
  if (!InChainRange(id)) return;
  if (id == NO_MESSAGE) {
    DebugPrintf("# ATTEMPT TO DECOUPLE NONE EXISTANT MESSAGE CHAIN %s\n", GetMessageName(NO_MESSAGE));
    return;
  }
  if (h && mpChains[id] == h) {
    mpChains[id] = h->mpNext;
    h->mpNext = nullptr;
    h->mChainId = MESSAGE_HANDLER::kNotChained;
    return;
  }
  // The last handler whose link is h; h's own link stays, so a send that is running on h goes on
  // to h's former successor.
  MESSAGE_HANDLER* before = nullptr;
  if (h) {
    for (MESSAGE_HANDLER* walk = mpChains[id]; walk; walk = walk->mpNext) {
      if (walk->mpNext == h) before = walk;
      if (walk->mpNext == walk) break;  // a looped chain would never end the walk
    }
  }
  if (before) {
    before->mpNext = h->mpNext;
    h->mChainId = MESSAGE_HANDLER::kNotChained;
    return;
  }
  DebugPrintf("# ATTEMPT TO DECOUPLE HANDLER THAT DOES NOT EXIST IN CHAIN %s\n", GetMessageName(id));
}

void MESSAGE_CHAINS::ExecuteChain(int id, void* record) {
  if (id == NO_MESSAGE || !InChainRange(id)) return;
  MESSAGE_HANDLER* h = mpChains[id];
  while (h) {
    h->Handle(record);
    // Read after the call: the handler may have unchained itself (see the header).
    h = h->mpNext;
  }
}
