// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A real mail server for the tests (aiosmtpd, tests/tools/smtp-server) and
// what it received, as Python's e-mail parser decodes it.

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

class SmtpServer
{
public:
    // Arguments as smtp-server takes them: --refuse TEXT, --refuse-data
    // TEXT, --delay SECONDS, --tls CERT KEY, --login USER:PASSWORD,
    // --stop-after N, --stop-after-text N, --hold, --fill-disk N FILE.
    explicit SmtpServer(const QStringList &options = {})
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral(VORBANY_TOOL_TESTS "/smtp-server"),
                        QStringList{QStringLiteral("--dir"), m_received.path()} + options);
        while (m_process.waitForReadyRead(10000)) {
            if (!m_process.canReadLine())
                continue;
            const QByteArray line = m_process.readLine().trimmed();
            if (line.startsWith("PORT "))
                m_port = line.mid(5).toInt();
            break;
        }
    }
    ~SmtpServer() { Stop(); }
    SmtpServer(const SmtpServer &) = delete;
    SmtpServer &operator=(const SmtpServer &) = delete;

    bool Listening() const { return m_port > 0; }
    QString Url(const QString &scheme = QStringLiteral("smtp")) const
    {
        return scheme + QStringLiteral("://127.0.0.1:") + QString::number(m_port);
    }
    void Stop()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(5000)) {
                m_process.kill();
                m_process.waitForFinished(-1);
            }
        }
    }

    // With --hold: true once the first message's text is in and waits for
    // Release() to be answered.
    bool WaitUntilHolding()
    {
        for (;;) {
            while (m_process.canReadLine()) {
                if (m_process.readLine().trimmed() == "HOLDING")
                    return true;
            }
            if (!m_process.waitForReadyRead(60000))
                return false;
        }
    }
    void Release()
    {
        m_process.write("\n");
        m_process.waitForBytesWritten(10000);
    }

    // Every message accepted so far, in order.
    QList<QJsonObject> Received() const
    {
        QList<QJsonObject> messages;
        const QDir dir(m_received.path());
        for (const QString &name : dir.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name)) {
            QFile file(dir.filePath(name));
            if (file.open(QIODevice::ReadOnly))
                messages << QJsonDocument::fromJson(file.readAll()).object();
        }
        return messages;
    }
    QStringList Recipients() const
    {
        QStringList recipients;
        for (const QJsonObject &message : Received()) {
            for (const auto &to : message[QStringLiteral("rcpt_tos")].toArray())
                recipients << to.toString();
        }
        return recipients;
    }

private:
    QTemporaryDir m_received;
    QProcess m_process;
    int m_port = 0;
};

// A throwaway self-signed certificate for 127.0.0.1 in `dir`: cert.pem and
// key.pem.
inline bool MakeCertificate(const QString &dir)
{
    QProcess openssl;
    openssl.setWorkingDirectory(dir);
    openssl.start(
        QStringLiteral("openssl"),
        {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
         QStringLiteral("-nodes"), QStringLiteral("-keyout"), QStringLiteral("key.pem"), QStringLiteral("-out"),
         QStringLiteral("cert.pem"), QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
         QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1")});
    return openssl.waitForFinished(60000) && openssl.exitStatus() == QProcess::NormalExit && openssl.exitCode() == 0;
}

// The text of a PDF as pdftotext reads it, in its layout.
inline QString PdfText(const QString &path, int page = 0)
{
    QProcess pdftotext;
    QStringList args{QStringLiteral("-layout")};
    if (page > 0)
        args << QStringLiteral("-f") << QString::number(page) << QStringLiteral("-l") << QString::number(page);
    pdftotext.start(QStringLiteral("pdftotext"), args << path << QStringLiteral("-"));
    if (!pdftotext.waitForFinished(60000) || pdftotext.exitCode() != 0)
        return {};
    return QString::fromUtf8(pdftotext.readAllStandardOutput());
}

// How many pages pdfinfo finds.
inline int PdfPages(const QString &path)
{
    QProcess pdfinfo;
    pdfinfo.start(QStringLiteral("pdfinfo"), {path});
    if (!pdfinfo.waitForFinished(60000) || pdfinfo.exitCode() != 0)
        return 0;
    for (const QByteArray &line : pdfinfo.readAllStandardOutput().split('\n')) {
        if (line.startsWith("Pages:"))
            return line.mid(6).trimmed().toInt();
    }
    return 0;
}
