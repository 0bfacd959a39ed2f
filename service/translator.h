#pragma once
// The stand-in translation service: a small phrase book, word by word. It knows a few hundred
// everyday words between English and French, German and Spanish, enough for a chat to show
// that the text went through the translator.
#include <QString>
#include <optional>

namespace service {

// A language pair is two two-letter codes, written "en_fr", "en-fr", "en|fr" or "enfr".
// Nothing for a pair the phrase book does not hold.
std::optional<QString> Translate(const QString& text, const QString& pair);

} // namespace service
