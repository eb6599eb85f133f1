// SPDX-License-Identifier: Apache-2.0
#include "update/UpdateCauses.h"

#include "update/UpdateTexts.h"

namespace waypatch::update {} // namespace waypatch::update
