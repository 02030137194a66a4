#!/usr/bin/env python3
"""Writes the battle sounds' parameter files (tools/art/sfx/*.json) and, given the
quivra-sfx tool, renders them to content/AudioClip/*.wav.

    python3 tools/art/make_sounds.py                      # parameter files only
    python3 tools/art/make_sounds.py BUILD/quivra-sfx     # and the WAV files

A file can also be rendered alone: quivra-sfx tools/art/sfx/shoot.json -o shoot.wav.
Edit the sounds here; the JSON files are this script's output.
"""

import json
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
SFX = os.path.join(HERE, "sfx")
CLIPS = os.path.join(ROOT, "content", "AudioClip")


def layer(wave, **kw):
    d = {"wave": wave}
    d.update(kw)
    return d


def note(name):
    """Frequency of a note name like 'A4', 'C#5', 'Bb3'."""
    names = {"C": -9, "D": -7, "E": -5, "F": -4, "G": -2, "A": 0, "B": 2}
    n = names[name[0]]
    rest = name[1:]
    if rest[0] == "#":
        n += 1
        rest = rest[1:]
    elif rest[0] == "b":
        n -= 1
        rest = rest[1:]
    octave = int(rest)
    return round(440.0 * 2 ** ((n + 12 * (octave - 4)) / 12.0), 2)


SOUNDS = {}

# A fighter looses: the string's twang, the arrow's whoosh and a soft wooden knock.
SOUNDS["shoot"] = dict(duration=0.45, peak=0.8, drive=1.0, seed=3, layers=[
    layer("pluck", freqStart=196, freqEnd=165, slide=0.06, brightness=0.45, attack=0.001, decay=0.5,
          filter="lowpass", cutoffStart=2600, cutoffEnd=700, cutoffSlide=0.25),
    layer("noise", gain=0.55, delay=0.01, attack=0.04, decay=0.35, filter="bandpass", cutoffStart=700,
          cutoffEnd=2600, cutoffSlide=0.2, resonance=1.1),
    layer("sine", gain=0.45, freqStart=120, freqEnd=70, slide=0.05, attack=0.002, decay=0.08),
])

# A hit that does not kill: a padded thud and a short grunt.
SOUNDS["damage1"] = dict(duration=0.35, peak=0.8, drive=1.6, seed=5, layers=[
    layer("noise", gain=0.8, attack=0.001, decay=0.12, filter="lowpass", cutoffStart=3500,
          cutoffEnd=500, cutoffSlide=0.08, resonance=1.0),
    layer("sine", gain=1.0, freqStart=150, freqEnd=55, slide=0.1, attack=0.002, decay=0.18),
    layer("saw", gain=0.45, delay=0.03, freqStart=200, freqEnd=140, slide=0.18, attack=0.012,
          hold=0.04, decay=0.16, jitter=0.4, filter="bandpass", cutoffStart=850, cutoffEnd=760,
          cutoffSlide=0.2, resonance=3.0),
    layer("saw", gain=0.2, delay=0.03, freqStart=200, freqEnd=140, slide=0.18, attack=0.012,
          hold=0.04, decay=0.16, jitter=0.4, filter="bandpass", cutoffStart=1400, cutoffEnd=1250,
          cutoffSlide=0.2, resonance=3.5),
])

# The lethal hit: a heavier thud, a crack and a falling groan.
SOUNDS["damage2"] = dict(duration=0.7, peak=0.85, drive=1.8, seed=7, layers=[
    layer("noise", gain=0.9, attack=0.001, decay=0.16, filter="lowpass", cutoffStart=4000,
          cutoffEnd=400, cutoffSlide=0.1, resonance=1.0),
    layer("noise", gain=0.35, attack=0.001, decay=0.03, filter="highpass", cutoffStart=2500,
          cutoffEnd=2500),
    layer("sine", gain=1.0, freqStart=120, freqEnd=40, slide=0.16, attack=0.002, decay=0.3),
    layer("saw", gain=0.5, delay=0.04, freqStart=190, freqEnd=95, slide=0.45, attack=0.02, hold=0.15,
          decay=0.55, jitter=0.5, filter="bandpass", cutoffStart=750, cutoffEnd=600, cutoffSlide=0.4,
          resonance=2.5),
    layer("saw", gain=0.25, delay=0.04, freqStart=190, freqEnd=95, slide=0.45, attack=0.02, hold=0.15,
          decay=0.55, jitter=0.5, filter="bandpass", cutoffStart=1150, cutoffEnd=950, cutoffSlide=0.4,
          resonance=3.0),
])

# An arrow strikes scenery: a wooden thunk and the shaft's quiver.
SOUNDS["arrowHit"] = dict(duration=0.35, peak=0.8, drive=1.5, seed=11, layers=[
    layer("sine", freqStart=190, freqEnd=70, slide=0.05, attack=0.001, decay=0.15),
    layer("noise", gain=0.7, attack=0.002, decay=0.06, filter="lowpass", cutoffStart=2400,
          cutoffEnd=300, cutoffSlide=0.04, resonance=0.8),
    layer("triangle", gain=0.22, delay=0.01, freqStart=330, freqEnd=300, slide=0.2, attack=0.004,
          decay=0.34, vibratoRate=28, vibratoDepth=0.6),
])

# The delayed-damage explosion: a dull boom with a crackle, not a blast that hurts the ears.
SOUNDS["boom"] = dict(duration=0.9, peak=0.85, drive=2.0, seed=13, layers=[
    layer("noise", gain=1.0, attack=0.002, decay=0.85, filter="lowpass", cutoffStart=3000,
          cutoffEnd=180, cutoffSlide=0.45, resonance=0.9),
    layer("sine", gain=0.9, freqStart=95, freqEnd=34, slide=0.3, attack=0.003, decay=0.7),
    layer("noise", gain=0.18, delay=0.05, attack=0.01, decay=0.25, filter="highpass", cutoffStart=3500,
          cutoffEnd=3500, jitter=1.0),
])

# The apple bursts: a crisp crunch and a juicy pop.
SOUNDS["applePop"] = dict(duration=0.3, peak=0.8, drive=1.2, seed=17, layers=[
    layer("noise", gain=0.8, attack=0.001, decay=0.07, filter="bandpass", cutoffStart=2200,
          cutoffEnd=1500, cutoffSlide=0.06, resonance=1.2),
    layer("sine", gain=0.7, freqStart=520, freqEnd=240, slide=0.06, attack=0.001, decay=0.1),
    layer("noise", gain=0.4, delay=0.02, attack=0.005, decay=0.25, filter="lowpass", cutoffStart=900,
          cutoffEnd=500, cutoffSlide=0.1),
])

# An arrow strikes a bird: a puff of feathers and a short squawk.
SOUNDS["birdHit"] = dict(duration=0.35, peak=0.75, drive=1.0, seed=19, layers=[
    layer("noise", gain=0.6, attack=0.004, decay=0.14, filter="bandpass", cutoffStart=1400,
          cutoffEnd=4200, cutoffSlide=0.12, resonance=0.9),
    layer("square", gain=0.35, delay=0.015, duty=0.3, freqStart=1250, freqEnd=950, slide=0.08,
          jumpTime=0.05, jumpRatio=1.25, attack=0.004, hold=0.03, decay=0.12, vibratoRate=35,
          vibratoDepth=0.8, filter="bandpass", cutoffStart=1800, cutoffEnd=1600, resonance=1.5),
    layer("sine", gain=0.4, freqStart=300, freqEnd=150, slide=0.04, attack=0.001, decay=0.06),
])

# A frost arrow freezes its target: ice crackle and a glassy shimmer.
SOUNDS["freeze"] = dict(duration=0.75, peak=0.7, drive=1.0, seed=23, layers=[
    layer("noise", gain=0.45, attack=0.005, decay=0.3, filter="highpass", cutoffStart=4500,
          cutoffEnd=6000, cutoffSlide=0.3, jitter=1.0),
    layer("sine", gain=0.5, freqStart=1760, freqEnd=1760, attack=0.01, decay=0.7, vibratoRate=9,
          vibratoDepth=0.15),
    layer("sine", gain=0.3, delay=0.05, freqStart=2637, freqEnd=2637, attack=0.01, decay=0.65,
          vibratoRate=11, vibratoDepth=0.15),
    layer("triangle", gain=0.35, freqStart=1200, freqEnd=2400, slide=0.12, attack=0.003, decay=0.15),
])

# A head hit: a sharp crack and a bright ring over the thud, so it reads apart from a body hit.
SOUNDS["headshot"] = dict(duration=0.5, peak=0.85, drive=1.6, seed=47, layers=[
    layer("noise", gain=0.9, attack=0.001, decay=0.05, filter="highpass", cutoffStart=2200, cutoffEnd=2200),
    layer("sine", gain=0.8, freqStart=170, freqEnd=60, slide=0.08, attack=0.002, decay=0.16),
    layer("triangle", gain=0.5, delay=0.01, freqStart=note("E6"), freqEnd=note("E6"), attack=0.002, decay=0.4,
          vibratoRate=14, vibratoDepth=0.2),
    layer("triangle", gain=0.35, delay=0.05, freqStart=note("B6"), freqEnd=note("B6"), attack=0.002, decay=0.35),
])

# Resupplied: a bright rising arpeggio over a soft pad.
SOUNDS["supply"] = dict(duration=0.85, peak=0.7, drive=1.0, seed=29, layers=[
    layer("triangle", gain=0.6, delay=0.0, freqStart=note("C5"), freqEnd=note("C5"), attack=0.004, decay=0.55),
    layer("triangle", gain=0.6, delay=0.08, freqStart=note("E5"), freqEnd=note("E5"), attack=0.004, decay=0.55),
    layer("triangle", gain=0.6, delay=0.16, freqStart=note("G5"), freqEnd=note("G5"), attack=0.004, decay=0.55),
    layer("triangle", gain=0.7, delay=0.24, freqStart=note("C6"), freqEnd=note("C6"), attack=0.004, decay=0.58),
    layer("sine", gain=0.3, delay=0.24, freqStart=note("C7"), freqEnd=note("C7"), attack=0.004, decay=0.45),
    layer("sine", gain=0.25, freqStart=note("C4"), freqEnd=note("C4"), attack=0.08, hold=0.2, decay=0.35),
])

# Revived: an airy swell and a rising shimmer that settles on a high chord.
SOUNDS["relive"] = dict(duration=0.99, peak=0.7, drive=1.0, seed=31, layers=[
    layer("noise", gain=0.2, attack=0.3, decay=0.45, filter="bandpass", cutoffStart=1500,
          cutoffEnd=6000, cutoffSlide=0.6, resonance=0.8),
    layer("sine", gain=0.5, freqStart=440, freqEnd=880, slide=0.5, attack=0.12, hold=0.2, decay=0.5,
          vibratoRate=6, vibratoDepth=0.2),
    layer("triangle", gain=0.45, delay=0.25, freqStart=note("G5"), freqEnd=note("G5"), attack=0.01, decay=0.75),
    layer("triangle", gain=0.45, delay=0.33, freqStart=note("B5"), freqEnd=note("B5"), attack=0.01, decay=0.75),
    layer("triangle", gain=0.5, delay=0.41, freqStart=note("D6"), freqEnd=note("D6"), attack=0.01, decay=0.75),
    layer("sine", gain=0.3, delay=0.49, freqStart=note("G6"), freqEnd=note("G6"), attack=0.01, decay=0.5),
])

# Coins credited: the classic two-step chime.
SOUNDS["coin"] = dict(duration=0.4, peak=0.7, drive=1.0, seed=37, layers=[
    layer("square", gain=0.7, freqStart=988, freqEnd=988, jumpTime=0.075, jumpRatio=1.335, attack=0.001,
          hold=0.05, decay=0.32, filter="lowpass", cutoffStart=5000, cutoffEnd=5000),
    layer("sine", gain=0.25, freqStart=1976, freqEnd=1976, jumpTime=0.075, jumpRatio=1.335, attack=0.002,
          decay=0.2),
])

# The bow drawn: a creak of wood and string rising in pitch as the arms bend.
SOUNDS["bowDraw"] = dict(duration=0.6, peak=0.55, drive=1.0, seed=53, layers=[
    layer("saw", gain=0.35, freqStart=110, freqEnd=190, slide=0.5, attack=0.06, hold=0.25, decay=0.25,
          jitter=0.6, filter="bandpass", cutoffStart=600, cutoffEnd=1400, cutoffSlide=0.5, resonance=2.0),
    layer("noise", gain=0.25, attack=0.08, hold=0.2, decay=0.3, filter="bandpass", cutoffStart=900,
          cutoffEnd=2200, cutoffSlide=0.5, resonance=1.4),
])

# The turn changes hands in the duel: a short two-note horn call, up for the player's.
SOUNDS["turn"] = dict(duration=0.45, peak=0.6, drive=1.0, seed=59, layers=[
    layer("triangle", gain=0.7, freqStart=note("G4"), freqEnd=note("G4"), jumpTime=0.12, jumpRatio=1.335,
          attack=0.01, hold=0.18, decay=0.25),
    layer("sine", gain=0.3, freqStart=note("G5"), freqEnd=note("G5"), jumpTime=0.12, jumpRatio=1.335,
          attack=0.01, decay=0.3),
])

# A button press.
SOUNDS["click"] = dict(duration=0.06, peak=0.7, drive=1.0, seed=41, layers=[
    layer("sine", freqStart=2000, freqEnd=1400, slide=0.01, attack=0.001, decay=0.025),
    layer("noise", gain=0.4, attack=0.001, decay=0.006, filter="highpass", cutoffStart=5000, cutoffEnd=5000),
    layer("triangle", gain=0.3, freqStart=900, freqEnd=900, attack=0.002, decay=0.02),
])


def duel_music():
    """The duel's music: eight bars at 100 beats a minute in A minor (Am C F G | Am F E Am),
    a calm but watchful loop of plucked strings over a soft pad and pulse. Every note has
    faded before the loop's end, so it repeats without a seam."""
    beat = 0.6
    layers = []
    chords = [("A2", "E2", ["A3", "C4", "E4"]), ("C3", "G2", ["G3", "C4", "E4"]),
              ("F2", "C3", ["A3", "C4", "F4"]), ("G2", "D3", ["G3", "B3", "D4"]),
              ("A2", "E2", ["A3", "C4", "E4"]), ("F2", "C3", ["A3", "C4", "F4"]),
              ("E2", "B2", ["G#3", "B3", "E4"]), ("A2", "E2", ["A3", "C4", "E4"])]
    for bar, (root, fifth, pad) in enumerate(chords):
        t0 = bar * 4 * beat
        last = bar == len(chords) - 1
        for k, n in enumerate((root, root, fifth, root)):
            if last and k == 3:
                continue  # leave the loop's last beat to ring out
            layers.append(layer("pluck", gain=0.5, delay=round(t0 + k * beat, 3), freqStart=note(n),
                                freqEnd=note(n), brightness=0.3, attack=0.003, decay=1.1,
                                filter="lowpass", cutoffStart=1000, cutoffEnd=500, cutoffSlide=0.4))
        for n in pad:
            layers.append(layer("triangle", gain=0.07, delay=round(t0, 3), freqStart=note(n), freqEnd=note(n),
                                attack=0.45, hold=0.9, decay=0.8, vibratoRate=4.5, vibratoDepth=0.06))
        # Soft kick on beats one and three, a light tick on the off-beats.
        for k in range(4):
            t = t0 + k * beat
            if k % 2 == 0:
                layers.append(layer("sine", gain=0.22, delay=round(t, 3), freqStart=110, freqEnd=45, slide=0.08,
                                    attack=0.002, decay=0.18))
            layers.append(layer("noise", gain=0.06, delay=round(t + beat / 2, 3), attack=0.001, decay=0.035,
                                filter="highpass", cutoffStart=7000, cutoffEnd=7000))
    # Melody in eighths (0.3 s); None rests. The second half answers the first and settles.
    melody = [
        "E4", None, "A4", "B4", "C5", None, "B4", "A4",
        "G4", None, "E4", None, "G4", "C5", None, None,
        "F4", None, "A4", "C5", "E5", None, "D5", "C5",
        "D5", None, "B4", "G4", "B4", None, None, None,
        "E5", None, "D5", "C5", "B4", None, "A4", "G4",
        "A4", None, "C5", None, "F5", "E5", None, None,
        "G#4", None, "B4", "E5", "D5", None, "B4", "G#4",
        "A4", None, None, None, "E4", None, None, None,
    ]
    for i, n in enumerate(melody):
        if n is None:
            continue
        layers.append(layer("pluck", gain=0.4, delay=round(i * beat / 2, 3), freqStart=note(n), freqEnd=note(n),
                            brightness=0.6, attack=0.002, decay=1.0, filter="lowpass",
                            cutoffStart=3500, cutoffEnd=2200, cutoffSlide=0.4))
    return dict(duration=round(len(chords) * 4 * beat, 3), peak=0.7, drive=1.0, seed=43, layers=layers)


def battle_music():
    """The single-player battles' music: eight bars at 120 beats a minute in D minor
    (Dm Bb C Dm | Dm Bb C A), a driving but light loop of plucks over a low pulse, kept
    under the hits. Every note has faded before the loop's end, so it repeats without a seam."""
    beat = 0.5
    layers = []
    chords = [("D2", ["D4", "F4", "A4"]), ("Bb1", ["D4", "F4", "Bb4"]), ("C2", ["C4", "E4", "G4"]),
              ("D2", ["D4", "F4", "A4"]), ("D2", ["D4", "F4", "A4"]), ("Bb1", ["D4", "F4", "Bb4"]),
              ("C2", ["C4", "E4", "G4"]), ("A1", ["C#4", "E4", "A4"])]
    for bar, (root, pad) in enumerate(chords):
        t0 = bar * 4 * beat
        last = bar == len(chords) - 1
        for k in range(8):  # driving eighths on the root
            if last and k >= 6:
                continue
            layers.append(layer("pluck", gain=0.42 if k % 2 == 0 else 0.28, delay=round(t0 + k * beat / 2, 3),
                                freqStart=note(root), freqEnd=note(root), brightness=0.35, attack=0.003, decay=0.4,
                                filter="lowpass", cutoffStart=900, cutoffEnd=400, cutoffSlide=0.2))
        for j, n in enumerate(pad):  # a broken chord on beats two and four
            for k in (1, 3):
                if last and k == 3:
                    continue
                layers.append(layer("pluck", gain=0.16, delay=round(t0 + k * beat + j * 0.05, 3), freqStart=note(n),
                                    freqEnd=note(n), brightness=0.55, attack=0.002, decay=0.45, filter="lowpass",
                                    cutoffStart=3000, cutoffEnd=1800, cutoffSlide=0.3))
        for k in range(4):
            t = t0 + k * beat
            if last and k == 3:
                continue
            if k % 2 == 0:
                layers.append(layer("sine", gain=0.26, delay=round(t, 3), freqStart=120, freqEnd=45, slide=0.07,
                                    attack=0.002, decay=0.16))
            else:
                layers.append(layer("noise", gain=0.12, delay=round(t, 3), attack=0.001, decay=0.08,
                                    filter="bandpass", cutoffStart=1800, cutoffEnd=1500, resonance=0.9))
    return dict(duration=round(len(chords) * 4 * beat, 3), peak=0.6, drive=1.0, seed=53, layers=layers)


SOUNDS["pvp"] = duel_music()
SOUNDS["battle"] = battle_music()
RATES = {"pvp": 22050, "battle": 22050}


def main():
    os.makedirs(SFX, exist_ok=True)
    for name, params in SOUNDS.items():
        doc = {"name": name}
        doc.update(params)
        with open(os.path.join(SFX, name + ".json"), "w") as f:
            json.dump(doc, f, indent=1)
            f.write("\n")
    if len(sys.argv) > 1:
        tool = sys.argv[1]
        os.makedirs(CLIPS, exist_ok=True)
        for name in SOUNDS:
            out = os.path.join(CLIPS, name + ".wav")
            cmd = [tool, os.path.join(SFX, name + ".json"), "-o", out]
            if name in RATES:
                cmd += ["--rate", str(RATES[name])]
            subprocess.run(cmd, check=True)
        print(f"{len(SOUNDS)} clips written to {os.path.relpath(CLIPS, ROOT)}")
    else:
        print(f"{len(SOUNDS)} parameter files written to {os.path.relpath(SFX, ROOT)}")


if __name__ == "__main__":
    main()
