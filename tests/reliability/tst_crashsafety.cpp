// SPDX-License-Identifier: GPL-3.0-or-later
#include "RegisterCheck.h"

#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

constexpr int Rounds = 60;

} // namespace

// A writer killed with SIGKILL at a random moment, round after round, on the
// same register: after each kill the file is sound, holds every record the
// writer reported stored, and no record is half there.
class TestCrashSafety : public QObject
{
    Q_OBJECT

private slots:
    void killedWriterLosesNothing()
    {
        // VORBANY_CRASH_SEED replays a failing run.
        const quint32 seed = qEnvironmentVariableIsSet("VORBANY_CRASH_SEED")
            ? quint32(qEnvironmentVariableIntValue("VORBANY_CRASH_SEED"))
            : QRandomGenerator::global()->generate();
        // Printed before the first check that can fail, so a failing run's log holds the seed
        // needed to replay its delays.
        qInfo("seed %u", seed);
        QRandomGenerator random(seed);

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const TestRegister where(dir.path());
        const QString path = where.name();
        QVERIFY(createRegister(path));

        QHash<QString, int> kept; // each earlier round's records
        int recordsChecked = 0, journalsLeft = 0, stored = 0;
        for (int round = 0; round < Rounds; ++round) {
            // A tag of its own for each round, "r0", "r1" and so on, tells this round's records
            // from those kept earlier.
            const QString tag = u"r"_s + QString::number(round);
            QProcess writer;
            writer.setWorkingDirectory(dir.path());
            writer.setProcessEnvironment(where.writerEnvironment(tag));
            writer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            writer.start(QStringLiteral(REGISTER_WRITER), {tag, u"0"_s});
            QVERIFY2(writer.waitForStarted(), qPrintable(writer.errorString()));
            // canReadLine() leaves the line in the buffer, so "ready" is still there for
            // parseWriterOutput. The loop also ends when the writer exits early, which the next
            // check then reports.
            while (!writer.canReadLine() && writer.state() == QProcess::Running)
                writer.waitForReadyRead(100);
            QVERIFY2(writer.canReadLine(), "the writer could not open the register");

            // The upper bound is exclusive: the delay is 5 to 80 ms, counted from the first line
            // of output, so start-up time does not use it up.
            QThread::msleep(random.bounded(5, 81));
            writer.kill();
            QVERIFY(writer.waitForFinished());
            // A process ended by a signal counts as CrashExit; a writer that had stopped by itself
            // before the kill fails here.
            QCOMPARE(writer.exitStatus(), QProcess::CrashExit);

            const WriterOutput out = parseWriterOutput(writer.readAllStandardOutput());
            QVERIFY(out.ready);
            QCOMPARE(out.rest, QString());
            // Looked for before the register is read, because SQLite rolls back a leftover journal
            // and removes it on the next read.
            if (QFile::exists(path + u"-journal"_s))
                ++journalsLeft;

            QVERIFY(where.waitForWriterGone(tag));
            const RegisterContents contents = readRegister(path);
            QCOMPARE(contents.error, QString());
            QCOMPARE(contents.integrity, u"ok"_s);
            QHash<QString, int> countByTag;
            QHash<qint64, std::pair<QString, int>> markById;
            const QString fault = checkMarked(contents, &countByTag, &markById);
            QVERIFY2(fault.isEmpty(), qPrintable(u"round %1: "_s.arg(round) + fault));
            const QString lost = checkPrinted(tag, out.ids, markById);
            QVERIFY2(lost.isEmpty(), qPrintable(lost));
            // At most the record being posted when the kill came is stored
            // without having been reported.
            const int ours = countByTag.value(tag);
            // With 17 IDs printed, 17 or 18 stored records pass; 16 would mean a loss, 19 more
            // than one unreported record.
            QVERIFY2(ours == out.ids.size() || ours == out.ids.size() + 1,
                     qPrintable(u"%1 stored %2, reported %3"_s.arg(tag).arg(ours).arg(out.ids.size())));
            // With this round's tag taken out, the counts must equal those of the earlier rounds,
            // so a kill that damaged older records shows up too.
            countByTag.remove(tag);
            QCOMPARE(countByTag, kept);
            // A 0 entry would differ from a missing key in the next round's comparison, so a round
            // killed before its first record leaves none.
            if (ours > 0)
                kept.insert(tag, ours);
            stored = int(contents.records.size());
            // Adds the whole register each round, so older records count again: 10 and then 25
            // stored make 35 checks.
            recordsChecked += stored;
        }
        qInfo("%d rounds survived, %d records stored, %d record checks, %d kills left a journal behind", Rounds, stored,
              recordsChecked, journalsLeft);
    }
};

QTEST_GUILESS_MAIN(TestCrashSafety)
#include "tst_crashsafety.moc"
