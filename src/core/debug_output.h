// Debug output: every diagnostic of the program is text.
//
// DebugPrintf writes to the debug print stream (the console's standard output; on the PC, standard
// error so that it never mixes with a program's data output). DebugChannelPrintf sends a line on
// one of ten numbered channels of the debug-host connection. Here each open channel is a text
// sink that also ends on standard error, text unchanged; a channel that is not open drops its
// text, except channel 0, which falls back to the debug print stream. Nothing depends on the
// output.
//
// Tests and tools can redirect all of it with SetDebugTextSink or capture it with
// ScopedDebugCapture. The prints may be called from any thread; each call reaches the sink whole.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>

#define QZ_PRINTF_FORMAT(fmt, args) __attribute__((format(printf, fmt, args)))

constexpr int kDebugChannelCount = 10;
// The debug print stream, as a stream number beside channels 0 to 9.
constexpr int kDebugPrintStream = -1;
constexpr int kDebugPrintBufferSize = 2048;
constexpr int kDebugPacketSize = 1024;
constexpr int kDebugPacketHeaderSize = 12;
constexpr int kDebugPacketTextMax = kDebugPacketSize - kDebugPacketHeaderSize;  // 1,012

// printf-style formatting into the caller's buffer, which must have room for the text and its
// terminator. Returns the text length.
int FormatString(char* buffer, const char* format, ...) QZ_PRINTF_FORMAT(2, 3);

// Formats into a 2,048-byte buffer (longer text is cut to 2,047 characters) and writes the text
// unchanged to the debug print stream.
void DebugPrintf(const char* format, ...) QZ_PRINTF_FORMAT(1, 2);
void DebugVPrintf(const char* format, va_list args);

// Formats into the channel's packet (text cut to 1,012 bytes) and sends it on that channel.
// A channel number outside 0 to 9 means channel 0.
void DebugChannelPrintf(int channel, const char* format, ...) QZ_PRINTF_FORMAT(2, 3);
void DebugChannelVPrintf(int channel, const char* format, va_list args);

// Opens the ten channels (when a debug host is attached) and prints their banners. Runs twice at
// start-up; opening an open channel keeps it open.
void OpenDebugChannels();

// The packet header the console's host tools expect in front of a channel's text.
struct DebugPacketHeader {
  uint16_t mLength;      // 12 + text length
  uint16_t mReserved0;   // 0
  uint16_t mProtocol;    // 0x210 + channel number
  uint8_t mSource;       // 'E', the main processor
  uint8_t mDestination;  // 'H', the host
  uint32_t mReserved1;   // 0
};
static_assert(sizeof(DebugPacketHeader) == kDebugPacketHeaderSize);
static_assert(offsetof(DebugPacketHeader, mProtocol) == 4);
static_assert(offsetof(DebugPacketHeader, mSource) == 6);

// One channel of the debug-host connection.
struct DebugChannel {
  int32_t mHandle = -1;   // negative while the channel is not open
  int32_t mPending = -1;  // bytes still to send; negative once the send is done or failed
  int32_t mSendPosition = 0;
  union {
    uint8_t mPacket[kDebugPacketSize];
    DebugPacketHeader mHeader;
  };
  constexpr DebugChannel() : mPacket{} {}
};

// The channel record (for tests and tools); channel numbers outside 0 to 9 mean channel 0.
const DebugChannel& GetDebugChannel(int channel);

// Whether a debug host is attached (default yes: open channels write to standard error). With no
// host, OpenDebugChannels leaves every channel closed. Also closes the channels when set to false.
void SetDebugHostAttached(bool attached);

// Receives every piece of debug text: stream is kDebugPrintStream or a channel number 0 to 9.
using DebugTextSink = void (*)(int stream, const char* text, size_t length, void* user);
// Replaces the sink (null restores the standard-error sink).
void SetDebugTextSink(DebugTextSink sink, void* user);
// The current sink and its user word.
DebugTextSink GetDebugTextSink(void** user);

// Collects all debug text while it lives (and stops it reaching standard error); for tests.
class ScopedDebugCapture {
 public:
  ScopedDebugCapture();
  ~ScopedDebugCapture();
  ScopedDebugCapture(const ScopedDebugCapture&) = delete;
  ScopedDebugCapture& operator=(const ScopedDebugCapture&) = delete;

  // Everything, in order, from every stream.
  std::string Text() const;
  // Only what went to one stream (kDebugPrintStream or a channel number).
  std::string Stream(int stream) const;
  void Clear();

 private:
  static void Sink(int stream, const char* text, size_t length, void* user);
  std::string mAll;
  std::string mStreams[kDebugChannelCount + 1];
  DebugTextSink mPreviousSink;
  void* mpPreviousUser;
};
