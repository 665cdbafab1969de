// Compiled HTML help (".chm") extractor over the HTML Help storage class of
// itss.dll (Windows builds only): every stream of the help file becomes a file
// below the output folder, every sub-storage a sub-folder. Element names go
// through the entry-name sanitiser, and a stream is read only as far as it
// really holds bytes, however large its record claims it is.
#pragma once
#include <string>

class cCHMParser {
 public:
  // True when the storage class could be created, whether or not anything was
  // extracted (a file that is not a help file extracts nothing); False when
  // the class is not available. A failure in the middle of the walk ends the
  // extraction, is logged with "(CHM.Parse)" and leaves Faulted() True; files
  // written before stay.
  bool ParseCHM(const std::wstring& strCHMFile, const std::wstring& strOutputPath);
  // The last ParseCHM ended with a failure; errors::Current() describes it.
  bool Faulted() const { return faulted_; }

 private:
  bool faulted_ = false;
};
