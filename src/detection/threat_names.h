// Threat names to numbers and Chinese display texts. The first word of a
// threat name (words separated by ".") gives its ThreatTypeCode; the type code
// a ThreatBasicTypeCode; the basic type the ThreatUnifiedTypeBit of the scan
// settings' mask. A loaded threat-type configuration replaces the three
// number mappings; the texts always come from the built-in tables.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace basCoreEngine {

using ThreatTypeCode = int32_t;
using ThreatBasicTypeCode = int32_t;
using ThreatUnifiedTypeBit = int32_t;

// Threat index: 0 or more for a database record; -1 heuristic (903), -2 the
// user threat list (900), other negative values 904.
ThreatTypeCode GetThreatTypeCode(std::wstring_view threatName, int32_t threatIndex);
ThreatBasicTypeCode GetThreatBasicType(ThreatTypeCode code);
ThreatUnifiedTypeBit GetThreatUnifiedType(ThreatBasicTypeCode basicType);
ThreatTypeCode GetThreatTypeCodeFromConfig(const std::wstring& word);
ThreatBasicTypeCode GetThreatBasicTypeFromConfig(ThreatTypeCode code);
ThreatUnifiedTypeBit GetThreatUnifiedTypeFromConfig(ThreatBasicTypeCode basicType);

// The built-in tables alone.
ThreatTypeCode BuiltInThreatTypeCode(const std::wstring& lowerWord);
ThreatBasicTypeCode BuiltInThreatBasicType(ThreatTypeCode code);
ThreatUnifiedTypeBit BuiltInThreatUnifiedType(ThreatBasicTypeCode basicType);

std::wstring GetThreatCategoryText(std::wstring_view threatName, int32_t threatIndex);
std::wstring GetThreatBehaviourText(std::wstring_view threatName);
std::wstring GetThreatAdvice(std::wstring_view threatName, int32_t threatIndex);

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
