// The errors that controls raise to the windows that use them (the subclassing
// engine, tab, rich edit, flat border, AVI animation, the invalid property
// value 380): a KorvantaError that also names its source.
#pragma once
#include <cstdint>
#include <string>

#include "foundation/error_log.h"
#include "foundation/program_file.h"  // sources read "<program>.<class>"

namespace controls {

class ControlError : public errors::KorvantaError {
 public:
  ControlError(int32_t number, std::wstring description, std::wstring source)
      : errors::KorvantaError(number, std::move(description)), source_(std::move(source)) {}
  const std::wstring& source() const { return source_; }

 private:
  std::wstring source_;
};

}  // namespace controls
