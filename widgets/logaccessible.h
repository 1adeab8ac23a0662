// SPDX-License-Identifier: MIT
#pragma once

namespace widgets {

// Lets assistive technology read each LogView as LogView::text() holds it:
// one text, with no line break where the log's internal blocks meet, and
// offsets, cursor and selection counted in that text. The first call installs
// the accessibility factory; later calls do nothing.
void InstallLogAccessible();

}  // namespace widgets
