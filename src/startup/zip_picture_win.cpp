// cZip::GetFilePicture: an archive entry as a picture. Kept with the
// program's picture loader so that the readers stay free of window code.
#include "controls/base/property_bag.h"
#include "readers/zip/zip_reader.h"
#include "startup/resource_pictures.h"

bool cZip::GetFilePicture(const std::wstring& strFile, controls::PictureRef& picture) {
  std::vector<uint8_t> bytes;
  if (!GetFileContent(strFile, bytes)) return false;
  picture = basHelper2::PictureFromBits(bytes);
  return picture.picture != nullptr;
}
