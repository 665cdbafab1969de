// Threat names to numbers and Chinese display texts. The first word of a
// threat name (words separated by ".") gives its ThreatTypeCode; the type code
// a ThreatBasicTypeCode; the basic type the ThreatUnifiedTypeBit of the scan
// settings' mask. A loaded threat-type configuration replaces the three
// number mappings; the texts always come from the built-in tables.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "detection/threat_types_config.h"

namespace basCoreEngine {

using ThreatTypeCode = int32_t;
using ThreatBasicTypeCode = int32_t;
using ThreatUnifiedTypeBit = int32_t;

// The look-ups that depend on the number mappings read the configuration
// given, by default the program's.
// Threat index: 0 or more for a database record; -1 heuristic (903), -2 the
// user threat list (900), other negative values 904.
ThreatTypeCode GetThreatTypeCode(std::wstring_view threatName, int32_t threatIndex,
                                 const cThreatTypeConfig& config = ThreatTypeConfig());
ThreatBasicTypeCode GetThreatBasicType(ThreatTypeCode code,
                                       const cThreatTypeConfig& config = ThreatTypeConfig());
ThreatUnifiedTypeBit GetThreatUnifiedType(ThreatBasicTypeCode basicType,
                                          const cThreatTypeConfig& config = ThreatTypeConfig());
ThreatTypeCode GetThreatTypeCodeFromConfig(const std::wstring& word, const ThreatTypeTables& t);
ThreatBasicTypeCode GetThreatBasicTypeFromConfig(ThreatTypeCode code, const ThreatTypeTables& t);
ThreatUnifiedTypeBit GetThreatUnifiedTypeFromConfig(ThreatBasicTypeCode basicType,
                                                    const ThreatTypeTables& t);

// The built-in tables alone.
ThreatTypeCode BuiltInThreatTypeCode(const std::wstring& lowerWord);
ThreatBasicTypeCode BuiltInThreatBasicType(ThreatTypeCode code);
ThreatUnifiedTypeBit BuiltInThreatUnifiedType(ThreatBasicTypeCode basicType);

std::wstring GetThreatCategoryText(std::wstring_view threatName, int32_t threatIndex,
                                   const cThreatTypeConfig& config = ThreatTypeConfig());
std::wstring GetThreatBehaviourText(std::wstring_view threatName);
std::wstring GetThreatAdvice(std::wstring_view threatName, int32_t threatIndex,
                             const cThreatTypeConfig& config = ThreatTypeConfig());

std::wstring GetScanSourceName(int32_t code);
std::wstring GetScanActionName(int32_t code);
std::wstring GetFailedActionName(int32_t code);
std::wstring GetDefendActionName(int32_t code);
std::wstring GetSystemChangeActionName(int32_t code);
std::wstring GetObjectLocationName(int32_t code);
std::wstring GetHeuristicLevelName(int32_t percent);
std::wstring GetThreatStatusName(int32_t code);
std::wstring GetFileKindName(int32_t fileType);

}  // namespace basCoreEngine
