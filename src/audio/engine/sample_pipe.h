// A playing sample is a chain of pipe stages. The sink is the sound channel; above it, from the
// channel upward: an optional completed-callback stage, an optional sample-end callback stage, an
// optional loop stage and one codec. Data flows down (each stage Reads from its source), control
// flows up (SetInfo, GetInfo, Stop and SetData travel to the source until a stage answers).
//
// The codec factory builds such chains from a sample request (CreateCodec) and owns one
// completed-callback stage per channel. Stages live in engine memory and are created, read and
// destroyed only under the engine lock.
#pragma once

#include "audio/engine/bank.h"
#include "audio/engine/qv_file.h"
#include "audio/engine/system_config.h"
#include "platform/ee/types.h"

class QvSoundChannel;

class QvSoundSamplePipe {
 public:
  QvSoundSamplePipe() = default;
  QvSoundSamplePipe(const QvSoundSamplePipe&) = delete;
  QvSoundSamplePipe& operator=(const QvSoundSamplePipe&) = delete;
  virtual ~QvSoundSamplePipe() = default;
  virtual QvSoundSamplePipe* SetSource(QvSoundSamplePipe* source);
  // Destroys the source chain, then this stage (freed with AudioFree).
  virtual void DestroyChain();
  // Splices this stage out of its chain and destroys it alone.
  virtual void Remove();
  virtual QvSoundSamplePipe* Find(u32 tag);
  virtual s32 GetInfo(SampleInfo& info);
  virtual s32 GetFrequency();
  // Writes up to `bytes` of PCM, sets got; 1 once the data has ended. immediateEnd is 0 when the
  // channel reads (the end then waits for the end timer) and 1 when a loop or callback stage reads.
  virtual s32 Read(void* destination, u32 bytes, u32& got, s32 immediateEnd) = 0;
  virtual void Rewind() {}
  virtual s32 SetInfo(SampleInfo& info);
  virtual void SetTag(u32 value);
  virtual s32 Stop(u32 reason);
  virtual s32 SetData(u32 address);

  QvSoundSamplePipe* mpSource = nullptr;
  QvSoundSamplePipe* mpSink = nullptr;
  u32 mTag = 0;
};

// Base of the codecs: the sample's data description and its end timer.
class QvSoundSPCodec : public QvSoundSamplePipe {
 public:
  QvSoundSPCodec(const SampleHeader& header, QvBank* bank);
  ~QvSoundSPCodec() override;
  virtual u32 GetDataStart() { return mDataStart; }
  virtual void SetPosition(u32 bytes) { mPosition = bytes; }
  virtual u32 GetPosition() { return mPosition; }
  virtual u32 GetLength() { return mLength; }
  virtual QvSoundSamplePipe* Source();
  // Arms the end deadline for `bytes` still to play; 0 (nothing armed) with the immediate flag.
  virtual s32 StartEndTimer(s32 immediateEnd, u32 bytes);
  s32 SetInfo(SampleInfo& info) override;
  void Rewind() override;
  bool DeadlinePassed() const;

  QvBank* mpBankObject;
  u32 mLength;
  u32 mDataStart;
  u32 mEndDeadline = 0;
  u32 mPosition = 0;
  u16 mFormat;
};

// PCM in memory.
class _QvSoundSampleWAV : public QvSoundSPCodec {
 public:
  using QvSoundSPCodec::QvSoundSPCodec;
  s32 Read(void* destination, u32 bytes, u32& got, s32 immediateEnd) override;
  void Rewind() override { mPosition = 0; }
  s32 SetData(u32 address) override;
  const char* mpName = "WAV";
};

// PCM read from the bank file while it plays.
class _QvSoundSampleWAVFile : public QvSoundSPCodec {
 public:
  _QvSoundSampleWAVFile(const SampleHeader& header, QvBank* bank, const QvFile& file, u32 dataOffset);
  ~_QvSoundSampleWAVFile() override { mFile.Close(); }
  s32 Read(void* destination, u32 bytes, u32& got, s32 immediateEnd) override;
  void Rewind() override;
  s32 SetData(u32 address) override;
  const char* mpName = "WAV";
  QvFile mFile;
  u32 mDataOffset;
};

// A sound-memory sample: the output plays it; the chain hands out no data and never ends.
class _QvSoundSampleEmpty : public QvSoundSPCodec {
 public:
  using QvSoundSPCodec::QvSoundSPCodec;
  s32 Read(void* destination, u32 bytes, u32& got, s32 immediateEnd) override;
};

// Silence until its deadline, then the end.
class QvTimerCodec : public QvSoundSPCodec {
 public:
  using QvSoundSPCodec::QvSoundSPCodec;
  s32 Read(void* destination, u32 bytes, u32& got, s32 immediateEnd) override;
};

class _QvSoundCodecLoop : public QvSoundSamplePipe {
 public:
  s32 Read(void* destination, u32 bytes, u32& got, s32 immediateEnd) override;
  void Rewind() override;
};

class _QvSoundSampleCallback : public QvSoundSamplePipe {
 public:
  s32 Read(void* destination, u32 bytes, u32& got, s32 immediateEnd) override;
  s32 SetInfo(SampleInfo& info) override;
  s32 GetInfo(SampleInfo& info) override;
  void OnEnd(u32 position);
  u32 mUserData = 0;
  CSampleEndCallback* mpCallback = nullptr;
};

class QvSoundSampleCompletedCallback : public QvSoundSamplePipe {
 public:
  s32 Read(void* destination, u32 bytes, u32& got, s32 immediateEnd) override;
  void DestroyChain() override;
  s32 SetInfo(SampleInfo& info) override;
  s32 GetInfo(SampleInfo& info) override;
  s32 Stop(u32 reason) override;
  u32 mUserData = 0;
  CCompletedCallback* mpCompletion = nullptr;
};

// The codec factory.
namespace CCdcFctry {
extern QvSoundSampleCompletedCallback* mpCompletedCallbacks;
extern u32 mCompletedCallbackCount;
s32 InitFactory(u32 channelCount);
// On a failure the chain built so far is destroyed and, unless the sample was to follow another on
// a stage of a playing chain (releaseChannel 0), the channel is released.
QvSoundSamplePipe* CreateCodec(QvSoundChannel* channel, SampleInfo& info, s32 releaseChannel = 1);
QvSoundSamplePipe* CreateCodecModifier(SampleInfo& info, QvSoundSamplePipe* codec);
s32 GetNextSampleFromBank(SampleInfo& info, SampleHeader*& header);
QvSoundSampleCompletedCallback* TakeCompletedCallback(SampleInfo& info, u32 channelIndex);
void FreeFactory();
}  // namespace CCdcFctry

// Sample rate of a format word: 22050, 44100 or 11025.
u32 SampleRateOf(u16 format);
