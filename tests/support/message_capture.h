// A handler that keeps a copy of every record of one message while it lives: chained at
// construction, unchained at destruction.
#pragma once

#include <cstring>
#include <vector>

#include "core/message_kernel.h"

namespace testsupport {

template <typename Record>
class Capture : public MESSAGE_HANDLER {
 public:
  explicit Capture(int id) : mId(id) { gpMessageChains->ChainHandler(mId, this); }
  ~Capture() override { gpMessageChains->UnchainHandler(mId, this); }
  Capture(const Capture&) = delete;
  Capture& operator=(const Capture&) = delete;

  // A message sent without a record is kept as a zeroed record, so it still counts.
  void Handle(void* record) override {
    Record r{};
    if (record) std::memcpy(&r, record, sizeof r);
    mRecords.push_back(r);
  }

  int mId;
  std::vector<Record> mRecords;
};

}  // namespace testsupport
