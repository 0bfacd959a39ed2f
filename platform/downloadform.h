#pragma once
// What the download windows of the main client and of the updater have in common: their
// components, and the texts and progress they show while a download job runs.
#include <QRect>
#include <QString>

class QCheckBox;
class QFrame;
class QLabel;
class QProgressBar;
class QToolButton;
class QWidget;

namespace platform {

// Where each component stands in its form.
struct DownloadFormLayout {
    QRect animation;
    QRect source;
    QRect bar;
    QRect dest;
    QRect check;
    QRect bevel;
    QRect button;
};

struct DownloadFormParts {
    QLabel* Animate1 = nullptr;
    QLabel* SourceLbl = nullptr;
    QProgressBar* ProgressBar = nullptr;  // 0 to 100
    QLabel* DestLbl = nullptr;
    QCheckBox* CheckBox1 = nullptr;       // checked
    QFrame* Bevel1 = nullptr;
    QToolButton* SpeedButton1 = nullptr;  // flat, "&Cancel"
};

// Makes the components as children of form, named as the forms name them.
DownloadFormParts MakeDownloadFormParts(QWidget* form, const DownloadFormLayout& layout,
                                        const QString& checkText);

// received / total * 100 rounded, at most 100; 0 for a total of 0 or less.
int DownloadPercent(qint64 received, qint64 total);
// "<percent>% of <file name in lower case> Copied."
QString DownloadProgressCaption(int percent, const QString& destFile);
// "Download to:  <destination in lower case>\rTransfer:         Downloading <n> of <total> bytes"
QString DownloadTransferText(const QString& destFile, qint64 received, qint64 total);
// A window text as a label shows it: a carriage return breaks the line.
QString LabelText(const QString& text);
// Shows text (lines split at carriage returns) in a label of fixed width: a line too long for it
// loses its middle, so a path keeps its file name and a URL its end.
void ShowLabelText(QLabel* label, const QString& text);

} // namespace platform
