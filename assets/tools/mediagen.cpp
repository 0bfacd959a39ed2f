// Makes the client's default sounds and sign-on pictures, the chat bar's pictures, the chess
// piece set, and the stand-in content host's sponsor pictures. The output is committed; run
// assets/generate-media to make it again. Everything is synthesised or drawn here, so the files
// come out the same on every run with the same fonts.
#include <QDir>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

// Samples per second. It turns every duration in seconds into a sample count and is also written
// to the WAV header, so pitch and length stay right only while both use the same value.
constexpr int Rate = 22050;
constexpr double Pi = 3.14159265358979323846;

// One note: a bell-like partial mix with a quick attack and an exponential fade.
struct Note {
    double start;     // seconds
    double length;    // seconds
    double freq;      // Hz at the start
    double freqEnd;   // Hz at the end (a sweep when it differs)
    double level;     // 0..1
    double decay;     // fade rate, per second
    double overtone;  // share of the octave partial
};

// The member order matters, because Sounds() fills these by position: file name, notes, then the
// optional noise length. The name is relative to the sounds folder that main creates.
struct Sound {
    const char* file;
    std::vector<Note> notes;
    double noise = 0;       // seconds of a soft noise burst at the start (a click)
};

// Adds a note to what is already in the buffer instead of replacing it, so overlapping notes sound
// together. The buffer grows with silence when the note ends past it and is never shortened. Sums
// may pass 1.0; WriteWav clamps them later.
void Mix(std::vector<double>& out, const Note& n)
{
    // Both conversions cut off the fraction: a length of 0.35 s is 7717.5 samples and becomes
    // 7717.
    const int first = int(n.start * Rate);
    const int count = int(n.length * Rate);
    if (int(out.size()) < first + count)
        out.resize(first + count, 0.0);
    double phase = 0;
    double phase2 = 0;
    for (int i = 0; i < count; ++i) {
        const double t = double(i) / Rate;
        const double f = n.freq + (n.freqEnd - n.freq) * (double(i) / count);
        // The phase is summed step by step so that a sweep stays smooth and ends on the right
        // pitch. Taking sin(2 * Pi * f * t) with a changing f would overshoot: a sweep from 900 to
        // 300 Hz would reach 300 - 600 = -300 Hz at its end.
        phase += 2 * Pi * f / Rate;
        phase2 += 2 * Pi * 2.0 * f / Rate;
        // A linear rise over the first 6 ms, about 132 samples. Starting at full level would be
        // heard as a click.
        const double attack = std::min(1.0, t / 0.006);
        // A linear fall over the last 12 ms, about 265 samples. The exponential fade alone does
        // not reach zero, so without this the note would be cut off audibly. Since i stays below
        // count, the last sample still has a factor of about 1/265.
        const double release = std::min(1.0, double(count - i) / (0.012 * Rate));
        const double env = attack * release * std::exp(-n.decay * t);
        // The two shares add up to 1, so with an overtone between 0 and 1 a single note cannot
        // exceed its level.
        out[first + i] += n.level * env * ((1 - n.overtone) * std::sin(phase) + n.overtone * std::sin(phase2));
    }
}

// Like Mix, this adds to the buffer and grows it when needed. The burst begins at sample 0, so it
// falls together with a note that starts at 0.
void Click(std::vector<double>& out, double seconds)
{
    const int count = int(seconds * Rate);
    if (int(out.size()) < count)
        out.resize(count, 0.0);
    // A fixed seed gives the same noise on each run, which keeps the written file unchanged.
    std::uint32_t seed = 12345;
    double low = 0;
    for (int i = 0; i < count; ++i) {
        // A linear congruential step. It relies on unsigned 32-bit arithmetic wrapping around,
        // which the language defines; a signed type would not do.
        seed = seed * 1664525u + 1013904223u;
        // The low 8 bits, the least random ones in this kind of generator, are dropped. The
        // remaining 24 bits are scaled to the range from -1 up to, but not including, 1.
        const double white = double(seed >> 8) / double(1u << 24) * 2 - 1;
        // A simple low-pass filter: the output moves 35% of the way to the new value at each
        // sample, which takes the hiss off the noise.
        low += 0.35 * (white - low);
        // The fade is fast: after 0.05 s the factor is exp(-3), about 0.05. The product is
        // computed in double because 60.0 comes first, so there is no integer division.
        out[i] += 0.8 * low * std::exp(-60.0 * i / Rate);
    }
}

// Writes 16-bit mono PCM. The result is false when the file cannot be opened or fewer bytes than
// expected are accepted.
bool WriteWav(const QString& path, const std::vector<double>& samples)
{
    QByteArray data;
    data.reserve(int(samples.size() * 2));
    for (double s : samples) {
        // Clamping comes before the conversion because summed notes can pass 1.0 and would not fit
        // 16 bits. The factor 0.9 leaves some headroom: a full-scale sample becomes 29490, not
        // 32767.
        const auto v = static_cast<std::int16_t>(std::lround(std::clamp(s, -1.0, 1.0) * 32767 * 0.9));
        // WAV stores the low byte first. Writing the bytes by hand gives that order on any
        // machine; -2, for example, goes out as FE FF.
        data.append(char(v & 0xFF));
        data.append(char((v >> 8) & 0xFF));
    }
    auto u32 = [](std::uint32_t v) {
        const char b[4] = {char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF), char(v >> 24)};
        return QByteArray(b, 4);
    };
    auto u16 = [](std::uint16_t v) {
        const char b[2] = {char(v & 0xFF), char(v >> 8)};
        return QByteArray(b, 2);
    };
    // The RIFF size counts what follows that field: 4 bytes for WAVE, 24 for the format chunk and
    // 8 for the data chunk's header make 36, plus the samples. The format fields are PCM, one
    // channel, the rate, bytes per second, bytes per frame and bits per sample. Two-byte samples
    // keep the data length even, so no padding byte is needed.
    QByteArray file = QByteArray("RIFF") + u32(36 + data.size()) + "WAVE" + "fmt " + u32(16) + u16(1) + u16(1) +
                      u32(Rate) + u32(Rate * 2) + u16(2) + u16(16) + "data" + u32(data.size()) + data;
    QFile out(path);
    return out.open(QIODevice::WriteOnly | QIODevice::Truncate) && out.write(file) == file.size();
}

// Note frequencies.
constexpr double C5 = 523.25, E5 = 659.25, G5 = 783.99, A5 = 880.0, B5 = 987.77;
constexpr double C6 = 1046.5, D6 = 1174.66, E6 = 1318.5, G6 = 1567.98, A6 = 1760.0;

// Times are in seconds from the start of the file. A note that starts before the previous one ends
// overlaps it: in alert.wav the second note enters at 0.12 s while the first runs to 0.35 s.
std::vector<Sound> Sounds()
{
    // The frequency is passed as both start and end, which makes Mix hold a steady pitch.
    auto tone = [](double start, double length, double f, double level = 0.45, double decay = 6,
                   double overtone = 0.25) { return Note{start, length, f, f, level, decay, overtone}; };
    // Sweeps share one fade rate and a small overtone; only their timing, end pitches and level
    // vary.
    auto sweep = [](double start, double length, double f0, double f1, double level = 0.4) {
        return Note{start, length, f0, f1, level, 4, 0.1};
    };
    return {
        {"alert.wav", {tone(0, 0.35, A5), tone(0.12, 0.45, E6)}},
        {"beep.wav", {tone(0, 0.06, C6, 0.35, 20, 0.1)}},
        {"remind.wav", {tone(0, 0.3, C6), tone(0.15, 0.3, E6), tone(0.3, 0.5, G6, 0.45, 5)}},
        {"alert2.wav", {tone(0, 0.25, B5, 0.5, 8), tone(0.16, 0.4, 739.99, 0.5, 7)}},
        {"startup.wav", {tone(0, 0.3, C5), tone(0.11, 0.3, E5), tone(0.22, 0.3, G5), tone(0.33, 0.6, C6, 0.5, 4)}},
        {"alert3.wav", {tone(0, 0.25, G5), tone(0.12, 0.25, E5), tone(0.24, 0.45, C5, 0.5, 5)}},
        {"filein.wav", {tone(0, 0.12, 440, 0.55, 18, 0.4), tone(0.13, 0.2, 660, 0.55, 14, 0.4)}},
        {"snap.wav", {tone(0, 0.05, 2200, 0.2, 60, 0.0)}, 0.05},
        {"roll.wav", {tone(0.00, 0.06, E6, 0.3, 25), tone(0.05, 0.06, C6, 0.3, 25), tone(0.10, 0.06, E6, 0.3, 25),
                      tone(0.15, 0.06, C6, 0.3, 25), tone(0.20, 0.06, E6, 0.3, 25), tone(0.25, 0.2, G6, 0.35, 12)}},
        {"aboutsound.wav", {tone(0, 0.9, C5, 0.3, 2.5), tone(0.05, 0.85, E5, 0.3, 2.5), tone(0.1, 0.8, G5, 0.3, 2.5),
                            tone(0.15, 0.75, C6, 0.25, 2.5)}},
        {"sound3.wav", {sweep(0, 0.12, 900, 300, 0.55)}},
        {"Sendfile.wav", {sweep(0, 0.35, 400, 1600, 0.35)}},
        {"selectoff.wav", {sweep(0, 0.15, 1200, 500, 0.4)}},
        {"textsnd.wav", {tone(0, 0.08, E6, 0.35, 18, 0.1), tone(0.06, 0.14, A6, 0.35, 14, 0.1)}},
        {"textrcv.wav", {tone(0, 0.18, A6, 0.35, 10), tone(0.1, 0.3, E6, 0.4, 8)}},
        {"newmail.wav", {tone(0, 0.3, E6), tone(0.14, 0.3, C6), tone(0.28, 0.55, G6, 0.45, 4)}},
    };
}

// The two speech bubbles of the suite's mark, in a box of the given size at the origin.
void DrawMark(QPainter& p, double size)
{
    // The shapes are laid out on a 64-unit grid and scaled by this factor, so a size of 24 gives
    // 0.375. The painter's pen and brush are left changed, so a caller that goes on drawing should
    // save and restore around the call.
    const double s = size / 64.0;
    QPainterPath back;
    back.addRoundedRect(QRectF(4 * s, 6 * s, 38 * s, 26 * s), 9 * s, 9 * s);
    back.moveTo(12 * s, 30 * s);
    back.lineTo(8 * s, 40 * s);
    back.lineTo(20 * s, 31 * s);
    QPainterPath front;
    front.addRoundedRect(QRectF(22 * s, 24 * s, 38 * s, 26 * s), 9 * s, 9 * s);
    front.moveTo(52 * s, 48 * s);
    front.lineTo(56 * s, 58 * s);
    front.lineTo(44 * s, 49 * s);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 196, 0));
    p.drawPath(back.simplified());
    p.setBrush(QColor(255, 255, 255));
    p.drawPath(front.simplified());
    p.setBrush(QColor(20, 70, 150));
    // The dots sit at x = 32, 41 and 50 on the grid. The middle one is the centre of the front
    // bubble, which spans 22 to 60 across and 24 to 50 down.
    for (int i = 0; i < 3; ++i)
        p.drawEllipse(QPointF((32 + 9 * i) * s, 37 * s), 2.6 * s, 2.6 * s);
}

QImage SignOnPicture()
{
    QImage image(200, 175, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    QLinearGradient sky(0, 0, 0, 175);
    sky.setColorAt(0, QColor(12, 40, 104));
    sky.setColorAt(1, QColor(8, 118, 160));
    // A new QImage holds undefined pixels, so the background has to cover the whole picture before
    // anything else is drawn.
    p.fillRect(image.rect(), sky);
    // The glow fades to fully transparent at its radius of 120, and the gradient repeats that last
    // colour beyond it, so filling the whole picture leaves no visible edge.
    QRadialGradient glow(QPointF(150, 30), 120);
    glow.setColorAt(0, QColor(255, 255, 255, 60));
    glow.setColorAt(1, QColor(255, 255, 255, 0));
    p.fillRect(image.rect(), glow);

    p.save();
    // Centres the 64-pixel mark across the picture: (200 - 64) / 2 = 68.
    p.translate(68, 14);
    DrawMark(p, 64);
    p.restore();

    QFont word(QStringLiteral("DejaVu Sans"));
    word.setBold(true);
    word.setPixelSize(40);
    word.setLetterSpacing(QFont::AbsoluteSpacing, 2);
    p.setFont(word);
    p.setPen(Qt::white);
    // The box is 192 wide, not 200, which moves the word 4 pixels left of centre and makes room
    // for the small sign after it.
    const QRect wordBox(0, 82, 192, 48);
    p.drawText(wordBox, Qt::AlignCenter, QStringLiteral("ORVIK"));
    // This is the word's right edge: the box centre, 96, plus half the text width. A width of 150
    // would give 171. The 4 belongs to the narrower wordBox and has to change with it. The
    // measurement uses the painter's current font, so it must come before the font is switched.
    const int wordRight = (200 + p.fontMetrics().horizontalAdvance(QStringLiteral("ORVIK"))) / 2 - 4;
    QFont mark = word;
    mark.setPixelSize(13);
    // The copied font brings the word's wide letter spacing with it, so that is reset here.
    mark.setLetterSpacing(QFont::AbsoluteSpacing, 0);
    p.setFont(mark);
    // This overload places the text's baseline at the point, unlike the calls that centre text in
    // a rectangle.
    p.drawText(QPoint(wordRight + 2, 98), QString::fromUtf8("\u00AE"));

    QFont line(QStringLiteral("DejaVu Sans"));
    line.setPixelSize(11);
    p.setFont(line);
    p.setPen(QColor(210, 232, 255));
    p.drawText(QRect(0, 132, 200, 16), Qt::AlignCenter, QStringLiteral("buddies \u00B7 chat \u00B7 news"));
    p.setPen(QColor(255, 214, 90));
    p.drawText(QRect(0, 150, 200, 16), Qt::AlignCenter, QStringLiteral("Sign on to stay in touch"));
    // Painting is ended by hand because the return value is made before the painter's destructor
    // runs, and the painter must not still be active on the image then. The other picture
    // functions do the same.
    p.end();
    return image;
}

QImage Icon(int size)
{
    QImage image(size, size, QImage::Format_ARGB32);
    // The area outside the rounded corners is never painted, so it has to be made transparent
    // first.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient back(0, 0, 0, size);
    back.setColorAt(0, QColor(12, 40, 104));
    back.setColorAt(1, QColor(8, 118, 160));
    p.setPen(Qt::NoPen);
    p.setBrush(back);
    p.drawRoundedRect(QRectF(0, 0, size, size), size / 6.0, size / 6.0);
    DrawMark(p, size);
    p.end();
    return image;
}

// The Guide's 14 tree pictures, 16 pixels square, side by side; the index is the entry's kind.
void DrawFolder(QPainter& p, const QColor& colour, bool open)
{
    // The half-pixel coordinates here put a one-pixel pen exactly on one row or column; whole
    // coordinates would smear it over two with antialiasing.
    p.setPen(QPen(colour.darker(170), 1));
    p.setBrush(colour.darker(115));
    // The tab is drawn first so that the folder's body covers its lower edge.
    p.drawRect(QRectF(1.5, 3.5, 6, 3));
    p.setBrush(colour);
    if (open) {
        QPainterPath front;
        front.moveTo(1.5, 13.5);
        front.lineTo(4.0, 7.5);
        front.lineTo(14.5, 7.5);
        front.lineTo(12.5, 13.5);
        front.closeSubpath();
        // The open folder is a narrower back panel with a slanted front laid over it, so the order
        // of these two calls matters.
        p.drawRect(QRectF(1.5, 5.5, 11, 8));
        p.drawPath(front);
    } else {
        p.drawRect(QRectF(1.5, 5.5, 13, 8));
    }
}

void DrawEnvelope(QPainter& p, const QRectF& box)
{
    p.setPen(QPen(QColor(90, 90, 110), 1));
    p.setBrush(QColor(255, 252, 235));
    p.drawRect(box);
    // The two flap lines meet one unit below the centre. For the box (1.5, 3.5, 13, 9) that is the
    // point (8, 9).
    p.drawLine(box.topLeft(), QPointF(box.center().x(), box.center().y() + 1));
    p.drawLine(box.topRight(), QPointF(box.center().x(), box.center().y() + 1));
}

void DrawGlobe(QPainter& p, const QPointF& centre, double r)
{
    p.setPen(QPen(QColor(20, 70, 150), 1));
    p.setBrush(QColor(120, 180, 255));
    p.drawEllipse(centre, r, r);
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(centre, r / 2.2, r);
    p.drawLine(QPointF(centre.x() - r, centre.y()), QPointF(centre.x() + r, centre.y()));
}

// The given point is the middle of the shoulder line, not of the figure: the head is centred 3
// units above it and the body reaches 4 units below, so the figure needs more room above than
// below.
void DrawPerson(QPainter& p, const QPointF& at, const QColor& colour)
{
    p.setPen(QPen(colour.darker(200), 1));
    p.setBrush(colour);
    p.drawEllipse(QPointF(at.x(), at.y() - 3), 2.2, 2.2);
    p.drawRoundedRect(QRectF(at.x() - 3.5, at.y(), 7, 4), 2, 2);
}

void DrawClock(QPainter& p, const QPointF& centre, double r)
{
    p.setPen(QPen(QColor(60, 40, 0), 1));
    p.setBrush(QColor(255, 250, 220));
    p.drawEllipse(centre, r, r);
    // The long hand points up and the short one to the right, so the clock shows three.
    p.drawLine(centre, centre + QPointF(0, -r * 0.7));
    p.drawLine(centre, centre + QPointF(r * 0.55, 0));
}

QImage GuidePictures()
{
    // The 14 appears here and in the loop, and the switch has a case for each index. A new kind
    // needs all three changed, and inserting one in the middle would shift the pictures after it.
    QImage strip(14 * 16, 16, QImage::Format_ARGB32);
    strip.fill(Qt::transparent);
    QPainter p(&strip);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor yellow(250, 210, 80);
    const QColor blue(110, 160, 230);
    for (int kind = 0; kind < 14; ++kind) {
        // Saving and restoring keeps the offsets from adding up. Without it, cell 3 would start at
        // 0 + 16 + 32 + 48 = 96 instead of 48. Nothing clips the drawing to its cell, so each
        // shape must stay within 16 units.
        p.save();
        p.translate(kind * 16, 0);
        switch (kind) {
        case 0: DrawFolder(p, yellow, false); break;
        case 1: DrawGlobe(p, QPointF(8, 8), 6); break;
        // The badge is drawn after the folder so that it lies on top; the other combined pictures
        // depend on the same order.
        case 2:
            DrawFolder(p, yellow, false);
            DrawGlobe(p, QPointF(11, 10.5), 3.5);
            break;
        case 3:
            DrawEnvelope(p, QRectF(3.5, 2.5, 11, 7));
            DrawEnvelope(p, QRectF(1.5, 6.5, 11, 7));
            break;
        case 4: DrawEnvelope(p, QRectF(1.5, 3.5, 13, 9)); break;
        case 5:
            DrawFolder(p, yellow, true);
            DrawPerson(p, QPointF(9, 9), QColor(120, 200, 120));
            break;
        case 6:
            p.setPen(QPen(QColor(70, 70, 70), 1));
            p.setBrush(Qt::white);
            p.drawRect(QRectF(1.5, 2.5, 13, 11));
            p.fillRect(QRectF(3, 4, 10, 2), QColor(40, 40, 40));
            for (int y = 8; y <= 12; y += 2)
                p.drawLine(QPointF(3, y), QPointF(13, y));
            break;
        case 7:
            p.setPen(QPen(QColor(70, 70, 70), 1));
            p.setBrush(Qt::white);
            p.drawRect(QRectF(3.5, 1.5, 9, 13));
            for (int y = 4; y <= 12; y += 2)
                p.drawLine(QPointF(5, y), QPointF(11, y));
            break;
        case 8: DrawClock(p, QPointF(8, 8), 6.5); break;
        case 9:
            p.setPen(QPen(QColor(150, 130, 40), 1));
            p.setBrush(QColor(255, 245, 150));
            p.drawRect(QRectF(1.5, 1.5, 11, 11));
            DrawClock(p, QPointF(11, 11), 4);
            break;
        case 10: DrawFolder(p, blue, false); break;
        case 11:
            p.setPen(QPen(QColor(40, 40, 90), 1));
            p.setBrush(Qt::white);
            p.drawRect(QRectF(1.5, 2.5, 13, 11));
            p.fillRect(QRectF(2, 3, 12, 3), QColor(20, 70, 150));
            break;
        case 12:
            DrawEnvelope(p, QRectF(1.5, 3.5, 12, 8));
            DrawGlobe(p, QPointF(11.5, 11.5), 3.5);
            break;
        case 13:
            DrawFolder(p, yellow, false);
            DrawPerson(p, QPointF(8, 9), QColor(120, 200, 120));
            break;
        }
        p.restore();
    }
    p.end();
    return strip;
}

// The request dialog's pictures, 32 pixels square: a file offer, a chat, a conference
// invitation and an add-buddy request.
QImage RequestPicture(char kind)
{
    QImage image(32, 32, QImage::Format_RGB32);
    image.fill(QColor(236, 233, 216));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Doubling the scale lets the helpers made for 16-unit cells fill 32 pixels. Pen widths double
    // as well.
    p.scale(2, 2);
    const QColor yellow(255, 210, 60);
    switch (kind) {
    case 'B': // file
        DrawFolder(p, yellow, true);
        break;
    case 'F': // chat
        p.setPen(QPen(QColor(20, 70, 150), 1));
        p.setBrush(QColor(255, 255, 255));
        p.drawRoundedRect(QRectF(1.5, 2.5, 13, 8), 2.5, 2.5);
        p.drawLine(QPointF(4, 10.5), QPointF(3, 14));
        p.drawLine(QPointF(3, 14), QPointF(7, 10.5));
        break;
    case 'G': // conference
        DrawPerson(p, QPointF(4, 8), QColor(120, 200, 120));
        DrawPerson(p, QPointF(8, 11), QColor(255, 160, 80));
        DrawPerson(p, QPointF(12, 8), QColor(120, 160, 255));
        break;
    // A letter without its own case also ends up here; main passes 'H' for this picture.
    default: // add-buddy
        DrawPerson(p, QPointF(6, 9), QColor(120, 200, 120));
        p.setPen(QPen(QColor(0, 130, 0), 2));
        p.drawLine(QPointF(12, 4), QPointF(12, 10));
        p.drawLine(QPointF(9, 7), QPointF(15, 7));
        break;
    }
    p.end();
    return image;
}

// The note window's title picture (154 x 38), and the one of a note that carries a link.
QImage NoteTitle(bool link)
{
    QImage image(154, 38, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient band(0, 0, 0, 38);
    band.setColorAt(0, link ? QColor(120, 230, 120) : QColor(255, 236, 120));
    band.setColorAt(1, link ? QColor(0, 200, 60) : QColor(255, 204, 0));
    p.fillRect(image.rect(), band);
    // DrawMark changes the pen and brush and the translation moves the origin, so both are undone
    // before the rest is drawn at picture coordinates.
    p.save();
    p.translate(18, 1);
    DrawMark(p, 24);
    p.restore();
    if (link) {
        // Two chain links.
        p.setPen(QPen(QColor(20, 70, 150), 2.2));
        p.setBrush(Qt::NoBrush);
        // The links span x from 104 to 122 and from 116 to 134, so they overlap by 6 pixels. The
        // corner radius is half the height, which makes the ends fully round.
        p.drawRoundedRect(QRectF(104, 22, 18, 9), 4.5, 4.5);
        p.drawRoundedRect(QRectF(116, 22, 18, 9), 4.5, 4.5);
    }
    p.setPen(QColor(110, 80, 0));
    // Row 37 is the last of the 38 rows, and both end points are included, so the line covers the
    // full width.
    p.drawLine(0, 37, 153, 37);
    p.end();
    return image;
}

// The chat window's formatting bar, 16 pixels square side by side: font colour (an "A" over a
// bar the window paints in the chosen colour), normal font, bold, italic, underline,
// expressions, secure chat, repeat last text.
void DrawLetters(QPainter& p, const QRectF& box, const QString& text, int pixels, QFont::Weight weight,
                 bool italic, bool serif)
{
    QFont font(serif ? QStringLiteral("DejaVu Serif") : QStringLiteral("DejaVu Sans"));
    // A size in pixels, not points, keeps the letters independent of the screen's resolution.
    font.setPixelSize(pixels);
    font.setWeight(weight);
    font.setItalic(italic);
    p.setFont(font);
    p.setPen(QColor(20, 20, 20));
    p.drawText(box, Qt::AlignCenter, text);
}

QImage ChatBarPictures()
{
    // The strip's width, the loop bound and the cases must agree on eight cells, and their order
    // is the order of the buttons.
    QImage strip(8 * 16, 16, QImage::Format_ARGB32);
    strip.fill(Qt::transparent);
    QPainter p(&strip);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    for (int cell = 0; cell < 8; ++cell) {
        p.save();
        p.translate(cell * 16, 0);
        switch (cell) {
        case 0:
            // The letter's box stops at row 12, which leaves rows 12 to 14 free for the bar.
            DrawLetters(p, QRectF(0, 0, 16, 12), QStringLiteral("A"), 11, QFont::Bold, false, false);
            p.fillRect(QRectF(2, 12, 12, 3), QColor(20, 20, 20));
            break;
        case 1: DrawLetters(p, QRectF(0, 0, 16, 16), QStringLiteral("Aa"), 10, QFont::Normal, false, false); break;
        case 2: DrawLetters(p, QRectF(0, 0, 16, 16), QStringLiteral("B"), 13, QFont::Black, false, false); break;
        case 3: DrawLetters(p, QRectF(0, 0, 16, 16), QStringLiteral("I"), 13, QFont::Bold, true, true); break;
        case 4:
            DrawLetters(p, QRectF(0, 0, 16, 13), QStringLiteral("U"), 11, QFont::Bold, false, false);
            p.fillRect(QRectF(3, 13, 10, 1.5), QColor(20, 20, 20));
            break;
        case 5: {
            // A smiling face.
            p.setPen(QPen(QColor(120, 80, 0), 1));
            p.setBrush(QColor(255, 214, 40));
            p.drawEllipse(QPointF(8, 8), 6.5, 6.5);
            p.setBrush(QColor(60, 40, 0));
            p.setPen(Qt::NoPen);
            p.drawEllipse(QPointF(5.8, 6.2), 1.0, 1.3);
            p.drawEllipse(QPointF(10.2, 6.2), 1.0, 1.3);
            p.setPen(QPen(QColor(60, 40, 0), 1.2));
            p.setBrush(Qt::NoBrush);
            // Qt measures arcs in sixteenths of a degree, counter-clockwise from three o'clock.
            // From 200 degrees over 140 more the arc passes the bottom of the circle, which gives
            // a smile.
            p.drawArc(QRectF(4.5, 5.5, 7, 6), 200 * 16, 140 * 16);
            break;
        }
        case 6: {
            // A padlock.
            p.setPen(QPen(QColor(90, 90, 100), 1.6));
            p.setBrush(Qt::NoBrush);
            // The upper half of an ellipse whose centre is at y = 6, so the straight legs below
            // start there. They run to y = 8, and the body, drawn afterwards from 7.5, covers
            // their ends.
            p.drawArc(QRectF(4.5, 1.5, 7, 9), 0, 180 * 16);
            p.drawLine(QPointF(4.5, 6), QPointF(4.5, 8));
            p.drawLine(QPointF(11.5, 6), QPointF(11.5, 8));
            p.setPen(QPen(QColor(120, 80, 0), 1));
            p.setBrush(QColor(230, 180, 40));
            p.drawRoundedRect(QRectF(2.5, 7.5, 11, 7), 1.5, 1.5);
            p.setBrush(QColor(90, 60, 0));
            p.setPen(Qt::NoPen);
            p.drawEllipse(QPointF(8, 10.5), 1.2, 1.2);
            break;
        }
        case 7: {
            // A round arrow: the last text again.
            p.setPen(QPen(QColor(30, 110, 40), 2.0, Qt::SolidLine, Qt::RoundCap));
            p.setBrush(Qt::NoBrush);
            // The arc starts at 60 degrees and runs counter-clockwise to 330, leaving a gap of 90
            // degrees on the right. Its start is near (10.5, 3.7), where the arrowhead is placed,
            // pointing clockwise.
            p.drawArc(QRectF(3, 3, 10, 10), 60 * 16, 270 * 16);
            QPainterPath head;
            head.moveTo(9.5, 0.8);
            head.lineTo(14.0, 3.8);
            head.lineTo(9.0, 6.6);
            head.closeSubpath();
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(30, 110, 40));
            p.drawPath(head);
            break;
        }
        }
        p.restore();
    }
    p.end();
    return strip;
}

// --- chess pieces: one 40 x 40 cell per piece, drawn in a 40-unit box ---

// The piece's outline; details are drawn on top by DrawPieceDetails.
QPainterPath PieceOutline(char kind)
{
    QPainterPath path;
    // The parts overlap, and an odd-even fill would cut holes where they do. With the winding rule
    // they merge, provided that a new part runs clockwise as the present ones do; one in the
    // opposite direction could cancel out.
    path.setFillRule(Qt::WindingFill);
    // Adds the foot, from y down to 35 and centred on x = 20. base(29.5, 9) spans x from 11 to 29
    // and meets the bottom of the body.
    auto base = [&](double y, double half) { path.addRoundedRect(QRectF(20 - half, y, 2 * half, 35 - y), 1.5, 1.5); };
    switch (kind) {
    case 'P':
        path.addEllipse(QPointF(20, 12.5), 5, 5);
        path.moveTo(16.5, 17);
        path.lineTo(23.5, 17);
        path.lineTo(26, 30);
        path.lineTo(14, 30);
        path.closeSubpath();
        base(29.5, 9);
        break;
    case 'N':
        // The knight faces left: the muzzle reaches x = 8, and the small peak at y = 3.5 is the
        // ear.
        path.moveTo(12, 31);
        path.cubicTo(11, 24, 16, 21, 18, 18);
        path.lineTo(11, 22);
        path.lineTo(8, 19.5);
        path.cubicTo(9, 14, 14, 8, 19, 6.5);
        path.lineTo(20, 3.5);
        path.lineTo(22.5, 6);
        path.cubicTo(29, 7, 32, 15, 31, 31);
        path.closeSubpath();
        base(29.5, 11);
        break;
    case 'B':
        path.addEllipse(QPointF(20, 5.5), 2.5, 2.5);
        path.moveTo(20, 7.5);
        path.cubicTo(27, 12, 28, 19, 24.5, 24);
        path.lineTo(26, 29.5);
        path.lineTo(14, 29.5);
        path.lineTo(15.5, 24);
        path.cubicTo(12, 19, 13, 12, 20, 7.5);
        path.closeSubpath();
        base(29.5, 10);
        break;
    case 'R':
        // Three battlements, 5 wide with gaps of 2.5. They end at y = 12 while the bar below
        // starts at 11, and the tower starts at 14.5 inside that bar, so the parts join without a
        // seam.
        for (const double x : {10.0, 17.5, 25.0})
            path.addRect(QRectF(x, 7, 5, 5));
        path.addRect(QRectF(10, 11, 20, 4));
        path.addRect(QRectF(13, 14.5, 14, 15.5));
        base(29.5, 11);
        break;
    // The braces limit tips to this case. Without them the jump to the next case would cross its
    // initialisation, which does not compile.
    case 'Q': {
        // These are the same five points as the crown's peaks in the path below; move both
        // together or the balls leave the spikes.
        const double tips[5][2] = {{8, 11}, {13.5, 8}, {20, 6.5}, {26.5, 8}, {32, 11}};
        for (const auto& t : tips)
            path.addEllipse(QPointF(t[0], t[1]), 2.3, 2.3);
        path.moveTo(8, 11);
        path.lineTo(14, 20);
        path.lineTo(13.5, 8);
        path.lineTo(17.5, 19);
        path.lineTo(20, 6.5);
        path.lineTo(22.5, 19);
        path.lineTo(26.5, 8);
        path.lineTo(26, 20);
        path.lineTo(32, 11);
        path.lineTo(28, 29.5);
        path.lineTo(12, 29.5);
        path.closeSubpath();
        base(29.5, 11);
        break;
    }
    case 'K':
        path.addRect(QRectF(18.8, 2.5, 2.4, 8));
        path.addRect(QRectF(16.5, 4.5, 7, 2.4));
        path.moveTo(20, 11);
        path.cubicTo(24, 9, 33, 10, 31, 18);
        path.lineTo(27.5, 29.5);
        path.lineTo(12.5, 29.5);
        path.lineTo(9, 18);
        path.cubicTo(7, 10, 16, 9, 20, 11);
        path.closeSubpath();
        base(29.5, 11);
        break;
    // An unknown letter gives an empty path, so such a piece would show only the default detail
    // line.
    default:
        break;
    }
    // Merging the parts removes the edges inside the shape, so the pen in PieceCell follows only
    // the outer contour.
    return path.simplified();
}

// Lines inside the outline that tell the pieces apart at a glance.
void DrawPieceDetails(QPainter& p, char kind)
{
    // Draws with whatever pen and brush the caller has set. PieceCell turns the brush off, so the
    // knight's eye is a ring and not a filled dot.
    switch (kind) {
    case 'N':
        p.drawEllipse(QPointF(21.5, 11.5), 1.2, 1.2);
        p.drawLine(QPointF(25, 12), QPointF(28, 24));
        break;
    case 'B':
        p.drawLine(QPointF(20, 13), QPointF(20, 20));
        p.drawLine(QPointF(16.5, 16.5), QPointF(23.5, 16.5));
        p.drawLine(QPointF(15.5, 24), QPointF(24.5, 24));
        break;
    case 'R':
        p.drawLine(QPointF(13, 15), QPointF(27, 15));
        p.drawLine(QPointF(13, 29.5), QPointF(27, 29.5));
        break;
    case 'Q':
    case 'K':
        p.drawLine(QPointF(12.5, 24.5), QPointF(27.5, 24.5));
        p.drawLine(QPointF(12, 29.5), QPointF(28, 29.5));
        break;
    default:
        p.drawLine(QPointF(13, 29.5), QPointF(27, 29.5));
        break;
    }
}

// One piece, antialiased, on a transparent 40 x 40 image.
QImage PieceCell(char kind, bool white)
{
    QImage cell(40, 40, QImage::Format_ARGB32);
    cell.fill(Qt::transparent);
    QPainter p(&cell);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0, 0, 0), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(white ? QColor(250, 248, 236) : QColor(36, 32, 30));
    p.drawPath(PieceOutline(kind));
    // The outline is black for both sides, but the inner lines need to contrast with the filling:
    // black on a white piece, light grey on a black one.
    p.setPen(QPen(white ? QColor(0, 0, 0) : QColor(214, 208, 196), 1.2, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    DrawPieceDetails(p, kind);
    p.end();
    return cell;
}

// The piece set: 6 columns (pawn, knight, bishop, rook, queen, king) by 4 rows of 40 x 40
// cells: white pieces, their masks, black pieces, their masks. A mask is black where the
// piece is and white where the square shows through; 256 colours.
QImage PieceSet()
{
    QImage set(240, 160, QImage::Format_RGB32);
    set.fill(Qt::white);
    // The order of the letters is the order of the columns. The array also holds a terminating
    // zero, so the loop counts to 6 instead of using the array's size.
    const char kinds[] = "PNBRQK";
    for (int colour = 0; colour < 2; ++colour) {
        for (int column = 0; column < 6; ++column) {
            const QImage cell = PieceCell(kinds[column], colour == 0);
            // A colour takes two rows, the picture and 40 pixels below it the mask. The black
            // bishop, column 2, lands at (80, 80) and its mask at (80, 120).
            const int x0 = column * 40, y0 = colour * 80;
            for (int y = 0; y < 40; ++y) {
                for (int x = 0; x < 40; ++x) {
                    const QRgb px = cell.pixel(x, y);
                    // The image has no transparency, so a pixel that is at least half covered
                    // counts as piece and the rest as background. Picture and mask use the same
                    // test and therefore match exactly.
                    const bool solid = qAlpha(px) >= 128;
                    // Edge pixels keep their own colour, unblended, so the piece has no halo.
                    const QColor c = QColor::fromRgba(px);
                    set.setPixel(x0 + x, y0 + y, solid ? qRgb(c.red(), c.green(), c.blue()) : qRgb(255, 255, 255));
                    set.setPixel(x0 + x, y0 + 40 + y, solid ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
                }
            }
        }
    }
    // The flags ask for plain colour matching. A dither pattern would speckle the flat areas of
    // the pieces.
    return set.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither | Qt::AvoidDither);
}

// The chess plug-in's icon: a white knight on a light and a dark square.
QImage ChessIcon()
{
    QImage image(32, 32, QImage::Format_RGB32);
    QPainter p(&image);
    // The light colour fills everything and two opposite quarters are darkened, which makes a
    // small checkerboard. This is done before scaling, so the numbers are real pixels.
    p.fillRect(0, 0, 32, 32, QColor(192, 192, 192));
    p.fillRect(16, 0, 16, 16, QColor(128, 128, 128));
    p.fillRect(0, 16, 16, 16, QColor(128, 128, 128));
    p.setRenderHint(QPainter::Antialiasing);
    // Brings the 40-unit piece down to the 32-pixel icon.
    p.scale(0.8, 0.8);
    p.drawImage(0, 0, PieceCell('N', true));
    p.end();
    return image;
}

// The alert window's 32 x 32 icons: a globe with a red flash for news, an envelope for mail.
QImage AlertIcon(bool mail)
{
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    if (mail) {
        DrawEnvelope(p, QRectF(2.5, 7.5, 27, 18));
    } else {
        DrawGlobe(p, QPointF(14, 16), 12);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(220, 30, 30));
        p.drawEllipse(QPointF(25, 7), 6, 6);
        p.setPen(QPen(Qt::white, 2));
        // Together with the dot below, this line forms an exclamation mark inside the red circle,
        // which spans y from 1 to 13.
        p.drawLine(QPointF(25, 3.5), QPointF(25, 8));
        p.drawPoint(QPointF(25, 10.5));
    }
    p.end();
    return image;
}

// The ticker column is as wide as the skin's channel view (114 pixels): a sponsor picture wider
// than that is cut at its right edge.
constexpr int SponsorWidth = 114;
constexpr int SponsorHeight = 57;

QImage SponsorPicture(const QColor& background, const QColor& foreground, const QString& caption,
                      const QString& subline)
{
    QImage image(SponsorWidth, SponsorHeight, QImage::Format_RGB32);
    image.fill(background);
    QPainter p(&image);
    p.setPen(foreground);
    // Without antialiasing a one-pixel outline reaches one pixel further than its size says: the
    // right edge is at 2 + 109 = 111 of 0 to 113, so the margin is 2 pixels on both sides.
    p.drawRect(2, 2, SponsorWidth - 5, SponsorHeight - 5);
    QFont bold(QStringLiteral("DejaVu Sans"));
    bold.setBold(true);
    bold.setPixelSize(13);
    p.setFont(bold);
    p.drawText(QRect(4, 8, SponsorWidth - 8, 18), Qt::AlignCenter, caption);
    QFont small(QStringLiteral("DejaVu Sans"));
    small.setPixelSize(10);
    p.setFont(small);
    p.drawText(QRect(4, 32, SponsorWidth - 8, 14), Qt::AlignCenter, subline);
    p.end();
    return image;
}

// A GIF of at most 256 colours. Qt reads GIF but does not write it; the picture data goes out
// as literal codes with a clear code before the table would grow, which every reader takes.
bool WriteGif(const QString& path, const QImage& picture)
{
    // With 8-bit indices a pixel is one byte, which serves directly as its literal code below.
    const QImage image = picture.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither);
    QByteArray out("GIF89a");
    // GIF stores 16-bit numbers with the low byte first.
    auto word = [&out](int v) {
        out.append(char(v & 0xFF));
        out.append(char((v >> 8) & 0xFF));
    };
    word(image.width());
    word(image.height());
    out.append(char(0xF7)); // global colour table of 256 entries
    // The two zero bytes are the background colour's index and the pixel aspect ratio, the latter
    // meaning not given.
    out.append('\0');
    out.append('\0');
    // The flags byte promises 256 entries, so a shorter palette is filled up with black. Fewer
    // entries would make a reader take picture data for colours.
    for (int i = 0; i < 256; ++i) {
        const QRgb c = i < image.colorCount() ? image.color(i) : qRgb(0, 0, 0);
        out.append(char(qRed(c)));
        out.append(char(qGreen(c)));
        out.append(char(qBlue(c)));
    }
    // Starts the image block: its position, its size, and a zero flags byte for no colour table of
    // its own and no interlacing.
    out.append(',');
    word(0);
    word(0);
    word(image.width());
    word(image.height());
    out.append('\0');
    out.append(char(8)); // minimum code size
    QByteArray data;
    quint32 bits = 0;
    int count = 0;
    // Packs 9-bit codes, lowest bits first. At most 7 bits are left over between calls, so 32 bits
    // are ample. The code 256 emits 00 and leaves a single 1; a following 5 makes 5 * 2 + 1 = 11,
    // emits 0B and leaves two zero bits.
    auto code = [&](int c) {
        bits |= quint32(c) << count;
        for (count += 9; count >= 8; count -= 8) {
            data.append(char(bits & 0xFF));
            bits >>= 8;
        }
    };
    // A reader adds a table entry for each code after the first one following a clear. After 254
    // literals it has added 253, from 258 to 510, so the next free entry is 511 and codes are
    // still 9 bits wide. A few more literals would make the reader switch to 10 bits and lose its
    // place.
    constexpr int Clear = 256, End = 257, LiteralsPerClear = 254;
    int run = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // This also puts a clear code before the first pixel. A picture of 114 x 57 has 6498
            // pixels and gets 26 clear codes.
            if (run++ % LiteralsPerClear == 0)
                code(Clear);
            // Rows are fetched one at a time because QImage pads them to a multiple of 4 bytes:
            // 114 pixels take 116, and the padding must not be written.
            code(image.scanLine(y)[x]);
        }
    }
    code(End);
    // The last code rarely ends on a byte boundary; the remaining bits go out with zeros above
    // them.
    if (count > 0)
        data.append(char(bits & 0xFF));
    // The data is cut into blocks of at most 255 bytes because the length in front of each is a
    // single byte. The zero written after the loop is an empty block that ends the data.
    for (qsizetype at = 0; at < data.size(); at += 255) {
        const QByteArray block = data.mid(at, 255);
        out.append(char(block.size()));
        out.append(block);
    }
    out.append('\0');
    out.append(';');
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(out) == out.size();
}

} // namespace


int main(int argc, char** argv)
{
    // Drawing text needs the application object, so it comes before any picture. It also comes
    // before the argument check, since Qt takes its own options, such as -platform, out of argc
    // and argv.
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: mediagen ASSETS-FOLDER\n");
        return 2;
    }
    const QDir assets(QString::fromLocal8Bit(argv[1]));
    // The results are not looked at here: if a folder is not there, opening a file in it fails,
    // and that clears ok.
    assets.mkpath(QStringLiteral("sounds"));
    assets.mkpath(QStringLiteral("images"));
    assets.mkpath(QStringLiteral("chess"));
    bool ok = true;
    for (const Sound& sound : Sounds()) {
        std::vector<double> samples;
        if (sound.noise > 0)
            Click(samples, sound.noise);
        for (const Note& n : sound.notes)
            Mix(samples, n);
        // 22050 / 50 is 441 samples, or 20 ms.
        samples.resize(samples.size() + Rate / 50, 0.0); // a short tail of silence
        // The &= operator has no short circuit, so the remaining files are still written after one
        // has failed.
        ok &= WriteWav(assets.filePath(QStringLiteral("sounds/") + QString::fromLatin1(sound.file)), samples);
    }
    ok &= SignOnPicture().save(assets.filePath(QStringLiteral("images/sigonlogo.bmp")), "BMP");
    ok &= NoteTitle(false).save(assets.filePath(QStringLiteral("images/note_title.bmp")), "BMP");
    ok &= NoteTitle(true).save(assets.filePath(QStringLiteral("images/link_default.bmp")), "BMP");
    for (char kind : {'B', 'F', 'G', 'H'})
        ok &= RequestPicture(kind).save(assets.filePath(QStringLiteral("images/icon%1.bmp").arg(QChar(kind))), "BMP");
    ok &= Icon(64).save(assets.filePath(QStringLiteral("images/orvik.png")), "PNG");
    ok &= GuidePictures().save(assets.filePath(QStringLiteral("images/guide.png")), "PNG");
    ok &= ChatBarPictures().save(assets.filePath(QStringLiteral("images/chatbar.png")), "PNG");
    ok &= PieceSet().save(assets.filePath(QStringLiteral("chess/setkelmor40.bmp")), "BMP");
    ok &= ChessIcon().save(assets.filePath(QStringLiteral("chess/icon.bmp")), "BMP");
    // ICO support comes from a Qt image plug-in; without it save returns false and the run counts
    // as failed.
    ok &= AlertIcon(false).save(assets.filePath(QStringLiteral("images/news.ico")), "ICO");
    ok &= AlertIcon(true).save(assets.filePath(QStringLiteral("images/mail.ico")), "ICO");
    // QFile does not create folders, so this comes before the first WriteGif. The path is spelled
    // out again in the loop, and the two must match.
    assets.mkpath(QStringLiteral("content/sponsers/orvik"));
    const struct {
        const char* background;
        const char* foreground;
        const char* caption;
        const char* subline;
    } sponsors[] = {
        {"#800000", "yellow", "Orvik Chess", "Play a friend now"},
        {"#003366", "white", "Orvik Mail", "Mail made simple"},
        {"#004d00", "#ffd700", "Orvik News", "Headlines, hourly"},
    };
    // The bound must follow the number of entries above. The files are numbered from 1, so entry 0
    // becomes sponsor1.gif.
    for (int n = 0; n < 3; ++n) {
        const auto& s = sponsors[n];
        ok &= WriteGif(assets.filePath(QStringLiteral("content/sponsers/orvik/sponsor%1.gif").arg(n + 1)),
                       SponsorPicture(QColor(QLatin1String(s.background)), QColor(QLatin1String(s.foreground)),
                                      QLatin1String(s.caption), QLatin1String(s.subline)));
    }
    if (!ok)
        std::fprintf(stderr, "mediagen: could not write every file\n");
    // The exit code tells a failed write, 1, from a wrong call, 2, so a script can notice either.
    return ok ? 0 : 1;
}
