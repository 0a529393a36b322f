// PNG files (written through libdeflate, read through libpng), and the backend that writes one
// per presented frame.
#include <libdeflate.h>
#include <png.h>
#include <sys/stat.h>

#include <unistd.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "platform/display/display.h"
#include "platform/gs/gs_batch.h"
#include "platform/host/host.h"

namespace display {

namespace {

// A frame is written every displayed frame: one cheap row filter (SUB: a frame's runs of equal
// colour become zeros) and libdeflate's fast level, the whole picture compressed in one call.
constexpr int kPngLevel = 1;
// Far beyond any display picture: a damaged size never asks for gigabytes.
constexpr u32 kMaxPngSide = 1u << 14;

void PutBe32(u8* at, u32 v) {
  at[0] = static_cast<u8>(v >> 24);
  at[1] = static_cast<u8>(v >> 16);
  at[2] = static_cast<u8>(v >> 8);
  at[3] = static_cast<u8>(v);
}

// Fills in the length and type of the chunk at `at`, whose `length` data bytes follow them, and
// its CRC of type and data after them; returns where the next chunk starts.
size_t CloseChunk(u8* file, size_t at, const char type[4], size_t length) {
  PutBe32(file + at, static_cast<u32>(length));
  std::memcpy(file + at + 4, type, 4);
  PutBe32(file + at + 8 + length, libdeflate_crc32(0, file + at + 4, length + 4));
  return at + 12 + length;
}

struct CompressorFree {
  void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};
// Host memory, never the game's heap (which the program's operator new serves).
struct HostFree {
  void operator()(u8* p) const { std::free(p); }
};
using HostBytes = std::unique_ptr<u8[], HostFree>;
u8* HostAlloc(size_t bytes) { return static_cast<u8*>(std::malloc(bytes)); }

// The bytes a picture's rows compress from: each row its filter byte (SUB: each byte less the same
// channel of the pixel to its left) and the differences.
size_t FilteredBytes(u32 width, u32 height) { return FilteredRowBytes(width) * height; }

bool Encodable(u32 width, u32 height) {
  return width != 0 && height != 0 && width <= kMaxPngSide && height <= kMaxPngSide;
}

void FilterRows(const Picture& picture, u8* filtered) {
  const size_t rowBytes = size_t(picture.Width()) * 3;
  for (u32 y = 0; y < picture.Height(); ++y) {
    const u8* in = picture.Rgb() + y * rowBytes;
    u8* out = filtered + y * (rowBytes + 1);
    out[0] = 1;
    std::memcpy(out + 1, in, 3);
    size_t x = 3;
#if defined(__SSE2__)
    // Sixteen bytes at a time (the game's thread filters each frame as it queues it).
    for (; x + 16 <= rowBytes; x += 16) {
      const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x));
      const __m128i left = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x - 3));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 1 + x), _mm_sub_epi8(here, left));
    }
#endif
    for (; x < rowBytes; ++x) out[1 + x] = static_cast<u8>(in[x] - in[x - 3]);
  }
}

// The rows' original bytes: each byte plus the same channel of the pixel to its left.
void UnfilterRows(const u8* filtered, u32 width, u32 height, u8* rgb) {
  const size_t rowBytes = size_t(width) * 3;
  for (u32 y = 0; y < height; ++y) {
    const u8* in = filtered + y * (rowBytes + 1) + 1;
    u8* out = rgb + y * rowBytes;
    std::memcpy(out, in, 3);
    for (size_t x = 3; x < rowBytes; ++x) out[x] = static_cast<u8>(in[x] + out[x - 3]);
  }
}

}  // namespace

// The compressor and the file's bytes, kept from one frame to the next by a writer. The bytes are
// left uninitialised, so only the pages the compressed data reaches are touched.
struct PngBackend::Encoder {
  std::unique_ptr<libdeflate_compressor, CompressorFree> compressor;
  HostBytes bytes;
  size_t capacity = 0;
  size_t size = 0;
};

namespace {

using Encoder = PngBackend::Encoder;

// An 8-bit RGB PNG of filtered rows, one IDAT chunk, in encoder.bytes.
bool EncodePng(const u8* filtered, u32 w, u32 h, Encoder& encoder) {
  if (!encoder.compressor) encoder.compressor.reset(libdeflate_alloc_compressor(kPngLevel));
  libdeflate_compressor* const compressor = encoder.compressor.get();
  if (!compressor) return false;
  const size_t filteredBytes = FilteredBytes(w, h);
  static const u8 kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  const size_t bound = libdeflate_zlib_compress_bound(compressor, filteredBytes);
  const size_t need = sizeof kSignature + (12 + 13) + (12 + bound) + 12;
  if (need > encoder.capacity) {
    encoder.bytes.reset(HostAlloc(need));
    encoder.capacity = encoder.bytes ? need : 0;
    if (!encoder.bytes) return false;
  }
  u8* out = encoder.bytes.get();
  std::memcpy(out, kSignature, sizeof kSignature);
  u8* header = out + sizeof kSignature + 8;
  PutBe32(header, w);
  PutBe32(header + 4, h);
  const u8 rest[5] = {8, 2, 0, 0, 0};  // 8 bits a channel, RGB, deflate, adaptive filters, no interlace
  std::memcpy(header + 8, rest, 5);
  size_t at = CloseChunk(out, sizeof kSignature, "IHDR", 13);
  const size_t packed = libdeflate_zlib_compress(compressor, filtered, filteredBytes, out + at + 8, bound);
  if (packed == 0) return false;
  at = CloseChunk(out, at, "IDAT", packed);
  at = CloseChunk(out, at, "IEND", 0);
  encoder.size = at;
  return true;
}

// "cannot write PATH: reason", in `error` when given, else on standard error; false.
bool CannotWrite(const char* path, const char* reason, ee::HostString* error) {
  if (error)
    *error = ee::HostString("cannot write ") + path + ": " + reason;
  else
    std::fprintf(stderr, "display: cannot write %s: %s\n", path, reason);
  return false;
}

// Writes the PNG of filtered rows to `path`; false with the reason (see CannotWrite), the file
// removed.
bool WriteFiltered(const char* path, const u8* filtered, u32 w, u32 h, Encoder& file, ee::HostString* error) {
  const auto fail = [&](const char* reason) { return CannotWrite(path, reason, error); };
  if (!EncodePng(filtered, w, h, file)) return fail("out of memory");
  FILE* f = std::fopen(path, "wb");
  if (!f) return fail(std::strerror(errno));
  // Only a plain file is removed after a failure, never a device the path names.
  struct stat st;
  const bool plain = ::fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode);
  errno = 0;
  const bool written = std::fwrite(file.bytes.get(), 1, file.size, f) == file.size;
  const bool flushed = written && std::fflush(f) == 0 && !std::ferror(f);
  const int flushErrno = errno;
  if (std::fclose(f) != 0 || !flushed) {
    if (plain) std::remove(path);  // no part of a picture is left behind
    return fail(std::strerror(flushErrno ? flushErrno : errno ? errno : EIO));
  }
  return true;
}

}  // namespace

size_t FilteredRowBytes(u32 width) { return size_t(width) * 3 + 1; }

void FilterRgbaRow(const u32* rgba, u32 width, u8* out) {
  out[0] = 1;
  u8* at = out + 1;
  u32 left = 0;  // the first pixel is kept as it is
  for (u32 x = 0; x < width; ++x, at += 3) {
    const u32 v = rgba[x];
    // Each byte less the same byte of the pixel to its left, no borrow from one to the next.
    constexpr u32 kHigh = 0x80808080u;
    const u32 d = ((v | kHigh) - (left & ~kHigh)) ^ ((v ^ ~left) & kHigh);
    at[0] = u8(d);
    at[1] = u8(d >> 8);
    at[2] = u8(d >> 16);
    left = v;
  }
}

bool WritePng(const char* path, const Picture& picture, ee::HostString* error) {
  const char* refused = picture.Width() == 0 || picture.Height() == 0                     ? "the picture is empty"
                        : picture.Width() > kMaxPngSide || picture.Height() > kMaxPngSide ? "the picture is too large"
                                                                                          : nullptr;
  HostBytes filtered;
  if (!refused) {
    filtered.reset(HostAlloc(FilteredBytes(picture.Width(), picture.Height())));
    if (!filtered) refused = "out of memory";
  }
  if (refused) return CannotWrite(path, refused, error);
  FilterRows(picture, filtered.get());
  Encoder encoder;
  return WriteFiltered(path, filtered.get(), picture.Width(), picture.Height(), encoder, error);
}

bool ReadPng(const char* path, Picture& picture) {
  FILE* volatile f = std::fopen(path, "rb");
  if (!f) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info || setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_read_info(png, info);
  // Whatever the file holds, read it as 8-bit RGB.
  png_set_strip_16(png);
  png_set_palette_to_rgb(png);
  png_set_gray_to_rgb(png);
  png_set_strip_alpha(png);
  png_read_update_info(png, info);
  const u32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
  if (png_get_rowbytes(png, info) != size_t(w) * 3) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    return false;
  }
  picture.Resize(w, h);
  for (u32 y = 0; y < h; ++y) png_read_row(png, picture.Rgb() + size_t(y) * w * 3, nullptr);
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(f);
  return true;
}

// A queued frame is kept as the filtered rows the file compresses from, not as a second picture.
struct PngBackend::Slot {
  enum class State : u8 { kFree, kFilling, kQueued, kWriting };
  HostBytes filtered;
  size_t capacity = 0;
  u32 width = 0, height = 0;
  u64 frame = 0;
  State state = State::kFree;
};

namespace {

// Live backends, drained at exit (the host's exit hooks run before the launcher's _Exit, atexit
// at a return from main): the files of the last frames would be lost with the writers.
constexpr int kMaxLive = 4;
PngBackend* gLive[kMaxLive] = {};
pthread_mutex_t gLiveLock = PTHREAD_MUTEX_INITIALIZER;

void DrainLive() {
  DisplayFinishFrames();
  pthread_mutex_lock(&gLiveLock);
  for (PngBackend* b : gLive)
    if (b) b->Drain();
  pthread_mutex_unlock(&gLiveLock);
}

void SetLive(PngBackend* b, bool live) {
  static bool registered = false;
  pthread_mutex_lock(&gLiveLock);
  if (live && !registered) {
    HostAddExitHook(DrainLive);
    registered = std::atexit(DrainLive) == 0;
  }
  for (PngBackend*& slot : gLive)
    if (live ? slot == nullptr : slot == b) {
      slot = live ? b : nullptr;
      break;
    }
  pthread_mutex_unlock(&gLiveLock);
}

}  // namespace

PngBackend::PngBackend(const char* directory) {
  const size_t n = std::strlen(directory);
  mDirectory = static_cast<char*>(std::malloc(n + 1));
  if (!mDirectory) return;
  std::memcpy(mDirectory, directory, n + 1);
  if (::mkdir(directory, 0777) != 0 && errno != EEXIST) {
    std::fprintf(stderr, "display: cannot make the frames folder %s: %s\n", directory, std::strerror(errno));
    return;
  }
  mOk = true;
  void* slots = std::malloc(sizeof(Slot) * kSlots);
  if (!slots) return;
  mSlots = static_cast<Slot*>(slots);
  for (u32 i = 0; i < kSlots; ++i) new (&mSlots[i]) Slot();
  // Beside the drawing threads; one writer keeps up with a few hundred frames a second.
  const u32 cores = gs::DrawBatch::AvailableCores();
  const u32 want = cores >= 8 ? kMaxWriters : (cores >= 3 ? 2 : 1);
  for (u32 i = 0; i < want; ++i) {
    if (pthread_create(&mWriters[mWriterCount], nullptr, &PngBackend::WriterMain, this) != 0) break;
    ++mWriterCount;
  }
  if (mWriterCount > 0) SetLive(this, true);
}

PngBackend::~PngBackend() {
  if (mWriterCount > 0) {
    SetLive(this, false);
    Drain();
    pthread_mutex_lock(&mLock);
    mQuit = true;
    pthread_cond_broadcast(&mWork);
    pthread_mutex_unlock(&mLock);
    for (u32 i = 0; i < mWriterCount; ++i) pthread_join(mWriters[i], nullptr);
  }
  if (mSlots) {
    for (u32 i = 0; i < kSlots; ++i) mSlots[i].~Slot();
    std::free(mSlots);
  }
  std::free(mDirectory);
}

// The first frame that cannot be written ends the run with one line (status 2): a frames run
// whose frames are not there is no run. Writers that fail after it wait for the end.
namespace {

void EndRun(const ee::HostString& error) {
  static std::atomic<bool> failed{false};
  if (failed.exchange(true))
    for (;;) ::pause();
  HostRefuseRun(("--frames-out: " + error).c_str());
}

}  // namespace

void PngBackend::Write(const char* path, const Picture& picture) {
  ee::HostString error;
  if (!WritePng(path, picture, &error)) EndRun(error);
}

void PngBackend::WriteSlot(const Slot& slot, Encoder& encoder) {
  char path[4096];
  std::snprintf(path, sizeof(path), "%s/frame_%06llu.png", mDirectory, static_cast<unsigned long long>(slot.frame));
  ee::HostString error;
  if (!WriteFiltered(path, slot.filtered.get(), slot.width, slot.height, encoder, &error)) EndRun(error);
}

void* PngBackend::WriterMain(void* self) {
  PngBackend& b = *static_cast<PngBackend*>(self);
  Encoder encoder;
  pthread_mutex_lock(&b.mLock);
  for (;;) {
    while (!b.mQuit && b.mQueued == 0) pthread_cond_wait(&b.mWork, &b.mLock);
    if (b.mQueued == 0) break;  // quitting, nothing left
    // The oldest queued frame first, so the files appear in order.
    Slot* next = nullptr;
    for (u32 i = 0; i < kSlots; ++i) {
      Slot& s = b.mSlots[i];
      if (s.state == Slot::State::kQueued && (!next || s.frame < next->frame)) next = &s;
    }
    next->state = Slot::State::kWriting;
    --b.mQueued;
    pthread_mutex_unlock(&b.mLock);
    b.WriteSlot(*next, encoder);
    pthread_mutex_lock(&b.mLock);
    next->state = Slot::State::kFree;
    --b.mBusy;
    pthread_cond_broadcast(&b.mFree);
  }
  pthread_mutex_unlock(&b.mLock);
  return nullptr;
}

PngBackend::Slot* PngBackend::TakeSlot(u32 width, u32 height, u64 frameNumber) {
  if (!Encodable(width, height)) return nullptr;
  while (mBusy == kSlots) pthread_cond_wait(&mFree, &mLock);
  Slot* slot = nullptr;
  for (u32 i = 0; i < kSlots && !slot; ++i)
    if (mSlots[i].state == Slot::State::kFree) slot = &mSlots[i];
  const size_t need = FilteredBytes(width, height);
  if (need > slot->capacity) {
    slot->filtered.reset(HostAlloc(need));
    slot->capacity = slot->filtered ? need : 0;
    if (!slot->filtered) return nullptr;
  }
  // The slot is its taker's alone until it is queued.
  slot->state = Slot::State::kFilling;
  slot->width = width;
  slot->height = height;
  slot->frame = frameNumber;
  ++mBusy;
  return slot;
}

void PngBackend::Present(const Picture& picture, u64 frameNumber) {
  if (!mOk) return;
  char path[4096];
  std::snprintf(path, sizeof(path), "%s/frame_%06llu.png", mDirectory, static_cast<unsigned long long>(frameNumber));
  if (mWriterCount == 0) {
    Write(path, picture);
    return;
  }
  pthread_mutex_lock(&mLock);
  Slot* slot = TakeSlot(picture.Width(), picture.Height(), frameNumber);
  mLastRows = nullptr;
  pthread_mutex_unlock(&mLock);
  if (!slot) return Write(path, picture);  // refused there, or no host memory for the copy: written here
  FilterRows(picture, slot->filtered.get());
  QueueRows(slot->filtered.get());
}

u8* PngBackend::TakeRows(u32 width, u32 height, u64 frameNumber) {
  if (!mOk || mWriterCount == 0) return nullptr;
  pthread_mutex_lock(&mLock);
  Slot* slot = TakeSlot(width, height, frameNumber);
  mLastRows = slot;
  pthread_mutex_unlock(&mLock);
  return slot ? slot->filtered.get() : nullptr;
}

void PngBackend::QueueRows(const u8* rows) {
  pthread_mutex_lock(&mLock);
  for (u32 i = 0; i < kSlots; ++i) {
    Slot& s = mSlots[i];
    if (s.state == Slot::State::kFilling && s.filtered.get() == rows) {
      s.state = Slot::State::kQueued;
      ++mQueued;
      pthread_cond_signal(&mWork);
      break;
    }
  }
  pthread_mutex_unlock(&mLock);
}

bool PngBackend::HasFreeSlot() {
  pthread_mutex_lock(&mLock);
  const bool free = mBusy < kSlots;
  pthread_mutex_unlock(&mLock);
  return free;
}

bool PngBackend::LastRowsPicture(Picture& out) {
  pthread_mutex_lock(&mLock);
  const Slot* slot = mLastRows && mLastRows->state != Slot::State::kFilling ? mLastRows : nullptr;
  pthread_mutex_unlock(&mLock);
  if (!slot) return false;
  // The writers only read the rows; nobody else writes them before the next slot is taken.
  out.Resize(slot->width, slot->height);
  if (out.Width() != slot->width || out.Height() != slot->height) return false;
  UnfilterRows(slot->filtered.get(), slot->width, slot->height, out.Rgb());
  return true;
}

void PngBackend::Drain() {
  if (mWriterCount == 0) return;
  pthread_mutex_lock(&mLock);
  while (mBusy > 0) pthread_cond_wait(&mFree, &mLock);
  pthread_mutex_unlock(&mLock);
}

}  // namespace display
