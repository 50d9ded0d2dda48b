// SPDX-License-Identifier: GPL-3.0-or-later
#include "RegisterCheck.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Both the COUNT argument of each writer and the number of records expected under its tag, so
// changing it keeps the run and its checks in step.
constexpr int RecordsEach = 500;

// Looks for the line the helper ends its stderr with; mid(9) skips the nine characters of
// "refusals ", so "refusals 12" gives 12. Without such a line the result is -1, which stays
// distinct from a run with 0 refusals.
int refusalsReported(const QByteArray &stderrText)
{
    for (const QByteArray &line : stderrText.split('\n')) {
        if (line.startsWith("refusals "))
            return line.mid(9).toInt();
    }
    return -1;
}

} // namespace

// Two programs appending to one register at the same time, each through its
// own connection and table: both finish, and every record is there once.
class TestConcurrentWriters : public QObject
{
    Q_OBJECT

private slots:
    void twoProgramsAppend_data()
    {
        QTest::addColumn<int>("busyTimeoutMs");
        QTest::newRow("store's busy timeout") << 3000;
        // Every collision refuses a post, which the next settle stores.
        QTest::newRow("no busy timeout") << 0;
    }
    void twoProgramsAppend()
    {
        QFETCH(int, busyTimeoutMs);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const TestRegister where(dir.path());
        const QString path = where.name();
        QVERIFY(createRegister(path));

        const QStringList tags{u"A"_s, u"B"_s};
        std::vector<std::unique_ptr<QProcess>> writers;
        // Both processes are started before either is waited for; waiting inside this loop would
        // run them one after the other, and they would never compete for the register.
        for (const QString &tag : tags) {
            auto writer = std::make_unique<QProcess>();
            writer->setWorkingDirectory(dir.path());
            writer->setProcessEnvironment(where.writerEnvironment());
            writer->start(QStringLiteral(REGISTER_WRITER),
                          {tag, QString::number(RecordsEach), QString::number(busyTimeoutMs)});
            writers.push_back(std::move(writer));
        }
        QHash<QString, int> countByTag;
        QHash<qint64, std::pair<QString, int>> markById;
        QStringList report;
        QList<WriterOutput> outputs;
        for (qsizetype i = 0; i < tags.size(); ++i) {
            QProcess &writer = *writers[i];
            QVERIFY(writer.waitForFinished(300000));
            // Read before the exit check, so that a failing writer's own message becomes the
            // failure text.
            const QByteArray errors = writer.readAllStandardError();
            QVERIFY2(writer.exitStatus() == QProcess::NormalExit && writer.exitCode() == 0, errors.constData());
            outputs << parseWriterOutput(writer.readAllStandardOutput());
            QCOMPARE(outputs.last().rest, QString());
            QCOMPARE(outputs.last().ids.size(), RecordsEach);
            // Refusals are only reported, not compared, since how often the two collide depends on
            // timing.
            report << u"%1: %2 refused posts"_s.arg(tags[i]).arg(refusalsReported(errors));
        }
        qInfo("%s", qPrintable(report.join(u", "_s)));

        const RegisterContents contents = readRegister(path);
        QCOMPARE(contents.error, QString());
        QCOMPARE(contents.integrity, u"ok"_s);
        // Two tags of 500 make 1000. The total alone would accept 501 and 499, hence the count for
        // each tag below.
        QCOMPARE(contents.records.size(), qsizetype(tags.size()) * RecordsEach);
        const QString fault = checkMarked(contents, &countByTag, &markById);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        for (qsizetype i = 0; i < tags.size(); ++i) {
            QCOMPARE(countByTag.value(tags[i]), RecordsEach);
            // outputs was filled in the order of tags, so the same index pairs a writer's printed
            // IDs with its tag.
            const QString lost = checkPrinted(tags[i], outputs[i].ids, markById);
            QVERIFY2(lost.isEmpty(), qPrintable(lost));
        }
    }
};

QTEST_GUILESS_MAIN(TestConcurrentWriters)
#include "tst_concurrentwriters.moc"
