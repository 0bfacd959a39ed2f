#pragma once
// libcurl's process-wide set-up, done once before the first handle of any client.
namespace platform {
void EnsureCurl();
}
