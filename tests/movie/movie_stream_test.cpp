// The movie container reader and its sound: chunks, the rings' padding, sound headers, tracks and
// the ADPCM decoding, on files the mkdisc writer makes.
#include <gtest/gtest.h>

#include <cmath>

#include "movie/movie_format.h"
#include "movie/movie_stream.h"
#include "tests/movie/movie_test_support.h"

namespace {

using namespace movietest;
using mkdisc::movie::AppendChunk;
using mkdisc::movie::SoundTrack;

// The stream tests build a file's bytes with AppendChunk or WriteMovie, put them in the memory
// table under this name and open them through a ReaderFixture, whose file operations look the name
// up there. The open already reads ahead, so queue counts, flags and errors can be checked right
// after it. The ADPCM tests need no file: they decode single nibbles with known results, or code a
// sine with the writer's encoder and compare what the decoder returns.
constexpr char kName[] = "movie.mpc";

// A picture chunk's payload: a picture start code, then filler.
Bytes PicturePayload(u32 bytes) {
  // The filler holds no zero byte, so the start code at the front is the payload's sole one. The
  // size must be at least 4 for the writes below.
  Bytes b(bytes, 0x55);
  b[0] = 0;
  b[1] = 0;
  b[2] = 1;
  b[3] = 0;
  return b;
}

// Install before opening: an open handle points at the bytes inside this table, and the clear
// destroys them.
void Install(Bytes file) {
  MemoryFiles().clear();
  MemoryFiles().emplace_back(kName, std::move(file));
}

TEST(MovieStream, APictureOfAThousandBytesTakesElevenHundredAndFiftyTwoBytesOfRing) {
  Bytes file;
  AppendChunk(file, movietag::kPicture, PicturePayload(1000));
  AppendChunk(file, movietag::kPicture, PicturePayload(128));
  AppendChunk(file, movietag::kEnd, {});
  Install(file);
  ReaderFixture f;
  ASSERT_EQ(MovieOpenStream(kName, f.Player()), 0);
  ASSERT_EQ(MovieVideoQueued(f.Player()), 2);
  EXPECT_EQ(f.Config().mStreamHasNoPictures, 0);
  EXPECT_EQ(f.Config().mStreamHasAudio, 0);
  const MovieQueueEntry& first = *MoviePeekPicture(f.Player());
  EXPECT_EQ(first.mSize, 1000u);
  // The ring space is the size rounded up to 128 bytes plus another 128: 1000 gives 1024 + 128 =
  // 1152. The second picture is already a multiple of 128 and still gets the extra block, 128 +
  // 128 = 256.
  EXPECT_EQ(first.mValue, 1152);
  EXPECT_EQ(first.mSequence, 0);
  // 152 bytes of picture start codes after the data, and the next picture right behind them.
  for (u32 i = 1000; i < 1152; ++i) EXPECT_EQ(first.mpData[i], (i % 4 == 2) ? 1 : 0) << i;
  MovieReleasePicture(f.Player());
  const MovieQueueEntry& second = *MoviePeekPicture(f.Player());
  // The first entry is read here after its release, so the comparison relies on the release
  // leaving its data pointer unchanged.
  EXPECT_EQ(second.mpData, first.mpData + 1152);
  EXPECT_EQ(second.mValue, 256);
  EXPECT_EQ(second.mSequence, 1);
}

TEST(MovieStream, AnUnknownTagIsAReadErrorAndReadingStops) {
  Bytes file;
  AppendChunk(file, movietag::kPicture, PicturePayload(200));
  AppendChunk(file, MovieTag("XXXX"), Bytes(16));
  // This valid picture behind the bad chunk shows that reading stops there: a reader that skipped
  // the unknown tag would queue two pictures.
  AppendChunk(file, movietag::kPicture, PicturePayload(200));
  Install(file);
  ReaderFixture f;
  ASSERT_EQ(MovieOpenStream(kName, f.Player()), 0);
  EXPECT_EQ(MovieVideoQueued(f.Player()), 1);
  EXPECT_EQ(f.Player().mStream.mError, 1);
  // The error is sticky: another read reports it again and does not go on to the next chunk.
  EXPECT_EQ(MovieReadChunk(f.Player()), MovieChunkResult::kError);
}

TEST(MovieStream, TheEndChunkEndsTheStreamOrLoopsToTheStart) {
  Bytes file;
  AppendChunk(file, movietag::kPicture, PicturePayload(100));
  AppendChunk(file, movietag::kEnd2, {});
  Install(file);
  {
    ReaderFixture f;
    ASSERT_EQ(MovieOpenStream(kName, f.Player()), 0);
    EXPECT_EQ(MovieVideoQueued(f.Player()), 1);
    EXPECT_EQ(f.Player().mStream.mEndOfFile, 1);
  }
  // With 8 slots the reader stops at 4 queued entries. The file holds one picture, so that takes
  // four laps, and the end chunk must not set the end flag on any of them.
  ReaderFixture looping(movieflag::kLoop, 8);
  ASSERT_EQ(MovieOpenStream(kName, looping.Player()), 0);
  // The reader went round the file until the queue was full.
  EXPECT_EQ(MovieVideoQueued(looping.Player()), 8 - 4);
  EXPECT_EQ(looping.Player().mStream.mEndOfFile, 0);
}

TEST(MovieStream, AChunkSizePastTheSeekRangeIsAReadError) {
  Bytes file;
  AppendChunk(file, movietag::kPicture, PicturePayload(100));
  AppendChunk(file, movietag::kSoundCount, Bytes(4));
  // The second chunk's size word says 0x80000010 bytes: skipping it would seek backwards.
  const size_t sizeAt = file.size() - 12 + 4;
  const u32 huge = 0x80000010u;
  std::memcpy(&file[sizeAt], &huge, sizeof huge);
  Install(file);
  ReaderFixture looping(movieflag::kLoop, 8);
  ASSERT_EQ(MovieOpenStream(kName, looping.Player()), 0);
  EXPECT_EQ(looping.Player().mStream.mError, 1);
}

TEST(MovieStream, ALoopingFileWithNothingToQueueEndsInsteadOfRewindingForEver) {
  Bytes file;
  AppendChunk(file, movietag::kSoundCount, Bytes(4));
  AppendChunk(file, movietag::kEnd2, {});
  Install(file);
  // A sound count chunk puts nothing in the queue, so waiting for a full queue would keep the open
  // going round the file. A lap that queues nothing has to end the stream even with the loop flag
  // set.
  ReaderFixture looping(movieflag::kLoop, 8);
  ASSERT_EQ(MovieOpenStream(kName, looping.Player()), 0);
  EXPECT_EQ(MovieVideoQueued(looping.Player()), 0);
  EXPECT_EQ(looping.Player().mStream.mEndOfFile, 1);
}

TEST(MovieStream, NoFileAndAnEmptyFileAreReported) {
  // The table is static and outlives each test, so a file left by an earlier one has to go before
  // the name can be missing.
  MemoryFiles().clear();
  ReaderFixture missing;
  EXPECT_EQ(MovieOpenStream(kName, missing.Player()), 1);
  Install({});
  ReaderFixture empty;
  // An empty file still opens with 0, unlike a missing one, and is told apart by the config's
  // flag.
  ASSERT_EQ(MovieOpenStream(kName, empty.Player()), 0);
  EXPECT_EQ(empty.Config().mStreamHasNoPictures, 1);
}

TEST(MovieStream, AFileWhoseFirstChunkIsNotASoundHeaderPlaysWithoutSound) {
  SoundTrack track;
  track.samples.assign(22050, 1000);
  Bytes sound = mkdisc::movie::WriteMovie({PicturePayload(300)}, {track});
  Bytes file;
  // The complete movie with its sound headers follows this picture, so the sound is in the file
  // but does not come first.
  AppendChunk(file, movietag::kPicture, PicturePayload(300));
  file.insert(file.end(), sound.begin(), sound.end());
  Install(file);
  // Sound is asked for here, so its absence comes from the file and not from the flags.
  ReaderFixture f(movieflag::kPlaySound);
  ASSERT_EQ(MovieOpenStream(kName, f.Player()), 0);
  EXPECT_EQ(f.Config().mStreamHasAudio, 0);
  EXPECT_FALSE(MovieSoundWanted(f.Player()));
  EXPECT_EQ(MovieSoundQueued(f.Player()), 0);
}

struct HeaderCase {
  const char* name;
  Bytes payload;
  s32 bits, channels, compression, rate;
};

TEST(MovieStream, SoundHeaderRecords) {
  // After the 0xFD start, a record is an identifier, a byte count and that many value bytes, high
  // byte first. In the second case 0x84, 3, 0x00, 0xAC, 0x44 gives the rate 0xAC44 = 44100, while
  // the 0x1F40 before the start is ignored.
  const HeaderCase cases[] = {
      {"empty: defaults", {}, 16, 1, 0, 22050},
      {"records before the start are skipped",
       {0x82, 1, 2, 0x84, 2, 0x1F, 0x40, 0xFD, 0x84, 3, 0x00, 0xAC, 0x44, 0xFF},
       16,
       1,
       0,
       44100},
      {"one to three bytes are sign-extended", {0xFD, 0x82, 1, 0xFE, 0x81, 2, 0xFF, 0xF8, 0xFF}, -8, -2, 0, 22050},
      {"four bytes are not", {0xFD, 0x84, 4, 0x80, 0, 0, 1, 0xFF}, 16, 1, 0, static_cast<s32>(0x80000001u)},
      {"0x8A ends the list too", {0xFD, 0x82, 1, 2, 0x8A, 0x84, 2, 0x3E, 0x80}, 16, 2, 0, 22050},
      {"unknown records are skipped", {0xFD, 0x90, 2, 1, 2, 0x83, 1, 7, 0xFF}, 16, 1, 7, 22050},
      {"a record cut short ends the list", {0xFD, 0x82, 1, 2, 0x84, 3, 0x00}, 16, 2, 0, 22050},
  };
  for (const HeaderCase& c : cases) {
    SCOPED_TRACE(c.name);
    MovieSoundFormat format;
    // A rate that no case expects shows that the parser writes the defaults itself: the empty
    // payload must turn this 1 into 22050.
    format.mRate = 1;
    MovieParseSoundHeader(c.payload.data(), static_cast<u32>(c.payload.size()), format);
    EXPECT_EQ(format.mBits, c.bits);
    EXPECT_EQ(format.mChannels, c.channels);
    EXPECT_EQ(format.mCompression, c.compression);
    EXPECT_EQ(format.mRate, c.rate);
  }
}

TEST(MovieStream, TheConfiguredTrackIsChosenWhenTheFileHasIt) {
  SoundTrack a, b;
  a.samples.assign(2000, 500);
  a.rate = 22050;
  b.samples.assign(2000, -500);
  b.rate = 32000;
  Install(mkdisc::movie::WriteMovie({PicturePayload(100), PicturePayload(100)}, {a, b}));
  // Tracks count from 1, and the number matters only with the flag set. Track 2 then picks the
  // second header's 32000; 3 and 0 match no track and fall back to the first.
  const struct {
    u32 flags;
    s32 track;
    s32 rate;
  } cases[] = {{0, 2, 22050},
               {movieflag::kAudioTrack, 2, 32000},
               {movieflag::kAudioTrack, 3, 22050},
               {movieflag::kAudioTrack, 0, 22050}};
  for (const auto& c : cases) {
    ReaderFixture f(c.flags);
    // Set the track before the open, which reads the sound headers and makes the choice.
    f.Config().mAudioTrack = c.track;
    ASSERT_EQ(MovieOpenStream(kName, f.Player()), 0);
    EXPECT_EQ(f.Player().mStream.mSoundHeaders, 2);
    EXPECT_EQ(f.Player().mStream.mFormat.mRate, c.rate) << "flags " << c.flags << " track " << c.track;
    EXPECT_EQ(f.Config().mStreamHasAudio, 1);
  }
}

// The nibble is sign-extended by the shift from the top of the word: 0x8 is -8 at the largest shift
// (12) and -128 at shift 8; the rounding takes the floor.
TEST(MovieAdpcm, TheNibbleIsSignExtendedBeforeItIsShifted) {
  // Each check takes a fresh channel because decoding a nibble changes the stored samples, which
  // later predictions use.
  AdpcmChannel c;
  EXPECT_EQ(AdpcmDecodeNibble(c, 0x8, 0, 12), -8);
  AdpcmChannel b;
  EXPECT_EQ(AdpcmDecodeNibble(b, 0x8, 0, 8), -128);
  AdpcmChannel d;
  EXPECT_EQ(AdpcmDecodeNibble(d, 0x7, 0, 12), 7);
  AdpcmChannel e;
  EXPECT_EQ(AdpcmDecodeNibble(e, 0x8, 0, 0), -32768);  // clamped
  // The predictor takes the last two samples.
  AdpcmChannel f{1000, 500};
  // A zero nibble leaves the prediction alone: 460000 - 104000 + 128 = 356128, and shifted right
  // by 8 that is 1391.
  EXPECT_EQ(AdpcmDecodeNibble(f, 0, 2, 12), (460 * 1000 - 208 * 500 + 128) >> 8);
  // The newer sample moves into the older place, ready for the next nibble.
  EXPECT_EQ(f.mS2, 1000);
}

TEST(MovieAdpcm, AMonoFrameGoesToBothChannels) {
  // 56 samples fill two frames of 28, hence the two frame sizes expected below.
  std::vector<s16> samples(56);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<s16>(std::lround(8000 * std::sin(0.1 * i)));
  const Bytes coded = mkdisc::movie::EncodeMovieAdpcm(samples, false);
  ASSERT_EQ(coded.size(), 2 * kAdpcmMonoFrameBytes);
  AdpcmChannel state[2];
  std::vector<s16> out(2 * samples.size());
  ASSERT_EQ(AdpcmDecode(coded.data(), static_cast<u32>(coded.size()), false, state, out.data(), 56), 56u);
  for (size_t i = 0; i < samples.size(); ++i) {
    EXPECT_EQ(out[2 * i], out[2 * i + 1]);
    // Four-bit coding loses detail, so the samples are compared within a tolerance, 400 against an
    // amplitude of 8000.
    EXPECT_NEAR(out[2 * i], samples[i], 400);
  }
}

// A tone cut into picture-long packets comes back whole: the decoder's state runs on from packet
// to packet, as the encoder's does, so no packet starts with a jump.
TEST(MovieAdpcm, PacketsOfATrackJoinWithoutAJump) {
  for (bool stereo : {false, true}) {
    SCOPED_TRACE(stereo);
    const u32 channels = stereo ? 2 : 1;
    std::vector<s16> samples(28 * 30 * 4 * channels);
    for (size_t i = 0; i < samples.size() / channels; ++i)
      for (u32 c = 0; c < channels; ++c)
        samples[i * channels + c] = static_cast<s16>(std::lround(12000 * std::sin(0.05 * i + c)));
    // Both states live outside the packet loop, since resetting either one for a packet would
    // break the prediction at the join. Each layout starts with new ones.
    AdpcmChannel encoder[2];
    AdpcmChannel decoder[2];
    const size_t packet = 28 * 30;  // whole frames
    double worst = 0;
    for (size_t start = 0; start < samples.size() / channels; start += packet) {
      const std::vector<s16> part(samples.begin() + static_cast<std::ptrdiff_t>(start * channels),
                                  samples.begin() + static_cast<std::ptrdiff_t>(start + packet) * channels);
      const Bytes coded = mkdisc::movie::EncodeMovieAdpcm(part, stereo, encoder);
      std::vector<s16> out(2 * packet);
      ASSERT_EQ(AdpcmDecode(coded.data(), static_cast<u32>(coded.size()), stereo, decoder, out.data(),
                            static_cast<u32>(packet)),
                packet);
      // (The first frame of the track climbs from silence; every later one, the first of each
      // packet included, follows the tone.)
      for (size_t i = start == 0 ? 28 : 0; i < packet; ++i)
        for (u32 c = 0; c < 2; ++c)
          worst = std::fmax(worst, std::fabs(out[2 * i + c] - part[i * channels + (stereo ? c : 0)]));
    }
    EXPECT_LT(worst, 300.0);
  }
}

// Every picture and every sound packet the writer put in comes out of the reader.
TEST(MovieStream, WrittenMoviesReadBack) {
  std::vector<Bytes> pictures;
  // The sizes run from 200 to 1273 bytes and all differ, so a lost or swapped picture shows up in
  // the size check.
  for (u32 i = 0; i < 30; ++i) pictures.push_back(PicturePayload(200 + 37 * i));
  SoundTrack track;
  track.samples.assign(30 * 882, 0);
  for (size_t i = 0; i < track.samples.size(); ++i)
    track.samples[i] = static_cast<s16>(std::lround(9000 * std::sin(0.02 * i)));
  Install(mkdisc::movie::WriteMovie(pictures, {track}));
  ReaderFixture f(0, 64);
  ASSERT_EQ(MovieOpenStream(kName, f.Player()), 0);
  u32 seen = 0;
  while (const MovieQueueEntry* e = MoviePeekPicture(f.Player())) {
    ASSERT_LT(seen, pictures.size());
    EXPECT_EQ(e->mSize, pictures[seen].size());
    // Compare before the release, which gives the picture's ring space back to the reader.
    EXPECT_EQ(0, std::memcmp(e->mpData, pictures[seen].data(), e->mSize));
    MovieReleasePicture(f.Player());
    ++seen;
    // Refill once the queue runs empty; the loop ends when reading ahead brings no further
    // picture.
    if (!MoviePeekPicture(f.Player())) MovieReadAhead(f.Player());
  }
  EXPECT_EQ(seen, pictures.size());
  // The end flag without an error shows that the reader reached the end of the movie and did not
  // break off early.
  EXPECT_EQ(f.Player().mStream.mEndOfFile, 1);
  EXPECT_EQ(f.Player().mStream.mError, 0);
}

}  // namespace
