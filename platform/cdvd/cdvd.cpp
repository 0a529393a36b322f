/*
 * Serves the console's disc calls from a disc image, reading sectors in the background. sceCdRead
 * only records a command and marks the drive busy; a single worker thread carries it out, stores
 * the error, goes idle and then calls the registered callback. One mutex guards the shared state,
 * and one condition variable signals both a new command and the return to idle. Reads need
 * sceCdInit first and a disc, either inserted by hand or opened from the host's disc option.
 */
#include "platform/cdvd/cdvd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>

#include "platform/cdvd/disc_check.h"
#include "platform/ee/thread.h"
#include "platform/host/host.h"

namespace cdvd {
namespace {

// Owns the descriptor and closes it when destroyed. The sector and byte counts stay as they were
// at opening.
class FileImage final : public DiscImage {
 public:
  FileImage(int fd, u32 sectors, u64 bytes) : mFd(fd), mSectors(sectors), mBytes(bytes) {}
  ~FileImage() override { ::close(mFd); }
  u32 SectorCount() const override { return mSectors; }
  u64 ByteCount() const override { return mBytes; }
  bool ReadSectors(u32 lsn, u32 count, u8* out) override {
    // Cleared before the range check, so the buffer must hold all count sectors even if the read
    // is refused. It also leaves zeros after the data of a partial last sector.
    std::memset(out, 0, static_cast<size_t>(count) * kCdSectorSize);
    const u64 offset = u64{lsn} * kCdSectorSize;
    const u64 bytes = u64{count} * kCdSectorSize;
    // Added in 64 bits, so a sector number near the u32 limit cannot wrap round and pass.
    if (u64{lsn} + count > mSectors) return false;
    // Every byte the image held when it was opened must come: an image cut short or a failed read
    // is a read error, never sectors of zeros.
    const u64 expected = std::min(bytes, mBytes - offset);
    u64 done = 0;
    while (done < expected) {
      // pread may deliver less than asked, so the loop goes on from done. An interrupted call is
      // retried; end of file or another error stops the loop and makes the result false.
      const ssize_t n = ::pread(mFd, out + done, expected - done, static_cast<off_t>(offset + done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += static_cast<u64>(n);
    }
    return done == expected;
  }

 private:
  int mFd;
  u32 mSectors;
  u64 mBytes;
};

class BytesImage final : public DiscImage {
 public:
  explicit BytesImage(const std::vector<u8>& bytes) : mBytes(bytes.begin(), bytes.end()) {}
  u32 SectorCount() const override { return static_cast<u32>((mBytes.size() + kCdSectorSize - 1) / kCdSectorSize); }
  u64 ByteCount() const override { return mBytes.size(); }
  bool ReadSectors(u32 lsn, u32 count, u8* out) override {
    std::memset(out, 0, static_cast<size_t>(count) * kCdSectorSize);
    const u64 offset = u64{lsn} * kCdSectorSize;
    // A range running off the end still delivers the bytes that exist, followed by zeros, though
    // the call then returns false.
    if (offset < mBytes.size()) {
      const u64 n = std::min<u64>(u64{count} * kCdSectorSize, mBytes.size() - offset);
      std::memcpy(out, mBytes.data() + offset, n);
    }
    return u64{lsn} + count <= SectorCount();
  }

 private:
  ee::HostVector<u8> mBytes;
};

// The library's state. Never destroyed: the worker thread outlives static destruction.
struct Library {
  std::mutex lock;
  std::condition_variable changed;
  std::unique_ptr<DiscImage> disc;
  ee::HostString discName = "no disc";
  bool discChosen = false;  // a disc was inserted or ejected by hand: --disc is not read
  bool initialised = false;
  bool workerStarted = false;
  // Spans the whole read, whereas commandWaiting drops as soon as the worker picks the command up.
  bool busy = false;
  bool commandWaiting = false;
  ReadCommand command{};
  s32 error = SCECdErNO;
  s32 mediaMode = 0;
  s32 callbackPriority = 0;
  sceCdCBFunc callback = nullptr;
  // A ring of the last commands.
  ReadCommand log[kReadLogSize] = {};
  // Counts commands since the last clear, including those already overwritten; its remainder by
  // kReadLogSize is the next slot.
  u32 logged = 0;
};

Library& Lib() {
  static Library* library = ee::HostNew<Library>();
  return *library;
}

void Worker(void*) {
  Library& lib = Lib();
  for (;;) {
    std::unique_lock<std::mutex> guard(lib.lock);
    lib.changed.wait(guard, [&] { return lib.commandWaiting; });
    lib.commandWaiting = false;
    const ReadCommand command = lib.command;
    // Stays false without a disc, so such a command ends in SCECdErREAD.
    bool ok = false;
    if (lib.disc)
      ok =
          lib.disc->ReadSectors(command.lsn, command.sectors, static_cast<u8*>(const_cast<void*>(command.destination)));
    lib.error = ok ? SCECdErNO : SCECdErREAD;
    // Idle before the callback, as on the console: the callback may start the next command.
    lib.busy = false;
    // Copied under the lock but called after its release: a callback that calls sceCdRead would
    // otherwise deadlock on this mutex.
    sceCdCBFunc callback = lib.callback;
    lib.changed.notify_all();
    guard.unlock();
    if (callback) callback(SCECdFuncRead);
  }
}

// Needs the lock held. The priority is fixed when the worker is created, so sceCdInitEeCB has to
// come before the first sceCdInit for its value to be used.
void StartWorkerLocked(Library& lib) {
  if (lib.workerStarted) return;
  ee::ThreadParam param;
  param.func = Worker;
  param.initPriority = lib.callbackPriority > 0 ? lib.callbackPriority : 12;
  param.name = "cdvd callback";
  const s32 id = ee::CreateThread(&param);
  ee::StartThread(id, nullptr);
  lib.workerStarted = true;
}

// The wait releases the lock while it sleeps, so the worker can finish; on return the lock is held
// again.
void WaitIdleLocked(Library& lib, std::unique_lock<std::mutex>& guard) {
  lib.changed.wait(guard, [&] { return !lib.busy; });
}

}  // namespace

std::unique_ptr<DiscImage> OpenImageFile(const char* path) {
  if (!path) return nullptr;
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  // Rounded up, so a file one byte longer than a sector counts as two.
  const u64 sectors = (static_cast<u64>(st.st_size) + kCdSectorSize - 1) / kCdSectorSize;
  return std::make_unique<FileImage>(fd, static_cast<u32>(std::min<u64>(sectors, 0xFFFFFFFFu)),
                                     static_cast<u64>(st.st_size));
}

std::unique_ptr<DiscImage> MemoryImage(const std::vector<u8>& bytes) { return std::make_unique<BytesImage>(bytes); }

namespace {
void InsertNamed(std::unique_ptr<DiscImage> image, const char* name) {
  Library& lib = Lib();
  std::unique_lock<std::mutex> guard(lib.lock);
  // The disc is replaced only when no read is pending, so a command already accepted is served
  // from the old one.
  WaitIdleLocked(lib, guard);
  lib.disc = std::move(image);
  lib.discName = lib.disc ? name : "no disc";
  // Set for an eject too, which keeps the first sceCdInit from loading the option's image.
  lib.discChosen = true;
}
}  // namespace

void InsertDisc(std::unique_ptr<DiscImage> image) { InsertNamed(std::move(image), "a disc image in memory"); }

bool InsertImageFile(const char* path) {
  // Opened before the drive is touched, so a bad path leaves the present disc in place.
  auto image = OpenImageFile(path);
  if (!image) return false;
  InsertNamed(std::move(image), path);
  return true;
}

bool DriveDiscHasRootFolder(const char* name) {
  Library& lib = Lib();
  std::unique_lock<std::mutex> guard(lib.lock);
  WaitIdleLocked(lib, guard);
  return lib.disc && DiscHasRootFolder(*lib.disc, name);
}

ee::HostString DiscName() {
  Library& lib = Lib();
  std::lock_guard<std::mutex> guard(lib.lock);
  return lib.discName;
}

void EjectDisc() { InsertDisc(nullptr); }

bool HasDisc() {
  Library& lib = Lib();
  std::lock_guard<std::mutex> guard(lib.lock);
  return lib.disc != nullptr;
}

std::vector<ReadCommand> ReadLog() {
  Library& lib = Lib();
  std::lock_guard<std::mutex> guard(lib.lock);
  const u32 kept = std::min<u32>(lib.logged, kReadLogSize);
  std::vector<ReadCommand> out;
  out.reserve(kept);
  // Oldest first. If the ring held 8 and 13 commands were logged, i would run from 5 to 12, giving
  // slots 5, 6, 7, then 0 to 4.
  for (u32 i = lib.logged - kept; i != lib.logged; ++i) out.push_back(lib.log[i % kReadLogSize]);
  return out;
}

void ClearReadLog() {
  Library& lib = Lib();
  std::lock_guard<std::mutex> guard(lib.lock);
  lib.logged = 0;
}

s32 CallbackThreadPriority() {
  Library& lib = Lib();
  std::lock_guard<std::mutex> guard(lib.lock);
  return lib.callbackPriority;
}

s32 MediaMode() {
  Library& lib = Lib();
  std::lock_guard<std::mutex> guard(lib.lock);
  return lib.mediaMode;
}

}  // namespace cdvd

using cdvd::Lib;

s32 sceCdInit(s32 mode) {
  auto& lib = Lib();
  std::unique_lock<std::mutex> guard(lib.lock);
  if (mode == SCECdEXIT) {
    // Only the flag is cleared: the disc and the worker stay, and new reads are refused until the
    // next init.
    lib.initialised = false;
    return 1;
  }
  if (!lib.discChosen) {
    // Set before the path is tried, so the option is looked at once even if it is empty or cannot
    // be opened.
    lib.discChosen = true;
    const ee::HostString& path = HostOptions().disc;
    if (!path.empty()) {
      lib.disc = cdvd::OpenImageFile(path.c_str());
      if (lib.disc) lib.discName = path;
    }
  }
  lib.initialised = true;
  cdvd::StartWorkerLocked(lib);
  return 1;
}

s32 sceCdMmode(s32 media) {
  auto& lib = Lib();
  std::lock_guard<std::mutex> guard(lib.lock);
  lib.mediaMode = media;
  return 1;
}

s32 sceCdGetDiskType() {
  auto& lib = Lib();
  std::lock_guard<std::mutex> guard(lib.lock);
  if (!lib.disc) return SCECdNODISC;
  // A CD holds at most about 360,000 sectors; anything larger must be a DVD.
  return lib.disc->SectorCount() > 360000u ? SCECdPS2DVD : SCECdPS2CD;
}

s32 sceCdDiskReady(s32 mode) {
  auto& lib = Lib();
  std::lock_guard<std::mutex> guard(lib.lock);
  return lib.initialised && lib.disc ? SCECdComplete : SCECdNotReady;
}

s32 sceCdRead(u32 lsn, u32 sectors, void* buffer, const sceCdRMode* mode) {
  auto& lib = Lib();
  std::lock_guard<std::mutex> guard(lib.lock);
  // A return of 0 means nothing was queued or logged, and no callback will follow.
  if (!lib.initialised || !lib.disc || lib.busy || buffer == nullptr || sectors == 0) return 0;
  lib.busy = true;
  // The worker fills the buffer later, so it must stay valid until the drive is idle.
  lib.command = {lsn, sectors, buffer};
  lib.commandWaiting = true;
  lib.log[lib.logged++ % cdvd::kReadLogSize] = lib.command;
  lib.changed.notify_all();
  return 1;
}

s32 sceCdSync(s32 mode) {
  auto& lib = Lib();
  std::unique_lock<std::mutex> guard(lib.lock);
  // Mode 0 blocks until the drive is idle; other modes only report whether it is busy.
  if (mode == 0) {
    cdvd::WaitIdleLocked(lib, guard);
    return 0;
  }
  return lib.busy ? 1 : 0;
}

sceCdCBFunc sceCdCallback(sceCdCBFunc function) {
  auto& lib = Lib();
  std::lock_guard<std::mutex> guard(lib.lock);
  sceCdCBFunc previous = lib.callback;
  // The worker fetches this when a read finishes, so a change made during a read applies to that
  // read. Null means no call.
  lib.callback = function;
  return previous;
}

s32 sceCdInitEeCB(s32 priority, void* stack, s32 stackSize) {
  auto& lib = Lib();
  std::lock_guard<std::mutex> guard(lib.lock);
  lib.callbackPriority = priority;
  cdvd::StartWorkerLocked(lib);
  return 1;
}

s32 sceCdGetToc(u8* toc) {
  if (toc == nullptr) return 0;
  // The caller must provide 1024 bytes. Only the first four are then filled, with the sector
  // count, or 0 without a disc.
  std::memset(toc, 0, 1024);
  auto& lib = Lib();
  std::lock_guard<std::mutex> guard(lib.lock);
  const u32 sectors = lib.disc ? lib.disc->SectorCount() : 0;
  std::memcpy(toc, &sectors, sizeof sectors);
  return 1;
}

s32 sceCdBreak() { return 1; }

s32 sceCdGetError() {
  auto& lib = Lib();
  std::lock_guard<std::mutex> guard(lib.lock);
  // The result of the last finished read; a refused sceCdRead leaves it unchanged.
  return lib.error;
}
