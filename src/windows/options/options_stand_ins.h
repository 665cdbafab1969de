// The settings pages of the options page that are still to be built: each
// is a plain page of its form name showing its caption (the hosted-page
// contract). Each page's own factory replaces its line in
// OptionPageTable(). Win32.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "windows/hosted_page.h"

std::unique_ptr<IHostedPage> MakeOptionStandIn(const wchar_t* form_name, const wchar_t* caption);
// The update servers page, one program-wide window, held by the options page.
std::unique_ptr<IHostedPage> MakeUpdateServersRef();
