#!/usr/bin/env python3
# Makes assets/images/download.gif, the download window's animation: a page flying from the
# web (a globe) to a folder, 32 frames of 272 x 60. The output is committed.
import os
import struct
import sys

W, H, FRAMES = 272, 60, 32
# palette: 0 window grey, 1 black, 2 white, 3 folder yellow, 4 globe blue, 5 globe green, 6 grey
PALETTE = [(192, 192, 192), (0, 0, 0), (255, 255, 255), (255, 204, 0), (40, 90, 200),
           (40, 160, 60), (128, 128, 128), (192, 192, 192)]


def frame(n):
    px = [[0] * W for _ in range(H)]

    def rect(x0, y0, x1, y1, c):
        for y in range(max(0, y0), min(H, y1)):
            row = px[y]
            for x in range(max(0, x0), min(W, x1)):
                row[x] = c

    # the globe at the left
    cx, cy, r = 36, 30, 20
    for y in range(H):
        for x in range(0, 80):
            d = (x - cx) ** 2 + (y - cy) ** 2
            if d <= r * r:
                px[y][x] = 5 if ((x + n * 2) // 7 + y // 9) % 3 == 0 else 4
            elif d <= (r + 1) ** 2:
                px[y][x] = 1
    # the folder at the right
    rect(212, 18, 236, 24, 3)
    rect(212, 22, 262, 50, 3)
    rect(212, 49, 262, 50, 1)
    rect(261, 22, 262, 50, 1)
    # the page on its way, along an arc
    t = n / (FRAMES - 1)
    x = int(60 + t * 150)
    y = int(10 + 24 * (2 * t - 1) ** 2)
    rect(x, y, x + 16, y + 20, 1)
    rect(x + 1, y + 1, x + 15, y + 19, 2)
    for line in range(4):
        rect(x + 3, y + 4 + line * 4, x + 13, y + 5 + line * 4, 6)
    return [c for row in px for c in row]


def lzw(pixels, min_size=3):
    # Plain LZW as GIF wants it: clear code, variable code width up to 12 bits.
    clear, end = 1 << min_size, (1 << min_size) + 1
    out, bits, nbits = bytearray(), 0, 0
    size = min_size + 1

    def emit(code):
        nonlocal bits, nbits
        bits |= code << nbits
        nbits += size
        while nbits >= 8:
            out.append(bits & 0xFF)
            bits >>= 8
            nbits -= 8

    table = {(i,): i for i in range(clear)}
    next_code = end + 1
    emit(clear)
    run = (pixels[0],)
    for p in pixels[1:]:
        cand = run + (p,)
        if cand in table:
            run = cand
            continue
        emit(table[run])
        if next_code < 4096:
            table[cand] = next_code
            next_code += 1
            if next_code > (1 << size) and size < 12:
                size += 1
        else:
            emit(clear)
            table = {(i,): i for i in range(clear)}
            next_code = end + 1
            size = min_size + 1
        run = (p,)
    emit(table[run])
    emit(end)
    if nbits:
        out.append(bits & 0xFF)
    return bytes(out)


def blocks(data):
    out = bytearray()
    for i in range(0, len(data), 255):
        chunk = data[i:i + 255]
        out.append(len(chunk))
        out += chunk
    out.append(0)
    return bytes(out)


def main():
    target = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), '..', 'images', 'download.gif')
    gif = bytearray(b'GIF89a')
    gif += struct.pack('<HHBBB', W, H, 0xF2, 0, 0)  # global palette of 8 colours
    for c in PALETTE:
        gif += bytes(c)
    gif += b'\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00'  # loop for ever
    for n in range(FRAMES):
        gif += b'\x21\xF9\x04\x00' + struct.pack('<H', 6) + b'\x00\x00'  # 60 ms a frame
        gif += b'\x2C' + struct.pack('<HHHHB', 0, 0, W, H, 0)
        gif += b'\x03' + blocks(lzw(frame(n)))
    gif += b'\x3B'
    with open(target, 'wb') as f:
        f.write(gif)


if __name__ == '__main__':
    main()
