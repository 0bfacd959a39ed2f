#pragma once
// Which names may become file names: the rule lives in shared/, where joinwiz and the main
// client both build it in.
#include "username.h"

namespace hubdesk {

using orvik::IsSafeFileName;
using orvik::IsValidUserName;

} // namespace hubdesk
