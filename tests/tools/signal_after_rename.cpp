// SPDX-License-Identifier: GPL-3.0-or-later
// Loaded into vorbany-admin by tst_admin_signals (LD_PRELOAD): the moment a
// rename has put a finished file in place, the process gets the signal
// named by VORBANY_TEST_SIGNAL_AFTER_RENAME, as if Ctrl+C came just then;
// or, by VORBANY_TEST_SIGNAL_BEFORE_RENAME, the moment before it; or, by
// VORBANY_TEST_SIGNAL_AT_COMMIT(_AFTER_RENAME), as the engine's first
// transaction (after the rename) is about to delete its journal, the very
// moment a write is committed: killed then, the journal is left hot.
// The tool's own code stays as it ships.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <signal.h>
#include <unistd.h>

namespace {
bool Renamed = false;
}

extern "C" int renameat2(int oldDir, const char *oldPath, int newDir, const char *newPath, unsigned int flags)
{
    using Rename = int (*)(int, const char *, int, const char *, unsigned int);
    static const auto real = reinterpret_cast<Rename>(dlsym(RTLD_NEXT, "renameat2"));
    if (const char *before = std::getenv("VORBANY_TEST_SIGNAL_BEFORE_RENAME"))
        ::kill(getpid(), std::atoi(before));
    const int result = real(oldDir, oldPath, newDir, newPath, flags);
    Renamed |= result == 0;
    const char *number = std::getenv("VORBANY_TEST_SIGNAL_AFTER_RENAME");
    if (result == 0 && number) {
        // Told on stderr, so that the test knows the signal was sent.
        char line[64];
        const int length = std::snprintf(line, sizeof line, "signal %s after the rename\n", number);
        [[maybe_unused]] const auto written = ::write(STDERR_FILENO, line, size_t(length));
        ::kill(getpid(), std::atoi(number));
    }
    return result;
}

extern "C" int unlink(const char *path)
{
    using Unlink = int (*)(const char *);
    static const auto real = reinterpret_cast<Unlink>(dlsym(RTLD_NEXT, "unlink"));
    const char *number
        = std::getenv(Renamed ? "VORBANY_TEST_SIGNAL_AT_COMMIT_AFTER_RENAME" : "VORBANY_TEST_SIGNAL_AT_COMMIT");
    const size_t length = std::strlen(path);
    if (number && length > 8 && std::strcmp(path + length - 8, "-journal") == 0)
        ::kill(getpid(), std::atoi(number));
    return real(path);
}
