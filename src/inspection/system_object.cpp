/*
 * Decides whether an open handle refers to a given file and closes the ones that do through an
 * ISystemHandleSource. The list passed in only nominates candidates: each is examined again just
 * before it is closed. The source supplied here for other platforms reaches no handle at all.
 */
#include "inspection/system_object.h"

#include "foundation/file_funcs.h"
#include "foundation/text_codec.h"
#include "foundation/text_helpers.h"
#include "inspection/process.h"

namespace {

// Outside Windows there are no other processes' handles to reach.
class NoHandles : public ISystemHandleSource {
 public:
  bool Examine(int32_t, uint64_t, FileIdentity&, std::wstring&) override { return false; }
  FileIdentity IdentifyPath(const std::wstring&) override { return {}; }
  int32_t CloseRemote(int32_t, uint64_t) override { return 3; }
};

}  // namespace

#ifndef _WIN32
std::shared_ptr<ISystemHandleSource> PlatformHandleSource() {
  return std::make_shared<NoHandles>();
}
#endif

bool ObjectIsFile(const cSystemObject& object, const FileIdentity& file_identity,
                  const std::wstring& device_form, const std::wstring& path) {
  // When both identities are known they decide alone, so a hard link with another name still
  // matches, and a different file under the same name does not.
  if (object.Identity.Known && file_identity.Known) return object.Identity == file_identity;
  // Without this an unnamed object would equal an empty device form.
  if (object.ObjectName.empty()) return false;
  return text::EqualsNoCase(object.ObjectName, device_form) ||
         text::EqualsNoCase(basHelper2::StripPathPrefix(object.ObjectName), path);
}

int32_t cProcess::CloseFileRemoteHandles(const SystemObjectList& colSystemObjects,
                                         const std::wstring& strFile) {
  if (!FileFuncs().IsLocalFile(strFile)) return 3;
  ISystemHandleSource& source = HandleSource();
  FileIdentity identity = source.IdentifyPath(strFile);
  std::wstring device = FileFuncs().GetNTDeviceFileName(strFile);
  // 1 remains when nothing matched. Otherwise the last close decides: results 0 then 2 return 2.
  int32_t result = 1;
  for (const cSystemObject& o : colSystemObjects) {
    if (o.ObjectTypeName != L"File" || !ObjectIsFile(o, identity, device, strFile)) continue;
    // The snapshot may be old: the value must still stand for the same file.
    cSystemObject now = o;
    if (!source.Examine(o.ProcessID, o.ObjectHandle, now.Identity, now.ObjectName)) continue;
    if (!ObjectIsFile(now, identity, device, strFile)) continue;
    result = source.CloseRemote(o.ProcessID, o.ObjectHandle);
  }
  return result;
}
