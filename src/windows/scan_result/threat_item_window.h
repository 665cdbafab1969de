// The threat detail window the scan-result control owns.
#pragma once
#include "windows/threat_item/threat_item.h"

using threat_item::frmThreatItem;
