/*
 * Builds the widgets of a download window from given rectangles and formats the numbers and texts
 * shown in them. The progress bar runs from 0 to 100, the range DownloadPercent() returns. The
 * transfer text separates its lines with a carriage return, which LabelText() turns into the line
 * feed a QLabel breaks at; ShowLabelText() then shortens each line to the label's width.
 */
#include "downloadform.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QToolButton>

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

QLabel* MakeLabel(QWidget* form, const char* name, const QRect& place)
{
    auto* label = new QLabel(form);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextFormat(Qt::PlainText); // URLs and paths come from outside
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setGeometry(place);
    return label;
}

} // namespace

DownloadFormParts MakeDownloadFormParts(QWidget* form, const DownloadFormLayout& layout, const QString& checkText)
{
    // The struct holds plain pointers; form, as the parent, owns the widgets and deletes them with
    // itself.
    DownloadFormParts parts;
    parts.Animate1 = MakeLabel(form, "Animate1", layout.animation);
    parts.SourceLbl = MakeLabel(form, "SourceLbl", layout.source);

    parts.ProgressBar = new QProgressBar(form);
    parts.ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    parts.ProgressBar->setRange(0, 100);
    parts.ProgressBar->setValue(0);
    parts.ProgressBar->setTextVisible(false);
    parts.ProgressBar->setGeometry(layout.bar);

    parts.DestLbl = MakeLabel(form, "DestLbl", layout.dest);

    parts.CheckBox1 = new QCheckBox(checkText, form);
    parts.CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    parts.CheckBox1->setChecked(true);
    parts.CheckBox1->setGeometry(layout.check);

    parts.Bevel1 = new QFrame(form);
    parts.Bevel1->setObjectName(QStringLiteral("Bevel1"));
    parts.Bevel1->setFrameShape(QFrame::HLine);
    parts.Bevel1->setFrameShadow(QFrame::Sunken);
    parts.Bevel1->setGeometry(layout.bevel);

    parts.SpeedButton1 = new QToolButton(form);
    parts.SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    parts.SpeedButton1->setText(QStringLiteral("&Cancel"));
    parts.SpeedButton1->setAutoRaise(true);
    parts.SpeedButton1->setGeometry(layout.button);
    return parts;
}

int DownloadPercent(qint64 received, qint64 total)
{
    if (total <= 0)
        return 0;
    // 1 of 3 bytes gives 33, and 996 of 1000 already gives 100. More bytes than expected, such as
    // 1500 of 1000, are held at 100.
    const double percent = std::round(double(received) / double(total) * 100.0);
    return int(std::clamp(percent, 0.0, 100.0));
}

QString DownloadProgressCaption(int percent, const QString& destFile)
{
    // QFileInfo splits only at "/" on Linux, so backslashes are turned first: C:\Temp\Setup.EXE
    // gives setup.exe.
    const QString name = QFileInfo(QString(destFile).replace(u'\\', u'/')).fileName();
    return QString::number(percent) + QStringLiteral("% of ") + name.toLower() + QStringLiteral(" Copied.");
}

QString DownloadTransferText(const QString& destFile, qint64 received, qint64 total)
{
    // arg() applies to the last literal alone, so a "%1" inside the file name stays as it is.
    return QStringLiteral("Download to:  ") + destFile.toLower() + QStringLiteral("\rTransfer:         ")
           + QStringLiteral("Downloading %1 of %2 bytes").arg(received).arg(total);
}

QString LabelText(const QString& text)
{
    QString shown = text;
    // The pair goes first; otherwise it would become two line breaks.
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    shown.replace(u'\r', u'\n');
    return shown;
}

void ShowLabelText(QLabel* label, const QString& text)
{
    // The label needs its final font and width by now: the shortened text replaces the full one
    // and is not worked out again on a resize.
    const QFontMetrics metrics(label->font());
    QStringList lines = LabelText(text).split(u'\n');
    for (QString& line : lines)
        line = metrics.elidedText(line, Qt::ElideMiddle, label->width());
    label->setText(lines.join(u'\n'));
}

} // namespace platform
