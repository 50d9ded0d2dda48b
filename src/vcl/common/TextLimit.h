// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QLineEdit;

// The most characters a user can give a line edit. Typing past it, or
// pasting or dropping a text that would not fit, inserts nothing and beeps:
// Qt's own maximum length would cut a paste to fit without a word.
// A length of 0 lifts the limit. Calling it again only moves the limit.
void LimitLength(QLineEdit *edit, int length);
