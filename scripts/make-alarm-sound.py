#!/usr/bin/env python3
"""Writes the alarm sound the program ships (client/info/shipped/alarm.wav): two rising chimes, each a
pair of tones with a soft attack and a decay, 22050 Hz, 16-bit mono. Run it again only to change the sound."""
import argparse
import math
import struct
import wave

RATE = 22050


def chime(freqs, length):
    n = int(RATE * length)
    out = []
    for i in range(n):
        t = i / RATE
        attack = min(1.0, t / 0.008)
        decay = math.exp(-5.0 * t / length)
        v = sum(math.sin(2 * math.pi * f * t) * (0.6 if k == 0 else 0.25) for k, f in enumerate(freqs))
        out.append(0.55 * attack * decay * v)
    return out


def silence(length):
    return [0.0] * int(RATE * length)


samples = chime((784, 1568), 0.16) + chime((1047, 2094), 0.22) + silence(0.06)
samples += chime((784, 1568), 0.16) + chime((1047, 2094), 0.30)
parser = argparse.ArgumentParser(description="Writes the alarm sound the program ships.")
parser.add_argument("path", nargs="?", default="client/info/shipped/alarm.wav", help="the WAV file written")
path = parser.parse_args().path
with wave.open(path, "wb") as w:
    w.setnchannels(1)
    w.setsampwidth(2)
    w.setframerate(RATE)
    w.writeframes(b"".join(struct.pack("<h", int(max(-1.0, min(1.0, s)) * 32767)) for s in samples))
