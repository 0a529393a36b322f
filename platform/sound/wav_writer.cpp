/*
 * Appends 16-bit stereo samples to a file and rewrites the 44-byte header at its start after each
 * block of data. The header goes through pwrite, which leaves the file offset at the end of the
 * data, so appending needs no seek. A negative mFile means closed; a failed Write ends in Fail,
 * which keeps the reason and closes the file.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/sound/sound.h"

namespace snd {
namespace {

void Put32(u8* p, u32 v) { std::memcpy(p, &v, 4); }
void Put16(u8* p, u16 v) { std::memcpy(p, &v, 2); }

// A RIFF size field holds at most 4 GB; longer runs keep the largest size that fits.
u32 DataBytes(u64 frames) {
  const u64 bytes = frames * kBytesPerFrame;
  // Leaves room for the 36 header bytes, so 36 + data in WriteHeader stays within 32 bits.
  return bytes > 0xFFFFFFFFull - 36 ? 0xFFFFFFFFu - 36 : static_cast<u32>(bytes);
}

bool WriteAll(int fd, const void* data, size_t bytes) {
  const u8* p = static_cast<const u8*>(data);
  while (bytes > 0) {
    const ssize_t n = ::write(fd, p, bytes);
    // A signal that came before any byte was written is no failure, so the same bytes are tried
    // again.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    bytes -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

bool WavWriter::Open(const ee::HostString& path, ee::HostString& error) {
  Close();
  mPath = path;
  mError.clear();
  mFile = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (mFile < 0) {
    error = "cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  mFrames = 0;
  // The data follows the header; later headers are rewritten in place.
  if (!WriteHeader() || ::lseek(mFile, 44, SEEK_SET) != 44) {
    error = "cannot write " + path + ": " + std::strerror(errno);
    Close();
    return false;
  }
  return true;
}

bool WavWriter::WriteHeader() {
  u8 h[44];
  const u32 data = DataBytes(mFrames);
  std::memcpy(h, "RIFF", 4);
  Put32(h + 4, 36 + data);
  std::memcpy(h + 8, "WAVEfmt ", 8);
  Put32(h + 16, 16);
  Put16(h + 20, 1);  // PCM
  Put16(h + 22, static_cast<u16>(kChannels));
  Put32(h + 24, kRate);
  Put32(h + 28, kRate * kBytesPerFrame);
  Put16(h + 32, static_cast<u16>(kBytesPerFrame));
  Put16(h + 34, 16);
  std::memcpy(h + 36, "data", 4);
  Put32(h + 40, data);
  // A short pwrite sets no errno; the zero lets Fail report EIO instead of an old error.
  errno = 0;
  return ::pwrite(mFile, h, sizeof h, 0) == static_cast<ssize_t>(sizeof h);
}

bool WavWriter::Write(const s16* frames, u32 count) {
  if (mFile < 0) return false;
  if (!WriteAll(mFile, frames, static_cast<size_t>(count) * kBytesPerFrame)) return Fail();
  // Counted only once the data is in the file, so the header does not claim frames that are
  // missing.
  mFrames += count;
  return WriteHeader() || Fail();
}

bool WavWriter::Fail() {
  // Built before close, which may change errno.
  mError = "cannot write " + mPath + ": " + std::strerror(errno ? errno : EIO);
  ::close(mFile);
  mFile = -1;
  return false;
}

bool WavWriter::WriteSilence(u64 count) {
  static const s16 kZero[2 * 1024] = {};
  while (count > 0) {
    const u32 n = count > 1024 ? 1024u : static_cast<u32>(count);
    if (!Write(kZero, n)) return false;
    count -= n;
  }
  return true;
}

bool WavWriter::Close() {
  // A file closed by a failed write still reports false here, through the kept error.
  if (mFile < 0) return mError.empty();
  if (!WriteHeader()) return Fail();
  if (::close(mFile) != 0) {
    mFile = -1;
    mError = "cannot write " + mPath + ": " + std::strerror(errno);
    return false;
  }
  mFile = -1;
  return true;
}

}  // namespace snd
