// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// Who runs this process, as the alias folder checks need it.

// The effective user's id.
uint EffectiveUserId();

// The effective user's login name; the id as text when it has none.
QString EffectiveUserName();
