/*
 * Loads, measures and draws pictures held as OLE picture objects, and translates OLE colours to
 * RGB. LoadPicture gets an icon, cursor or bitmap handle from Windows and passes it to
 * IconToPicture or BitmapToPicture. Both fill a PICTDESC and let Wrap create the object that owns
 * the handle from then on. Failures come back as a null pointer, a zero size, PICTYPE_NONE or the
 * colour -1, so callers test the result.
 */
#include <cmath>

#include "controls/images/picture.h"
#include "foundation/error_log.h"

namespace controls {

Picture::Picture(IPicture* picture) : picture_(picture) {
  if (picture) picture->AddRef();
}

int16_t Picture::Type() const {
  SHORT type = PICTYPE_NONE;
  if (!picture_ || FAILED(picture_->get_Type(&type))) return PICTYPE_NONE;
  return type;
}

HANDLE Picture::Handle() const {
  OLE_HANDLE h = 0;
  if (!picture_ || FAILED(picture_->get_Handle(&h))) return nullptr;
  // OLE_HANDLE is 32 bits wide, so it is widened through uintptr_t before it becomes a
  // pointer-sized handle.
  return reinterpret_cast<HANDLE>(static_cast<uintptr_t>(h));
}

// At 96 dots per inch a width of 847 HIMETRIC gives 847 * 96 / 2540, rounded to 32 pixels.
SIZE Picture::SizePixels() const {
  OLE_XSIZE_HIMETRIC w = 0;
  OLE_YSIZE_HIMETRIC h = 0;
  if (!picture_ || FAILED(picture_->get_Width(&w)) || FAILED(picture_->get_Height(&h)))
    return SIZE{0, 0};
  HDC screen = GetDC(nullptr);
  // HIMETRIC is 1/100 mm: 2540 to the inch.
  SIZE s{MulDiv(w, GetDeviceCaps(screen, LOGPIXELSX), 2540),
         MulDiv(h, GetDeviceCaps(screen, LOGPIXELSY), 2540)};
  ReleaseDC(nullptr, screen);
  return s;
}

void Picture::Render(HDC dc, int x, int y, int cx, int cy) const {
  if (!picture_) return;
  if (Type() == PICTYPE_ICON) {  // drawn with its mask, in its own size
    SIZE s = SizePixels();
    DrawIconEx(dc, x, y, static_cast<HICON>(Handle()), cx ? cx : s.cx, cy ? cy : s.cy, 0, nullptr,
               DI_NORMAL);
    return;
  }
  OLE_XSIZE_HIMETRIC w = 0;
  OLE_YSIZE_HIMETRIC h = 0;
  picture_->get_Width(&w);
  picture_->get_Height(&h);
  SIZE s = SizePixels();
  // Source rectangles are HIMETRIC from the bottom edge upwards.
  picture_->Render(dc, x, y, cx ? cx : s.cx, cy ? cy : s.cy, 0, h, w, -h, nullptr);
}

std::shared_ptr<Picture> LoadPicture(const std::wstring& source) {
  if (source.empty()) return nullptr;
  HINSTANCE module = nullptr;
  const wchar_t* name = source.c_str();
  UINT flags = LR_DEFAULTSIZE;
  // Declared outside the branch because name may point into it until the last LoadImageW call.
  std::wstring resource;
  if (source.rfind(L"res:", 0) == 0) {
    module = GetModuleHandleW(nullptr);
    resource = source.substr(4);
    bool number =
        !resource.empty() && resource.find_first_not_of(L"0123456789") == std::wstring::npos;
    // "res:101" asks for resource number 101, while "res:LOGO" asks for the resource of that name.
    name = number ? MAKEINTRESOURCEW(std::stoi(resource)) : resource.c_str();
  } else {
    flags |= LR_LOADFROMFILE;
  }
  if (HANDLE icon = LoadImageW(module, name, IMAGE_ICON, 0, 0, flags))
    return mDeclares::IconToPicture(static_cast<HICON>(icon));
  // Windows treats cursor and icon handles alike here, so a cursor is wrapped as an icon picture.
  if (HANDLE cursor = LoadImageW(module, name, IMAGE_CURSOR, 0, 0, flags))
    return mDeclares::IconToPicture(static_cast<HICON>(cursor));
  // LR_DEFAULTSIZE would apply the system icon size to sizes given as 0; it is dropped so that a
  // bitmap keeps its own size.
  if (HANDLE bitmap = LoadImageW(module, name, IMAGE_BITMAP, 0, 0, flags & ~LR_DEFAULTSIZE))
    return mDeclares::BitmapToPicture(static_cast<HBITMAP>(bitmap));
  errors::SetError(errors::kFileNotFound, L"File not found");
  basCoreEngine::WriteErrorLog(L"(Picture.Load)Source=" + source);
  return nullptr;
}

// Works on its own copy of the setting, so the caller must store the result to avoid loading the
// picture again next time.
PictureRef ResolvePicture(PictureRef ref) {
  if (!ref.picture && !ref.source.empty()) ref.picture = LoadPicture(ref.source);
  return ref;
}

COLORREF ResolveColour(uint32_t colour) {
  int32_t rgb = mDeclares::TranslateColor(colour);
  return rgb == -1 ? RGB(0, 0, 0) : static_cast<COLORREF>(rgb);
}

}  // namespace controls

namespace mDeclares {

namespace {
// TRUE makes the new object own the handle, so after a successful call the caller must not destroy
// it.
std::shared_ptr<controls::Picture> Wrap(PICTDESC& desc, REFIID iid) {
  win::ComPtr<IUnknown> object;
  // The answer is not inspected: a failure leaves no object.
  OleCreatePictureIndirect(&desc, iid, TRUE, object.put_void());
  win::ComPtr<IPicture> picture;
  // The object is asked for IPicture here because the two callers request it under different
  // interfaces.
  if (!object || FAILED(object->QueryInterface(IID_IPicture, picture.put_void()))) return nullptr;
  // The Picture holds its own reference, so the local one can be released on return.
  return std::make_shared<controls::Picture>(picture.get());
}
}  // namespace

std::shared_ptr<controls::Picture> IconToPicture(HICON icon) {
  if (!icon) return nullptr;
  PICTDESC desc{};
  desc.cbSizeofstruct = sizeof(desc);
  desc.picType = PICTYPE_ICON;
  desc.icon.hicon = icon;
  return Wrap(desc, IID_IPicture);
}

std::shared_ptr<controls::Picture> BitmapToPicture(HBITMAP bitmap) {
  if (!bitmap) return nullptr;
  PICTDESC desc{};
  desc.cbSizeofstruct = sizeof(desc);
  desc.picType = PICTYPE_BITMAP;
  desc.bmp.hbitmap = bitmap;
  desc.bmp.hpal = nullptr;
  return Wrap(desc, IID_IDispatch);
}

int32_t TranslateColor(uint32_t colour, HPALETTE palette) {
  COLORREF rgb = 0;
  // -1 has all bits set and an RGB colour leaves its top byte zero, so the failure value cannot be
  // mistaken for a colour.
  if (FAILED(OleTranslateColor(colour, palette, &rgb))) return -1;  // CLR_INVALID
  return static_cast<int32_t>(rgb);
}

}  // namespace mDeclares
