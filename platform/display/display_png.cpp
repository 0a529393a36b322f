// PNG files through libpng, and the backend that writes one per presented frame.
#include <png.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/display/display.h"

namespace display {

bool WritePng(const char* path, const Picture& picture) {
  if (picture.Width() == 0 || picture.Height() == 0) return false;
  FILE* f = std::fopen(path, "wb");
  if (!f) {
    std::fprintf(stderr, "display: cannot write %s: %s\n", path, std::strerror(errno));
    return false;
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, info ? &info : nullptr);
    std::fclose(f);
    std::fprintf(stderr, "display: libpng failed writing %s\n", path);
    return false;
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
  return std::fclose(f) == 0;
}

bool ReadPng(const char* path, Picture& picture) {
  FILE* f = std::fopen(path, "rb");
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
}

PngBackend::~PngBackend() { std::free(mDirectory); }

void PngBackend::Present(const Picture& picture, u64 frameNumber) {
  if (!mOk) return;
  char path[4096];
  std::snprintf(path, sizeof(path), "%s/frame_%06llu.png", mDirectory, static_cast<unsigned long long>(frameNumber));
  WritePng(path, picture);
}

}  // namespace display
