// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Round.h"

#include <QPointer>
#include <QWidget>

#include "ui_RoundWindow.h"

class TADOConnection;

// "Plán dne": the day's booked visits with what each needs, and the
// customers due nearby, each booked with one key; printed or saved as a
// PDF to take along. Reads the register anew for each day chosen.
class TRoundWindow : public QWidget, public Ui::TRoundWindow
{
    Q_OBJECT

public:
    explicit TRoundWindow(TADOConnection *connection, QWidget *parent = nullptr);

    // Shows `day`, read anew.
    void ShowDay(const QDate &day);
    const TRound &Round() const { return m_round; }
    // The offered customer in row `row` of the list, booked right after the
    // day's last visit (at 8:00 on a day without any), 30 minutes long.
    void BookOfferRow(int row);
    // The round as a PDF in `path`, replacing a file the user agreed to.
    void SavePdfAs(const QString &path);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Reload();
    void Fill();
    void PrintClick();
    void SavePdfClick();

    QPointer<TADOConnection> m_connection;
    TRound m_round;
};
