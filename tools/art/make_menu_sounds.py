#!/usr/bin/env python3
"""Renders the menu's music, content/AudioClip/backMusic.wav, with the quivra-sfx tool.

    python3 tools/art/make_menu_sounds.py BUILD/quivra-sfx

The WAV is committed; the build never runs this. The parameters are made here and handed
to the tool through a temporary file (edit the music here). It uses the battle sounds'
helpers (tools/art/make_sounds.py) for layers and note names.
"""

import json
import os
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, HERE)
from make_sounds import layer, note  # noqa: E402

CLIPS = os.path.join(ROOT, "content", "AudioClip")


def menu_music():
    """Eight bars at 84 beats a minute in C major (C G Am F | C Em F G), a sunny, unhurried
    loop: a harp-like arpeggio over a soft pad, a low pluck on each bar and a bell-like
    tune that rests often. Every note has faded before the loop's end, so it repeats
    without a seam."""
    beat = round(60 / 84, 4)
    layers = []
    chords = [("C3", ["C4", "E4", "G4"]), ("G2", ["B3", "D4", "G4"]), ("A2", ["A3", "C4", "E4"]),
              ("F2", ["A3", "C4", "F4"]), ("C3", ["C4", "E4", "G4"]), ("E2", ["B3", "E4", "G4"]),
              ("F2", ["A3", "C4", "F4"]), ("G2", ["B3", "D4", "G4"])]
    for bar, (bass, pad) in enumerate(chords):
        t0 = bar * 4 * beat
        last = bar == len(chords) - 1
        layers.append(layer("pluck", gain=0.45, delay=round(t0, 3), freqStart=note(bass), freqEnd=note(bass),
                            brightness=0.25, attack=0.004, decay=1.6, filter="lowpass", cutoffStart=900,
                            cutoffEnd=400, cutoffSlide=0.5))
        for n in pad:
            layers.append(layer("triangle", gain=0.05, delay=round(t0, 3), freqStart=note(n), freqEnd=note(n),
                                attack=0.6, hold=1.0 if not last else 0.4, decay=1.0, vibratoRate=4.0,
                                vibratoDepth=0.05))
        # Arpeggio in eighths: up the chord and back.
        arp = [pad[0], pad[1], pad[2], pad[1]] * 2
        for k, n in enumerate(arp):
            if last and k >= 6:
                continue  # let the loop's end ring out
            layers.append(layer("pluck", gain=0.22, delay=round(t0 + k * beat / 2, 3), freqStart=note(n),
                                freqEnd=note(n), brightness=0.45, attack=0.002, decay=0.7, filter="lowpass",
                                cutoffStart=2600, cutoffEnd=1400, cutoffSlide=0.3))
    # The tune in quarter notes; None rests.
    tune = [
        "E5", None, "G5", "E5",   "D5", None, None, None,
        "C5", "E5", "A5", None,   "G5", None, "F5", None,
        "E5", None, "G5", "C6",   "B5", None, "G5", None,
        "A5", None, "G5", "F5",   "D5", None, None, None,
    ]
    for i, n in enumerate(tune):
        if n is None:
            continue
        layers.append(layer("sine", gain=0.18, delay=round(i * beat, 3), freqStart=note(n), freqEnd=note(n),
                            attack=0.01, hold=0.05, decay=0.9, vibratoRate=5.0, vibratoDepth=0.03))
        layers.append(layer("triangle", gain=0.06, delay=round(i * beat, 3), freqStart=note(n) * 2,
                            freqEnd=note(n) * 2, attack=0.005, decay=0.35))
    return dict(name="backMusic", duration=round(len(chords) * 4 * beat, 3), peak=0.6, drive=1.0, seed=61,
                layers=layers)


def main():
    if len(sys.argv) < 2:
        sys.exit("usage: make_menu_sounds.py BUILD/quivra-sfx")
    tool = sys.argv[1]
    with tempfile.TemporaryDirectory() as tmp:
        params = os.path.join(tmp, "backMusic.json")
        with open(params, "w") as f:
            json.dump(menu_music(), f, indent=1)
        out = os.path.join(CLIPS, "backMusic.wav")
        subprocess.run([tool, params, "-o", out, "--rate", "22050"], check=True)
        print(os.path.relpath(out, ROOT))


if __name__ == "__main__":
    main()
