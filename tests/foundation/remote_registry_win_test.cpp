/*
 * Checks how share names are built and that a connection to an unreachable host is refused with a
 * message, leaving the registry object local with its root key unchanged.
 */
#include <gtest/gtest.h>

#include "foundation/registry.h"
#include "foundation/remote_registry.h"

TEST(RemoteRegistry, ShareNamesAreTrimmed) {
  EXPECT_EQ(basLAN::ShareName(L"  server ", L"ipc"), L"\\\\server\\ipc$");
  // A name that already starts with two backslashes gets no second pair.
  EXPECT_EQ(basLAN::ShareName(L"\\\\server", L"admin"), L"\\\\server\\admin$");
}

TEST(RemoteRegistry, FailedConnectionLeavesTheObjectLocal) {
  cRegistry r;
  r.SetClassKey(kHkeyCurrentUser);
  std::wstring result;
  EXPECT_FALSE(r.ConnectToRegistry(L" korvanta-no-such-host.invalid ", L"user", L"wrong", result));
  EXPECT_FALSE(result.empty());
  EXPECT_FALSE(r.IsRemoteRegistry());
  EXPECT_EQ(r.ClassKey(), kHkeyCurrentUser);
  std::wstring error;
  EXPECT_FALSE(basLAN::DisconnectIPC(L"korvanta-no-such-host.invalid", error));
  EXPECT_FALSE(error.empty());
}
