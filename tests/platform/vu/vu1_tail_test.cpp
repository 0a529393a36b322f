// With a GS that draws nothing the batch, model and skinned programs send only the end of their
// vertex stream and work out only what that end needs. The game cannot tell: the GS registers,
// its vertex queue and VU memory end as the whole stream leaves them, for every primitive kind,
// option set and batch shape.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/gif/gif.h"
#include "platform/gs/gs.h"
#include "platform/vu/vu.h"
#include "vu1_fixture.h"

namespace {

using vutest::Vu1Test;

// Where a batch's vertices lie against the clip planes and the back-face rule.
enum class Shape {
  kMixed,        // scattered, a few beyond the near plane, a few strip restarts
  kInside,       // all on the screen
  kNearPlane,    // every third vertex beyond the near plane: most triangles clipped
  kGuardBand,    // every fourth vertex far off to the left: clipped at the guard band
  kAllOutside,   // all beyond the near plane: every clipped triangle leaves nothing
  kOneWinding,   // on the screen, no winding flags: every other triangle faces away
  kLeftOfGuard,  // all far off to the left, every third beyond the near plane too: the triangles
                 // whose corners first fail different planes go through the clipper to nothing
};
constexpr Shape kShapes[] = {Shape::kMixed,      Shape::kInside,     Shape::kNearPlane,  Shape::kGuardBand,
                             Shape::kAllOutside, Shape::kOneWinding, Shape::kLeftOfGuard};

struct Program {
  u32 entry, top;
  bool skinned;
};
constexpr Program kPrimitiveNoColour{0x00, 96, false}, kPrimitive{0x20, 96, false},
    kModel{vu::entry::kModelStrip, 96, false}, kSkinned{vu::entry::kSkinnedMesh, 256, true};

// The skinned layout's input words.
constexpr u32 kSkinOddWinding = 0x40, kSkinNoDraw = 0x80;

// What the GS and the VU hold after a program ran.
struct EndState {
  u64 regs[gs::reg::kCount];
  u32 queued;
  gs::Vertex queue[3];
  std::vector<vu::Qword> memory;
  u64 kicked;
};

class Vu1TailTest : public Vu1Test {
 protected:
  void SetUp() override {
    Vu1Test::SetUp();
    vu().SetKickObserver(nullptr, nullptr);  // a watched PATH1 always gets the whole stream
    SetQ(4, 0.6f, 0, 0, 0);                  // the light's direction, one word per quadword
    SetQ(5, 0.8f, 0, 0, 0);
    SetQ(6, 0.0f, 0, 0, 0);
    SetQ(7, 0.5f, 0.25f, 0.75f, 0.0f);   // its colour
    SetQ(10, 0.25f, 0.25f, 0.5f, 1.0f);  // the ambient
    for (u32 c = 0; c < 4; ++c) vu().Data(15).u[c] = 0x20 + 0x18 * c;
    SetQ(11, 0.5f, 0.25f, 0, 0);  // the UV matrix
    SetQ(12, -0.25f, 2.0f, 0, 0);
    SetQ(13, 0.125f, 0.0625f, 0, 0);
    SetQ(14, 3.0f, -1.5f, 0, 0);
    // Three bones, each a quarter scale (the skinned positions are integers) and a shift.
    for (u32 bone = 0; bone < 3; ++bone) {
      SetQ(96 + 4 * bone, 0.25f, 0, 0, 0);
      SetQ(97 + 4 * bone, 0, 0.25f, 0, 0);
      SetQ(98 + 4 * bone, 0, 0, 0.25f, 0);
      SetQ(99 + 4 * bone, 3.0f * bone, -2.0f * bone, 0, 1);
    }
  }

  void Tag(u32 top, u32 prim, bool pre = true) {
    u64 lo, hi;
    gif::EncodeTag(
        gif::MakeTag(0, true, gif::Format::kPacked, {gif::desc::kSt, gif::desc::kRgbaq, gif::desc::kXyz2}, pre, prim),
        lo, hi);
    vu().Data(top + 242).u[0] = static_cast<u32>(lo);
    vu().Data(top + 242).u[1] = static_cast<u32>(lo >> 32);
    vu().Data(top + 242).u[2] = static_cast<u32>(hi);
  }

  // Fills a batch of n vertices of the given shape for the program's layout.
  void Fill(const Program& p, u32 n, Shape shape) {
    vu().Data(p.top).u[0] = n | 0x8000;
    for (u32 i = 0; i < n; ++i) {
      f32 x = f32((i * 37) % 500), y = f32((i * 91) % 480), z = 0.25f;
      bool restart = i < 2, odd = i % 2 == 1;
      switch (shape) {
        case Shape::kMixed:
          z = i % 9 == 4 ? 3.0f : 0.25f;
          restart = restart || i % 11 == 5;
          break;
        case Shape::kInside:
        case Shape::kOneWinding:
          x = f32(100 + (i * 37) % 300);
          y = f32(100 + (i * 53) % 300);
          odd = odd && shape == Shape::kInside;
          break;
        case Shape::kNearPlane:
          z = i % 3 == 1 ? 2.5f : 0.5f;
          break;
        case Shape::kGuardBand:
          if (i % 4 == 2) x = -6000.0f;
          break;
        case Shape::kAllOutside:
          z = 5.0f;
          break;
        case Shape::kLeftOfGuard:
          x = -6000.0f - f32(i % 7);
          z = i % 3 == 1 ? 3.0f : 0.25f;
          break;
      }
      vu::Qword& pos = vu().Data(p.top + 1 + i);
      if (p.skinned) {
        const s32 raw[3] = {s32(x * 4), s32(y * 4), s32(z * 4)};
        for (int k = 0; k < 3; ++k) pos.u[k] = static_cast<u32>(raw[k]);
        pos.u[3] = (i % 3) | (restart ? kSkinNoDraw : 0) | (odd ? kSkinOddWinding : 0);
        // Normals (some zero: ambient only), no colour stream.
        const s32 normal[3] = {i % 5 == 0 ? 0 : s32(i * 7 % 255) - 127, i % 5 == 0 ? 0 : 90, s32(i * 13 % 200) - 100};
        for (int k = 0; k < 3; ++k) vu().Data(p.top + 73 + i).u[k] = static_cast<u32>(normal[k]);
      } else {
        pos.f[0] = x;
        pos.f[1] = y;
        pos.f[2] = z;
        pos.f[3] = 1.0f;
        pos.u[3] |= (restart ? 0x8000 : 0) | (odd ? 0x20 : 0);
        for (u32 c = 0; c < 4; ++c) vu().Data(p.top + 73 + i).u[c] = (0x10 + i * 29 + c * 61) & 0xFF;
        const s32 normal[3] = {s32(i * 7 % 255) - 127, 90, s32(i * 13 % 200) - 100};
        for (int k = 0; k < 3; ++k) vu().Data(p.top + 250 + i).u[k] = static_cast<u32>(normal[k]);
      }
      // Texture coordinates, as 16-bit integers and as floats.
      vu::Qword& uv = vu().Data(p.top + 145 + i);
      if (i % 2) {
        uv.f[0] = 0.1f * f32(i);
        uv.f[1] = 1.0f - 0.05f * f32(i);
      } else {
        uv.u[0] = i * 4096;
        uv.u[1] = static_cast<u32>(-static_cast<s32>(i * 2048));
      }
    }
  }

  // `lead` >= 0: the tag has no PRIM, which the GS register gives, and that many vertices are in
  // the GS queue ahead of the packet.
  EndState Run(const Program& p, u32 itop, bool drawing, u32 prim, int lead) {
    gs::Gs& g = gs::GsInstance();
    g.Reset();
    gif::GifReset();
    g.SetDrawingEnabled(drawing);
    if (lead >= 0) {
      g.WriteRegister(gs::reg::kPrim, prim);
      for (int k = 0; k < lead; ++k) {
        g.WriteRegister(gs::reg::kRgbaq, 0x3F000000u + k);
        g.WriteRegister(gs::reg::kXyz2, (u64(0x7F00 + 64 * k) << 32) | (0x7F00 + 32 * k));
      }
    }
    EndState end;
    const u64 before = vu().QwordsKicked();
    vu().Start(p.entry, p.top, itop);
    end.kicked = vu().QwordsKicked() - before;
    g.SetDrawingEnabled(true);
    for (u32 a = 0; a < gs::reg::kCount; ++a) end.regs[a] = g.Register(a);
    end.queued = gs::GsTestAccess::Queued(g);
    for (u32 i = 0; i < 3; ++i) end.queue[i] = gs::GsTestAccess::Queued(g, i);
    for (u32 a = 0; a < vu().DataQwords(); ++a) end.memory.push_back(vu().Data(a));
    return end;
  }

  // Runs the program on a drawing GS and on one that draws nothing, from the same VU memory (a
  // state packet pending), and compares what they leave behind.
  void ExpectSameEnd(const Program& p, u32 prim, u32 n, Shape shape, u32 itop, int lead = -1) {
    SCOPED_TRACE(testing::Message() << "program 0x" << std::hex << p.entry << std::dec << ", prim " << prim << ", " << n
                                    << " vertices, shape " << int(shape) << ", lead " << lead << ", itop 0x" << std::hex
                                    << itop);
    Tag(p.top, prim, lead < 0);
    Fill(p, n, shape);
    // A state packet ahead of the draw: its GIF tag (NLOOP 1, EOP, one A+D register), then TEST_1.
    vu().Data(p.top + 218).u[0] = 1 | 0x8000;
    vu().Data(p.top + 218).u[1] = 0x10000000;
    vu().Data(p.top + 218).u[2] = 0xE;
    vu().Data(p.top + 219).u[0] = 0x5000D;
    vu().Data(p.top + 219).u[1] = 0;
    vu().Data(p.top + 219).u[2] = gs::reg::kTest1;
    std::vector<vu::Qword> start;
    for (u32 a = 0; a < vu().DataQwords(); ++a) start.push_back(vu().Data(a));
    const EndState whole = Run(p, itop, true, prim, lead);
    for (u32 a = 0; a < vu().DataQwords(); ++a) vu().Data(a) = start[a];
    const EndState tail = Run(p, itop, false, prim, lead);

    for (u32 a = 0; a < gs::reg::kCount; ++a) EXPECT_EQ(tail.regs[a], whole.regs[a]) << "register " << a;
    ASSERT_EQ(tail.queued, whole.queued);
    for (u32 i = 0; i < whole.queued; ++i) {
      const gs::Vertex &a = tail.queue[i], &b = whole.queue[i];
      EXPECT_TRUE(a.x == b.x && a.y == b.y && a.z == b.z && a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a &&
                  a.q == b.q && a.s == b.s && a.t == b.t && a.u == b.u && a.v == b.v && a.fog == b.fog)
          << "queued vertex " << i;
    }
    EXPECT_EQ(std::memcmp(tail.memory.data(), whole.memory.data(), whole.memory.size() * sizeof(vu::Qword)), 0)
        << "VU memory";
    EXPECT_LE(tail.kicked, whole.kicked);
    // A stream longer than two cycles is shortened (a fan never is).
    if (prim == 5) {
      EXPECT_EQ(tail.kicked, whole.kicked);
    } else if (n >= 12) {
      EXPECT_LT(tail.kicked, whole.kicked);
    }
  }
};

constexpr u32 kLengths[] = {1, 2, 3, 5, 6, 7, 11, 12, 13, 40, 71, 72};

TEST_F(Vu1TailTest, PrimitiveBatchesOfEveryKindEndAsWithTheWholeStream) {
  const u32 itops[] = {0, vu::option::kClip, vu::option::kCullBack, vu::option::kClip | vu::option::kCullBack,
                       vu::option::kClip | vu::option::kCullBack | vu::option::kColour15 | vu::option::kUvMatrix};
  for (u32 prim : {0u, 1u, 2u, 3u, 4u, 5u, 6u})
    for (u32 n : kLengths)
      for (Shape shape : kShapes)
        for (u32 itop : itops) ExpectSameEnd(kPrimitive, prim, n, shape, itop);
}

TEST_F(Vu1TailTest, BatchesWithoutAColourStreamEndAsWithTheWholeStream) {
  for (u32 prim : {3u, 4u})
    for (u32 n : kLengths)
      for (Shape shape : kShapes)
        for (u32 itop : {0u, static_cast<u32>(vu::option::kClip | vu::option::kCullBack | vu::option::kUvMatrix)})
          ExpectSameEnd(kPrimitiveNoColour, prim, n, shape, itop);
}

TEST_F(Vu1TailTest, LitModelStripsEndAsWithTheWholeStream) {
  // Clip 0x01, lit 0x04, colour at 15 0x08, double-sided 0x20, UV matrix 0x40, UV from position 0x80.
  for (u32 prim : {3u, 4u, 5u})
    for (u32 n : kLengths)
      for (Shape shape : kShapes)
        for (u32 itop : {0x00u, 0x01u, 0x05u, 0x4Du, 0xE5u, 0x24u}) ExpectSameEnd(kModel, prim, n, shape, itop);
}

TEST_F(Vu1TailTest, SkinnedBatchesEndAsWithTheWholeStream) {
  for (u32 prim : {3u, 4u, 5u})
    for (u32 n : kLengths)
      for (Shape shape : kShapes)
        for (u32 itop : {0x00u, 0x01u, 0x05u, 0x2Du, 0x0Cu}) ExpectSameEnd(kSkinned, prim, n, shape, itop);
}

// Without PRE in the tag the primitive is the GS's, and the queue may hold a part-built primitive
// of an earlier packet: the shortened stream ends the same from any of them.
TEST_F(Vu1TailTest, WithThePrimitiveOfTheGsTheEndIsTheSameWhateverTheQueueHeld) {
  for (u32 prim : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u})
    for (int lead : {0, 1, 2})
      for (u32 n : kLengths)
        for (Shape shape : {Shape::kMixed, Shape::kNearPlane})
          ExpectSameEnd(kPrimitive, prim, n, shape, vu::option::kClip | vu::option::kCullBack, lead);
}

// The shortened packet's count: NLOOP is what it sends, and an empty batch sends only the state
// packet.
TEST_F(Vu1TailTest, AShortenedPacketCountsTheVerticesItSends) {
  Tag(kTop, 4);
  Fill(kPrimitive, 40, Shape::kInside);
  gs::GsInstance().SetDrawingEnabled(false);
  const u64 before = vu().QwordsKicked();
  vu().Start(kPrimitive.entry, kTop, 0);
  // A strip of 40 vertices: the last 2, three registers each, and the tag.
  EXPECT_EQ(vu().QwordsKicked() - before, 1u + 2u * 3u);
  vu().Data(kTop).u[0] = 0x8000;
  vu().Start(kPrimitive.entry, kTop, 0);
  EXPECT_EQ(vu().QwordsKicked() - before, 1u + 2u * 3u);
  // A triangle list of 40: 3 + 40 mod 3 = 4; a sprite list of 41: 2 + 1 = 3.
  struct Case {
    u32 prim, n, sent;
  };
  for (const Case& c : {Case{3, 40, 4}, Case{6, 41, 3}, Case{0, 40, 1}, Case{2, 40, 1}, Case{5, 40, 40}}) {
    Tag(kTop, c.prim);
    Fill(kPrimitive, c.n, Shape::kInside);
    const u64 at = vu().QwordsKicked();
    vu().Start(kPrimitive.entry, kTop, 0);
    EXPECT_EQ(vu().QwordsKicked() - at, 1u + c.sent * 3u) << "prim " << c.prim;
  }
  gs::GsInstance().SetDrawingEnabled(true);
}

}  // namespace
