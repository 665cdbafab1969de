// The PE resource enumerator: lists the resources of an executable and hands
// each one that may carry a payload (an embedded executable, archive, mail...)
// to its listener as bytes.
//
// Icons, cursors, bitmaps, menus, dialogs, strings, fonts, accelerators,
// message tables, group icons and cursors, version, dialog include, plug and
// play, animated cursors and icons, HTML, manifests and the named type "AVI"
// are passed over; RCDATA and everything else is listed.
//
// The state of one enumeration lives in that call, so a listener may scan a
// payload that itself holds resources without breaking the outer enumeration.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/event.h"

class cPEResourceModule;

class cPEResourceItem {
 public:
  std::wstring ResType;  // decimal number of a numeric type, or the type's name
  std::wstring ResName;  // likewise
  std::vector<uint8_t> Data() const { return data_; }
  void SetData(std::vector<uint8_t> d) { data_ = std::move(d); }

 private:
  std::vector<uint8_t> data_;
};

using PEResourceList = std::vector<cPEResourceItem>;

// The ten in-out result fields that travel with FoundResource.
struct PEResourceResults {
  std::wstring strFullPathInfo;
  std::wstring strThreat;
  int32_t lngIndex = 0;
  int32_t lngStreamIndex = 0;
  int32_t lngStreamType = 0;
  int32_t lngRisks = 0;
  int32_t lngCurrentPackageDepth = 0;
  bool blnSkipped = false;
  std::wstring strSig;
  int32_t lngFileSize = 0;
};

class cPEResources {
 public:
  // strFile, strResType, strResName, bytData (in-out), blnExtract,
  // blnCancelSearch (in-out), then the ten result fields (in-out).
  Event<const std::wstring&, const std::wstring&, const std::wstring&, std::vector<uint8_t>&, bool,
        bool&, std::wstring&, std::wstring&, int32_t&, int32_t&, int32_t&, int32_t&, int32_t&,
        bool&, std::wstring&, int32_t&>
      FoundResource;

  // Lists the file's resources into colFoundResources; with blnGetData each
  // payload is raised through FoundResource. True when a listener stopped the
  // enumeration; the listener's result values are then copied into the
  // caller's arguments (all but lngStreamType).
  bool EnumResources(const std::wstring& strFile, bool blnExtract, bool blnGetData,
                     PEResourceList& colFoundResources, std::wstring& strFullPathInfo,
                     std::wstring& strThreat, int32_t& lngIndex, int32_t& lngStreamIndex,
                     int32_t& lngStreamType, int32_t& lngRisks, int32_t& lngCurrentPackageDepth,
                     bool& blnSkipped, std::wstring& strSig, int32_t& lngFileSize);

  // Raises FoundResource with the enumerator's result fields and keeps the
  // listener's cancel flag as the found flag.
  void TriggerFound(const std::wstring& strFile, const std::wstring& strResType,
                    const std::wstring& strResName, std::vector<uint8_t>& bytData, bool blnExtract,
                    bool& blnCancelSearch);

  bool Found() const { return found_; }
  // False when the last enumeration could not read every resource (a broken
  // tree, data past the end of the file, a fault): what it missed is unseen.
  bool Whole() const { return whole_; }
  void SetWhole(bool v) { whole_ = v; }
  const PEResourceResults& Results() const { return results_; }

 private:
  bool found_ = false;
  bool whole_ = true;
  PEResourceResults results_;
};

namespace basPEResources {

// The module entry: lists the file's resources and raises the payloads
// through the enumerator. True when the enumeration was stopped.
bool EnumPEResources(const std::wstring& strFile, bool blnExtract, cPEResources& enumerator,
                     bool blnGetData, PEResourceList& colFoundResources);

// The resource access the next enumerations use (tests; default: the platform's).
void SetModuleFactory(std::unique_ptr<cPEResourceModule> (*factory)());

}  // namespace basPEResources
