// The handler shape of the camera sources: a MESSAGE_HANDLER that hands a non-null record to a
// member of its owner. The record lives only during the send, so the owner copies what it keeps.
#pragma once

#include <cstddef>

#include "core/message_kernel.h"

// Declares a handler class `Name` that forwards its record to `Owner::Method(const void*)`.
#define CAMERA_HANDLER(Name, Owner, Method)         \
  class Owner;                                      \
  class Name : public MESSAGE_HANDLER {             \
   public:                                          \
    explicit Name(Owner* owner) : mpOwner(owner) {} \
    void Handle(void* record) override;             \
    Owner* mpOwner;                                 \
  }
#define CAMERA_HANDLER_BODY(Name, Method) \
  void Name::Handle(void* record) {       \
    if (record) mpOwner->Method(record);  \
  }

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
