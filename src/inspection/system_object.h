// cSystemObject: one open handle of some process, as the system handle table
// lists it, and the source that identifies and closes such handles from the
// outside (the platform's, or a test's).
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// A file as the file system knows it, independent of the name it was opened by.
struct FileIdentity {
  uint32_t VolumeSerial = 0;
  uint64_t FileIndex = 0;
  bool Known = false;
  bool operator==(const FileIdentity& o) const {
    return Known && o.Known && VolumeSerial == o.VolumeSerial && FileIndex == o.FileIndex;
  }
};

struct cSystemObject {
  uint64_t ObjectHandle = 0;  // the handle value inside its owning process
  int32_t ProcessID = 0;
  uint64_t ProcessHandle = 0;  // not filled
  std::wstring ObjectName;
  int32_t ObjectType = 0;
  std::wstring ObjectTypeName;
  uint64_t MemoryAdrress = 0;
  int32_t AccessFlags = 0;
  FileIdentity Identity;  // disk files only
};

using SystemObjectList = std::vector<cSystemObject>;

// The object type number the callers name files by; the listing maps it to the
// number the running system gives the type "File".
constexpr int32_t kObjectTypeFile = 28;

// Looks at and closes handles of other processes.
class ISystemHandleSource {
 public:
  virtual ~ISystemHandleSource() = default;
  // The identity and name of the object behind a handle of another process
  // now; false when it cannot be reached (closed, process gone).
  virtual bool Examine(int32_t process_id, uint64_t handle, FileIdentity& identity,
                       std::wstring& name) = 0;
  // The identity of a file by its path (opened for attributes only).
  virtual FileIdentity IdentifyPath(const std::wstring& path) = 0;
  // Closes the handle inside its owner: 0 closed, 2 not closed, 3 the owner
  // could not be opened.
  virtual int32_t CloseRemote(int32_t process_id, uint64_t handle) = 0;
};
// The running system's (nothing to reach outside Windows).
std::shared_ptr<ISystemHandleSource> PlatformHandleSource();

// True when an object names the file: the same identity where both are known,
// else the name (its device or "\??\" form, or the path itself), case ignored.
bool ObjectIsFile(const cSystemObject& object, const FileIdentity& file_identity,
                  const std::wstring& device_form, const std::wstring& path);

// The program-wide snapshot of file handles that other processes hold, shared
// by the actions of one batch; its release is part of the engine's shut-down.
SystemObjectList& ProgramSystemObjects();
