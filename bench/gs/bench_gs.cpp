// Fill rate of the software GS beside Mesa's llvmpipe (through OSMesa) drawing the same scene in the
// same process, both on the same number of threads: the GS with n drawing threads beside llvmpipe
// with LP_NUM_THREADS=n (n rasterizer threads besides the calling one, as the GS's workers are),
// and one GS thread beside LP_NUM_THREADS=0 (llvmpipe rasterizes on the calling thread). llvmpipe
// reads LP_NUM_THREADS once, when its first context is made, so the program runs itself once for
// each thread count (1, 4 and all the cores; --threads=N runs one of them):
//   - textured (256x256, bilinear), Gouraud, alpha-blended, Z-tested (GEQUAL, Z written) triangles
//     with perspective texture coordinates, sent as GIF packets as the game sends them;
//   - the same triangles with a 256x256 8-bit texture through a 32-bit palette (GS only; its
//     ratio is taken to llvmpipe's 32-bit texture run, the nearest thing GL has);
//   - 20000 small triangles (2 to 8 pixels across) of the same kind: the cost of each primitive's
//     set-up rather than of its pixels;
//   - flat 64x64 sprites (GS) and the same quads (llvmpipe).
// llvmpipe is fed as a real client feeds it: vertex arrays made once, one glDrawArrays a pass.
// Figures are megapixels per second of wall time, counting the pixels the GS writes (every covered
// pixel: one depth for the whole scene, so all pass the Z test), and megapixels per second of the
// process's CPU time (every thread of both renderers: on a loaded machine the wall time swings
// with the cores other programs leave, the CPU time much less); the last lines give the ratios.
// Both depth buffers are cleared before each benchmark, outside the timing, so that every one
// starts from the same buffers whatever ran before it.
// OSMesa is linked by this benchmark only, never by the program.
#include <GL/gl.h>
#include <GL/osmesa.h>
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/gif/gif.h"
#include "platform/gs/gs.h"
#include "platform/gs/gs_batch.h"

using namespace gs;

namespace {

constexpr u32 kW = 512, kH = 512;
constexpr u32 kTexBp = 8192;    // texture at page 256
constexpr u32 kTex8Bp = 10240;  // 8-bit texture at page 320
constexpr u32 kClutBp = 11264;  // its palette at page 352
constexpr u32 kTriangles = 2000;
constexpr u32 kSprites = 400;
constexpr u32 kSmallTriangles = 20000;

struct Tri {
  float x[3], y[3], s[3], t[3];
  u32 z;
  u8 r[3], g[3], b[3], a[3];
};

struct Quad {
  float x0, y0, x1, y1;
  u8 r, g, b;
};

// A deterministic scene.
struct Scene {
  std::vector<Tri> tris, smallTris;
  std::vector<Quad> quads;
  std::vector<u32> texture;  // 256x256 RGBA, alpha in the GS's 0..0x80 range
  Scene() {
    u32 seed = 12345;
    auto next = [&]() {
      seed = seed * 1664525u + 1013904223u;
      return seed >> 8;
    };
    auto unit = [&]() { return float(next() & 0xFFFF) / 65535.0f; };
    for (u32 i = 0; i < kTriangles; ++i) {
      Tri t;
      float cx = 40 + unit() * (kW - 80), cy = 40 + unit() * (kH - 80), r = 15 + unit() * 35;
      for (int k = 0; k < 3; ++k) {
        float ang = float(k) * 2.0944f + unit() * 0.5f;
        t.x[k] = cx + r * __builtin_cosf(ang);
        t.y[k] = cy + r * __builtin_sinf(ang);
        t.s[k] = unit();
        t.t[k] = unit();
        t.r[k] = u8(next());
        t.g[k] = u8(next());
        t.b[k] = u8(next());
        t.a[k] = u8(0x40 + (next() & 0x3F));
      }
      t.z = 1000;  // one depth: every fragment passes GEQUAL and is blended and written
      tris.push_back(t);
    }
    for (u32 i = 0; i < kSmallTriangles; ++i) {
      Tri t;
      float cx = 10 + unit() * (kW - 20), cy = 10 + unit() * (kH - 20), r = 1 + unit() * 3;
      for (int k = 0; k < 3; ++k) {
        float ang = float(k) * 2.0944f + unit() * 0.5f;
        t.x[k] = cx + r * __builtin_cosf(ang);
        t.y[k] = cy + r * __builtin_sinf(ang);
        t.s[k] = unit();
        t.t[k] = unit();
        t.r[k] = u8(next());
        t.g[k] = u8(next());
        t.b[k] = u8(next());
        t.a[k] = u8(0x40 + (next() & 0x3F));
      }
      t.z = 1000;
      smallTris.push_back(t);
    }
    for (u32 i = 0; i < kSprites; ++i) {
      float x = unit() * (kW - 64), y = unit() * (kH - 64);
      quads.push_back(
          {float(int(x)), float(int(y)), float(int(x)) + 64, float(int(y)) + 64, u8(next()), u8(next()), u8(next())});
    }
    texture.resize(256 * 256);
    for (u32 y = 0; y < 256; ++y)
      for (u32 x = 0; x < 256; ++x) texture[y * 256 + x] = (x ^ y) | (x << 8) | (y << 16) | (0x80u << 24);
  }
};

const Scene& TheScene() {
  static Scene s;
  return s;
}

// ---- GS side ----

struct GsSide {
  Gs gsUnit;
  gif::Gif gifUnit{gsUnit};
  std::vector<u64> trianglePacket, triangleT8Packet, smallTrianglePacket, spritePacket;

  static void Tag(std::vector<u64>& p, const gif::Tag& t) {
    u64 lo, hi;
    gif::EncodeTag(t, lo, hi);
    p.push_back(lo);
    p.push_back(hi);
  }
  static void Ad(std::vector<u64>& p, u32 address, u64 value) {
    p.push_back(value);
    p.push_back(address);
  }

  GsSide() {
    const Scene& sc = TheScene();
    std::vector<u64> setup;
    Tag(setup, gif::MakeTag(12, true, gif::Format::kPacked, {gif::desc::kAd}));
    Ad(setup, reg::kFrame1, MakeFrame(0, kW / 64, psm::kCt32, 0));
    Ad(setup, reg::kZbuf1, MakeZbuf(128, psm::kZ32, false));
    Ad(setup, reg::kXyoffset1, MakeXyoffset((2048 - kW / 2) * 16, (2048 - kH / 2) * 16));
    Ad(setup, reg::kScissor1, MakeScissor(0, kW - 1, 0, kH - 1));
    Ad(setup, reg::kTest1,
       MakeTest(false, AlphaTest::kAlways, 0, AlphaFail::kKeep, false, false, true, DepthTest::kGequal));
    Ad(setup, reg::kAlpha1,
       MakeAlpha(BlendColour::kSource, BlendColour::kDest, BlendAlpha::kSource, BlendColour::kDest, 0));
    Ad(setup, reg::kColclamp, 1);
    Ad(setup, reg::kPrmodecont, 1);
    Ad(setup, reg::kTex0_1, MakeTex0(kTexBp, 4, psm::kCt32, 8, 8, true, TexFunction::kModulate));
    Ad(setup, reg::kTex1_1, MakeTex1(false, 0, true, Filter::kLinear, false, 0, 0));
    Ad(setup, reg::kClamp1, MakeClamp(Wrap::kRepeat, Wrap::kRepeat));
    Ad(setup, reg::kTexa, MakeTexa(0, false, 0x80));
    gifUnit.Write(gif::Path::kPath3, setup.data(), setup.size() / 2);
    for (u32 y = 0; y < 256; ++y)
      for (u32 x = 0; x < 256; ++x) gsUnit.Memory().WritePixel(psm::kCt32, kTexBp, 4, x, y, sc.texture[y * 256 + x]);

    auto xy = [](float x, float y, u32 z) {
      u32 fx = u32((x + 2048 - kW / 2) * 16), fy = u32((y + 2048 - kH / 2) * 16);
      return std::pair<u64, u64>(u64(fx) | u64(fy) << 32, u64(z));
    };
    // The 8-bit texture: index x ^ y, and a palette of 256 colours in the CSM1 arrangement (bits 3
    // and 4 of the entry swapped in the 16 x 16 rectangle).
    for (u32 y = 0; y < 256; ++y)
      for (u32 x = 0; x < 256; ++x) gsUnit.Memory().WritePixel(psm::kT8, kTex8Bp, 4, x, y, (x ^ y) & 0xFF);
    for (u32 e = 0; e < 256; ++e) {
      const u32 p = (e & ~0x18u) | ((e & 0x08) << 1) | ((e & 0x10) >> 1);
      gsUnit.Memory().WritePixel(psm::kCt32, kClutBp, 1, p & 15, p >> 4,
                                 e | (255 - e) << 8 | (e * 7 & 0xFF) << 16 | 0x80u << 24);
    }

    // Triangles: TEX0 first, then PRE sets a textured Gouraud blended triangle; ST, RGBAQ, XYZ2 per vertex.
    auto triangles = [&](std::vector<u64>& packet, u64 tex0, const std::vector<Tri>& tris) {
      Tag(packet, gif::MakeTag(1, false, gif::Format::kPacked, {gif::desc::kAd}));
      Ad(packet, reg::kTex0_1, tex0);
      const u32 prim = u32(MakePrim(PrimType::kTriangle, true, true, false, true, false, false, false));
      // NLOOP has 15 bits: one tag per 5000 triangles.
      for (size_t i = 0; i < tris.size(); ++i) {
        if (i % 5000 == 0) {
          const u32 count = u32(std::min<size_t>(5000, tris.size() - i));
          Tag(packet, gif::MakeTag(count * 3, i + count == tris.size(), gif::Format::kPacked,
                                   {gif::desc::kSt, gif::desc::kRgbaq, gif::desc::kXyz2}, true, prim));
        }
        const Tri& t = tris[i];
        for (int k = 0; k < 3; ++k) {
          u32 s, tt, q;
          float one = 1.0f;
          std::memcpy(&s, &t.s[k], 4);
          std::memcpy(&tt, &t.t[k], 4);
          std::memcpy(&q, &one, 4);
          packet.push_back(u64(s) | u64(tt) << 32);
          packet.push_back(q);
          packet.push_back(u64(t.r[k]) | u64(t.g[k]) << 32);
          packet.push_back(u64(t.b[k]) | u64(t.a[k]) << 32);
          auto [lo, hi] = xy(t.x[k], t.y[k], t.z);
          packet.push_back(lo);
          packet.push_back(hi);
        }
      }
    };
    triangles(trianglePacket, MakeTex0(kTexBp, 4, psm::kCt32, 8, 8, true, TexFunction::kModulate), sc.tris);
    triangles(
        triangleT8Packet,
        MakeTex0(kTex8Bp, 4, psm::kT8, 8, 8, true, TexFunction::kModulate, kClutBp, psm::kCt32, 0, 0, ClutLoad::kLoad),
        sc.tris);
    triangles(smallTrianglePacket, MakeTex0(kTexBp, 4, psm::kCt32, 8, 8, true, TexFunction::kModulate), sc.smallTris);
    const u32 sprite = u32(MakePrim(PrimType::kSprite, false, false, false, false, false, false, false));
    Tag(spritePacket, gif::MakeTag(kSprites, true, gif::Format::kPacked,
                                   {gif::desc::kRgbaq, gif::desc::kXyz2, gif::desc::kXyz2}, true, sprite));
    for (const Quad& q : sc.quads) {
      spritePacket.push_back(u64(q.r) | u64(q.g) << 32);
      spritePacket.push_back(u64(q.b) | u64(0x80) << 32);
      auto a = xy(q.x0, q.y0, 5000), b = xy(q.x1, q.y1, 5000);
      spritePacket.push_back(a.first);
      spritePacket.push_back(a.second);
      spritePacket.push_back(b.first);
      spritePacket.push_back(b.second);
    }
  }

  // The depth buffer (page 128 on, kW x kH) back to 0, every pixel drawn from then on passes GEQUAL.
  void ResetDepth() {
    GsMemory& m = gsUnit.Memory();
    std::memset(m.Data() + 128 * kPageBytes, 0, size_t(kW / 64) * (kH / 32) * kPageBytes);
  }

  u64 Run(const std::vector<u64>& packet) {
    u64 before = gsUnit.PixelsWritten();
    gifUnit.Write(gif::Path::kPath1, packet.data(), packet.size() / 2);
    return gsUnit.PixelsWritten() - before;
  }
};

// The GS drawing on `threads` threads (the drawing ends inside each Run: PixelsWritten waits for it).
GsSide& TheGs(u32 threads) {
  static GsSide side;
  side.gsUnit.SetDrawThreads(threads);
  side.ResetDepth();
  return side;
}

// ---- llvmpipe side ----

// Vertex arrays of a scene: position, colour and texture coordinates of each vertex.
struct GlArrays {
  std::vector<float> xyz, st;
  std::vector<u8> rgba;
  GLsizei count = 0;
  void Add(float x, float y, float z, u8 r, u8 g, u8 b, u8 a, float s, float t) {
    xyz.insert(xyz.end(), {x, y, z});
    rgba.insert(rgba.end(), {r, g, b, a});
    st.insert(st.end(), {s, t});
    ++count;
  }
  static GlArrays Of(const std::vector<Tri>& tris) {
    GlArrays a;
    for (const Tri& t : tris)
      for (int k = 0; k < 3; ++k)
        a.Add(t.x[k], t.y[k], float(t.z) / 1e6f, t.r[k], t.g[k], t.b[k], u8(t.a[k] * 2), t.s[k], t.t[k]);
    return a;
  }
  void Draw(GLenum mode) const {
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, xyz.data());
    glColorPointer(4, GL_UNSIGNED_BYTE, 0, rgba.data());
    glTexCoordPointer(2, GL_FLOAT, 0, st.data());
    glDrawArrays(mode, 0, count);
  }
};

struct GlSide {
  OSMesaContext ctx = nullptr;
  std::vector<u8> colour;
  GLuint tex = 0;
  bool ok = false;
  GlArrays tris, smallTris, quads;

  GlSide() {
    colour.resize(size_t(kW) * kH * 4);
    ctx = OSMesaCreateContextExt(OSMESA_RGBA, 24, 0, 0, nullptr);
    if (!ctx || !OSMesaMakeCurrent(ctx, colour.data(), GL_UNSIGNED_BYTE, kW, kH)) {
      std::fprintf(stderr, "bench_gs: OSMesa is not available\n");
      return;
    }
    ok = true;
    const Scene& sc = TheScene();
    std::vector<u32> texture(sc.texture);
    for (u32& c : texture) c = (c & 0xFFFFFF) | 0xFF000000u;  // full alpha in GL's range
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 256, 256, 0, GL_RGBA, GL_UNSIGNED_BYTE, texture.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glViewport(0, 0, kW, kH);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, kW, kH, 0, 0, -1);  // z in [0, 1] maps to depth [0, 1]
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClearDepth(0.0);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glFinish();
    tris = GlArrays::Of(sc.tris);
    smallTris = GlArrays::Of(sc.smallTris);
    for (const Quad& q : sc.quads) {
      quads.Add(q.x0, q.y0, 0.005f, q.r, q.g, q.b, 255, 0, 0);
      quads.Add(q.x1, q.y0, 0.005f, q.r, q.g, q.b, 255, 0, 0);
      quads.Add(q.x1, q.y1, 0.005f, q.r, q.g, q.b, 255, 0, 0);
      quads.Add(q.x0, q.y1, 0.005f, q.r, q.g, q.b, 255, 0, 0);
    }
  }
  ~GlSide() {
    if (ctx) OSMesaDestroyContext(ctx);
  }

  void Triangles(const GlArrays& arrays) {
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_GEQUAL);
    glDepthMask(GL_TRUE);
    glShadeModel(GL_SMOOTH);
    arrays.Draw(GL_TRIANGLES);
    glFinish();
  }

  void Sprites() {
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    glDepthFunc(GL_ALWAYS);
    glShadeModel(GL_FLAT);
    quads.Draw(GL_QUADS);
    glFinish();
  }
};

GlSide& TheGl() {
  static GlSide side;
  if (side.ok) {
    glClear(GL_DEPTH_BUFFER_BIT);
    glFinish();
  }
  return side;
}

// User and system time of every thread of the process.
double ProcessCpuSeconds() {
  rusage r{};
  getrusage(RUSAGE_SELF, &r);
  return double(r.ru_utime.tv_sec + r.ru_stime.tv_sec) + double(r.ru_utime.tv_usec + r.ru_stime.tv_usec) * 1e-6;
}

// The CPU time of a benchmark's timed passes: Mpix per CPU second beside the wall figure.
class CpuTimer {
 public:
  CpuTimer() : mStart(ProcessCpuSeconds()) {}
  void Report(benchmark::State& state, double pixels) const {
    const double cpu = ProcessCpuSeconds() - mStart;
    if (cpu > 0) state.counters["Mpix/cpu_s"] = pixels / 1e6 / cpu;
  }

 private:
  double mStart;
};

// Pixels per pass of each scene, as the GS counts them (the same scene for both rasterizers).
u64 gTrianglePixels = 0, gSmallTrianglePixels = 0, gSpritePixels = 0;

void BM_GsTriangles(benchmark::State& state) {
  GsSide& g = TheGs(u32(state.range(0)));
  u64 pixels = 0;
  const CpuTimer cpu;
  for (auto _ : state) pixels += g.Run(g.trianglePacket);
  cpu.Report(state, double(pixels));
  gTrianglePixels = pixels / std::max<u64>(state.iterations(), 1);
  state.counters["Mpix/s"] = benchmark::Counter(double(pixels) / 1e6, benchmark::Counter::kIsRate);
}

void BM_GsTrianglesT8(benchmark::State& state) {
  GsSide& g = TheGs(u32(state.range(0)));
  u64 pixels = 0;
  const CpuTimer cpu;
  for (auto _ : state) pixels += g.Run(g.triangleT8Packet);
  cpu.Report(state, double(pixels));
  state.counters["Mpix/s"] = benchmark::Counter(double(pixels) / 1e6, benchmark::Counter::kIsRate);
}

void BM_GsSmallTriangles(benchmark::State& state) {
  GsSide& g = TheGs(u32(state.range(0)));
  u64 pixels = 0;
  const CpuTimer cpu;
  for (auto _ : state) pixels += g.Run(g.smallTrianglePacket);
  cpu.Report(state, double(pixels));
  gSmallTrianglePixels = pixels / std::max<u64>(state.iterations(), 1);
  state.counters["Mpix/s"] = benchmark::Counter(double(pixels) / 1e6, benchmark::Counter::kIsRate);
  state.counters["Mprim/s"] =
      benchmark::Counter(double(kSmallTriangles) * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}

void BM_GsFlatSprites(benchmark::State& state) {
  GsSide& g = TheGs(u32(state.range(0)));
  u64 pixels = 0;
  const CpuTimer cpu;
  for (auto _ : state) pixels += g.Run(g.spritePacket);
  cpu.Report(state, double(pixels));
  gSpritePixels = pixels / std::max<u64>(state.iterations(), 1);
  state.counters["Mpix/s"] = benchmark::Counter(double(pixels) / 1e6, benchmark::Counter::kIsRate);
}

void BM_LlvmpipeTriangles(benchmark::State& state) {
  GlSide& gl = TheGl();
  if (!gl.ok) {
    state.SkipWithError("OSMesa not available");
    return;
  }
  const CpuTimer cpu;
  for (auto _ : state) gl.Triangles(gl.tris);
  cpu.Report(state, double(gTrianglePixels) * double(state.iterations()));
  state.counters["Mpix/s"] =
      benchmark::Counter(double(gTrianglePixels) * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}

void BM_LlvmpipeSmallTriangles(benchmark::State& state) {
  GlSide& gl = TheGl();
  if (!gl.ok) {
    state.SkipWithError("OSMesa not available");
    return;
  }
  const CpuTimer cpu;
  for (auto _ : state) gl.Triangles(gl.smallTris);
  cpu.Report(state, double(gSmallTrianglePixels) * double(state.iterations()));
  state.counters["Mpix/s"] =
      benchmark::Counter(double(gSmallTrianglePixels) * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
  state.counters["Mprim/s"] =
      benchmark::Counter(double(kSmallTriangles) * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}

void BM_LlvmpipeFlatQuads(benchmark::State& state) {
  GlSide& gl = TheGl();
  if (!gl.ok) {
    state.SkipWithError("OSMesa not available");
    return;
  }
  const CpuTimer cpu;
  for (auto _ : state) gl.Sprites();
  cpu.Report(state, double(gSpritePixels) * double(state.iterations()));
  state.counters["Mpix/s"] =
      benchmark::Counter(double(gSpritePixels) * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}

// One drawing thread, four (on a shared machine all the cores wait for the busiest), and all the cores.
constexpr u32 kSomeThreads = 4;

// Keeps the best fill rate of each benchmark (over --benchmark_repetitions, aggregates left out:
// on a shared machine the best run is the one least disturbed) for the ratios at the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      auto it = r.counters.find("Mpix/s");
      if (it == r.counters.end() || r.error_occurred || r.run_type == Run::RT_Aggregate) continue;
      const std::string& args = r.run_name.args;
      double& best = rates[args.empty() ? r.run_name.function_name : r.run_name.function_name + "/" + args];
      best = std::max(best, it->second.value);
      auto cpu = r.counters.find("Mpix/cpu_s");
      if (cpu != r.counters.end()) {
        double& bestCpu = cpuRates[args.empty() ? r.run_name.function_name : r.run_name.function_name + "/" + args];
        bestCpu = std::max(bestCpu, cpu->second.value);
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> rates, cpuRates;
};

// Runs this program once for each thread count, with --threads=N and the other arguments.
int RunEachThreadCount(int argc, char** argv) {
  std::vector<u32> counts = {1};
  if (DrawBatch::AvailableCores() > kSomeThreads) counts.push_back(kSomeThreads);
  if (DrawBatch::AvailableCores() > 1) counts.push_back(DrawBatch::AvailableCores());
  int status = 0;
  for (u32 n : counts) {
    std::string flag = "--threads=" + std::to_string(n);
    std::vector<char*> args = {argv[0], flag.data()};
    for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
    args.push_back(nullptr);
    std::fflush(stdout);
    pid_t child = 0;
    if (posix_spawn(&child, "/proc/self/exe", nullptr, nullptr, args.data(), environ) != 0) {
      std::fprintf(stderr, "bench_gs: cannot run itself for %u threads\n", n);
      return 1;
    }
    int result = 0;
    waitpid(child, &result, 0);
    if (!WIFEXITED(result) || WEXITSTATUS(result) != 0) status = 1;
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  u32 threads = 0;
  std::vector<char*> rest = {argv[0]};
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--threads=", 10) == 0)
      threads = u32(std::strtoul(argv[i] + 10, nullptr, 10));
    else
      rest.push_back(argv[i]);
  }
  if (threads == 0) return RunEachThreadCount(argc, argv);
  threads = std::min(threads, DrawBatch::kMaxThreads);
  // Set before the first context exists: n rasterizer threads, or none for one thread.
  setenv("LP_NUM_THREADS", std::to_string(threads == 1 ? 0 : threads).c_str(), 1);
  int count = int(rest.size());
  benchmark::Initialize(&count, rest.data());
  const std::string suffix = "/threads:" + std::to_string(threads);
  struct Pair {
    const char* gs;
    void (*gsRun)(benchmark::State&);
    const char* gl;
  };
  const Pair pairs[] = {{"BM_GsTriangles", BM_GsTriangles, "BM_LlvmpipeTriangles"},
                        {"BM_GsTrianglesT8", BM_GsTrianglesT8, "BM_LlvmpipeTriangles"},
                        {"BM_GsSmallTriangles", BM_GsSmallTriangles, "BM_LlvmpipeSmallTriangles"},
                        {"BM_GsFlatSprites", BM_GsFlatSprites, "BM_LlvmpipeFlatQuads"}};
  for (const Pair& p : pairs)
    benchmark::RegisterBenchmark(p.gs, p.gsRun)
        ->ArgName("threads")
        ->Arg(threads)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  const std::pair<const char*, void (*)(benchmark::State&)> references[] = {
      {"BM_LlvmpipeTriangles", BM_LlvmpipeTriangles},
      {"BM_LlvmpipeSmallTriangles", BM_LlvmpipeSmallTriangles},
      {"BM_LlvmpipeFlatQuads", BM_LlvmpipeFlatQuads}};
  for (const auto& [name, run] : references)
    benchmark::RegisterBenchmark((std::string(name) + suffix).c_str(), run)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("cores available: %u; GS drawing threads and LP_NUM_THREADS: %u and %u\n", DrawBatch::AvailableCores(),
              threads, threads == 1 ? 0 : threads);
  for (const Pair& p : pairs) {
    auto a = reporter.rates.find(p.gs + suffix), b = reporter.rates.find(p.gl + suffix);
    if (a != reporter.rates.end() && b != reporter.rates.end() && b->second > 0)
      std::printf("ratio %s%s / %s%s = %.3f (%.1f vs %.1f Mpix/s)\n", p.gs, suffix.c_str(), p.gl, suffix.c_str(),
                  a->second / b->second, a->second, b->second);
    auto c = reporter.cpuRates.find(p.gs + suffix), d = reporter.cpuRates.find(p.gl + suffix);
    if (c != reporter.cpuRates.end() && d != reporter.cpuRates.end() && d->second > 0)
      std::printf("cpu ratio %s%s / %s%s = %.3f (%.1f vs %.1f Mpix a CPU second)\n", p.gs, suffix.c_str(), p.gl,
                  suffix.c_str(), c->second / d->second, c->second, d->second);
  }
  std::fflush(stdout);
  benchmark::Shutdown();
  return 0;
}
