// The headless tests' threat database, as the program's data folder holds it.
#pragma once
#include "foundation/program_folders.h"
#include "support/test_support.h"

inline void CopyHeadlessDatabase() {
  for (const wchar_t* f : {L"KorvantaCore.kcb", L"KorvantaCore.ktf", L"KorvantaExtension.ktf",
                           L"KorvantaFix.ktf", L"KorvantaUpdate.ktf"})
    testing_support::WriteAll(DataFolder() + f,
                              testing_support::ReadAll(testing_support::FixtureDir("startup") +
                                                       L"headless_db\\" + f));
}
