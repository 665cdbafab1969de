// The options page's handle on a page held elsewhere. Win32.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "windows/hosted_page.h"

// The update servers page, one program-wide window, held by the options page.
std::unique_ptr<IHostedPage> MakeUpdateServersRef();
