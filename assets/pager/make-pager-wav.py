#!/usr/bin/env python3
"""Writes pager.wav, the pager's sound: two short rising beeps, 22050 Hz mono 16-bit PCM.

Run from this folder: python3 make-pager-wav.py
"""
import math
import struct
import wave

RATE = 22050


def tone(freq, seconds, volume=0.45):
    count = int(RATE * seconds)
    fade = int(RATE * 0.01)
    for i in range(count):
        envelope = min(1.0, i / fade, (count - i) / fade)
        yield volume * envelope * math.sin(2 * math.pi * freq * i / RATE)


def silence(seconds):
    return (0.0 for _ in range(int(RATE * seconds)))


def main():
    samples = [*tone(1320, 0.12), *silence(0.06), *tone(1760, 0.16)]
    with wave.open("pager.wav", "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(b"".join(struct.pack("<h", int(s * 32767)) for s in samples))


if __name__ == "__main__":
    main()
