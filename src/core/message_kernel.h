// The message kernel: how subsystems talk to each other.
//
// A module that wants to hear a message embeds a handler object derived from MESSAGE_HANDLER and
// chains it to the message id (usually in its Init, unchained again in its Clean). A module with
// news sends the id with a pointer to a record: ExecuteChain calls every chained handler at once,
// in chain order, on the sender's thread. There is no queue and nothing is copied: the record
// belongs to the sender and is valid only during the send, so a handler copies what it keeps.
//
// A handler can be on one chain only (it has one link). Misuse (chaining twice, chaining a handler
// that is on another message's chain, unchaining what is not chained, id 0) is reported on the
// debug output with a line beginning "# " and ignored. The last handler of a chain has a null link
// like an unchained one, so each handler also carries the id of the chain it is on: linking a
// handler of one chain into another would cut the first chain after it.
//
// Unchaining during a send follows from the single link: a handler that was first in its chain
// has its link cleared, so the running send stops after it; a handler further down keeps its
// link, so the running send goes on to its former successor. Chaining during a send appends, so
// the running send calls the new handler too. Sends made inside Handle run depth-first.
//
// Main thread only; there is no lock.
#pragma once

#include "core/messages.h"

class MESSAGE_HANDLER {
 public:
  MESSAGE_HANDLER() = default;
  virtual ~MESSAGE_HANDLER() = default;
  MESSAGE_HANDLER(const MESSAGE_HANDLER&) = delete;
  MESSAGE_HANDLER& operator=(const MESSAGE_HANDLER&) = delete;

  // Receives the record of the message; its type is fixed per id by the sender and receivers.
  virtual void Handle(void* record) = 0;

  static constexpr int kNotChained = -1;

  // Next handler of the same chain, null at the end. Owned by the chain table.
  MESSAGE_HANDLER* mpNext = nullptr;
  // The message id of the chain the handler is on, kNotChained when on none. Owned by the chain
  // table.
  int mChainId = kNotChained;
};

class MESSAGE_CHAINS {
 public:
  static constexpr int kChainCount = 256;

  // Constant-initialised, so handlers chained by static constructors find the table built.
  constexpr MESSAGE_CHAINS() : mpChains{}, mNextDynamicChain(1) {}

  // Appends h to the end of the chain of id. Refused (with a message) when h is already in it or
  // on the chain of another message.
  void ChainHandler(int id, MESSAGE_HANDLER* h);
  // Removes h from the chain of id; a handler that is not in it gives a message.
  void UnchainHandler(int id, MESSAGE_HANDLER* h);
  // Sends message id with the record to every handler of its chain. Id 0 calls nobody.
  void ExecuteChain(int id, void* record);
  // Empties every chain (its handlers are on none afterwards) and sets the next dynamic chain
  // number to 1.
  void Clear();

  // First handler of each chain, indexed by message id; null when empty.
  MESSAGE_HANDLER* mpChains[kChainCount];
  // Kept for the table's shape only: chain numbers for id 0 are never handed out (see .cpp).
  int mNextDynamicChain;
};

// The one chain table, built during static construction; every sender and owner goes through it.
extern MESSAGE_CHAINS* gpMessageChains;

// Name of a message id for diagnostics; "Unknown Message ID" for anything outside 0 to 212.
const char* GetMessageName(int id);
