/*
 * Turns squares into text and back, for names and for the move data.
 */
#include "squares.h"

namespace chess {

QByteArray SquareName(Square s)
{
    if (s == Square::None)
        return {};
    QByteArray name(2, ' ');
    name[0] = static_cast<char>('a' + SquareFile(s) - 1);
    name[1] = static_cast<char>('0' + SquareRank(s));
    return name;
}

Square SquareFromName(QByteArrayView name)
{
    if (name.size() != 2)
        return Square::None;
    // Setting bit 0x20 makes A to H lower case, so "E2" gives 53 as well.
    const char f = static_cast<char>(name[0] | 0x20);
    const char r = name[1];
    if (f < 'a' || f > 'h' || r < '1' || r > '8')
        return Square::None;
    return SquareAt(f - 'a' + 1, r - '0');
}

QByteArray MoveData(Square from, Square to)
{
    // e2 to e4 becomes the byte 0xFB followed by 53,37.
    return QByteArray(1, char(0xFB)) + QByteArray::number(Ord(from)) + ',' + QByteArray::number(Ord(to));
}

} // namespace chess
