// The program's pictures: picture objects made from bytes (resources of type
// "P", the branding file's image), and the three the start-up loads once.
// Win32 only.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "controls/base/property_bag.h"

namespace basHelper2 {

// A picture from the bytes of a picture file (any format the platform's
// loader reads); empty, logged "(PictureFromBits)", when they do not load.
controls::PictureRef PictureFromBits(const std::vector<uint8_t>& bytes);

}  // namespace basHelper2

namespace basHelper {

// The bytes of one of the running program's resources; none when absent.
std::optional<std::vector<uint8_t>> ProgramResourceBytes(const wchar_t* name, const wchar_t* type);
// The banner's background ("HEADER") and donation image ("DONATE"), of type
// "P"; the splash logo is controls' SplashLogoPicture. Each is read once and
// stays empty when it cannot be made.
const controls::PictureRef& HeaderPicture();
const controls::PictureRef& DonatePicture();
// A "P" picture of the program by name (read anew).
controls::PictureRef ProgramPicture(const wchar_t* name);

}  // namespace basHelper
