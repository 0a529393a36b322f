// Small pieces the race-rule modules share: handlers that point back at their module, the
// chain table a module walks at Init and Clean, and their copy of the track distances.
//
// Every rule handler only copies what its module needs out of the record (records live only
// during the send) and leaves the acting to the module's next Update.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/game_limits.h"
#include "core/game_messages.h"
#include "core/message_kernel.h"

// A handler that keeps a reference to the module that owns it.
template <class Owner>
class RuleHandler : public MESSAGE_HANDLER {
 public:
  explicit RuleHandler(Owner& owner) : mOwner(owner) {}

 protected:
  Owner& mOwner;
};

// Declares a handler class of a rule module; its Handle is defined with the module.
#define QZ_RULE_HANDLER(Name, Owner)             \
  class Name final : public RuleHandler<Owner> { \
   public:                                       \
    using RuleHandler<Owner>::RuleHandler;       \
    void Handle(void* record) override;          \
  }

// One row of a module's chain table.
struct RuleChain {
  int32_t mMessage;
  MESSAGE_HANDLER* mpHandler;
};

// Chains (chain true) or unchains the rows in order; *chained keeps either from happening twice.
template <size_t N>
void SetRuleChains(const RuleChain (&rows)[N], int32_t* chained, bool chain) {
  if ((*chained != 0) == chain) return;
  for (const RuleChain& r : rows) {
    if (chain)
      gpMessageChains->ChainHandler(r.mMessage, r.mpHandler);
    else
      gpMessageChains->UnchainHandler(r.mMessage, r.mpHandler);
  }
  *chained = chain ? 1 : 0;
}

// The lap distances (whole metres), laps and lap length of a CAR_TRACK_DISTANCES record; the
// running words too when asked for.
void CopyTrackDistances(const void* record, int32_t distance[kCarCount], int32_t lap[kCarCount], int32_t* lapLength,
                        int32_t running[kCarCount] = nullptr);

inline bool IsCarIndex(int32_t car) { return car >= 0 && car < kCarCount; }

// Sends a message with a record that lives on the caller's stack.
template <class Record>
void SendRule(int32_t message, Record& record) {
  gpMessageChains->ExecuteChain(message, &record);
}
// A message without a payload still carries a record (a zero word), so receivers that ignore a
// send without a record hear it.
inline void SendRule(int32_t message) {
  int32_t none = 0;
  gpMessageChains->ExecuteChain(message, &none);
}
