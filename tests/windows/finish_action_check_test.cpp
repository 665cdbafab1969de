/*
 * Checks RefusalOf, which takes an action code and a factory for a power object and gives back the
 * refusal text, empty when the action is accepted. One test compares refusals for codes 5 and 6
 * under faked answers; the other counts factory runs for other codes.
 */
#include "windows/options/finish_action_check.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using namespace finish_actions;

// Answers as the case says and notes what was asked.
struct FakePower {
  bool library = true, hibernate = true, suspend = true;
  // The fake is handed over in a unique_ptr, so its questions go to a vector the test owns and can
  // read after the call.
  std::vector<std::wstring>* asked;
  bool PowerProfReady() { return Note(L"library", library); }
  bool IsHibernateAllowed() { return Note(L"hibernate", hibernate); }
  bool IsSuspendAllowed() { return Note(L"suspend", suspend); }
  bool Note(const wchar_t* what, bool answer) {
    asked->push_back(what);
    return answer;
  }
};

TEST(FinishActionCheck, PowerStatesNeedTheLibraryAndTheManagersConsent) {
  // Code 5 hangs on the hibernate answer and 6 on the suspend answer: with suspend false, 5 is
  // accepted and 6 gives kNoSuspend.
  struct Case {
    int32_t code;
    bool library, hibernate, suspend;
    const wchar_t* refusal;
  } cases[] = {
      {5, false, true, true, kNoPowerManagement}, {6, false, true, true, kNoPowerManagement},
      {5, true, false, true, kNoHibernate},       {5, true, true, false, L""},
      {6, true, true, false, kNoSuspend},         {6, true, false, true, L""},
  };
  for (const Case& c : cases) {
    std::vector<std::wstring> asked;
    const std::wstring refusal = RefusalOf(c.code, [&] {
      // Filled by position: reordering FakePower's bools would still compile but swap the answers.
      return std::make_unique<FakePower>(FakePower{c.library, c.hibernate, c.suspend, &asked});
    });
    EXPECT_EQ(refusal, c.refusal) << c.code << c.library << c.hibernate << c.suspend;
    // Without the library the power manager is not asked at all.
    if (!c.library) {
      EXPECT_EQ(asked, (std::vector<std::wstring>{L"library"}));
    }
  }
}

TEST(FinishActionCheck, SessionActionsAreAcceptedUnasked) {
  // An empty refusal alone would not show that no power object was made, so the factory's runs are
  // counted.
  int made = 0;
  for (int32_t code : {0, 1, 2, 3, 4, 7, -1}) {
    EXPECT_EQ(RefusalOf(code,
                        [&] {
                          ++made;
                          return std::make_unique<FakePower>();
                        }),
              L"")
        << code;
  }
  EXPECT_EQ(made, 0);
}

}  // namespace
