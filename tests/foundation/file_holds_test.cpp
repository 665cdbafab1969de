// A file held open between writes is let go before the foundation's writers
// replace or remove it: only the holds of that path (any case, either
// separator), and none once a hold has ended.
#include "foundation/file_holds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "foundation/os.h"
#include "support/test_support.h"

using testing_support::TempFolder;

namespace {

std::wstring Slashed(std::wstring s) {
  std::replace(s.begin(), s.end(), L'\\', L'/');
  return s;
}

}  // namespace

TEST(FileHolds, TheWritersAndRemoversOfAHeldPathLetItGoFirst) {
  TempFolder dir;
  const std::wstring held = dir / L"state.cfg", other = dir / L"other.cfg";
  const std::string text = "[KorvantaScan]\r\n";
  int held_released = 0, other_released = 0;
  {
    os::FileHold hold(held, [&] { ++held_released; });
    os::FileHold other_hold(other, [&] { ++other_released; });
    struct Step {
      const char* name;
      std::function<bool()> run;
      int held, other;  // the release counts after the step
    };
    const Step steps[] = {
        {"replace", [&] { return os::WriteFileReplacing(held, text.data(), text.size()); }, 1, 0},
        {"replace by the other spelling",
         [&] {
           return os::WriteFileReplacing(Slashed(dir / L"STATE.cfg"), text.data(), text.size());
         },
         2, 0},
        {"rename onto it",
         [&] {
           os::WriteFile(dir / L"new.cfg", text.data(), text.size());
           return os::RenameReplacing(dir / L"new.cfg", held);
         },
         3, 0},
        {"another file", [&] { return os::WriteFileReplacing(other, text.data(), text.size()); }, 3,
         1},
        {"remove", [&] { return os::RemoveFile(held); }, 4, 1},
        {"read", [&] { return os::ReadFile(other).has_value(); }, 4, 1},
    };
    for (const Step& step : steps) {
      EXPECT_TRUE(step.run()) << step.name;
      EXPECT_EQ(held_released, step.held) << step.name;
      EXPECT_EQ(other_released, step.other) << step.name;
    }
  }
  // Ended holds are not called.
  EXPECT_TRUE(os::WriteFileReplacing(held, text.data(), text.size()));
  EXPECT_EQ(held_released, 4);
}
