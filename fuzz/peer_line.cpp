// Arbitrary bytes as a peer line: the receiver's split and the processor's first decision
// (ignore, close, or which command with which fields) never fail, agree with a literal
// 1-based reading of the split rules, and well-formed lines built by the sender split back
// into the fields they were built from. The text escapes leave nothing that could end a field
// or a line, and undo exactly.
#include "../hubdesk/buddies/peerline.h"

#include <QList>

#include <algorithm>
#include <cstdlib>
#include <string>

using namespace hubdesk;

namespace {

// The split rules read literally, positions counted from 1 as they were first written.
struct Ref {
    std::string r;

    static std::string strip(const std::string& s)
    {
        size_t from = 0, to = s.size();
        while (from < to && s[from] == ',')
            ++from;
        while (to > from && s[to - 1] == ',')
            --to;
        return s.substr(from, to - from);
    }
    // 1-based position of the first c, or the length when there is none.
    static size_t pos(const std::string& s, char c, size_t after = 0)
    {
        for (size_t i = after + 1; i <= s.size(); ++i)
            if (s[i - 1] == c)
                return i;
        return s.size();
    }
    // Characters from position from to position to (1-based, inclusive).
    static std::string copy(const std::string& s, size_t from, size_t to)
    {
        if (to < from || from > s.size())
            return {};
        return s.substr(from - 1, to - from + 1);
    }
    std::string plain()
    {
        const size_t d = pos(r, ',');
        std::string field = copy(r, 1, d);
        r = strip(copy(r, d + 1, r.size()));
        return strip(field);
    }
    std::string quoted()
    {
        const size_t d = pos(r, ',');
        const size_t q = pos(r, '"');
        if (!(q < d && q != r.size()))
            return plain();
        const size_t e = pos(r, '"', q);
        std::string field = e >= 2 ? copy(r, 2, e - 1) : std::string();
        r = strip(copy(r, e + 1, r.size()));
        return strip(field);
    }
};

QByteArray B(const std::string& s)
{
    return QByteArray(s.data(), qsizetype(s.size()));
}

void check(bool ok)
{
    if (!ok)
        abort();
}

QByteArray without(QByteArray s, const char* bytes)
{
    for (const char* c = bytes; *c; ++c)
        s.replace(*c, QByteArray());
    return s;
}

QByteArray stripCommas(const QByteArray& s)
{
    qsizetype from = 0, to = s.size();
    while (from < to && s[from] == ',')
        ++from;
    while (to > from && s[to - 1] == ',')
        --to;
    return s.mid(from, to - from);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray line(reinterpret_cast<const char*>(data), qsizetype(size));

    // The split against its literal reading.
    const PeerFields fields = SplitPeerLine(line);
    Ref ref{size > 0 ? std::string(reinterpret_cast<const char*>(data) + 1, size - 1) : std::string()};
    const std::string command = ref.plain();
    const std::string sender = ref.plain();
    const std::string a = ref.quoted();
    const std::string b = ref.quoted();
    check(fields.command == B(command) && fields.sender == B(sender) && fields.a == B(a) && fields.b == B(b));
    check(!fields.command.contains(',') && !fields.sender.contains(','));
    for (const QByteArray* f : {&fields.command, &fields.sender, &fields.a, &fields.b})
        check(!f->startsWith(',') && !f->endsWith(','));

    // The processor's decision.
    const PeerDecision decision = DecidePeerLine(line);
    const PeerLineKind kind = ClassifyPeerLine(line);
    if (kind != PeerLineKind::Command) {
        check(decision.action == PeerAction::Ignore);
    } else {
        // The port line keeps an unquoted path that may hold commas: its own split.
        const bool portLine = fields.command == PeerWord::StartSendFile;
        check(decision.fields == (portLine ? SplitPortLine(line) : fields));
        check(decision.fields.command == fields.command && decision.fields.sender == fields.sender);
        const bool blank = fields.sender.isEmpty()
            || std::all_of(fields.sender.begin(), fields.sender.end(),
                           [](char c) { return static_cast<unsigned char>(c) <= 0x20; });
        check(decision.action == (blank ? PeerAction::CloseConnection : PeerAction::Dispatch));
        if (decision.action == PeerAction::Dispatch) {
            check(decision.command == PeerCommandFromWord(fields.command));
            check(decision.command == PeerCommand::Unknown || PeerCommandWord(decision.command) == fields.command);
        }
    }

    // The input cut into four parts, made well-formed, survives a build and a split.
    const QList<QByteArray> parts = line.split('\x01');
    if (parts.size() >= 4) {
        const QByteArray c = without(parts[0], ",\n");
        const QByteArray s = without(parts[1], ",\n");
        const QByteArray fa = stripCommas(without(parts[2], "\"\n"));
        const QByteArray fb = stripCommas(without(parts[3], "\"\n"));
        if (!s.isEmpty()) {
            const QByteArray built = BuildPeerLine(c, s, fa, fb);
            check(!built.contains('\n'));
            check(SplitPeerLine(built) == (PeerFields{c, s, fa, fb}));
            if (c != PeerWord::StartSendFile)
                check(DecidePeerLine(built).fields == (PeerFields{c, s, fa, fb}));
            const QByteArray path = without(parts[2], ",\"\n");
            if (!path.isEmpty())
                check(SplitPeerLine(BuildPortLine(s, path, fb))
                      == (PeerFields{PeerWord::StartSendFile, s, path, fb}));
        }
    }

    // Escapes: nothing left that ends a field or a line; undone exactly.
    const QByteArray note = EscapeNoteText(line);
    check(!note.contains('"') && !note.contains('\'') && !note.contains('\r') && !note.contains('\n'));
    const QByteArray chat = EscapeChatText(line);
    check(!chat.contains('"') && chat.size() == line.size());
    if (!line.contains(char(0xBF)) && !line.contains(char(0xEE)) && !line.contains(char(0xB7))) {
        QByteArray breaks = line;
        breaks.replace("\r\n", "\r");
        breaks.replace('\n', '\r');
        check(UnescapeNoteText(note) == breaks);
    }
    if (!line.contains(char(0xEF)))
        check(UnescapeChatText(chat) == line);
    return 0;
}
