/*
 * Translates text word by word between English and French, German or Spanish, with a fixed word
 * table and no grammar. Translate turns the pair into two language indexes, fetches the matching
 * lookup table from phraseBook, and sends each run of letters through replaceWord while copying
 * everything else. The lookup tables are built from the word table on first use and kept for later
 * calls. An empty result means that the pair is not supported; unknown words simply pass through.
 */
#include "translator.h"

#include <QHash>

namespace service {
namespace {

// One row holds one meaning in four languages. Row order counts where a word occurs twice: "merci"
// stands for both "thanks" and "thank", and the earlier row wins, so French to English gives
// "thanks".
struct Entry {
    const char16_t* en;
    const char16_t* fr;
    const char16_t* de;
    const char16_t* es;
};

// Lower-case words only; the case of a word's first letter is carried over when it is replaced.
constexpr Entry kWords[] = {
    {u"hello", u"bonjour", u"hallo", u"hola"},
    {u"hi", u"salut", u"hallo", u"hola"},
    {u"goodbye", u"au revoir", u"auf wiedersehen", u"adiós"},
    {u"bye", u"salut", u"tschüss", u"adiós"},
    {u"yes", u"oui", u"ja", u"sí"},
    {u"no", u"non", u"nein", u"no"},
    {u"please", u"s'il vous plaît", u"bitte", u"por favor"},
    {u"thanks", u"merci", u"danke", u"gracias"},
    {u"thank", u"merci", u"danke", u"gracias"},
    {u"friend", u"ami", u"freund", u"amigo"},
    {u"friends", u"amis", u"freunde", u"amigos"},
    {u"good", u"bon", u"gut", u"bueno"},
    {u"bad", u"mauvais", u"schlecht", u"malo"},
    {u"morning", u"matin", u"morgen", u"mañana"},
    {u"evening", u"soir", u"abend", u"tarde"},
    {u"night", u"nuit", u"nacht", u"noche"},
    {u"day", u"jour", u"tag", u"día"},
    {u"today", u"aujourd'hui", u"heute", u"hoy"},
    {u"tomorrow", u"demain", u"morgen", u"mañana"},
    {u"how", u"comment", u"wie", u"cómo"},
    {u"are", u"êtes", u"sind", u"estás"},
    {u"you", u"vous", u"du", u"tú"},
    {u"i", u"je", u"ich", u"yo"},
    {u"we", u"nous", u"wir", u"nosotros"},
    {u"am", u"suis", u"bin", u"soy"},
    {u"is", u"est", u"ist", u"es"},
    {u"the", u"le", u"der", u"el"},
    {u"a", u"un", u"ein", u"un"},
    {u"and", u"et", u"und", u"y"},
    {u"or", u"ou", u"oder", u"o"},
    {u"with", u"avec", u"mit", u"con"},
    {u"my", u"mon", u"mein", u"mi"},
    {u"your", u"votre", u"dein", u"tu"},
    {u"name", u"nom", u"name", u"nombre"},
    {u"what", u"quoi", u"was", u"qué"},
    {u"where", u"où", u"wo", u"dónde"},
    {u"when", u"quand", u"wann", u"cuándo"},
    {u"why", u"pourquoi", u"warum", u"por qué"},
    {u"time", u"temps", u"zeit", u"tiempo"},
    {u"house", u"maison", u"haus", u"casa"},
    {u"home", u"maison", u"zuhause", u"casa"},
    {u"work", u"travail", u"arbeit", u"trabajo"},
    {u"game", u"jeu", u"spiel", u"juego"},
    {u"chess", u"échecs", u"schach", u"ajedrez"},
    {u"play", u"jouer", u"spielen", u"jugar"},
    {u"love", u"amour", u"liebe", u"amor"},
    {u"water", u"eau", u"wasser", u"agua"},
    {u"coffee", u"café", u"kaffee", u"café"},
    {u"fine", u"bien", u"gut", u"bien"},
    {u"very", u"très", u"sehr", u"muy"},
    {u"well", u"bien", u"gut", u"bien"},
    {u"see", u"voir", u"sehen", u"ver"},
    {u"later", u"plus tard", u"später", u"luego"},
    {u"now", u"maintenant", u"jetzt", u"ahora"},
    {u"message", u"message", u"nachricht", u"mensaje"},
    {u"online", u"en ligne", u"online", u"en línea"},
    {u"world", u"monde", u"welt", u"mundo"},
};

// The values index the tables in phraseBook, so LanguageCount must stay last to give their size.
enum Language { En, Fr, De, Es, LanguageCount };

// Gives -1 for an unknown code, which must be checked before it is used as an index.
int languageIndex(const QString& code)
{
    static const QHash<QString, int> codes = {
        {QStringLiteral("en"), En}, {QStringLiteral("fr"), Fr},
        {QStringLiteral("de"), De}, {QStringLiteral("es"), Es}};
    return codes.value(code.toLower(), -1);
}

const char16_t* word(const Entry& e, int language)
{
    switch (language) {
    case Fr: return e.fr;
    case De: return e.de;
    case Es: return e.es;
    default: return e.en;
    }
}

// from-word to to-word, built once per direction.
const QHash<QString, QString>& phraseBook(int from, int to)
{
    // All 16 combinations are filled, including those that Translate refuses.
    static QHash<QString, QString> books[LanguageCount][LanguageCount];
    static bool built = false;
    if (!built) {
        for (int f = 0; f < LanguageCount; ++f)
            for (int t = 0; t < LanguageCount; ++t)
                for (const Entry& e : kWords) {
                    // Translate cuts the text at blanks, so a key containing one could never
                    // match; such phrases serve only as results.
                    const QString key = QString::fromUtf16(word(e, f));
                    // Only multi-language one-word keys: "au revoir" is not looked up back.
                    if (!key.contains(' ') && !books[f][t].contains(key))
                        books[f][t].insert(key, QString::fromUtf16(word(e, t)));
                }
        built = true;
    }
    return books[from][to];
}

// An empty word, as between two punctuation marks, is not in the table and comes back empty.
QString replaceWord(const QString& w, const QHash<QString, QString>& book)
{
    const auto it = book.constFind(w.toLower());
    if (it == book.constEnd())
        return w;
    QString out = *it;
    // Only the first letter's case is carried over: "Goodbye" gives "Au revoir", but "HELLO" gives
    // "Bonjour".
    if (!w.isEmpty() && w.front().isUpper() && !out.isEmpty())
        out.front() = out.front().toUpper();
    return out;
}

} // namespace

std::optional<QString> Translate(const QString& text, const QString& pair)
{
    QString letters;
    for (QChar c : pair)
        if (c.isLetter())
            letters += c;
        else if (c != '_' && c != '-' && c != '|' && c != ' ')
            return std::nullopt;
    // Separators are dropped, so "en_fr", "en-fr" and "enfr" read alike, while "english" has seven
    // letters and is refused.
    if (letters.size() != 4)
        return std::nullopt;
    const int from = languageIndex(letters.left(2));
    const int to = languageIndex(letters.right(2));
    // One side must be English, and the sides must differ. This also keeps -1 away from the array
    // index below.
    if (from < 0 || to < 0 || from == to || (from != En && to != En))
        return std::nullopt;
    const QHash<QString, QString>& book = phraseBook(from, to);

    QString out;
    QString current;
    auto flush = [&] {
        out += replaceWord(current, book);
        current.clear();
    };
    for (QChar c : text) {
        // The apostrophe belongs to the word so that "aujourd'hui" is looked up whole.
        if (c.isLetter() || c == '\'')
            current += c;
        else {
            // The pending word goes out before the character that ended it, which keeps the text
            // in order.
            flush();
            out += c;
        }
    }
    // A text that ends in a letter has no later character to push out its last word.
    flush();
    return out;
}

} // namespace service
