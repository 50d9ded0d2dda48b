// SPDX-License-Identifier: GPL-3.0-or-later
#include "NewRegister.h"

#include "SqliteEngine.h"

using namespace Qt::StringLiterals;

void WriteNewRegister(const Fs::NewFile &file, const std::function<void(TEngine &)> &fill)
{
    // SQLite takes the empty temporary file as an empty database.
    const std::unique_ptr<TSqliteEngine> engine = TSqliteEngine::CreateFile(file.TemporaryPath());
    // The journal kept in memory leaves no second file to clean up after a
    // signal; a half-made file is thrown away, not rolled back.
    engine->Execute(u"PRAGMA journal_mode = MEMORY"_s);
    engine->Begin(TEngine::TTransaction::Write);
    engine->CreateRegisterTable();
    if (fill)
        fill(*engine);
    engine->Commit();
}
