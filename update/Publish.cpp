// SPDX-License-Identifier: Apache-2.0
#include "update/Publish.h"

namespace waypatch::update {} // namespace waypatch::update
