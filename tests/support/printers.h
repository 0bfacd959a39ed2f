#pragma once
// GoogleTest printers, so a failed comparison shows the text instead of raw bytes.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <ostream>

void PrintTo(const QString& text, std::ostream* os);
void PrintTo(const QByteArray& bytes, std::ostream* os);
void PrintTo(const QStringList& list, std::ostream* os);
