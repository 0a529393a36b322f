#include "core/debug_output.h"

#include <cstdio>
#include <cstring>
#include <mutex>

namespace {

void StandardErrorSink(int, const char* text, size_t length, void*) {
  std::fwrite(text, 1, length, stderr);
  std::fflush(stderr);
}

// One lock for the sink and the channel records: other threads (disc callback, mixer) print too
// on the PC, and each piece of text must reach the sink whole.
std::mutex& OutputLock() {
  static std::mutex lock;
  return lock;
}

DebugTextSink gSink = StandardErrorSink;
void* gpSinkUser = nullptr;
bool gHostAttached = true;
// On the PC the host is standard error and is there from the start, so the channels begin open
// and text printed before OpenDebugChannels (static constructors, tests, tools) is not lost.
struct ChannelTable {
  DebugChannel mChannels[kDebugChannelCount];
  constexpr ChannelTable() {
    for (int n = 0; n < kDebugChannelCount; ++n) mChannels[n].mHandle = 0x210 + n;
  }
};
constinit ChannelTable gChannelTable;
DebugChannel (&gChannels)[kDebugChannelCount] = gChannelTable.mChannels;

void Emit(int stream, const char* text, size_t length) {
  if (length == 0) return;
  gSink(stream, text, length, gpSinkUser);
}

int ClampChannel(int channel) { return (channel < 0 || channel >= kDebugChannelCount) ? 0 : channel; }

}  // namespace

int FormatString(char* buffer, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int length = std::vsprintf(buffer, format, args);
  va_end(args);
  return length;
}

void DebugVPrintf(const char* format, va_list args) {
  char buffer[kDebugPrintBufferSize];
  int length = std::vsnprintf(buffer, sizeof buffer, format, args);
  if (length < 0) return;
  if (length >= kDebugPrintBufferSize) length = kDebugPrintBufferSize - 1;
  std::lock_guard<std::mutex> lock(OutputLock());
  Emit(kDebugPrintStream, buffer, static_cast<size_t>(length));
}

void DebugPrintf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  DebugVPrintf(format, args);
  va_end(args);
}

void DebugChannelVPrintf(int channel, const char* format, va_list args) {
  channel = ClampChannel(channel);
  // One byte more than the packet's text room, for the terminator vsnprintf writes.
  char text[kDebugPacketTextMax + 1];
  int length = std::vsnprintf(text, sizeof text, format, args);
  if (length < 0) return;
  if (length > kDebugPacketTextMax) length = kDebugPacketTextMax;

  std::lock_guard<std::mutex> lock(OutputLock());
  DebugChannel& record = gChannels[channel];
  record.mHeader.mLength = static_cast<uint16_t>(kDebugPacketHeaderSize + length);
  record.mHeader.mReserved0 = 0;
  record.mHeader.mProtocol = static_cast<uint16_t>(0x210 + channel);
  record.mHeader.mSource = 'E';
  record.mHeader.mDestination = 'H';
  record.mHeader.mReserved1 = 0;
  std::memcpy(record.mPacket + kDebugPacketHeaderSize, text, static_cast<size_t>(length));

  if (record.mHandle < 0) {
    // Without the host, channel 0 still reaches the debug print stream; the others are dropped.
    if (channel == 0) Emit(kDebugPrintStream, text, static_cast<size_t>(length));
    return;
  }
  // The host sink takes the whole packet at once, so the send is done when it returns.
  record.mSendPosition = 0;
  record.mPending = kDebugPacketHeaderSize + length;
  Emit(channel, text, static_cast<size_t>(length));
  record.mSendPosition = record.mPending;
  record.mPending = -1;
}

void DebugChannelPrintf(int channel, const char* format, ...) {
  va_list args;
  va_start(args, format);
  DebugChannelVPrintf(channel, format, args);
  va_end(args);
}

void OpenDebugChannels() {
  for (int n = 0; n < kDebugChannelCount; ++n) {
    DebugPrintf("\n");
    std::lock_guard<std::mutex> lock(OutputLock());
    // The handle is the protocol number, as the host service would give one per protocol.
    gChannels[n].mHandle = gHostAttached ? 0x210 + n : -1;
    gChannels[n].mPending = -1;
  }
  for (int n = 0; n < kDebugChannelCount; ++n)
    DebugChannelPrintf(n, "EE%d:--------------------------------------------------------\n", n);
}

const DebugChannel& GetDebugChannel(int channel) { return gChannels[ClampChannel(channel)]; }

void SetDebugHostAttached(bool attached) {
  std::lock_guard<std::mutex> lock(OutputLock());
  gHostAttached = attached;
  if (!attached)
    for (auto& record : gChannels) record.mHandle = -1;
}

void SetDebugTextSink(DebugTextSink sink, void* user) {
  std::lock_guard<std::mutex> lock(OutputLock());
  gSink = sink ? sink : StandardErrorSink;
  gpSinkUser = sink ? user : nullptr;
}

DebugTextSink GetDebugTextSink(void** user) {
  std::lock_guard<std::mutex> lock(OutputLock());
  if (user) *user = gpSinkUser;
  return gSink;
}

ScopedDebugCapture::ScopedDebugCapture() {
  mPreviousSink = GetDebugTextSink(&mpPreviousUser);
  SetDebugTextSink(&ScopedDebugCapture::Sink, this);
}

ScopedDebugCapture::~ScopedDebugCapture() { SetDebugTextSink(mPreviousSink, mpPreviousUser); }

// Called with the output lock held, so the strings need no lock of their own while prints run;
// readers are the test's own thread between prints.
void ScopedDebugCapture::Sink(int stream, const char* text, size_t length, void* user) {
  auto* self = static_cast<ScopedDebugCapture*>(user);
  self->mAll.append(text, length);
  const int index = stream + 1;
  if (index >= 0 && index <= kDebugChannelCount) self->mStreams[index].append(text, length);
}

std::string ScopedDebugCapture::Text() const {
  std::lock_guard<std::mutex> lock(OutputLock());
  return mAll;
}

std::string ScopedDebugCapture::Stream(int stream) const {
  std::lock_guard<std::mutex> lock(OutputLock());
  const int index = stream + 1;
  if (index < 0 || index > kDebugChannelCount) return {};
  return mStreams[index];
}

void ScopedDebugCapture::Clear() {
  std::lock_guard<std::mutex> lock(OutputLock());
  mAll.clear();
  for (auto& s : mStreams) s.clear();
}
