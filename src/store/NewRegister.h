// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "FileSystem.h"

#include <functional>

class TEngine;

// Makes the register table in `file`'s temporary file and lets `fill` add
// records, all in one transaction; the caller gives the file its name
// afterwards (NewFile::Commit), so that a half-made register is never seen.
// The engine's refusals throw EOleException.
void WriteNewRegister(const Fs::NewFile &file, const std::function<void(TEngine &)> &fill = {});
