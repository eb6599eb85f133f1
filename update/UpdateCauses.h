// SPDX-License-Identifier: Apache-2.0
#pragma once
// Why an update stopped, in one line: in English for the command, in Chinese for the windows, as
// sysinfo/Causes.h gives the causes of runs. The words: update/UpdateTexts.h.

#include "update/Verify.h"

#include "sysinfo/PortFacts.h" // Language

#include <QString>

namespace waypatch::update {

// "the feed's list expired on 2027-01-19 08:00 UTC", "这个更新源的列表已于 … 过期", and so on; empty
// without a problem.
QString UpdateCause(const Problem& problem, Language language = Language::English);
// The refusal as the command's JSON names it: "no-keys", "rollback", "expired", …; empty for None.
QString RefusalName(Refusal refusal);

} // namespace waypatch::update
