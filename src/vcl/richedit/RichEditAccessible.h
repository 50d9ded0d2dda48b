// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Makes every TRichEdit an editable text to a screen reader, read line by
// line; called by the box itself, once is enough.
void InstallRichEditAccessible();
