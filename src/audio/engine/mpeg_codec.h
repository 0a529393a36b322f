// The two MPEG audio Layer II codecs of the sample chain: _QvSoundSampleMPEG2 for a sample whose
// data lies in I/O-processor memory (a static bank) and QvSoundStreamableMPEG2 for a sample read
// from its bank file while it plays (a converted bank). Both own one decoder (CMpegFilePlayer)
// and drop the first 962 bytes of decoded output (the synthesis delay), adding as many to their
// output length.
#pragma once

#include "audio/engine/mpeg_decoder.h"
#include "audio/engine/sample_pipe.h"

constexpr u32 kMpegDelaySkipLayer2 = 962;
constexpr u32 kMpegDelaySkipLayer1 = 1090;

class _QvSoundSampleMPEG2 : public QvSoundSPCodec {
 public:
  _QvSoundSampleMPEG2(const SampleHeader& header, QvBank* bank);
  ~_QvSoundSampleMPEG2() override;
  s32 Read(void* destination, u32 bytes, u32& got, s32 immediateEnd) override;
  void Rewind() override;
  s32 SetInfo(SampleInfo& info) override;
  s32 SetData(u32 address) override;
  void DestroyChain() override;
  void SetPosition(u32) override {}
  virtual void Unused19() {}
  virtual s32 OpenMpegFile();
  virtual void CloseMpegFile();
  virtual u32 GetMpegBlock(void* destination, u32 bytes);

  s32 mLengthFlag;
  u32 mOutputLength;
  CMpegFilePlayer* mpDecoder = nullptr;
  u32 mFirstHeader;
  u32 mDataAddress;
};

class QvSoundStreamableMPEG2 : public _QvSoundSampleMPEG2 {
 public:
  QvSoundStreamableMPEG2(const SampleHeader& header, QvBank* bank, const QvFile& file, u32 dataOffset);
  ~QvSoundStreamableMPEG2() override;
  void Rewind() override;
  s32 OpenMpegFile() override;
  u32 GetMpegBlock(void* destination, u32 bytes) override;

  QvFile mFile;
  u32 mDataOffset;
};
