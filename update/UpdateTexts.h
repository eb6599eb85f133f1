// SPDX-License-Identifier: Apache-2.0
#pragma once
// The words of the update causes (update/UpdateCauses.h), as UTF-8: in Chinese for the windows,
// in English for the command. %1, %2, … are filled in with the address, the file, the key.

namespace waypatch::update::texts {} // namespace waypatch::update::texts
