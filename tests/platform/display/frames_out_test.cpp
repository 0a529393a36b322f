// The headless end-to-end path: GIF packets drawing a known picture through the platform's GS,
// the frame flip, and the PNG it writes under --frames-out, compared with the picture computed here.
// On several GS threads the picture is composed on them while the game goes on: what is drawn
// after the flip must not reach the file.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/display/display.h"
#include "platform/gif/gif.h"
#include "platform/gs/gs.h"
#include "platform/host/host.h"
#include "tests/platform/gs/gs_test_util.h"

using namespace gs_test;
using gif::Format;
namespace desc = gif::desc;

namespace {

// Builds GIF packets word by word, sends them down PATH3, presents the buffer and compares both
// the PNG and the last picture with one painted in plain integer arithmetic. Packet collects the
// quadwords, Sprite appends one rectangle to it, and Blend repeats the blending formula for the
// expected side. The sequence runs with one drawing thread and again with four, and both must give
// the same pixels. Positions, colours and drawing order are written twice, in the packets and in
// the expected loop, so a change to one needs the same change in the other.
constexpr u32 kW = 256, kH = 128;
constexpr u32 kOrigin = 2048;  // drawing coordinates centred as the game centres them

// Each quadword takes two entries, low half first, so the size stays even. Nothing here checks
// that a tag is followed by as many quadwords as it announces; the caller has to match them.
struct Packet {
  std::vector<u64> words;
  void Tag(const gif::Tag& t) {
    u64 lo, hi;
    gif::EncodeTag(t, lo, hi);
    words.push_back(lo);
    words.push_back(hi);
  }
  void Q(u64 lo, u64 hi) {
    words.push_back(lo);
    words.push_back(hi);
  }
  void Ad(u32 address, u64 value) { Q(value, address); }
};

// Picture pixel (0, 0) becomes (1920, 1984) in drawing space, and XYOFFSET takes the same amount
// off again, so callers can work in picture pixels.
u64 Xy(double x, double y, u32 z = 0) { return MakeXyz(Fx(x + kOrigin - kW / 2), Fx(y + kOrigin - kH / 2), z); }

void Sprite(Packet& p, double x0, double y0, double x1, double y1, u32 rgba, bool blend) {
  p.Tag(gif::MakeTag(1, false, Format::kPacked, {desc::kRgbaq, desc::kXyz2, desc::kXyz2}, true,
                     u32(MakePrim(PrimType::kSprite, false, false, false, blend, false, false, false))));
  p.Q(u64(rgba & 0xFF) | u64((rgba >> 8) & 0xFF) << 32, u64((rgba >> 16) & 0xFF) | u64(rgba >> 24) << 32);
  u64 a = Xy(x0, y0), b = Xy(x1, y1);
  // Packed XYZ2 wants X and Y in separate 32-bit lanes, while MakeXyz puts them side by side in 16
  // bits each. The zero high half gives Z 0 and leaves clear the bit that would suppress the
  // drawing kick.
  p.Q((a & 0xFFFF) | ((a >> 16) & 0xFFFF) << 32, 0);
  p.Q((b & 0xFFFF) | ((b >> 16) & 0xFFFF) << 32, 0);
}

// Computes (src - dst) * alpha / 128 + dst for each colour channel and leaves the top byte zero.
// C++ division truncates toward zero, so negative results with a remainder need the extra step: a
// difference of -3 at alpha 64 gives -192 / 128 = -1, then -2.
u32 Blend(u32 src, u32 dst, u32 alpha) {
  u32 out = 0;
  for (u32 sh = 0; sh < 24; sh += 8) {
    s32 cs = s32((src >> sh) & 0xFF), cd = s32((dst >> sh) & 0xFF);
    s32 v = ((cs - cd) * s32(alpha)) / 128;
    if ((cs - cd) * s32(alpha) < 0 && ((cs - cd) * s32(alpha)) % 128 != 0) v -= 1;  // floor
    out |= u32(std::clamp(v + cd, 0, 255)) << sh;
  }
  return out;
}

}  // namespace

TEST(FramesOut, GifPacketsDrawAKnownPictureIntoThePng) {
  const std::string dir = std::string(QZ_BINARY_DIR) + "/test_tmp_frames_" + std::to_string(::getpid());
  HostOptions().framesOut = dir;
  HostOptions().window = false;
  display::DisplayInit();

  for (u32 threads : {1u, 4u}) {
    SCOPED_TRACE(threads);
    ASSERT_TRUE(gs::GsInstance().SetDrawThreads(threads));
    Packet p;
    // The loop count of 9 must equal the number of register writes that follow, or the next tag
    // would be read as data.
    p.Tag(gif::MakeTag(9, false, Format::kPacked, {desc::kAd}));
    p.Ad(reg::kFrame1, MakeFrame(0, kW / 64, psm::kCt32, 0));
    p.Ad(reg::kZbuf1, MakeZbuf(200, psm::kZ32, true));
    p.Ad(reg::kXyoffset1, MakeXyoffset((kOrigin - kW / 2) * 16, (kOrigin - kH / 2) * 16));
    p.Ad(reg::kScissor1, MakeScissor(0, kW - 1, 0, kH - 1));
    p.Ad(reg::kTest1, MakeTest(false, AlphaTest::kAlways, 0, AlphaFail::kKeep, false, false, true, DepthTest::kAlways));
    p.Ad(reg::kAlpha1, MakeAlpha(BlendColour::kSource, BlendColour::kDest, BlendAlpha::kSource, BlendColour::kDest, 0));
    p.Ad(reg::kColclamp, 1);
    p.Ad(reg::kPrmodecont, 1);
    p.Ad(reg::kDthe, 0);
    Sprite(p, 0, 0, kW, kH, Rgba(20, 40, 60, 0x80), false);
    Sprite(p, 16, 16, 112, 80, Rgba(230, 10, 10, 0x80), false);
    Sprite(p, 64, 48, 200, 112, Rgba(10, 10, 250, 0x40), true);
    // A scissored sprite, then the full scissor back.
    p.Tag(gif::MakeTag(1, false, Format::kPacked, {desc::kAd}));
    p.Ad(reg::kScissor1, MakeScissor(150, 249, 0, 20));
    Sprite(p, 0, 0, kW, kH, Rgba(0, 200, 0, 0x80), false);
    p.Tag(gif::MakeTag(1, false, Format::kPacked, {desc::kAd}));
    p.Ad(reg::kScissor1, MakeScissor(0, kW - 1, 0, kH - 1));
    // A 16x16 image written straight into the frame.
    p.Tag(gif::MakeTag(4, false, Format::kPacked, {desc::kAd}));
    p.Ad(reg::kBitbltbuf, MakeBitbltbuf(0, 0, 0, 0, kW / 64, psm::kCt32));
    p.Ad(reg::kTrxpos, MakeTrxpos(0, 0, 220, 90));
    p.Ad(reg::kTrxreg, MakeTrxreg(16, 16));
    // Writing TRXDIR starts the transfer, so the buffer, position and size have to be set before
    // it.
    p.Ad(reg::kTrxdir, 0);
    // Four 32-bit pixels fill a quadword, so the 256 pixels take 64. This tag also carries the end
    // of the packet, which Sprite's tags never do.
    p.Tag(gif::MakeTag(16 * 16 / 4, true, Format::kImage, {}));
    for (u32 i = 0; i < 16 * 16; i += 4) {
      auto px = [](u32 n) { return u64(Rgba(n, 255 - n, 128, 0x80)); };
      p.Q(px(i) | px(i + 1) << 32, px(i + 2) | px(i + 3) << 32);
    }
    gif::GifProcessPacket(p.words.data(), p.words.size() / 2, gif::Path::kPath3);
    ASSERT_TRUE(gif::GifIdle());

    // The display: circuit 1 alone, 2560 video clocks / 10 = 256 pixels, 128 lines.
    gs::GsWritePrivileged(priv::kPmode, MakePmode(true, false, 1, true, false, false, 0xFF));
    gs::GsWritePrivileged(priv::kSmode2, 0);
    gs::GsWritePrivileged(priv::kDispfb1, MakeDispfb(0, kW / 64, psm::kCt32, 0, 0));
    gs::GsWritePrivileged(priv::kDisplay1, MakeDisplay(656, 36, 9, 0, 2559, kH - 1));
    // Taken before presenting, because the frame about to be shown is written under this number.
    const u64 first = display::DisplayFrameCount();
    ASSERT_TRUE(display::DisplayPresent());
    // The next frame's clear over the displayed buffer, and another kick.
    Packet next;
    next.Tag(gif::MakeTag(1, false, Format::kPacked, {desc::kAd}));
    next.Ad(reg::kScissor1, MakeScissor(0, kW - 1, 0, kH - 1));
    Sprite(next, 0, 0, kW, kH, Rgba(1, 2, 3, 0x80), false);
    next.Tag(gif::MakeTag(1, true, Format::kPacked, {desc::kAd}));  // the end of the packet
    next.Ad(reg::kScissor1, MakeScissor(0, kW - 1, 0, kH - 1));
    gif::GifProcessPacket(next.words.data(), next.words.size() / 2, gif::Path::kPath3);
    ASSERT_TRUE(gif::GifIdle());
    Packet kick;
    Sprite(kick, 100, 100, 104, 104, Rgba(9, 9, 9, 0x80), false);
    kick.Tag(gif::MakeTag(1, true, Format::kPacked, {desc::kAd}));
    kick.Ad(reg::kScissor1, MakeScissor(0, kW - 1, 0, kH - 1));
    gif::GifProcessPacket(kick.words.data(), kick.words.size() / 2, gif::Path::kPath3);
    ASSERT_TRUE(gif::GifIdle());
    display::DisplayDrain();  // the file is written behind the game's back

    // The same picture, painted here.
    display::Picture expected;
    expected.Resize(kW, kH);
    for (u32 y = 0; y < kH; ++y)
      for (u32 x = 0; x < kW; ++x) {
        // The tests below follow the drawing order, since Blend needs the colour already there. At
        // (70, 50) the red sprite leaves (230, 10, 10), and blue at half strength turns it into
        // (120, 10, 130).
        u32 c = Rgba(20, 40, 60, 0);
        if (x >= 16 && x < 112 && y >= 16 && y < 80) c = Rgba(230, 10, 10, 0);
        if (x >= 64 && x < 200 && y >= 48 && y < 112) c = Blend(Rgba(10, 10, 250, 0), c, 0x40);
        // Scissor bounds are inclusive, hence <= here where the sprite edges use <.
        if (x >= 150 && x <= 249 && y <= 20) c = Rgba(0, 200, 0, 0);
        if (x >= 220 && x < 236 && y >= 90 && y < 106) {
          u32 n = (y - 90) * 16 + (x - 220);
          c = Rgba(n, 255 - n, 128, 0);
        }
        expected.SetPixel(x, y, c & 0xFFFFFF);
      }

    char name[64];
    std::snprintf(name, sizeof(name), "/frame_%06llu.png", static_cast<unsigned long long>(first));
    display::Picture written;
    ASSERT_TRUE(display::ReadPng((dir + name).c_str(), written));
    ASSERT_EQ(written.Width(), kW);
    ASSERT_EQ(written.Height(), kH);
    u32 mismatches = 0;
    for (u32 y = 0; y < kH; ++y)
      for (u32 x = 0; x < kW; ++x)
        if (written.Pixel(x, y) != expected.Pixel(x, y) && mismatches++ < 5)
          ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << written.Pixel(x, y) << " expected "
                        << expected.Pixel(x, y);
    EXPECT_EQ(mismatches, 0u);
    const display::Picture& last = display::DisplayLastPicture();
    ASSERT_EQ(last.Width(), kW);
    ASSERT_EQ(last.Height(), kH);
    EXPECT_EQ(std::memcmp(last.Rgb(), expected.Rgb(), size_t(kW) * kH * 3), 0);
    // The directory must be empty for rmdir to remove it at the end.
    std::remove((dir + name).c_str());
  }
  ASSERT_TRUE(gs::GsInstance().SetDrawThreads(1));

  display::DisplayShutdown();
  HostOptions().framesOut.clear();
  ::rmdir(dir.c_str());
}
