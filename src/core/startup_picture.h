// The built-in start-up picture: a 512 x 512 still image held in the program's data, made by the
// project's encoder when the program is built (tools/mkdisc/still_image, mkstartup).
#pragma once

#include "platform/ee/types.h"

constexpr int kStartupPictureWidth = 512;
constexpr int kStartupPictureHeight = 512;

extern const u8 kStartupPicture[];
extern const u32 kStartupPictureSize;
