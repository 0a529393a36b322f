// The handlers of the camera sources: the bridge components' shape (a MESSAGE_HANDLER that hands the
// record to a member of its owner; the record lives only during the send, so the owner copies what
// it keeps), and the owners' tables of what they chain.
#pragma once

#include <cstddef>

#include "bridge/bridge_component.h"
#include "core/message_kernel.h"

// One message id and the handler chained to it, for the owners' chain tables.
struct CameraChain {
  int mId;
  MESSAGE_HANDLER* mpHandler;
};

template <size_t N>
void ChainAll(const CameraChain (&chains)[N]) {
  for (const CameraChain& c : chains) gpMessageChains->ChainHandler(c.mId, c.mpHandler);
}
template <size_t N>
void UnchainAll(const CameraChain (&chains)[N]) {
  for (const CameraChain& c : chains) gpMessageChains->UnchainHandler(c.mId, c.mpHandler);
}
