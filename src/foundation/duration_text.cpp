// The split of a duration and its Chinese text (cPrecTimer's formatting members).
#include <cmath>
#include <cstdio>
#include <cstring>

#include "foundation/error_log.h"
#include "foundation/prec_timer.h"

namespace {

// Rounded to the nearest whole number, halves to the even neighbour, as a
// 32-bit integer; false outside that range.
bool RoundToInt32(double v, int64_t& out) {
  if (!std::isfinite(v)) return false;
  double r = std::nearbyint(v);  // default rounding mode: to nearest, ties to even
  if (r < -2147483648.0 || r > 2147483647.0) return false;
  out = static_cast<int64_t>(r);
  return true;
}

bool Refuse(const wchar_t* tag, double& hours, double& minutes, double& seconds) {
  hours = minutes = seconds = 0;
  errors::SetError(errors::kOverflow, L"duration out of range");
  basCoreEngine::WriteErrorLog(tag);
  return false;
}

}  // namespace

namespace duration_text {

std::wstring PlainNumber(double v) {
  if (v == 0) return L"0";  // also -0
  char buf[64];
  if (std::fabs(v) < 1e15 && v == std::trunc(v)) {
    std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(v));
  } else {
    std::snprintf(buf, sizeof buf, "%.15G", v);
    // Drop trailing zeros of the fraction (and a bare point), keep an exponent.
    char* e = std::strchr(buf, 'E');
    std::string mant(buf, e ? e : buf + std::strlen(buf));
    std::string exp = e ? std::string(e) : std::string();
    if (mant.find('.') != std::string::npos) {
      while (!mant.empty() && mant.back() == '0') mant.pop_back();
      if (!mant.empty() && mant.back() == '.') mant.pop_back();
    }
    std::snprintf(buf, sizeof buf, "%s%s", mant.c_str(), exp.c_str());
  }
  return std::wstring(buf, buf + std::strlen(buf));
}

}  // namespace duration_text

bool cPrecTimer::FormatTimeEx(double total_seconds, double& hours, double& minutes,
                              double& seconds) {
  int64_t whole;
  if (!RoundToInt32(total_seconds, whole))
    return Refuse(L"(PrecTimer.FormatTimeEx)", hours, minutes, seconds);
  const int64_t m = whole / 60;  // truncates toward zero
  const int64_t h = m / 60;
  hours = double(h);
  minutes = double(h > 0 ? m - h * 60 : m);
  seconds = total_seconds - hours * 3600 - minutes * 60;
  return true;
}

bool cPrecTimer::FormatTime(double milliseconds, double& hours, double& minutes, double& seconds) {
  int64_t ms;
  if (!RoundToInt32(milliseconds, ms))
    return Refuse(L"(PrecTimer.FormatTime)", hours, minutes, seconds);
  return FormatTimeEx(double(ms / 1000), hours, minutes, seconds);
}

std::wstring cPrecTimer::FormatDateTimeEx(double total_seconds) {
  double h, m, s;
  if (!FormatTimeEx(total_seconds, h, m, s)) return {};
  using duration_text::PlainNumber;
  return PlainNumber(h) + L"小时" + PlainNumber(m) + L"分钟" + PlainNumber(s) + L"秒";
}

std::wstring cPrecTimer::FormatDateTime(double milliseconds) {
  int64_t ms;
  if (!RoundToInt32(milliseconds, ms)) {
    double h, m, s;
    Refuse(L"(PrecTimer.FormatDateTime)", h, m, s);
    return {};
  }
  return FormatDateTimeEx(double(ms / 1000));
}
