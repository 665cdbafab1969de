#include "windows/main/startup_actions.h"

namespace StartupActions {

namespace {
const std::wstring kTitle = L"澄岚工坊－卫犀(Korvanta)";
}

RecoveryTexts RecoveryQuestion(LastFileKind kind, const std::wstring& file) {
  RecoveryTexts t;
  if (kind == LastFileKind::Defend) {
    t.balloon = kTitle + L"已经自动忽略上次处理遇到的异常文件：" + file;
    t.title = L"上次操作错误处理";
    t.text = kTitle + L"检测到您在最近的一次处理威胁的时候遇到错误。\r\n\r\n"
                      L"是否处理您遇到错误的文件？“是”删除文件，“否”上报，“取消”不操作。\r\n\r\n" +
             file;
  } else {
    t.balloon = kTitle + L"已经自动忽略上次扫描遇到的异常文件：" + file;
    t.title = L"上次扫描错误处理";
    t.text = kTitle + L"检测到您在最近的一次扫描文件的时候遇到错误。\r\n\r\n"
                      L"是否临时停用PE数据流扫描/启发式扫描？“是”停用并上报，“否”上报您遇到错误的文件，“取消”不操作。\r\n\r\n" +
             file;
  }
  return t;
}

RecoveryEffect RecoveryAnswer(LastFileKind kind, int32_t answer) {
  RecoveryEffect e;
  if (answer == 6) {
    if (kind == LastFileKind::Defend) {
      e.delete_at_restart = true;
    } else {
      e.scanner_fallback = true;
      e.report = true;
    }
  } else if (answer == 7) {
    e.report = true;
  }
  return e;
}

DonateAtStart DonateAtStartup(int32_t usage_times, int32_t show_donate, int32_t next_donate) {
  DonateAtStart d;
  if (usage_times < 2 || show_donate != 1) return d;
  int32_t next = next_donate;
  if (next == 0) {
    next = NextDonateAfter(usage_times);
    d.write_next = true;
    d.next = next;
  }
  d.show = next == usage_times;
  return d;
}

int32_t NextDonateAfter(int32_t usage_times) { return usage_times + 6; }

}  // namespace StartupActions
