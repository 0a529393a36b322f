// PNG files through libpng, and the backend that writes one per presented frame.
#include <png.h>
#include <sys/stat.h>

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/display/display.h"
#include "platform/gs/gs_batch.h"
#include "platform/host/host.h"

namespace display {

namespace {

// libpng's errors end the write with their text kept for the caller's one line, not printed.
struct PngFailure {
  char text[160] = {};
  int savedErrno = 0;
};

void PngError(png_structp png, png_const_charp message) {
  auto* failure = static_cast<PngFailure*>(png_get_error_ptr(png));
  failure->savedErrno = errno;
  std::snprintf(failure->text, sizeof failure->text, "%s", message ? message : "libpng error");
  png_longjmp(png, 1);
}
void PngWarning(png_structp, png_const_charp) {}

}  // namespace

bool WritePng(const char* path, const Picture& picture, ee::HostString* error) {
  const auto fail = [&](const char* reason) {
    if (error)
      *error = ee::HostString("cannot write ") + path + ": " + reason;
    else
      std::fprintf(stderr, "display: cannot write %s: %s\n", path, reason);
    return false;
  };
  if (picture.Width() == 0 || picture.Height() == 0) return fail("the picture is empty");
  FILE* volatile f = std::fopen(path, "wb");  // kept across the longjmp of a libpng error
  if (!f) return fail(std::strerror(errno));
  // Only a plain file is removed after a failure, never a device the path names.
  struct stat st;
  const bool plain = ::fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode);
  PngFailure failure;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &failure, PngError, PngWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, info ? &info : nullptr);
    std::fclose(f);
    if (plain) std::remove(path);  // no part of a picture is left behind
    // A write error of the file says why; libpng's own text tells the rest.
    return fail(failure.savedErrno ? std::strerror(failure.savedErrno) : failure.text[0] ? failure.text : "libpng");
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, picture.Width(), picture.Height(), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // A frame is written every displayed frame: one cheap row filter (SUB: a frame's runs of equal
  // colour become zeros) instead of libpng's trial of all five on every row, at fast compression.
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
  png_set_compression_level(png, 1);
  png_write_info(png, info);
  for (u32 y = 0; y < picture.Height(); ++y)
    png_write_row(png, const_cast<png_bytep>(picture.Rgb() + size_t(y) * picture.Width() * 3));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  errno = 0;
  const bool flushed = std::fflush(f) == 0 && !std::ferror(f);
  const int flushErrno = errno;
  if (std::fclose(f) != 0 || !flushed) {
    if (plain) std::remove(path);
    return fail(std::strerror(flushErrno ? flushErrno : errno ? errno : EIO));
  }
  return true;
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

struct PngBackend::Slot {
  enum class State : u8 { kFree, kQueued, kWriting };
  Picture picture;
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
void PngBackend::Write(const char* path, const Picture& picture) {
  static std::atomic<bool> failed{false};
  ee::HostString error;
  if (WritePng(path, picture, &error)) return;
  if (failed.exchange(true))
    for (;;) ::pause();
  HostRefuseRun(("--frames-out: " + error).c_str());
}

void PngBackend::WriteSlot(const Slot& slot) {
  char path[4096];
  std::snprintf(path, sizeof(path), "%s/frame_%06llu.png", mDirectory, static_cast<unsigned long long>(slot.frame));
  Write(path, slot.picture);
}

void* PngBackend::WriterMain(void* self) {
  PngBackend& b = *static_cast<PngBackend*>(self);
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
    b.WriteSlot(*next);
    pthread_mutex_lock(&b.mLock);
    next->state = Slot::State::kFree;
    --b.mBusy;
    pthread_cond_broadcast(&b.mFree);
  }
  pthread_mutex_unlock(&b.mLock);
  return nullptr;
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
  while (mBusy == kSlots) pthread_cond_wait(&mFree, &mLock);
  Slot* slot = nullptr;
  for (u32 i = 0; i < kSlots && !slot; ++i)
    if (mSlots[i].state == Slot::State::kFree) slot = &mSlots[i];
  ++mBusy;
  pthread_mutex_unlock(&mLock);
  // A free slot is the caller's alone until it is queued.
  slot->picture.Resize(picture.Width(), picture.Height());
  const bool copied = slot->picture.Width() == picture.Width() && slot->picture.Height() == picture.Height();
  if (copied) std::memcpy(slot->picture.Rgb(), picture.Rgb(), size_t(picture.Width()) * picture.Height() * 3);
  slot->frame = frameNumber;
  pthread_mutex_lock(&mLock);
  if (copied) {
    slot->state = Slot::State::kQueued;
    ++mQueued;
    pthread_cond_signal(&mWork);
  } else {
    --mBusy;  // no host memory for the copy: written here
  }
  pthread_mutex_unlock(&mLock);
  if (!copied) Write(path, picture);
}

void PngBackend::Drain() {
  if (mWriterCount == 0) return;
  pthread_mutex_lock(&mLock);
  while (mBusy > 0) pthread_cond_wait(&mFree, &mLock);
  pthread_mutex_unlock(&mLock);
}

}  // namespace display
