#!/usr/bin/env python3
"""Writes the battle art: every sprite under content/Texture2D/ (SVG plus its
.sprite.json when the pivot or pixels-per-unit differ from the defaults), the
asset list in content/art/README.md and the gallery scene content/scenes/ArtGallery.json.

Run from anywhere: python3 tools/art/make_art.py. The output is committed; the
build never runs this. Change the art here, not in the SVG files.
"""

import json
import math
import os
import sys

sys.dont_write_bytecode = True  # keep the source tree free of caches
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from svgart import INK, Art, arc_pts, blob, dark, drop, light, mix, rng, smooth_closed, star  # noqa: E402

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
TEX = os.path.join(ROOT, "content", "Texture2D")

# ---- palette ---------------------------------------------------------------
PAL = {
    "ink": INK, "inkSoft": "#2B2B33", "paper": "#F4F1E8", "white": "#FFFFFF",
    "skyTop": "#6FB1DE", "skyHorizon": "#D3ECF5", "cloud": "#F6FAFC",
    "hillFar": "#B4D6C4", "hillMid": "#93C49A", "grass": "#6BAA5C", "grassDark": "#4E8A45",
    "earth": "#8A6A4A", "earthDark": "#6B4F36",
    "woodLight": "#C9935A", "wood": "#A0703F", "woodDark": "#7A4B22", "woodDeep": "#5C3A1E",
    "stoneLight": "#CFC8BA", "stone": "#A39C90", "stoneDark": "#746E64",
    "steel": "#C7D0D8", "iron": "#8A939D", "ironDark": "#5B636D",
    "gold": "#F7B84B", "goldLight": "#FFE9A8", "goldDeep": "#C9861C",
    "blood": "#D7263D", "bloodDark": "#97162A", "bloodHero": "#B0123F", "bloodHeroDark": "#6E0B27",
    "healthGreen": "#5BD15B", "healthGreenDark": "#2F9E3A", "healthRed": "#D83A3A",
    "fire": "#FF7A29", "fireCore": "#FFE27A", "fireDeep": "#E0401F",
    "frost": "#9FE3FF", "frostLight": "#E8F9FF", "frostDeep": "#3E9CD0",
    "poison": "#8BD346", "poisonDeep": "#4E9A2A",
    "storm": "#FFD83D", "stormDeep": "#7A5CD6",
    "enemyTrim": "#9E2B25",
}

# Heroes: id -> (accent, look). Each hero has its own headgear, neckwear, bow trim and
# platform emblem, fitting its name in the hero table, so the silhouettes differ at a glance.
HEROES = {
    -1: ("#E9E6DC", "novice archer: white headband, short scarf, plain bow"),
    1: ("#A0703F", "ranger (游猎者): wide-brimmed leather hat, brown cape, leather-wrapped bow"),
    2: ("#4CB05A", "woodland archer (林地射手): pointed green cap with a red feather, leaf bow"),
    3: ("#8A939D", "iron guard (铁卫): steel helmet with nose and cheek guards, steel gorget, banded bow"),
    4: ("#2BB3A8", "gale (疾风): headband with long streaming tails, long wind scarf, swift recurve"),
    5: ("#D9A23A", "eagle eye (鹰眼): cap crowned with eagle feathers, feathered bow"),
    6: ("#D9362B", "red flame (赤焰): red helmet with a flame crest, red cape, flame bow"),
    7: ("#A9D3EC", "snow wolf (雪狼): white wolf hood with ears and fur collar, frost bow"),
    8: ("#7A4FC8", "dragon knight (龙骑): horned dragon helm with wings, purple cape, gold dragon bow"),
}
HERO_KIT = {  # id -> (headgear, neckwear, platform emblem)
    -1: ("band", "scarf", None), 1: ("hat", "cape", "arrowhead"), 2: ("cap", "scarf", "leaf"),
    3: ("helm", "gorget", "shield"), 4: ("wind", "long", "swirl"), 5: ("eagle", "scarf", "eye"),
    6: ("flame", "cape", "flame"), 7: ("wolf", "fur", "snow"), 8: ("dragon", "cape", "wing"),
}

# Enemies: id -> (headgear kind, accent, bow wood, suggested prefab scale, name).
ENEMIES = {
    1: ("straw", "#D8B45E", "#A0703F", 1.0, "straw dummy (稻草靶): sack head, straw body and limbs (Straw* parts)"),
    2: ("hood", "#7D8B3A", "#8A6A4A", 0.9, "scout"),
    3: ("kettle", "#9AA3AD", "#A0703F", 1.0, "soldier"),
    4: ("plume", "#C7D0D8", "#7A4B22", 1.05, "guard"),
    5: ("horns", "#A7AEB6", "#8A5A32", 1.2, "raider"),
    6: ("greathelm", "#B8C0C8", "#5C3A1E", 1.15, "knight"),
    7: ("spike", "#5B636D", "#5C3A1E", 1.0, "trooper"),
    8: ("mask", "#6A3FA0", "#2B2B33", 0.9, "shadow"),
    9: ("kabuto", "#B8352E", "#3A2418", 1.1, "samurai"),
    10: ("tricorn", "#33292A", "#7A4B22", 1.0, "pirate"),
    11: ("feathers", "#D9482F", "#A0703F", 1.05, "chief"),
    12: ("crown", "#F7B84B", "#6B2A1E", 1.35, "king"),
}

# Arrows: the look comes from the arrow's own row in the table, so the art cannot drift from
# what the arrow does. The effect columns pick the effect; the name tells the two delayed-damage
# arrows (venom, fire) and the two freezing ones (ice, thunder) apart.
EFFECT_COLOUR = {  # each effect's colour; no other arrow's art uses it (tests check this)
    "venom": "#8BD346", "burn": "#FF7A29", "slow": "#9FE3FF", "freeze": "#5CC8F5", "thunder": "#FFD83D",
}
LOOK_NOTE = {
    "training": "training arrow: light wood, stone head, white fletching",
    "steel": "iron arrow: steel head, red fletching",
    "barbed": "hunting arrow: barbed steel head, green fletching",
    "heavy": "heavy arrow: thick shaft, broad iron head",
    "poison": "venom arrow: green dripping head (delayed damage)",
    "frost": "frost arrow: rimed pale-blue head and fletching, frost mist in flight (slowing)",
    "ice": "ice arrow: ice-crystal head, snowflakes in flight (freezing)",
    "fire": "fire arrow: burning head, flames in flight (delayed damage)",
    "storm": "thunder arrow: golden spark head, lightning in flight (freezing)",
}
LOOK_EFFECT = {"poison": "venom", "fire": "burn", "frost": "slow", "ice": "freeze", "storm": "thunder"}


def arrow_look(row):
    """The look of an arrow table row: by its effect columns first, then by its name."""
    name = row["Name"]
    if int(row["FrozenTime"]) > 0:
        return "storm" if "雷" in name else "ice"
    if int(row["SlowTime"]) > 0:
        return "frost"
    if int(row["DelayDamage"]) > 0:
        return "fire" if "火" in name else "poison"
    if int(row["Price"]) == 0:
        return "training"
    if "重" in name:
        return "heavy"
    if "猎" in name:
        return "barbed"
    return "steel"


def read_arrow_table():
    path = os.path.join(ROOT, "content", "tables", "ArrowTable.csv")
    with open(path, encoding="utf-8-sig") as f:
        lines = [ln.rstrip("\r\n") for ln in f if ln.strip()]
    cols = lines[0].split(",")
    rows = [dict(zip(cols, ln.split(","))) for ln in lines[3:]]
    return {int(r["Id"]): (arrow_look(r), LOOK_NOTE[arrow_look(r)]) for r in rows}


# Arrows: id -> (look, note).
ARROWS = read_arrow_table()

BIRDS = {
    1: ("sparrow", "#A8744A", "#EBD3AE", "#7A4B2A", "#F2B632"),
    2: ("bluebird", "#3F7FD1", "#D4E6F8", "#2A5BA3", "#F2B632"),
    3: ("crow", "#3B3B48", "#5A5A6C", "#24242C", "#E8A93A"),
    4: ("canary", "#F2C230", "#FFF2B3", "#33302A", "#F28C28"),
}

ASSETS = []  # (Art, group) in the order written


def save(art, group):
    os.makedirs(TEX, exist_ok=True)
    with open(os.path.join(TEX, art.name + ".svg"), "w") as f:
        f.write(art.svg())
    meta = os.path.join(TEX, art.name + ".sprite.json")
    px, py = art.pivot
    if abs(px - 0.5) > 1e-4 or abs(py - 0.5) > 1e-4 or art.ppu != 100.0:
        with open(meta, "w") as f:
            f.write(json.dumps({"pivot": [round(px, 4) + 0.0, round(py, 4) + 0.0],
                                "pixelsPerUnit": art.ppu}) + "\n")
    elif os.path.exists(meta):
        os.remove(meta)
    ASSETS.append((art, group))


# ---- fighter rig -----------------------------------------------------------
# World sizes (units). A figure stands 2.2 tall from the feet to the top of the head.
LIMB = 0.14      # legs and torso stroke
ARM = 0.12       # arm stroke
TORSO = 0.62     # hip to neck
SHOULDER = 0.50  # hip to shoulder
UPPER_ARM, LOWER_ARM = 0.36, 0.34
UPPER_LEG, LOWER_LEG = 0.48, 0.50
HEAD_R = 0.25    # outer radius, outline included
HEAD_LINE = 0.08
NECK_TO_HEAD = 0.28  # neck joint to head centre
BOW_TIP_X, BOW_TIP_Y = -0.20, 0.50  # string ends, bow space (grip at 0, 0)
ARROW_NOCK, ARROW_TIP = -0.20, 1.00  # arrow space: pivot 0.2 ahead of the nock
PAD = 0.02


def limb(name, length, width, axis, note):
    """A capsule from the joint (pivot) along +x, +y or -y."""
    r = width / 2 + PAD
    if axis == "x":
        a = Art(name, -r, length + r, -r, r, note=note)
        a.line(0, 0, length, 0, stroke=INK, sw=width)
    elif axis == "y":
        a = Art(name, -r, r, -r, length + r, note=note)
        a.line(0, 0, 0, length, stroke=INK, sw=width)
    else:
        a = Art(name, -r, r, -length - r, r, note=note)
        a.line(0, 0, 0, -length, stroke=INK, sw=width)
    save(a, "rig")


STRAW = "#E8C66A"


def straw_limb(name, length, width, axis, note):
    """A straw-stuffed limb on the rig's joints: a yellow bundle tied with rope."""
    r = width / 2 + 0.06
    if axis == "x":
        a = Art(name, -r, length + r, -r, r, note=note)
        ends, step = ((0, 0), (length, 0)), (1, 0)
    elif axis == "y":
        a = Art(name, -r, r, -r, length + r, note=note)
        ends, step = ((0, 0), (0, length)), (0, 1)
    else:
        a = Art(name, -r, r, -length - r, r, note=note)
        ends, step = ((0, 0), (0, -length)), (0, -1)
    (x0, y0), (x1, y1) = ends
    a.line(x0, y0, x1, y1, stroke=INK, sw=width + 0.05)
    a.line(x0, y0, x1, y1, stroke=STRAW, sw=width)
    nx, ny = -step[1], step[0]
    for k in (0.25, 0.6):  # straw grain
        off = (k - 0.42) * width
        a.line(x0 + nx * off, y0 + ny * off, x1 + nx * off, y1 + ny * off, stroke="#C9A04A", sw=0.012)
    for f in (0.3, 0.75):  # rope ties
        cx, cy = x0 + (x1 - x0) * f, y0 + (y1 - y0) * f
        a.line(cx - nx * width * 0.55, cy - ny * width * 0.55, cx + nx * width * 0.55, cy + ny * width * 0.55,
               stroke=PAL["woodDark"], sw=0.03)
    save(a, "enemy")


def straw_parts():
    straw_limb("StrawTorso", TORSO, 0.30, "y", "straw dummy's body: a tied bundle, hip (pivot) up to the neck")
    straw_limb("StrawUpperArm", UPPER_ARM, 0.16, "x", "straw dummy's upper arm, shoulder (pivot) along +x")
    straw_limb("StrawLowerArm", LOWER_ARM, 0.16, "x", "straw dummy's lower arm, elbow (pivot) along +x")
    straw_limb("StrawUpperLeg", UPPER_LEG, 0.18, "-y", "straw dummy's upper leg, hip (pivot) down")
    straw_limb("StrawLowerLeg", LOWER_LEG, 0.18, "-y", "straw dummy's lower leg, knee (pivot) down")


def rig():
    a = Art("RigHead", -HEAD_R - PAD, HEAD_R + PAD, -HEAD_R - PAD, HEAD_R + PAD,
            note="white disc in a black ring; tinted by the fighter's head colour "
                 "(black default: a solid head; green slowed; white frozen)")
    a.circle(0, 0, HEAD_R - HEAD_LINE / 2, fill=PAL["white"], stroke=INK, sw=HEAD_LINE)
    save(a, "rig")
    limb("RigTorso", TORSO, LIMB, "y", f"hip (pivot) up to the neck, {TORSO} long; "
         f"shoulders {SHOULDER} above the hip")
    limb("RigUpperArm", UPPER_ARM, ARM, "x", f"shoulder (pivot) to elbow along +x, {UPPER_ARM} long")
    limb("RigLowerArm", LOWER_ARM, ARM, "x", f"elbow (pivot) to hand along +x, {LOWER_ARM} long")
    limb("RigUpperLeg", UPPER_LEG, LIMB, "-y", f"hip (pivot) down to the knee, {UPPER_LEG} long")
    limb("RigLowerLeg", LOWER_LEG, LIMB, "-y", f"knee (pivot) down to the foot, {LOWER_LEG} long")
    s = Art("BowString", -0.02, 0.52, -0.02, 0.02,
            note="one half of a bow string: tip (pivot) along +x, 0.5 long at scale 1; "
                 "bowString1 at the top tip turned -90, bowString2 at the bottom tip turned +90")
    s.line(0, 0, 0.5, 0, stroke=INK, sw=0.04)
    s.line(0, 0, 0.5, 0, stroke=PAL["paper"], sw=0.018)
    save(s, "rig")


def bow(name, wood, grip, tip, note, ornament=None, trim=None):
    a = Art(name, -0.30, 0.12, -0.58, 0.58, note=note)
    half = [("M", BOW_TIP_X, BOW_TIP_Y), ("C", -0.04, 0.47, 0.03, 0.22, 0.0, 0.0),
            ("C", 0.03, -0.22, -0.04, -0.47, BOW_TIP_X, -BOW_TIP_Y)]
    a.path(half, stroke=INK, sw=0.105)
    a.path(half, stroke=wood, sw=0.055)
    a.path([("M", BOW_TIP_X + 0.01, BOW_TIP_Y - 0.01), ("C", -0.05, 0.46, 0.015, 0.24, -0.012, 0.06)],
           stroke=light(wood, 0.35), sw=0.016)
    # Tips curl back a little: the string sits in them.
    for sy in (1, -1):
        a.path([("M", BOW_TIP_X, sy * BOW_TIP_Y), ("Q", -0.215, sy * 0.55, -0.175, sy * 0.57)],
               stroke=INK, sw=0.07)
        a.circle(BOW_TIP_X, sy * BOW_TIP_Y, 0.022, fill=tip)
    a.rect(-0.045, -0.08, 0.085, 0.16, rx=0.03, fill=grip, stroke=INK, sw=0.025)
    a.line(-0.035, 0.025, 0.03, 0.025, stroke=dark(grip, 0.3), sw=0.014)
    a.line(-0.035, -0.025, 0.03, -0.025, stroke=dark(grip, 0.3), sw=0.014)
    if trim:
        bow_trim(a, trim, wood)
    if ornament:
        a.circle(0.052, 0, 0.03, fill=ornament, stroke=INK, sw=0.014)
    save(a, "bow")


def bow_trim(a, kind, wood):
    """What a hero's bow carries on its limbs, in the bow's own space (tips at y = ±0.5)."""
    if kind == "arrowhead":  # leather wraps
        for sy in (1, -1):
            a.line(-0.045, sy * 0.30, -0.005, sy * 0.22, stroke=PAL["woodDeep"], sw=0.035)
    elif kind == "leaf":
        for sy in (1, -1):
            a.path([("M", -0.06, sy * 0.34), ("Q", 0.02, sy * 0.40, 0.06, sy * 0.30), ("Q", -0.01, sy * 0.28, -0.06, sy * 0.34), ("Z",)],
                   fill="#6BC35A", stroke=INK, sw=0.012)
    elif kind == "shield":  # steel bands
        for sy in (1, -1):
            for yy in (0.16, 0.32):
                a.line(-0.03, sy * yy, 0.04, sy * (yy - 0.02), stroke=PAL["steel"], sw=0.03)
    elif kind == "swirl":  # recurve tips flare forward
        for sy in (1, -1):
            a.path([("M", BOW_TIP_X, sy * BOW_TIP_Y), ("Q", -0.10, sy * 0.56, -0.06, sy * 0.50)], stroke=INK, sw=0.05)
    elif kind == "eye":  # feathers hang from the tips
        for sy in (1, -1):
            a.path([("M", BOW_TIP_X, sy * BOW_TIP_Y), ("Q", -0.22, sy * 0.42, -0.14, sy * 0.36), ("Q", -0.16, sy * 0.44, BOW_TIP_X, sy * BOW_TIP_Y),
                    ("Z",)], fill=PAL["paper"], stroke=INK, sw=0.012)
    elif kind == "flame":
        for sy in (1, -1):
            a.path([("M", -0.01, sy * 0.18), ("Q", 0.06, sy * 0.26, 0.02, sy * 0.36), ("Q", -0.02, sy * 0.28, -0.04, sy * 0.22), ("Z",)],
                   fill=PAL["fire"], stroke=INK, sw=0.012)
    elif kind == "snow":
        for sy in (1, -1):
            snowflake(a, -0.02, sy * 0.30, 0.05)
    elif kind == "wing":  # spikes along the back like a dragon's wing
        for sy in (1, -1):
            for yy in (0.18, 0.32):
                a.polygon([(0.0, sy * yy), (0.09, sy * (yy + 0.03)), (0.0, sy * (yy + 0.06))], fill=PAL["gold"], stroke=INK, sw=0.012)


def hero_headgear(a, i, col):
    """Hero i's headgear around the head centre (0, 0), head radius 0.25, facing +x."""
    kind = HERO_KIT[i][0]
    hl, dk = light(col, 0.45), dark(col, 0.3)
    if kind in ("band", "wind"):
        long_tails = kind == "wind"
        L = 1.6 if long_tails else 1.0
        tail_a = [("M", -0.20, 0.09), ("Q", -0.34 * L, 0.12 + 0.06 * L, -0.50 * L, 0.02 + 0.08 * (L - 1)),
                  ("L", -0.46 * L, -0.04), ("Q", -0.34 * L, 0.03, -0.20, 0.02), ("Z",)]
        tail_b = [("M", -0.21, 0.05), ("Q", -0.33 * L, -0.02, -0.43 * L, -0.15), ("L", -0.37 * L, -0.18),
                  ("Q", -0.29 * L, -0.07, -0.19, 0.01), ("Z",)]
        for tl in (tail_b, tail_a):
            a.path(tl, fill=col, stroke=INK, sw=0.022)
        if long_tails:
            for y in (0.2, -0.08):
                a.path([("M", -0.30, y), ("Q", -0.5, y + 0.05, -0.7, y - 0.02)], stroke=PAL["white"], sw=0.02,
                       opacity=0.8)
        band = [("M", -0.245, 0.04), ("Q", 0.0, 0.14, 0.245, 0.04), ("L", 0.235, 0.115),
                ("Q", 0.0, 0.215, -0.235, 0.115), ("Z",)]
        a.path(band, fill=col, stroke=INK, sw=0.022)
        a.path([("M", -0.2, 0.09), ("Q", 0.0, 0.18, 0.2, 0.09)], stroke=light(col, 0.45), sw=0.016)
        a.circle(-0.215, 0.075, 0.045, fill=dark(col, 0.15), stroke=INK, sw=0.02)
    elif kind == "hat":
        # A ranger's wide, floppy leather brim with a low crown.
        a.path([("M", -0.22, 0.14), ("C", -0.22, 0.40, 0.20, 0.42, 0.20, 0.14), ("Z",)], fill=col, stroke=INK,
               sw=0.026)
        brim = [("M", -0.48, 0.08), ("C", -0.30, 0.20, 0.30, 0.20, 0.50, 0.10), ("C", 0.42, 0.02, 0.30, 0.08, 0.0, 0.09),
                ("C", -0.30, 0.08, -0.40, 0.0, -0.48, 0.08), ("Z",)]
        a.path(brim, fill=dk, stroke=INK, sw=0.026)
        a.rect(-0.21, 0.13, 0.41, 0.06, fill=PAL["woodDeep"], stroke=INK, sw=0.016)
        a.path([("M", -0.12, 0.34), ("Q", -0.02, 0.38, 0.08, 0.35)], stroke=hl, sw=0.02)
    elif kind == "cap":
        # Pointed cap swept back, with a long red feather.
        cap = [("M", -0.27, 0.02), ("C", -0.20, 0.30, 0.10, 0.34, 0.27, 0.04), ("C", 0.0, 0.10, -0.2, 0.1, -0.27, 0.02), ("Z",)]
        a.path([("M", -0.10, 0.26), ("C", -0.30, 0.30, -0.46, 0.24, -0.58, 0.10), ("C", -0.40, 0.16, -0.26, 0.14, -0.14, 0.12),
                ("Z",)], fill=col, stroke=INK, sw=0.024)
        a.path(cap, fill=col, stroke=INK, sw=0.026)
        a.path([("M", -0.27, 0.02), ("C", 0.0, 0.10, 0.2, 0.1, 0.27, 0.04)], stroke=dk, sw=0.03)
        a.path([("M", -0.04, 0.16), ("C", -0.10, 0.40, -0.28, 0.52, -0.44, 0.56), ("C", -0.30, 0.44, -0.16, 0.32, -0.10, 0.16),
                ("Z",)], fill="#D83A3A", stroke=INK, sw=0.02)
        a.line(-0.07, 0.18, -0.36, 0.50, stroke="#F07A6A", sw=0.012)
    elif kind == "helm":
        # Round steel helmet, nose guard and cheek plates: the guard's head is covered.
        a.path([("M", -0.29, -0.16), ("L", -0.29, 0.04)] + [("L",) + p for p in arc_pts(0, 0.04, 0.29, 180, 0, 20)]
               + [("L", 0.29, -0.02), ("L", 0.16, -0.02), ("L", 0.16, -0.2), ("L", 0.02, -0.2), ("L", 0.02, 0.02),
                  ("L", -0.16, 0.02), ("L", -0.16, -0.16), ("Z",)], fill=PAL["steel"], stroke=INK, sw=0.03)
        a.rect(0.18, -0.22, 0.06, 0.26, rx=0.02, fill=PAL["iron"], stroke=INK, sw=0.018)  # nose guard
        a.rect(-0.31, 0.0, 0.62, 0.07, rx=0.03, fill=PAL["iron"], stroke=INK, sw=0.02)
        for x in (-0.2, 0.0):
            a.circle(x, 0.035, 0.016, fill=PAL["white"])
        a.path([("M", -0.18, 0.16), ("Q", -0.1, 0.28, 0.06, 0.3)], stroke=PAL["white"], sw=0.03)
        a.polygon([(-0.02, 0.32), (0.0, 0.40), (0.02, 0.32)], fill=PAL["ironDark"], stroke=INK, sw=0.016)
    elif kind == "eagle":
        # A cap crowned by a fan of eagle feathers, brown with white tips.
        for ang in (160, 135, 110, 88):
            with a.at(-0.06, 0.18, rot=ang - 90):
                fth = [("M", 0, 0), ("C", -0.07, 0.12, -0.06, 0.28, 0.0, 0.38), ("C", 0.06, 0.28, 0.07, 0.12, 0, 0), ("Z",)]
                a.path(fth, fill=PAL["woodDark"], stroke=INK, sw=0.02)
                a.path([("M", -0.045, 0.28), ("Q", 0, 0.4, 0.045, 0.28), ("Z",)], fill=PAL["paper"])
                a.line(0, 0.02, 0, 0.3, stroke=PAL["woodDeep"], sw=0.012)
        dome(a, 0.26, col, base=0.06)
        a.rect(-0.27, 0.04, 0.54, 0.06, rx=0.03, fill=dk, stroke=INK, sw=0.02)
        a.circle(0.17, 0.07, 0.035, fill=PAL["white"], stroke=INK, sw=0.014)
    elif kind == "flame":
        # Red helmet with a flame for a crest.
        flame_pts = [("M", -0.18, 0.22), ("C", -0.34, 0.36, -0.30, 0.52, -0.20, 0.62), ("C", -0.18, 0.50, -0.10, 0.46, -0.04, 0.5),
                     ("C", -0.04, 0.40, 0.04, 0.36, 0.10, 0.44), ("C", 0.12, 0.34, 0.18, 0.30, 0.20, 0.22), ("Z",)]
        a.path(flame_pts, fill=PAL["fire"], stroke=INK, sw=0.022)
        a.path([("M", -0.12, 0.24), ("C", -0.20, 0.34, -0.18, 0.44, -0.14, 0.50), ("C", -0.08, 0.40, 0.0, 0.36, 0.08, 0.24), ("Z",)],
               fill=PAL["fireCore"])
        dome(a, 0.275, col, base=0.0)
        a.rect(-0.29, -0.03, 0.58, 0.07, rx=0.03, fill=dk, stroke=INK, sw=0.022)
        a.polygon([(0.2, -0.02), (0.33, -0.12), (0.27, 0.01)], fill=dk, stroke=INK, sw=0.02)
        a.path([("M", -0.18, 0.10), ("Q", -0.12, 0.2, 0.02, 0.23)], stroke=hl, sw=0.03)
    elif kind == "wolf":
        # A wolf's head worn as a hood: ears up, snout over the brow, fur down the back.
        for x0, x1 in ((-0.22, -0.04), (0.02, 0.20)):
            a.polygon([(x0, 0.2), ((x0 + x1) / 2 - 0.02, 0.46), (x1, 0.22)], fill=PAL["white"], stroke=INK, sw=0.024)
            a.polygon([(x0 + 0.05, 0.22), ((x0 + x1) / 2 - 0.02, 0.38), (x1 - 0.05, 0.23)], fill="#F2B6C0")
        hood = [(0.30, 0.02), (0.26, 0.22), (0.06, 0.32), (-0.18, 0.30), (-0.34, 0.14), (-0.44, -0.10), (-0.40, -0.34),
                (-0.26, -0.22), (-0.24, 0.0)]
        a.path(smooth_closed(hood, 0.8), fill=PAL["white"], stroke=INK, sw=0.026)
        a.path([("M", 0.16, 0.16), ("C", 0.30, 0.18, 0.40, 0.12, 0.44, 0.06), ("C", 0.36, 0.02, 0.26, 0.02, 0.16, 0.04), ("Z",)],
               fill=PAL["white"], stroke=INK, sw=0.022)
        a.circle(0.43, 0.07, 0.025, fill=INK)
        a.polygon([(0.12, 0.15), (0.2, 0.17), (0.18, 0.12)], fill=PAL["frostDeep"])
        for y in (-0.05, -0.18):
            a.path([("M", -0.30, y), ("L", -0.38, y - 0.05)], stroke=col, sw=0.02)
    elif kind == "dragon":
        # Horned dragon helm with swept wings at the temples.
        wing = [("M", -0.2, 0.12), ("C", -0.36, 0.26, -0.52, 0.30, -0.6, 0.46), ("L", -0.5, 0.36), ("L", -0.5, 0.30),
                ("L", -0.42, 0.24), ("C", -0.34, 0.16, -0.28, 0.1, -0.2, 0.06), ("Z",)]
        a.path(wing, fill=dk, stroke=INK, sw=0.022)
        for sx in (1, -1):
            horn = [("M", sx * 0.12, 0.2), ("C", sx * 0.2, 0.32, sx * 0.18, 0.44, sx * 0.08, 0.54),
                    ("C", sx * 0.12, 0.42, sx * 0.08, 0.32, sx * 0.0, 0.26), ("Z",)]
            a.path(horn, fill=PAL["goldLight"], stroke=INK, sw=0.022)
        dome(a, 0.275, col, base=0.0)
        a.rect(-0.29, -0.03, 0.58, 0.07, rx=0.03, fill=PAL["gold"], stroke=INK, sw=0.022)
        a.polygon([(0.18, 0.0), (0.36, -0.06), (0.30, 0.05)], fill=PAL["gold"], stroke=INK, sw=0.02)
        a.circle(0.0, 0.13, 0.045, fill="#D83A3A", stroke=INK, sw=0.016)
        a.path([("M", -0.18, 0.10), ("Q", -0.12, 0.2, 0.02, 0.23)], stroke=hl, sw=0.03)


def headband(name, i, col, note):
    a = Art(name, -0.72, 0.50, -0.40, 0.66, note=note)
    hero_headgear(a, i, col)
    save(a, "hero")


def hero_neckwear(a, i, col):
    """Hero i's scarf, cape, gorget or fur, around the knot on the neck (0, 0)."""
    kind = HERO_KIT[i][1]
    if kind == "cape":
        cape = [("M", -0.02, 0.04), ("C", -0.22, 0.02, -0.40, -0.30, -0.46, -0.70), ("L", -0.34, -0.62), ("L", -0.30, -0.76),
                ("L", -0.18, -0.66), ("C", -0.12, -0.36, -0.06, -0.14, 0.04, -0.04), ("Z",)]
        a.path(cape, fill=col, stroke=INK, sw=0.022)
        a.path([("M", -0.08, -0.02), ("C", -0.22, -0.16, -0.30, -0.40, -0.34, -0.6)], stroke=dark(col, 0.25), sw=0.016)
    elif kind == "gorget":
        a.path([("M", -0.14, 0.04), ("Q", 0.0, 0.12, 0.14, 0.04), ("L", 0.16, -0.08), ("Q", 0.0, 0.0, -0.16, -0.08), ("Z",)],
               fill=PAL["steel"], stroke=INK, sw=0.022)
        a.path([("M", -0.20, -0.08), ("Q", -0.26, -0.02, -0.22, 0.06), ("L", -0.12, 0.02), ("Z",)], fill=PAL["iron"], stroke=INK,
               sw=0.02)
        a.circle(0.0, 0.0, 0.018, fill=PAL["white"])
    else:
        long_tail = kind == "long"
        L = 1.5 if long_tail else 1.0
        tail = [("M", -0.04, 0.03), ("C", -0.22 * L, 0.06, -0.34 * L, -0.06, -0.62 * L, -0.02),
                ("L", -0.55 * L, -0.08), ("L", -0.60 * L, -0.15),
                ("C", -0.34 * L, -0.16, -0.20 * L, -0.06, -0.05, -0.04), ("Z",)]
        fill = PAL["white"] if kind == "fur" else col
        a.path(tail, fill=fill, stroke=INK, sw=0.022)
        a.path([("M", -0.12, 0.0), ("C", -0.24 * L, 0.0, -0.34 * L, -0.08, -0.52 * L, -0.06)],
               stroke=dark(col, 0.2), sw=0.014)
        if kind == "fur":
            for k in range(5):
                a.circle(-0.1 + 0.05 * k, -0.02 + 0.02 * (k % 2), 0.05, fill=PAL["white"], stroke=INK, sw=0.014)
        else:
            a.ellipse(0.0, 0.0, 0.12, 0.055, fill=col, stroke=INK, sw=0.022)
            a.ellipse(0.0, 0.01, 0.08, 0.02, fill=light(col, 0.4))


def scarf(name, i, col, note):
    a = Art(name, -1.0, 0.24, -0.80, 0.14, note=note)
    hero_neckwear(a, i, col)
    save(a, "hero")


def platform(name, trim, note, rim=None, emblem=None):
    a = Art(name, -0.94, 0.94, -0.88, 0.04, note=note)
    body = PAL["stone"]
    under = [(-0.86, -0.44), (-0.62, -0.62), (-0.38, -0.66), (-0.18, -0.84), (0.06, -0.74),
             (0.30, -0.80), (0.52, -0.62), (0.86, -0.44)]
    a.polygon(under, fill=PAL["stoneDark"], stroke=INK, sw=0.04)
    a.polygon([(-0.40, -0.56), (-0.18, -0.74), (0.05, -0.62)], fill=dark(PAL["stoneDark"], 0.2))
    a.rect(-0.9, -0.48, 1.8, 0.48, rx=0.07, fill=body, stroke=INK, sw=0.04)
    a.rect(-0.88, -0.12, 1.76, 0.10, fill=PAL["stoneLight"])
    a.rect(-0.88, -0.18, 1.76, 0.06, fill=trim)
    a.line(-0.88, -0.18, 0.88, -0.18, stroke=dark(trim, 0.35), sw=0.012)
    if rim:
        for x in (-0.74, 0.74):
            a.circle(x, -0.15, 0.04, fill=rim, stroke=INK, sw=0.012)
    # A few quiet joints in the stone.
    for x0, y0, x1, y1 in ((-0.45, -0.18, -0.45, -0.46), (0.38, -0.18, 0.38, -0.46)):
        a.line(x0, y0, x1, y1, stroke=dark(body, 0.18), sw=0.014)
    if emblem:
        platform_emblem(a, emblem, trim)
    a.rect(-0.9, -0.48, 1.8, 0.48, rx=0.07, stroke=INK, sw=0.04)
    save(a, "platform")


def platform_emblem(a, kind, col):
    """The hero's sign on the slab's face, centred at (0, -0.33)."""
    x, y = 0.0, -0.33
    a.circle(x, y, 0.12, fill=dark(col, 0.35), stroke=INK, sw=0.02)
    c = light(col, 0.5)
    if kind == "arrowhead":
        a.polygon([(x - 0.06, y - 0.05), (x, y + 0.08), (x + 0.06, y - 0.05), (x, y - 0.02)], fill=c)
    elif kind == "leaf":
        a.path([("M", x - 0.07, y - 0.06), ("Q", x - 0.06, y + 0.07, x + 0.07, y + 0.07), ("Q", x + 0.06, y - 0.06, x - 0.07, y - 0.06),
                ("Z",)], fill=c)
    elif kind == "shield":
        a.path([("M", x - 0.07, y + 0.07), ("L", x + 0.07, y + 0.07), ("L", x + 0.06, y - 0.02), ("Q", x, y - 0.09, x - 0.06, y - 0.02),
                ("Z",)], fill=c)
    elif kind == "swirl":
        a.path([("M", x - 0.08, y + 0.02), ("Q", x, y + 0.08, x + 0.06, y + 0.02), ("Q", x + 0.02, y - 0.04, x - 0.02, y)],
               stroke=c, sw=0.025)
        a.line(x - 0.08, y - 0.04, x + 0.04, y - 0.05, stroke=c, sw=0.02)
    elif kind == "eye":
        a.ellipse(x, y, 0.08, 0.045, fill=c)
        a.circle(x, y, 0.025, fill=INK)
    elif kind == "flame":
        a.path([("M", x, y - 0.07), ("C", x - 0.08, y - 0.04, x - 0.05, y + 0.04, x - 0.02, y + 0.08),
                ("C", x, y + 0.03, x + 0.03, y + 0.05, x + 0.04, y + 0.08), ("C", x + 0.08, y, x + 0.05, y - 0.06, x, y - 0.07), ("Z",)],
               fill=PAL["fireCore"])
    elif kind == "snow":
        for k in range(3):
            ang = math.radians(90 + 60 * k)
            dx, dy = math.cos(ang) * 0.08, math.sin(ang) * 0.08
            a.line(x - dx, y - dy, x + dx, y + dy, stroke=PAL["white"], sw=0.02)
    elif kind == "wing":
        a.path([("M", x - 0.08, y - 0.04), ("C", x - 0.04, y + 0.06, x + 0.04, y + 0.08, x + 0.08, y + 0.08), ("L", x + 0.04, y + 0.02),
                ("L", x + 0.06, y - 0.02), ("L", x, y - 0.01), ("Z",)], fill=PAL["gold"])


def health():
    g = Art("HealthBarGreen", 0.0, 1.0, -0.06, 0.06,
            note="the bar, 1 unit from its left end (pivot) under Platform/Health; never moves")
    g.rect(0, -0.06, 1.0, 0.12,
           fill=g.lingrad(0, 0.06, 0, -0.06, [(0, "#8BEA7C"), (0.55, PAL["healthGreen"]),
                                              (1, PAL["healthGreenDark"])]))
    save(g, "health")
    m = Art("HealthBarMask", 0.0, 0.05, -0.06, 0.06,
            note="red mask, 0.05 wide from its left end (pivot): local x = health ratio, "
                 "x scale 20 - 20 x ratio covers the lost part")
    m.rect(0, -0.06, 0.05, 0.12, fill=PAL["healthRed"])
    save(m, "health")
    b = Art("HealthBarBack", -0.045, 1.045, -0.105, 0.105,
            note="dark slot behind the bar; place at Health (0, 0), sorted below it")
    b.rect(-0.04, -0.1, 1.08, 0.2, rx=0.06, fill=PAL["inkSoft"], stroke=INK, sw=0.01)
    save(b, "health")
    s = Art("HealthBarShine", 0.0, 1.0, -0.06, 0.06,
            note="optional gloss over bar and mask; place at Health (0, 0), sorted above both")
    s.rect(0.01, 0.012, 0.98, 0.034, rx=0.017, fill=PAL["white"], opacity=0.35)
    save(s, "health")


# Colour-blind-safe variants (Okabe and Ito's palette): blue health over orange loss,
# where red and green cannot be told apart.
SAFE_BLUE, SAFE_SKY, SAFE_DEEP, SAFE_ORANGE = "#56B4E9", "#2B8FD6", "#0072B2", "#E69F00"


def health_safe():
    g = Art("HealthBarGreenSafe", 0.0, 1.0, -0.06, 0.06,
            note="the bar in the colour-blind-safe palette (blue); as HealthBarGreen")
    g.rect(0, -0.06, 1.0, 0.12,
           fill=g.lingrad(0, 0.06, 0, -0.06, [(0, SAFE_BLUE), (0.55, SAFE_SKY), (1, SAFE_DEEP)]))
    save(g, "health")
    m = Art("HealthBarMaskSafe", 0.0, 0.05, -0.06, 0.06,
            note="the lost part in the colour-blind-safe palette (orange); as HealthBarMask")
    m.rect(0, -0.06, 0.05, 0.12, fill=SAFE_ORANGE)
    save(m, "health")


def effect_icons():
    """Badges over a fighter's head while an arrow's effect lasts: the shape tells the
    effect, not the colour alone."""
    r = 0.2

    def badge(name, note, ring):
        a = Art(name, -0.22, 0.22, -0.22, 0.22, note=note)
        a.circle(0, 0, r, fill=PAL["inkSoft"], stroke=ring, sw=0.03)
        return a

    slow = badge("EffectSlow", "slowed: an hourglass badge; pivot at its centre", SAFE_BLUE)
    slow.polygon([(-0.09, 0.11), (0.09, 0.11), (0.015, 0.0), (0.09, -0.11), (-0.09, -0.11), (-0.015, 0.0)],
                 fill=PAL["white"], stroke=INK, sw=0.012)
    slow.polygon([(-0.05, -0.09), (0.05, -0.09), (0.0, -0.035)], fill=SAFE_BLUE)
    save(slow, "effects")
    frozen = badge("EffectFrozen", "frozen: a snowflake badge; pivot at its centre", PAL["white"])
    snowflake(frozen, 0, 0, 0.12)
    save(frozen, "effects")
    burn = badge("EffectBurn", "burning: a flame badge; pivot at its centre", SAFE_ORANGE)
    burn.path([("M", 0, -0.12), ("C", -0.12, -0.1, -0.1, 0.02, -0.02, 0.13), ("C", 0.0, 0.05, 0.04, 0.02, 0.05, 0.06),
               ("C", 0.12, -0.02, 0.1, -0.1, 0, -0.12), ("Z",)], fill=PAL["fire"], stroke=INK, sw=0.012)
    burn.path([("M", 0, -0.1), ("C", -0.05, -0.08, -0.05, -0.02, -0.01, 0.03), ("C", 0.03, -0.02, 0.05, -0.07, 0, -0.1),
               ("Z",)], fill=PAL["fireCore"])
    save(burn, "effects")


# ---- headgear --------------------------------------------------------------

def dome(a, r, col, base=0.0):
    pts = arc_pts(0, base, r, 0, 180, 24)
    a.polygon(pts, fill=col, stroke=INK, sw=0.03)


def headgear(i, kind, col, note):
    a = Art(f"EnemyHelmet{i}", -0.52, 0.42, -0.40, 0.52, note=note)
    hl = light(col, 0.45)
    dk = dark(col, 0.3)
    if kind == "straw":
        # A burlap sack over the whole head, tied at the neck, straw sticking out on top.
        for x0, ang in ((-0.10, 110), (0.0, 88), (0.09, 70), (-0.18, 135)):
            dx, dy = math.cos(math.radians(ang)) * 0.2, math.sin(math.radians(ang)) * 0.2
            a.line(x0, 0.2, x0 + dx, 0.2 + dy, stroke=INK, sw=0.05)
            a.line(x0, 0.2, x0 + dx, 0.2 + dy, stroke=STRAW, sw=0.024)
        a.path(smooth_closed([(0.31, 0.0), (0.24, 0.22), (0.0, 0.31), (-0.24, 0.22), (-0.31, 0.0), (-0.26, -0.2),
                              (0.0, -0.29), (0.26, -0.2)], 0.9), fill="#C9A56E", stroke=INK, sw=0.03)
        for y in (0.12, -0.02, -0.16):
            a.line(-0.24, y, 0.24, y + 0.02, stroke="#B08A52", sw=0.012)
        for x in (0.04, 0.17):  # stitched cross eyes
            a.line(x - 0.035, 0.07, x + 0.035, 0.0, stroke=INK, sw=0.022)
            a.line(x - 0.035, 0.0, x + 0.035, 0.07, stroke=INK, sw=0.022)
        a.path([("M", 0.02, -0.1), ("Q", 0.1, -0.14, 0.2, -0.1)], stroke=INK, sw=0.018)
        for x in (0.06, 0.11, 0.16):
            a.line(x, -0.08, x, -0.15, stroke=INK, sw=0.012)
        a.rect(-0.22, -0.31, 0.44, 0.06, rx=0.03, fill=PAL["woodDark"], stroke=INK, sw=0.016)
    elif kind == "bandana":
        for t in ([("M", -0.2, 0.1), ("Q", -0.36, 0.12, -0.46, 0.0), ("L", -0.40, -0.04),
                   ("Q", -0.32, 0.05, -0.2, 0.04), ("Z",)],
                  [("M", -0.2, 0.06), ("Q", -0.30, -0.03, -0.36, -0.14), ("L", -0.30, -0.16),
                   ("Q", -0.26, -0.06, -0.18, 0.02), ("Z",)]):
            a.path(t, fill=col, stroke=INK, sw=0.022)
        cap = [("M", -0.255, 0.03)] + [("L",) + p for p in arc_pts(0, 0.03, 0.255, 180, 0, 16)[1:]] + [
            ("Q", 0.0, 0.12, -0.255, 0.03), ("Z",)]
        a.path(cap, fill=col, stroke=INK, sw=0.024)
        for x, y in ((-0.08, 0.17), (0.06, 0.2), (0.14, 0.11)):
            a.circle(x, y, 0.022, fill=light(col, 0.55))
        a.circle(-0.215, 0.07, 0.045, fill=dk, stroke=INK, sw=0.02)
    elif kind == "hood":
        outer = [(0.30, -0.18), (0.30, 0.12), (0.16, 0.30), (-0.06, 0.34), (-0.26, 0.26),
                 (-0.40, 0.06), (-0.46, -0.12), (-0.30, -0.30), (0.05, -0.32)]
        cmds = smooth_closed(outer, 0.9)
        face = [("M", 0.26, -0.14), ("C", 0.28, 0.12, 0.14, 0.24, 0.0, 0.22),
                ("C", -0.14, 0.20, -0.16, -0.04, -0.05, -0.2), ("C", 0.04, -0.28, 0.22, -0.26, 0.26, -0.14), ("Z",)]
        a.path(cmds + face, fill=col, stroke=INK, sw=0.026, evenodd=True)
        a.path([("M", -0.30, 0.16), ("Q", -0.38, 0.0, -0.36, -0.16)], stroke=hl, sw=0.02)
    elif kind in ("kettle", "plume", "spike", "horns"):
        if kind == "plume":
            plume = [("M", -0.02, 0.27), ("C", -0.10, 0.52, -0.34, 0.50, -0.46, 0.34),
                     ("C", -0.34, 0.40, -0.20, 0.36, -0.12, 0.26), ("Z",)]
            a.path(plume, fill="#D83A3A", stroke=INK, sw=0.022)
            a.path([("M", -0.06, 0.32), ("C", -0.14, 0.44, -0.28, 0.44, -0.38, 0.36)],
                   stroke="#F07A6A", sw=0.016)
        if kind == "horns":
            for sx, dx in ((-1, -0.02), (1, 0.02)):
                horn = [("M", sx * 0.14, 0.18), ("C", sx * 0.26 + dx, 0.26, sx * 0.34, 0.36, sx * 0.30, 0.50),
                        ("C", sx * 0.24, 0.40, sx * 0.16, 0.32, sx * 0.05, 0.27), ("Z",)]
                a.path(horn, fill="#F1E7CF", stroke=INK, sw=0.024)
                a.path([("M", sx * 0.17, 0.23), ("Q", sx * 0.24, 0.27, sx * 0.22, 0.31)],
                       stroke="#CBBE9F", sw=0.015)
        if kind == "spike":
            a.polygon([(-0.05, 0.26), (0.0, 0.46), (0.05, 0.26)], fill=col, stroke=INK, sw=0.022)
            a.circle(0, 0.27, 0.045, fill=PAL["gold"], stroke=INK, sw=0.018)
        dome(a, 0.275, col, base=0.02)
        a.path([("M", -0.18, 0.12), ("Q", -0.12, 0.22, 0.02, 0.25)], stroke=hl, sw=0.03)
        if kind == "kettle":
            a.ellipse(0, 0.02, 0.37, 0.045, fill=col, stroke=INK, sw=0.026)
        else:
            a.rect(-0.29, -0.02, 0.58, 0.07, rx=0.03, fill=dk, stroke=INK, sw=0.022)
            for x in (-0.2, -0.07, 0.07, 0.2):
                a.circle(x, 0.015, 0.014, fill=hl)
        if kind == "spike":
            a.polygon([(0.20, 0.0), (0.36, -0.04), (0.30, 0.03)], fill=dk, stroke=INK, sw=0.02)
    elif kind == "greathelm":
        a.rect(-0.285, -0.30, 0.57, 0.60, rx=0.16, fill=col, stroke=INK, sw=0.03)
        a.rect(-0.26, 0.20, 0.52, 0.07, rx=0.035, fill=hl)
        a.rect(0.0, 0.02, 0.29, 0.055, fill=INK)
        for y in (-0.08, -0.15):
            a.circle(0.18, y, 0.018, fill=INK)
        a.line(-0.285, -0.05, 0.0, -0.05, stroke=dark(col, 0.25), sw=0.02)
        a.polygon([(-0.06, 0.30), (0.0, 0.42), (0.06, 0.30)], fill=PAL["gold"], stroke=INK, sw=0.02)
    elif kind == "mask":
        for t in ([("M", -0.2, 0.06), ("Q", -0.34, 0.10, -0.48, -0.04), ("L", -0.42, -0.08),
                   ("Q", -0.32, 0.0, -0.2, 0.0), ("Z",)],
                  [("M", -0.2, 0.02), ("Q", -0.30, -0.08, -0.36, -0.22), ("L", -0.30, -0.22),
                   ("Q", -0.24, -0.10, -0.18, -0.03), ("Z",)]):
            a.path(t, fill=col, stroke=INK, sw=0.022)
        band = [("M", -0.25, -0.01), ("Q", 0.0, 0.06, 0.25, -0.01), ("L", 0.24, 0.10),
                ("Q", 0.0, 0.17, -0.24, 0.10), ("Z",)]
        a.path(band, fill=col, stroke=INK, sw=0.022)
        a.polygon([(0.08, 0.055), (0.19, 0.075), (0.17, 0.035)], fill=PAL["white"])
    elif kind == "kabuto":
        guard = [("M", -0.22, 0.10), ("C", -0.36, 0.06, -0.44, -0.06, -0.46, -0.18),
                 ("L", -0.34, -0.14), ("C", -0.30, -0.06, -0.22, -0.02, -0.12, 0.0), ("Z",)]
        a.path(guard, fill=col, stroke=INK, sw=0.024)
        a.path([("M", -0.24, 0.03), ("C", -0.32, -0.02, -0.38, -0.08, -0.40, -0.14)],
               stroke=dark(col, 0.3), sw=0.016)
        dome(a, 0.265, dark(col, 0.55), base=0.04)
        a.rect(-0.28, 0.0, 0.56, 0.06, rx=0.025, fill=col, stroke=INK, sw=0.02)
        crest = [("M", 0.06, 0.22), ("C", 0.10, 0.36, 0.22, 0.44, 0.34, 0.46),
                 ("C", 0.24, 0.40, 0.18, 0.32, 0.16, 0.22), ("Z",)]
        a.path(crest, fill=PAL["gold"], stroke=INK, sw=0.02)
        crest2 = [("M", 0.02, 0.22), ("C", -0.02, 0.36, -0.12, 0.44, -0.24, 0.48),
                  ("C", -0.14, 0.40, -0.08, 0.32, -0.06, 0.22), ("Z",)]
        a.path(crest2, fill=PAL["gold"], stroke=INK, sw=0.02)
        a.circle(0.06, 0.2, 0.04, fill=PAL["goldLight"], stroke=INK, sw=0.016)
    elif kind == "tricorn":
        crown = [("M", -0.22, 0.12), ("C", -0.24, 0.40, 0.22, 0.40, 0.20, 0.12), ("Z",)]
        a.path(crown, fill=col, stroke=INK, sw=0.024)
        brim = [("M", -0.44, 0.36), ("C", -0.36, 0.16, -0.20, 0.08, 0.0, 0.08),
                ("C", 0.20, 0.08, 0.32, 0.14, 0.40, 0.32), ("C", 0.30, 0.24, 0.18, 0.20, 0.0, 0.20),
                ("C", -0.20, 0.20, -0.34, 0.26, -0.44, 0.36), ("Z",)]
        a.path(brim, fill=col, stroke=INK, sw=0.024)
        a.path([("M", -0.41, 0.33), ("C", -0.32, 0.24, -0.18, 0.19, 0.0, 0.19),
                ("C", 0.18, 0.19, 0.28, 0.22, 0.37, 0.29)], stroke=PAL["gold"], sw=0.022)
        a.path([("M", -0.12, 0.3), ("Q", -0.02, 0.36, 0.1, 0.31)], stroke=light(col, 0.3), sw=0.02)
    elif kind == "feathers":
        for ang, c in ((150, "#F4F1E8"), (125, col), (100, "#F4F1E8"), (78, col)):
            with a.at(-0.12, 0.16, rot=ang - 90):
                f = [("M", 0, 0), ("C", -0.07, 0.12, -0.06, 0.26, 0.0, 0.36),
                     ("C", 0.06, 0.26, 0.07, 0.12, 0, 0), ("Z",)]
                a.path(f, fill=c, stroke=INK, sw=0.02)
                a.line(0, 0.02, 0, 0.3, stroke=dark(c, 0.35), sw=0.012)
                a.path([("M", -0.035, 0.27), ("Q", 0, 0.31, 0.035, 0.27)], stroke=INK, sw=0.02)
        band = [("M", -0.25, 0.04), ("Q", 0.0, 0.13, 0.25, 0.04), ("L", 0.24, 0.11),
                ("Q", 0.0, 0.21, -0.24, 0.11), ("Z",)]
        a.path(band, fill="#3C7DD9", stroke=INK, sw=0.022)
        for x in (-0.14, 0.0, 0.14):
            a.circle(x, 0.11 + (0.03 if x == 0 else 0.015), 0.022, fill=PAL["gold"])
    elif kind == "crown":
        pts = [(-0.22, 0.14), (-0.24, 0.40), (-0.12, 0.28), (0.0, 0.44), (0.12, 0.28), (0.24, 0.40),
               (0.22, 0.14)]
        a.polygon(pts, fill=PAL["gold"], stroke=INK, sw=0.026)
        a.rect(-0.23, 0.12, 0.46, 0.08, rx=0.02, fill=PAL["goldDeep"], stroke=INK, sw=0.02)
        for x, c in ((-0.12, "#D83A3A"), (0.0, "#3C7DD9"), (0.12, "#4CB05A")):
            a.circle(x, 0.16, 0.025, fill=c)
        for x, y in ((-0.24, 0.40), (0.0, 0.44), (0.24, 0.40)):
            a.circle(x, y, 0.03, fill=PAL["goldLight"], stroke=INK, sw=0.014)
        a.line(-0.16, 0.22, -0.08, 0.30, stroke=PAL["goldLight"], sw=0.02)
    save(a, "enemy")


def blindfold():
    a = Art("TargetBlindfold", -0.52, 0.32, -0.30, 0.30,
            note="the apple target's cloth over the eyes; pivot at the head centre")
    col = PAL["paper"]
    for t in ([("M", -0.2, 0.06), ("Q", -0.34, 0.08, -0.46, -0.06), ("L", -0.40, -0.10),
               ("Q", -0.30, -0.01, -0.2, 0.0), ("Z",)],
              [("M", -0.2, 0.02), ("Q", -0.28, -0.08, -0.32, -0.22), ("L", -0.26, -0.22),
               ("Q", -0.22, -0.10, -0.18, -0.03), ("Z",)]):
        a.path(t, fill=col, stroke=INK, sw=0.022)
    band = [("M", -0.25, -0.02), ("Q", 0.0, 0.05, 0.25, -0.02), ("L", 0.245, 0.09),
            ("Q", 0.0, 0.16, -0.245, 0.09), ("Z",)]
    a.path(band, fill=col, stroke=INK, sw=0.022)
    a.path([("M", -0.1, 0.05), ("Q", 0.0, 0.08, 0.2, 0.03)], stroke="#CFC8BA", sw=0.014)
    save(a, "enemy")


# ---- arrows ----------------------------------------------------------------

def flame(a, x, y, length, height, flicker=0):
    """Flame licking back (-x) from its front at (x, y): red, orange and yellow tongues."""
    for k, col, sc in ((0, PAL["fireDeep"], 1.0), (1, PAL["fire"], 0.74), (2, PAL["fireCore"], 0.46)):
        L, H = length * sc, height * sc
        w = 0.35 * flicker
        cmds = [("M", x, y),
                ("C", x - 0.01, y + H * 0.9, x - L * 0.3, y + H * 1.1, x - L * 0.55, y + H * (0.55 + w)),
                ("Q", x - L * 0.62, y + H * 0.9, x - L * 0.95, y + H * 0.5),
                ("Q", x - L * 0.75, y + H * 0.15, x - L, y - H * 0.05),
                ("Q", x - L * 0.7, y - H * 0.3, x - L * 0.78, y - H * (0.7 - w)),
                ("C", x - L * 0.4, y - H * 0.8, x - 0.01, y - H * 0.9, x, y), ("Z",)]
        a.path(cmds, fill=col, stroke=INK if k == 0 else None, sw=0.016)


def snowflake(a, x, y, r):
    for k in range(3):
        ang = math.radians(90 + 60 * k)
        dx, dy = math.cos(ang) * r, math.sin(ang) * r
        a.line(x - dx, y - dy, x + dx, y + dy, stroke=PAL["frostDeep"], sw=0.03)
    for k in range(3):
        ang = math.radians(90 + 60 * k)
        dx, dy = math.cos(ang) * r, math.sin(ang) * r
        a.line(x - dx, y - dy, x + dx, y + dy, stroke=PAL["white"], sw=0.013)


def arrow_art(a, look, flying=False):
    fx = EFFECT_COLOUR
    shaft = {"training": "#D4A86A", "steel": PAL["wood"], "barbed": PAL["woodLight"], "heavy": PAL["woodDark"],
             "poison": "#6B5A3A", "frost": "#BFD9E6", "ice": "#A8D8EE", "fire": PAL["woodDark"],
             "storm": "#4A3F6B", "golden": PAL["gold"]}[look]
    fletch = {"training": PAL["paper"], "steel": "#E0533D", "barbed": "#4CB05A", "heavy": "#3A3A44",
              "poison": "#7D4FB0", "frost": PAL["frostLight"], "ice": PAL["white"], "fire": "#F28C28",
              "storm": PAL["stormDeep"], "golden": PAL["paper"]}[look]
    head = {"training": "#9C8F7E", "steel": PAL["steel"], "barbed": PAL["steel"], "heavy": PAL["iron"],
            "poison": fx["venom"], "frost": fx["slow"], "ice": fx["freeze"], "fire": PAL["ironDark"],
            "storm": fx["thunder"], "golden": PAL["goldLight"]}[look]
    sw = 0.07 if look == "heavy" else 0.052
    if flying:
        # Motion streaks behind the tail, kept inside the canvas.
        for dy, ln in ((0.06, 0.10), (-0.05, 0.07)):
            a.line(ARROW_NOCK - 0.03, dy, ARROW_NOCK - 0.03 - ln, dy, stroke=PAL["white"], sw=0.02, opacity=0.6)
    # Fletching: two vanes, each with an ink edge.
    for sy in (1, -1):
        vane = [(ARROW_NOCK + 0.02, sy * 0.018), (0.03, sy * 0.018), (-0.03, sy * 0.105),
                (ARROW_NOCK - 0.02, sy * 0.115)]
        a.polygon(vane, fill=fletch, stroke=INK, sw=0.02)
        a.line(ARROW_NOCK + 0.02, sy * 0.07, -0.02, sy * 0.05, stroke=dark(fletch, 0.25), sw=0.012)
    a.line(ARROW_NOCK, 0, 0.88, 0, stroke=INK, sw=sw + 0.03, cap="butt")
    a.line(ARROW_NOCK + 0.01, 0, 0.88, 0, stroke=shaft, sw=sw, cap="butt")
    a.line(ARROW_NOCK + 0.03, sw * 0.22, 0.86, sw * 0.22, stroke=light(shaft, 0.35), sw=sw * 0.25, cap="butt")
    a.rect(ARROW_NOCK - 0.015, -0.03, 0.035, 0.06, fill=INK)
    if look == "heavy":
        pts = [(0.80, 0.0), (0.82, 0.11), (1.0, 0.0), (0.82, -0.11)]
    elif look == "ice":
        pts = [(0.80, 0.0), (0.86, 0.11), (1.02, 0.0), (0.86, -0.11)]
    elif look == "barbed":
        # Barbs sweep back from the head.
        pts = [(0.83, 0.0), (0.76, 0.10), (0.86, 0.06), (1.0, 0.0), (0.86, -0.06), (0.76, -0.10)]
    else:
        pts = [(0.83, 0.0), (0.845, 0.075), (1.0, 0.0), (0.845, -0.075)]
    if look == "fire":
        if flying:
            flame(a, 0.93, 0.0, 0.62, 0.16, flicker=1)
        else:
            flame(a, 0.93, 0.0, 0.36, 0.13)
    if look == "frost" and flying:
        # A cold mist the arrow drags behind it.
        for x, y, r in ((0.62, 0.06, 0.05), (0.42, -0.05, 0.045), (0.22, 0.045, 0.04)):
            a.circle(x, y, r, fill=fx["slow"], opacity=0.55)
    a.polygon(pts, fill=head, stroke=INK, sw=0.022)
    a.line(0.86, 0.0, 0.97, 0.0, stroke=light(head, 0.5), sw=0.014)
    if look == "ice":
        a.polygon([(0.86, 0.11), (0.9, 0.0), (0.86, -0.11), (0.82, 0.0)], fill=PAL["frostLight"])
        a.polygon([(0.9, 0.0), (1.02, 0.0), (0.86, 0.11)], fill=light(fx["freeze"], 0.3))
        a.polygon(pts, stroke=INK, sw=0.022)
        # Ice crusts the shaft behind the head.
        a.polygon([(0.64, 0.0), (0.70, 0.07), (0.80, 0.05), (0.80, -0.05), (0.70, -0.07)],
                  fill=fx["freeze"], stroke=INK, sw=0.016)
        for x, y, r in ((0.74, 0.105, 0.05), (0.66, -0.095, 0.04)):
            snowflake(a, x, y, r)
    if look == "frost":
        # Rime: white frost specks on the head and the shaft.
        for x, y, r in ((0.90, 0.03, 0.014), (0.87, -0.03, 0.012), (0.72, 0.035, 0.016), (0.56, -0.03, 0.014)):
            a.circle(x, y, r, fill=PAL["white"], stroke=fx["slow"], sw=0.008)
    if look == "poison":
        a.path(drop(0.90, -0.105, 0.022, -90, 0.03), fill=fx["venom"], stroke=INK, sw=0.012)
        if flying:
            a.path(drop(0.62, -0.08, 0.016, -135, 0.02), fill=fx["venom"], stroke=INK, sw=0.01)
            a.path(drop(0.40, -0.07, 0.014, -150, 0.018), fill=fx["venom"], stroke=INK, sw=0.01)
    if look == "storm":
        bolt = [(0.80, 0.16), (0.74, 0.03), (0.79, 0.035), (0.72, -0.15), (0.86, 0.07), (0.81, 0.065),
                (0.86, 0.16)]
        a.polygon(bolt, fill=fx["thunder"], stroke=INK, sw=0.016)
        if flying:
            a.polyline([(0.6, 0.09), (0.5, 0.06), (0.45, 0.1), (0.33, 0.07)], stroke=fx["thunder"], sw=0.02)
            a.polyline([(0.5, -0.08), (0.4, -0.05), (0.32, -0.09), (0.2, -0.06)], stroke=fx["thunder"], sw=0.018)
    if look == "golden":
        a.polygon(star(0.90, 0.11, 0.04, 0.012, 4), fill=PAL["white"])
        if flying:
            a.polygon(star(0.55, -0.09, 0.03, 0.01, 4), fill=PAL["goldLight"])
            a.polygon(star(0.25, 0.085, 0.025, 0.008, 4), fill=PAL["goldLight"])
    if look == "ice" and flying:
        for x, y, r in ((0.45, 0.08, 0.035), (0.22, -0.075, 0.03), (0.02, 0.06, 0.025)):
            snowflake(a, x, y, r)


def arrow_flies_own_sprite(look):
    """Effect arrows fly with their own ArrowFly sprite (flames, mist, sparks)."""
    return look in LOOK_EFFECT


def arrow_trail_colour(look):
    return EFFECT_COLOUR[LOOK_EFFECT[look]] if look in LOOK_EFFECT else {"heavy": "#E6E6E6"}.get(look, PAL["white"])


def arrows():
    for i, (look, note) in ARROWS.items():
        a = Art(f"Arrow{i}", -0.32, 1.08, -0.20, 0.20,
                note=f"{note}; nocked: nock 0.2 behind the pivot, tip 1.0 ahead (the stick anchor (1, 0))")
        arrow_art(a, look)
        save(a, "arrow")
        fly = os.path.join(TEX, f"ArrowFly{i}")
        if arrow_flies_own_sprite(look):
            f = Art(f"ArrowFly{i}", -0.32, 1.08, -0.20, 0.20,
                    note=f"in-flight {look} arrow; same frame and pivot as Arrow{i}")
            arrow_art(f, look, flying=True)
            save(f, "arrow")
        else:
            for ext in (".svg", ".sprite.json"):
                if os.path.exists(fly + ext):
                    os.remove(fly + ext)
        col = arrow_trail_colour(look)
        t = Art(f"ArrowTrail{i}", -1.2, 0.0, -0.06, 0.06,
                note="trail streak reaching back 1.2 from its right end (pivot); "
                     "put it at the arrow's nock, (-0.2, 0)")
        g = t.lingrad(0, 0, -1.2, 0, [(0, col, 0.75), (0.6, col, 0.3), (1, col, 0.0)])
        t.path([("M", 0.0, 0.04), ("L", -1.2, 0.008), ("L", -1.2, -0.008), ("L", 0.0, -0.04),
                ("Q", 0.03, 0, 0.0, 0.04), ("Z",)], fill=g)
        save(t, "arrow")
        point_arrow_prefab(i, look)


def point_arrow_prefab(i, look):
    """The arrow prefab flies with the sprite of its own look."""
    path = os.path.join(ROOT, "content", "Prefab", f"Arrow{i}.prefab.json")
    if not os.path.exists(path):
        return
    with open(path, encoding="utf-8") as f:
        text = f.read()
    data = json.loads(text)
    sprite = f"Texture2D/ArrowFly{i}" if arrow_flies_own_sprite(look) else f"Texture2D/Arrow{i}"
    for child in data.get("children", []):
        if child.get("name") == "Shaft":
            for sub in child.get("children", []):
                for comp in sub.get("components", []):
                    if comp.get("type") == "SpriteRenderer":
                        comp["sprite"] = sprite
    out = json.dumps(data, indent=1, ensure_ascii=False) + "\n"
    if out != text:
        with open(path, "w", encoding="utf-8") as f:
            f.write(out)


# ---- effects ---------------------------------------------------------------

def blood():
    sets = ((" ", PAL["blood"], PAL["bloodDark"]), ("Player", PAL["bloodHero"], PAL["bloodHeroDark"]))
    sizes = (("01", 0.45, 7, "small"), ("02", 0.75, 11, "middle"), ("03", 1.15, 16, "large (head hit)"))
    for suffix, col, dk in sets:
        suffix = suffix.strip()
        for num, size, n, label in sizes:
            a = Art(f"Blood{num}{suffix}", -0.22 * size, size, -0.55 * size, 0.55 * size,
                    note=f"{label} burst, {'hero' if suffix else 'enemy'} set: sprays along +x from the "
                         "wound (pivot); the fighter turns it to the arrow's angle + 130")
            r = rng(int(size * 1000) + (7 if suffix else 0))
            edge = 0.012 * size + 0.008
            # Main spurt: a comet from the wound, then droplets fanning out, smaller further out.
            for ang, ln in ((0, 0.42), (r.uniform(14, 24), 0.30), (-r.uniform(14, 24), 0.28)):
                cx, cy = math.cos(math.radians(ang)) * ln * size, math.sin(math.radians(ang)) * ln * size
                a.path(drop(cx, cy, 0.075 * size * (ln / 0.42), ang, ln * size * 0.75), fill=dk,
                       stroke=INK, sw=edge)
            a.path(blob(0.02 * size, 0.0, 0.1 * size, 9, 0.28, r, squash=0.85), fill=dk, stroke=INK, sw=edge)
            for ang, ln in ((0, 0.42), (18, 0.28), (-18, 0.26)):
                cx, cy = math.cos(math.radians(ang)) * ln * size, math.sin(math.radians(ang)) * ln * size
                a.path(drop(cx, cy, 0.05 * size * (ln / 0.42), ang, ln * size * 0.6), fill=col)
            a.path(blob(0.03 * size, 0.0, 0.07 * size, 8, 0.2, r), fill=col)
            for k in range(n):
                ang = r.uniform(-32, 32)
                dist = (0.3 + 0.62 * (k + r.random()) / n) * size
                rad = max(0.018, 0.06 * size * (1.15 - dist / size) * r.uniform(0.7, 1.1))
                cx = math.cos(math.radians(ang)) * dist
                cy = math.sin(math.radians(ang)) * dist
                cy = max(-0.5 * size + rad, min(0.5 * size - rad, cy))
                a.path(drop(cx, cy, rad, ang, rad * r.uniform(1.2, 2.8)), fill=col if k % 3 else dk,
                       stroke=INK, sw=0.012)
                if rad > 0.04:
                    a.circle(cx + rad * 0.25, cy + rad * 0.3, rad * 0.28, fill=light(col, 0.45))
            a.circle(0.05 * size, 0.03 * size, 0.025 * size, fill=light(col, 0.45))
            save(a, "blood")
        d = Art(f"BloodDrop{suffix}", -0.08, 0.06, -0.05, 0.05,
                note="single droplet for particles; round end at the pivot, tail to -x")
        d.path(drop(0.0, 0.0, 0.035, 0, 0.04), fill=col, stroke=INK, sw=0.01)
        d.circle(0.008, 0.012, 0.01, fill=light(col, 0.45))
        save(d, "blood")


def boom():
    a = Art("BoomFlash", -0.62, 0.62, -0.62, 0.62, note="explosion flash of the delayed damage")
    a.polygon(star(0, 0, 0.6, 0.34, 11, rot=8), fill=PAL["fireDeep"], stroke=INK, sw=0.03)
    a.polygon(star(0, 0, 0.46, 0.26, 9, rot=20), fill=PAL["fire"])
    a.circle(0, 0, 0.22, fill=a.radgrad(0, 0, 0.24, [(0, PAL["white"]), (0.5, PAL["fireCore"]), (1, PAL["fireCore"], 0.9)]))
    save(a, "boom")
    s = Art("BoomSmoke", -0.42, 0.42, -0.32, 0.36, note="smoke puff left after the flash")
    for x, y, r in ((-0.2, -0.08, 0.18), (0.18, -0.06, 0.2), (0.0, 0.1, 0.24), (-0.1, -0.12, 0.16)):
        s.circle(x, y, r, fill="#8F8C88", stroke=INK, sw=0.02)
    for x, y, r in ((-0.2, -0.08, 0.18), (0.18, -0.06, 0.2), (0.0, 0.1, 0.24), (-0.1, -0.12, 0.16)):
        s.circle(x - 0.02, y + 0.03, r * 0.78, fill="#B9B6B0")
    save(s, "boom")
    for k, (col, n) in enumerate(((PAL["fire"], 5), (PAL["fireCore"], 4), (PAL["ironDark"], 6)), 1):
        e = Art(f"BoomEmber{k}", -0.09, 0.09, -0.09, 0.09, note="burst fragment (ember / debris)")
        r = rng(100 + k)
        pts = [(math.cos(2 * math.pi * i / n) * 0.07 * r.uniform(0.6, 1.0),
                math.sin(2 * math.pi * i / n) * 0.07 * r.uniform(0.6, 1.0)) for i in range(n)]
        e.polygon(pts, fill=col, stroke=INK, sw=0.016)
        save(e, "boom")


def apple():
    a = Art("Apple", -0.2, 0.2, 0.0, 0.42, note="the apple; pivot at its bottom, set on the head's top")
    a.path([("M", 0.0, 0.30), ("C", -0.06, 0.36, -0.19, 0.34, -0.19, 0.19), ("C", -0.19, 0.06, -0.09, 0.01, -0.04, 0.02),
            ("C", -0.02, 0.03, 0.02, 0.03, 0.04, 0.02), ("C", 0.09, 0.01, 0.19, 0.06, 0.19, 0.19),
            ("C", 0.19, 0.34, 0.06, 0.36, 0.0, 0.30), ("Z",)],
           fill=a.radgrad(-0.06, 0.22, 0.22, [(0, "#FF6B5A"), (0.6, "#E0302A"), (1, "#B01F1F")]),
           stroke=INK, sw=0.025)
    a.path([("M", -0.12, 0.24), ("Q", -0.13, 0.14, -0.08, 0.09)], stroke="#FFB0A0", sw=0.025)
    a.path([("M", 0.0, 0.29), ("Q", 0.0, 0.35, 0.03, 0.39)], stroke=PAL["woodDeep"], sw=0.025)
    a.path([("M", 0.02, 0.34), ("C", 0.06, 0.40, 0.14, 0.41, 0.17, 0.37), ("C", 0.13, 0.32, 0.06, 0.31, 0.02, 0.34), ("Z",)],
           fill="#5DB548", stroke=INK, sw=0.016)
    save(a, "apple")
    chunks = (
        [(-0.08, -0.06), (0.08, -0.07), (0.06, 0.07), (-0.07, 0.05)],
        [(-0.07, -0.04), (0.09, -0.05), (0.0, 0.08)],
        [(-0.09, -0.02), (0.05, -0.07), (0.08, 0.04), (-0.03, 0.07)],
    )
    for k, pts in enumerate(chunks, 1):
        c = Art(f"AppleChunk{k}", -0.11, 0.11, -0.1, 0.1, note="apple fragment for the burst")
        c.polygon(pts, fill="#FFF3D6", stroke=INK, sw=0.016)
        c.polyline(pts[:2], stroke="#D8302A", sw=0.035)
        c.circle(0.0, 0.0, 0.012, fill="#5C3A1E")
        save(c, "apple")
    c = Art("AppleChunk4", -0.1, 0.1, -0.13, 0.13, note="apple core fragment")
    c.path([("M", -0.05, 0.1), ("Q", -0.01, 0.0, -0.05, -0.1), ("L", 0.05, -0.1), ("Q", 0.01, 0.0, 0.05, 0.1), ("Z",)],
           fill="#FFF3D6", stroke=INK, sw=0.016)
    c.line(-0.05, 0.1, 0.05, 0.1, stroke="#D8302A", sw=0.03)
    c.line(-0.05, -0.1, 0.05, -0.1, stroke="#D8302A", sw=0.03)
    c.line(0.0, 0.1, 0.02, 0.12, stroke=PAL["woodDeep"], sw=0.02)
    save(c, "apple")
    # Target stand behind the apple target: a straw boss on a wooden easel.
    t = Art("AppleStand", -0.72, 0.72, 0.0, 2.46, note="archery boss on an easel; pivot at its foot")
    for x0, x1 in ((-0.5, -0.14), (0.5, 0.14)):
        t.line(x0, 0.02, x1, 2.1, stroke=INK, sw=0.1)
        t.line(x0, 0.02, x1, 2.1, stroke=PAL["wood"], sw=0.06)
    t.line(0.0, 0.02, 0.0, 1.9, stroke=INK, sw=0.09)
    t.line(0.0, 0.02, 0.0, 1.9, stroke=PAL["woodDark"], sw=0.05)
    t.circle(0, 1.62, 0.66, fill="#E9D48A", stroke=INK, sw=0.04)
    for r, col in ((0.56, PAL["paper"]), (0.45, "#3A3A44"), (0.34, "#3C7DD9"), (0.23, "#E0533D"),
                   (0.12, PAL["gold"])):
        t.circle(0, 1.62, r, fill=col, stroke=INK if r < 0.5 else None, sw=0.012)
    save(t, "apple")


def feathers():
    for i, (kind, body, belly, wing, _beak) in BIRDS.items():
        a = Art(f"Feather{i}", -0.16, 0.16, -0.06, 0.06, note=f"{kind} feather, floats down after a bird strike")
        a.path([("M", -0.13, 0.0), ("C", -0.06, 0.06, 0.08, 0.06, 0.13, 0.0), ("C", 0.06, -0.05, -0.06, -0.05, -0.13, 0.0), ("Z",)],
               fill=body if i != 3 else wing, stroke=INK, sw=0.014)
        a.path([("M", -0.02, 0.0), ("C", 0.03, 0.03, 0.08, 0.025, 0.11, 0.0)], stroke=belly, sw=0.012)
        a.line(-0.15, 0.0, 0.11, 0.0, stroke=INK, sw=0.012)
        save(a, "bird")


def birds():
    frames = ((20, 1.0), (55, 0.8), (100, 0.62), (150, 0.92))
    for i, (kind, body, belly, wing, beak) in BIRDS.items():
        big = 1.15 if kind == "crow" else 1.0
        for f, (ang, length) in enumerate(frames):
            a = Art(f"Bird{i}_{f}", -0.42, 0.42, -0.36, 0.42,
                    note=f"{kind}, wing-beat frame {f} (0 wings up .. 3 wings down), facing +x")
            with a.at(0, 0, scale=big):
                a.polygon([(-0.16, 0.03), (-0.34, 0.11), (-0.36, 0.01), (-0.31, -0.07), (-0.15, -0.05)],
                          fill=wing, stroke=INK, sw=0.02)
                if f >= 2:  # far wing peeks out below when the near one is down
                    with a.at(0.0, 0.0, rot=ang + 25, sy=length * 0.7):
                        a.path([("M", 0.07, 0), ("Q", 0.06, 0.2, -0.12, 0.3), ("Q", -0.11, 0.13, -0.1, 0)],
                               fill=dark(wing, 0.3), stroke=INK, sw=0.02)
                a.ellipse(0.0, 0.0, 0.2, 0.13, fill=body, stroke=INK, sw=0.024)
                a.ellipse(0.05, -0.045, 0.12, 0.06, fill=belly)
                a.circle(0.17, 0.075, 0.1, fill=body, stroke=INK, sw=0.024)
                a.ellipse(0.04, -0.01, 0.16, 0.1, fill=body)
                a.polygon([(0.245, 0.1), (0.345, 0.07), (0.245, 0.035)], fill=beak, stroke=INK, sw=0.016)
                a.circle(0.2, 0.1, 0.028, fill=PAL["white"])
                a.circle(0.208, 0.1, 0.015, fill=INK)
                if kind == "bluebird":
                    a.ellipse(0.14, 0.02, 0.05, 0.03, fill="#F28C28")
                if kind == "canary":
                    pass
                with a.at(0.0, 0.04, rot=ang - 90 + 70, sy=length):
                    w = [("M", 0.07, 0), ("Q", 0.06, 0.22, -0.12, 0.32), ("L", -0.10, 0.26),
                         ("L", -0.14, 0.24), ("Q", -0.12, 0.12, -0.10, 0)]
                    a.path(w + [("Z",)], fill=wing, stroke=INK, sw=0.022)
                    if kind == "canary":
                        a.path([("M", 0.04, 0.1), ("Q", -0.02, 0.16, -0.08, 0.18)], stroke=PAL["paper"], sw=0.03)
                    else:
                        a.path([("M", 0.03, 0.08), ("Q", 0.0, 0.16, -0.08, 0.2)], stroke=light(wing, 0.3), sw=0.018)
            save(a, "bird")


def glows():
    a = Art("SupplyGlow", -1.2, 1.2, -1.2, 1.2, note="golden glow around a resupplied hero (centre pivot)")
    a.circle(0, 0, 1.15, fill=a.radgrad(0, 0, 1.15, [(0, PAL["goldLight"], 0.75), (0.55, PAL["gold"], 0.35),
                                                     (1, PAL["gold"], 0.0)]))
    a.circle(0, 0, 0.9, stroke=PAL["goldLight"], sw=0.05, opacity=0.8)
    save(a, "effect")
    p = Art("SupplyPlus", -0.24, 0.24, -0.24, 0.24, note="green plus rising from a resupply (health)")
    cross = [(-0.07, 0.2), (0.07, 0.2), (0.07, 0.07), (0.2, 0.07), (0.2, -0.07), (0.07, -0.07), (0.07, -0.2),
             (-0.07, -0.2), (-0.07, -0.07), (-0.2, -0.07), (-0.2, 0.07), (-0.07, 0.07)]
    p.polygon(cross, fill=PAL["healthGreen"], stroke=INK, sw=0.035)
    p.polygon([(-0.05, 0.18), (0.0, 0.18), (0.0, 0.09), (-0.05, 0.09)], fill=light(PAL["healthGreen"], 0.5))
    save(p, "effect")
    q = Art("SupplyArrows", -0.36, 0.36, -0.36, 0.36, note="bundle of arrows rising from a resupply")
    for ang in (-18, 0, 18):
        with q.at(0, -0.2, rot=90 + ang, scale=0.5):
            arrow_art(q, "steel")
    q.rect(-0.08, -0.12, 0.16, 0.07, rx=0.02, fill=PAL["gold"], stroke=INK, sw=0.018)
    save(q, "effect")
    r = Art("ReliveGlow", -1.3, 1.3, -1.3, 1.3, note="revive burst: rays and light (centre pivot)")
    g = r.radgrad(0, 0, 1.25, [(0, PAL["white"], 0.9), (0.4, "#BFF0FF", 0.45), (1, "#BFF0FF", 0.0)])
    for k in range(12):
        ang = k * 30
        w = 9 if k % 2 else 5
        p1 = (math.cos(math.radians(ang - w)) * 1.25, math.sin(math.radians(ang - w)) * 1.25)
        p2 = (math.cos(math.radians(ang + w)) * 1.25, math.sin(math.radians(ang + w)) * 1.25)
        r.polygon([(0, 0), p1, p2], fill=g)
    r.circle(0, 0, 0.55, fill=r.radgrad(0, 0, 0.55, [(0, PAL["white"], 0.95), (1, PAL["white"], 0.0)]))
    save(r, "effect")
    ring = Art("ReliveRing", -1.0, 1.0, -1.0, 1.0, note="ring that widens and fades at a revive")
    ring.circle(0, 0, 0.95, stroke=PAL["white"], sw=0.06, opacity=0.9)
    ring.circle(0, 0, 0.86, stroke="#BFF0FF", sw=0.03, opacity=0.7)
    save(ring, "effect")
    s = Art("Sparkle", -0.16, 0.16, -0.16, 0.16, note="four-point sparkle for glows and pickups")
    s.polygon(star(0, 0, 0.15, 0.035, 4), fill=PAL["white"], stroke=PAL["gold"], sw=0.014)
    s.circle(0, 0, 0.03, fill=PAL["goldLight"])
    save(s, "effect")


def freeze_burst():
    a = Art("FreezeBurst", -0.8, 0.8, -0.8, 0.8, note="ice shards bursting round a fighter's head as it freezes (centre pivot)")
    for k in range(8):
        ang = math.radians(22.5 + 45 * k)
        r0, r1 = 0.22, 0.72 if k % 2 == 0 else 0.52
        c, s = math.cos(ang), math.sin(ang)
        w = 0.09
        pts = [(c * r0 - s * w, s * r0 + c * w), (c * r1, s * r1), (c * r0 + s * w, s * r0 - c * w)]
        a.polygon(pts, fill=PAL["frost"], stroke=PAL["frostDeep"], sw=0.03)
        a.line(c * r0, s * r0, c * (r1 - 0.1), s * (r1 - 0.1), stroke=PAL["white"], sw=0.02)
    a.circle(0, 0, 0.2, fill=PAL["frostLight"], opacity=0.7)
    save(a, "effect")


def touch_circles():
    # "1" follows the finger (end of the drag), "2" marks where it began. The
    # code makes their sprites itself: whole texture, pivot at the lower-left,
    # 100 px = 1 unit, so the circle's centre is (0.5, 0.5) from the pivot.
    e = Art("1", 0.0, 1.0, 0.0, 1.0, note="touch circle at the end of the drag (the code pivots it at its lower-left)")
    e.circle(0.5, 0.5, 0.44, fill=e.radgrad(0.5, 0.5, 0.44, [(0, PAL["white"], 0.45), (0.7, PAL["white"], 0.18),
                                                            (1, PAL["white"], 0.05)]))
    e.circle(0.5, 0.5, 0.42, stroke=INK, sw=0.075, opacity=0.18)
    e.circle(0.5, 0.5, 0.42, stroke=PAL["white"], sw=0.05, opacity=0.85)
    e.circle(0.5, 0.5, 0.09, fill=PAL["white"], stroke=INK, sw=0.02, opacity=0.8)
    save(e, "touch")
    b = Art("2", 0.0, 1.0, 0.0, 1.0, note="touch circle at the start of the drag (pivoted like \"1\")")
    b.circle(0.5, 0.5, 0.40, fill=PAL["white"], opacity=0.1)
    b.circle(0.5, 0.5, 0.40, stroke=INK, sw=0.05, opacity=0.15)
    b.circle(0.5, 0.5, 0.40, stroke=PAL["white"], sw=0.03, opacity=0.7)
    b.circle(0.5, 0.5, 0.28, stroke=PAL["white"], sw=0.015, opacity=0.5)
    save(b, "touch")
    d = Art("AimDot", -0.07, 0.07, -0.07, 0.07, note="one dot of the aiming line, if drawn with sprites")
    d.circle(0, 0, 0.055, fill=PAL["white"], stroke=INK, sw=0.02, opacity=0.9)
    save(d, "touch")


def coin():
    a = Art("Coin", -0.26, 0.26, -0.26, 0.26, note="gold coin")
    a.circle(0, 0, 0.24, fill=PAL["goldDeep"], stroke=INK, sw=0.03)
    a.circle(0, 0.012, 0.2, fill=a.lingrad(0, 0.2, 0, -0.2, [(0, PAL["goldLight"]), (1, PAL["gold"])]))
    a.circle(0, 0.012, 0.15, stroke=PAL["goldDeep"], sw=0.02)
    a.polygon(star(0, 0.012, 0.1, 0.045, 5), fill=PAL["goldDeep"])
    a.path([("M", -0.14, 0.08), ("Q", -0.1, 0.16, 0.0, 0.18)], stroke=PAL["white"], sw=0.025, opacity=0.8)
    save(a, "coin")


# ---- scenery ---------------------------------------------------------------
BG_W, BG_H, BG_PPU = 40.0, 24.0, 51.2


def hills(a, base, amp, col, seed, n=7, x0=-20.0, x1=20.0, bottom=-12.0, smooth=True):
    r = rng(seed)
    pts = []
    steps = n * 4
    phase = r.uniform(0, 6.28)
    for i in range(steps + 1):
        x = x0 - 1 + (x1 - x0 + 2) * i / steps
        y = base + amp * (0.6 * math.sin(x * 0.32 + phase) + 0.4 * math.sin(x * 0.71 + phase * 1.7))
        pts.append((x, y))
    cmds = [("M", x0 - 1, bottom), ("L",) + pts[0]]
    for k in range(1, len(pts)):
        if smooth:
            p0, p1, p2 = pts[max(0, k - 2)], pts[k - 1], pts[k]
            p3 = pts[min(len(pts) - 1, k + 1)]
            cmds.append(("C", p1[0] + (p2[0] - p0[0]) / 6, p1[1] + (p2[1] - p0[1]) / 6,
                         p2[0] - (p3[0] - p1[0]) / 6, p2[1] - (p3[1] - p1[1]) / 6, p2[0], p2[1]))
        else:
            cmds.append(("L",) + pts[k])
    cmds += [("L", x1 + 1, bottom), ("Z",)]
    a.path(cmds, fill=col)


def cloud(a, x, y, s, col):
    """A flat cloud in one solid colour (overlapping translucent shapes would show their seams)."""
    for dx, dy, r in ((-0.9, 0, 0.55), (-0.2, 0.35, 0.75), (0.6, 0.15, 0.6), (1.1, -0.05, 0.42)):
        a.circle(x + dx * s, y + dy * s, r * s, fill=col)
    a.rect(x - 0.95 * s, y - 0.45 * s, 2.3 * s, 0.5 * s, rx=0.25 * s, fill=col)


def background(name, note, sky, sun, layers, extras=None):
    a = Art(name, -BG_W / 2, BG_W / 2, -BG_H / 2, BG_H / 2, ppu=BG_PPU, note=note)
    a.rect(-20, -12, 40, 24, fill=a.lingrad(0, 12, 0, -5, sky))
    if sun:
        x, y, r, col, glow = sun
        a.circle(x, y, r * 2.6, fill=a.radgrad(x, y, r * 2.6, [(0, glow, 0.55), (1, glow, 0.0)]))
        a.circle(x, y, r, fill=col)
    if extras:
        extras(a, "sky")
    for k, layer in enumerate(layers):
        hills(a, *layer[:5], smooth=layer[5] if len(layer) > 5 else True)
        if extras:
            extras(a, k)
    save(a, "background")


def backgrounds():
    def level_extras(a, stage):
        if stage == "sky":
            cloud(a, -9.5, 6.6, 1.3, "#F3F9FC")
            cloud(a, 6, 9.0, 1.0, "#EAF4FA")
            cloud(a, 14, 4.8, 0.8, "#F0F8FB")
        elif stage == 0:
            # A far keep on the hill: a quiet landmark.
            c = "#7FA98A"
            a.rect(8.6, -3.6, 1.6, 2.6, fill=c)
            a.rect(8.3, -1.2, 0.5, 0.8, fill=c)
            a.rect(10.0, -1.2, 0.5, 0.8, fill=c)
            a.polygon([(9.0, -1.0), (9.4, 0.3), (9.8, -1.0)], fill=c)
    background("BackgroundLevel", "campaign: clear day over green hills",
               [(0, "#5FA8DC"), (0.7, "#A9D6EE"), (1, PAL["skyHorizon"])],
               (-12.5, 8.0, 1.3, "#FFF4C9", "#FFF4C9"),
               [(-2.2, 1.2, PAL["hillFar"], 3, 6), (-3.6, 0.9, PAL["hillMid"], 5, 8),
                (-5.2, 0.6, "#7DB46F", 9, 9)], level_extras)

    def endless_extras(a, stage):
        if stage == "sky":
            for x, y, s, c in ((-13, 6.5, 1.1, "#C98AAE"), (10, 8.4, 0.9, "#9C6F9E")):
                cloud(a, x, y, s, c)
    background("BackgroundEndless", "endless: warm dusk, violet ridges",
               [(0, "#3B3A78"), (0.45, "#B0609A"), (0.8, "#F29A6B"), (1, "#FBD49A")],
               (4.0, -1.5, 2.2, "#FFE2A0", "#FFB36B"),
               [(-1.0, 1.8, "#A86A9A", 11, 5, False), (-3.0, 1.2, "#7E4E86", 12, 7),
                (-5.0, 0.7, "#5A3A6E", 13, 9)], endless_extras)

    def hunter_extras(a, stage):
        if stage != 0:
            return
        r = rng(41)
        for row, (base, col, h) in enumerate(((-2.6, "#8DB8A4", 2.2), (-4.2, "#6E9E86", 2.8))):
            x = -20.5
            while x < 20.5:
                hh = h * r.uniform(0.7, 1.1)
                w = hh * 0.42
                a.polygon([(x - w, base), (x, base + hh), (x + w, base)], fill=col)
                x += w * r.uniform(1.1, 1.6)
            a.rect(-20, -12, 40, base + 12.01, fill=col)
        a.rect(-20, -4.6, 40, 1.2, fill=PAL["white"], opacity=0.18)
    background("BackgroundHunter", "hunter: pale morning over pine woods; open sky for the birds",
               [(0, "#8CC4E0"), (0.75, "#DDEFE6"), (1, "#F4F2D8")],
               (11.0, 6.5, 1.0, "#FFF8DE", "#FFF3C0"),
               [(-1.6, 0.5, "#C6DFD2", 21, 6)], hunter_extras)

    def apple_extras(a, stage):
        if stage == "sky":
            cloud(a, -6, 8.5, 1.1, "#EEF7FB")
            cloud(a, 12, 7.0, 0.9, "#E6F3F8")
            return
        if stage != 1:
            return
        r = rng(77)
        for x in (-16.5, -11.0, -4.5, 3.5, 9.5, 15.5):
            y = -3.6 + r.uniform(-0.2, 0.3)
            a.rect(x - 0.14, y - 1.6, 0.28, 1.7, fill="#7F8F62")
            a.circle(x, y + 0.6, 1.0, fill="#86B878")
            a.circle(x - 0.6, y + 0.2, 0.7, fill="#86B878")
            a.circle(x + 0.6, y + 0.25, 0.72, fill="#86B878")
            for _ in range(5):
                a.circle(x + r.uniform(-0.9, 0.9), y + r.uniform(-0.1, 1.2), 0.09, fill="#E68A7A")
        for x in range(-20, 21, 2):
            a.rect(x - 0.06, -5.4, 0.12, 0.8, fill="#B89B74")
        a.rect(-20, -5.0, 40, 0.1, fill="#B89B74")
        a.rect(-20, -4.75, 40, 0.1, fill="#B89B74")
    background("BackgroundApple", "apple shot: orchard on a soft afternoon",
               [(0, "#7CC0E6"), (0.8, "#CBE9F0"), (1, "#EAF4DA")],
               (-14.0, 9.0, 1.1, "#FFF6D0", "#FFF6D0"),
               [(-2.5, 0.8, "#B9D9B0", 31, 6), (-4.8, 0.4, "#A2CC92", 32, 9)], apple_extras)

    def pvp_extras(a, stage):
        if stage in (0, 1):
            return
        if stage == "sky":
            r = rng(5)
            for _ in range(70):
                a.circle(r.uniform(-20, 20), r.uniform(0, 12), r.uniform(0.03, 0.08), fill=PAL["white"],
                         opacity=r.uniform(0.35, 0.9))
            return
        # Two banners on poles frame the duel without crowding the middle.
        for x, col in ((-15.5, "#3C7DD9"), (15.5, "#E0533D")):
            a.rect(x - 0.07, -5.5, 0.14, 6.5, fill="#2A2B44")
            a.polygon([(x, 0.9), (x + (1.4 if x < 0 else -1.4), 0.5), (x, 0.0)], fill=col, opacity=0.85)
    background("BackgroundPVP", "duel: moonlit night, dark ridges, blue and red banners",
               [(0, "#141A3A"), (0.6, "#2E3B6E"), (1, "#5A6A9A")],
               (10.5, 8.0, 1.0, "#F4F1E8", "#AFC3FF"),
               [(-1.5, 1.6, "#3A4472", 51, 5, False), (-3.4, 1.0, "#2C3560", 52, 7),
                (-5.2, 0.5, "#222A4E", 53, 9)], pvp_extras)


def ground():
    a = Art("Ground", -20.0, 20.0, -4.9, 0.1, ppu=BG_PPU,
            note="ground strip 40 wide; pivot on the walking line at the top centre")
    a.rect(-20, -4.9, 40, 4.72, fill=a.lingrad(0, 0, 0, -4.9, [(0, PAL["earth"]), (1, PAL["earthDark"])]))
    r = rng(9)
    for _ in range(40):
        x, y = r.uniform(-19.5, 19.5), r.uniform(-4.5, -0.8)
        a.ellipse(x, y, r.uniform(0.12, 0.3), r.uniform(0.07, 0.15), fill=dark(PAL["earth"], 0.18))
    cmds = [("M", -20, -0.45)]
    x = -20.0
    while x < 20:
        cmds.append(("Q", x + 0.25, -0.62, x + 0.5, -0.45))
        x += 0.5
    cmds += [("L", 20, 0.0), ("L", -20, 0.0), ("Z",)]
    a.path(cmds, fill=PAL["grass"])
    a.rect(-20, -0.12, 40, 0.12, fill=light(PAL["grass"], 0.2))
    for _ in range(70):
        x = r.uniform(-19.8, 19.8)
        h = r.uniform(0.07, 0.16)
        a.polygon([(x - 0.05, -0.02), (x, h - 0.02), (x + 0.05, -0.02)], fill=PAL["grass"])
    a.line(-20, 0.0, 20, 0.0, stroke=PAL["grassDark"], sw=0.05)
    save(a, "scenery")


def block():
    a = Art("Block", -0.5, 0.5, -0.5, 0.5, note="the movable block, 1 unit square; the level scales it")
    a.rect(-0.48, -0.48, 0.96, 0.96, rx=0.06, fill=PAL["woodDark"], stroke=INK, sw=0.04)
    a.rect(-0.40, -0.40, 0.80, 0.80, fill=PAL["wood"])
    for x in (-0.2, 0.0, 0.2):
        a.line(x, -0.40, x, 0.40, stroke=dark(PAL["wood"], 0.2), sw=0.012)
    a.line(-0.38, -0.38, 0.38, 0.38, stroke=PAL["woodDark"], sw=0.1)
    a.line(-0.38, -0.38, 0.38, 0.38, stroke=INK, sw=0.1, opacity=0.25)
    a.rect(-0.48, -0.48, 0.96, 0.96, rx=0.06, stroke=INK, sw=0.04)
    for x, y in ((-0.42, -0.42), (0.42, -0.42), (0.42, 0.42), (-0.42, 0.42)):
        a.circle(x, y, 0.025, fill=PAL["stoneLight"])
    save(a, "scenery")


# ---- all -------------------------------------------------------------------

def main():
    rig()
    for i, (col, label) in HEROES.items():
        wood = PAL["woodLight"] if i == -1 else dark(col, 0.22)
        tip = PAL["paper"] if i in (-1, 3) else light(col, 0.5)
        grip = PAL["woodDeep"] if i == -1 else light(col, 0.25)
        orn = PAL["goldLight"] if i >= 6 else None
        emblem = HERO_KIT[i][2]
        headband(f"HeroHeadband{i}", i, col, f"hero {i} headgear ({HERO_KIT[i][0]}); pivot at the head centre")
        scarf(f"HeroScarf{i}", i, col, f"hero {i} neckwear ({HERO_KIT[i][1]}); pivot at the knot on the neck (torso top)")
        bow(f"HeroBow{i}", wood, grip, tip, f"hero {i} bow; pivot at the grip (the hand)", orn, trim=emblem)
        platform(f"HeroPlatform{i}", col, f"hero {i} platform; pivot on its standing surface",
                 rim=PAL["gold"] if i >= 6 else None, emblem=emblem)
    for i, (kind, col, wood, scale, label) in ENEMIES.items():
        headgear(i, kind, col, f"enemy {i} {label}: {kind}; pivot at the head centre; prefab scale {scale}")
        grip = dark(col, 0.2) if kind != "crown" else PAL["goldDeep"]
        bow(f"EnemyBow{i}", wood, grip, PAL["paper"] if i < 9 else PAL["gold"],
            f"enemy {i} bow; pivot at the grip", PAL["gold"] if i in (9, 12) else None)
    straw_parts()
    blindfold()
    platform("EnemyPlatform", PAL["enemyTrim"], "enemy platform (dark red trim); pivot on its standing surface")
    health()
    health_safe()
    effect_icons()
    arrows()
    blood()
    boom()
    apple()
    birds()
    feathers()
    glows()
    freeze_burst()
    touch_circles()
    coin()
    ground()
    block()
    backgrounds()
    write_readme()
    write_gallery()
    print(f"{len(ASSETS)} sprites written to {os.path.relpath(TEX, ROOT)}")


def write_readme():
    path = os.path.join(ROOT, "content", "art", "README.md")
    with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "README.head.md")) as f:
        head = f.read()
    head, sounds = head.split("## Sounds", 1)
    lines = [head.rstrip() + "\n"]
    lines.append("\n## Palette\n\n| Name | Colour |\n|---|---|\n")
    for k, v in PAL.items():
        lines.append(f"| {k} | `{v}` |\n")
    lines.append("\n## Hero accents\n\n| Hero id | Accent | Look |\n|---|---|---|\n")
    for i, (c, label) in HEROES.items():
        lines.append(f"| {i} | `{c}` | {label}{'; gold rivets on the platform, gem on the bow' if i >= 6 else ''} |\n")
    lines.append("\n## Enemy kits\n\n| Enemy | Headgear | Accent | Suggested prefab scale | Look |\n|---|---|---|---|---|\n")
    for i, (kind, col, _w, scale, label) in ENEMIES.items():
        lines.append(f"| {i} | EnemyHelmet{i} ({kind}) + EnemyBow{i} | `{col}` | {scale} | {label} |\n")
    lines.append("\n## Arrow looks\n\n| Arrow id | Look |\n|---|---|\n")
    for i, (_look, note) in ARROWS.items():
        lines.append(f"| {i} | {note} |\n")
    lines.append("\n## Every sprite\n\nSize in pixels (the SVG's natural size), pivot as a fraction of the "
                 "size from the lower-left corner, pixels per unit, and the size in world units.\n\n"
                 "| Texture2D/… | Group | Pixels | Pivot | PPU | Units | Notes |\n|---|---|---|---|---|---|---|\n")
    for art, group in ASSETS:
        px, py = art.pivot
        lines.append(f"| {art.name} | {group} | {art.w}×{art.h} | ({px:.4g}, {py:.4g}) | {art.ppu:g} | "
                     f"{art.w / art.ppu:.3g}×{art.h / art.ppu:.3g} | {art.note} |\n")
    lines.append("\n## Sounds" + sounds)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write("".join(lines))


def _sprite(name, x, y, scale=1.0, order=0, rot=0.0, color=None):
    comp = {"type": "SpriteRenderer", "sprite": f"Texture2D/{name}", "sortingOrder": order}
    if color:
        comp["color"] = color
    o = {"name": name, "position": [round(x, 3), round(y, 3)], "components": [comp]}
    if scale != 1.0:
        o["scale"] = round(scale, 4)
    if rot:
        o["rotation"] = rot
    return o


def fighter(name, x, y, band, bow_name, arrow, platform_name, scarf_name=None, draw=0.0, aim=0.0,
            head_color="#000000", scale=1.0):
    """A standing archer built from the rig parts, as a prefab author would (gallery check only)."""
    hip = UPPER_LEG + LOWER_LEG
    sh = hip + SHOULDER
    neck = hip + TORSO
    pull = 0.35 * draw
    objs = []
    objs.append(_sprite(platform_name, 0, 0, order=0))
    objs.append({"name": "Health", "position": [-0.5, -0.30], "children": [
        _sprite("HealthBarBack", 0, 0, order=1), _sprite("HealthBarGreen", 0, 0, order=2),
        {"name": "BloodMask", "position": [0.6, 0], "scale": [8, 1], "components": [
            {"type": "SpriteRenderer", "sprite": "Texture2D/HealthBarMask", "sortingOrder": 3}]},
        _sprite("HealthBarShine", 0, 0, order=4)]})
    objs.append({"name": "legL", "position": [0, hip], "rotation": -14, "children": [
        _sprite("RigUpperLeg", 0, 0, order=10),
        {"name": "k", "position": [0, -UPPER_LEG], "rotation": 8, "children": [_sprite("RigLowerLeg", 0, 0, order=10)]}]})
    objs.append({"name": "legR", "position": [0, hip], "rotation": 18, "children": [
        _sprite("RigUpperLeg", 0, 0, order=10),
        {"name": "k", "position": [0, -UPPER_LEG], "rotation": -6, "children": [_sprite("RigLowerLeg", 0, 0, order=10)]}]})
    objs.append(_sprite("RigTorso", 0, hip, order=11))
    if scarf_name:
        objs.append(_sprite(scarf_name, 0, neck, order=12))
    head = [_sprite("RigHead", 0, 0, order=13, color=head_color)]
    if band:
        head.append(_sprite(band, 0, 0, order=14))
    objs.append({"name": "head", "position": [0, neck + NECK_TO_HEAD], "children": head})
    # Bow arm straight along the aim; the draw arm folds back to the string.
    reach = UPPER_ARM + LOWER_ARM
    string_x = reach + BOW_TIP_X - pull
    lean = math.degrees(math.atan2(pull, BOW_TIP_Y))  # how far the strings lean back
    len_s = math.hypot(BOW_TIP_Y, pull) / 0.5
    bowchain = {"name": "bow", "position": [LOWER_ARM, 0], "children": [
        _sprite(bow_name, 0, 0, order=16),
        {"name": "s1", "position": [BOW_TIP_X, BOW_TIP_Y], "rotation": -90 - lean, "scale": [len_s, 1],
         "children": [_sprite("BowString", 0, 0, order=15)]},
        {"name": "s2", "position": [BOW_TIP_X, -BOW_TIP_Y], "rotation": 90 + lean, "scale": [len_s, 1],
         "children": [_sprite("BowString", 0, 0, order=15)]},
        _sprite(arrow, -pull, 0, order=17)]}
    # Two-link reach for the draw hand: shoulder to the nock, elbow below.
    d = max(0.05, min(string_x, UPPER_ARM + LOWER_ARM - 1e-3))
    cos_a = (UPPER_ARM ** 2 + d ** 2 - LOWER_ARM ** 2) / (2 * UPPER_ARM * d)
    ang1 = -math.degrees(math.acos(max(-1.0, min(1.0, cos_a))))
    ex = UPPER_ARM * math.cos(math.radians(ang1))
    ey = UPPER_ARM * math.sin(math.radians(ang1))
    ang2 = math.degrees(math.atan2(-ey, d - ex)) - ang1
    objs.append({"name": "arms", "position": [0, sh], "rotation": aim, "children": [
        {"name": "armRT", "rotation": ang1, "children": [
            _sprite("RigUpperArm", 0, 0, order=12),
            {"name": "armRB", "position": [UPPER_ARM, 0], "rotation": ang2, "children": [
                _sprite("RigLowerArm", 0, 0, order=12)]}]},
        {"name": "armLT", "children": [_sprite("RigUpperArm", 0, 0, order=18),
                                       {"name": "armLB", "position": [UPPER_ARM, 0], "children": [
                                           _sprite("RigLowerArm", 0, 0, order=18), bowchain]}]}]})
    o = {"name": name, "position": [x, y], "children": objs}
    if scale != 1.0:
        o["scale"] = [scale, scale] if scale > 0 else [scale, -scale]
    return o


def write_gallery():
    """content/scenes/ArtGallery.json: every sprite on a grid plus assembled archers."""
    objs = [{"name": "Main Camera", "position": [0, 0, -10],
             "components": [{"type": "Camera", "orthographicSize": 10.5, "backgroundColor": "#8FC8E8"}]}]
    cell = 1.55
    cols = 22
    x0, y0 = -cols * cell / 2 + cell / 2, 9.6
    k = 0
    for art, group in ASSETS:
        if group == "background" or art.name == "Ground":
            continue
        w, h = art.w / art.ppu, art.h / art.ppu
        s = min(1.0, (cell * 0.92) / max(w, h))
        cx = x0 + (k % cols) * cell
        cy = y0 - (k // cols) * cell
        # Centre the picture in its cell whatever its pivot.
        mx = (art.x0 + art.x1) / 2
        my = (art.y0 + art.y1) / 2
        color = "#000000" if art.name == "RigHead" else None
        objs.append(_sprite(art.name, cx - mx * s, cy - my * s, s, color=color))
        k += 1
    rows = (k + cols - 1) // cols
    base = y0 - rows * cell - 2.3
    objs.append({"name": "Ground", "position": [0, base - 0.1], "components": [
        {"type": "SpriteRenderer", "sprite": "Texture2D/Ground", "sortingOrder": -5}]})
    xs = [-15, -11.5, -8, -4.5]
    for n, (hid, draw, aim) in enumerate(((1, 0.0, 0), (3, 0.6, 15), (6, 1.0, 30), (8, 1.0, -10))):
        objs.append(fighter(f"Hero{hid}", xs[n], base + 0.9, f"HeroHeadband{hid}", f"HeroBow{hid}",
                            f"Arrow{[1, 3, 4, 8][n]}", f"HeroPlatform{hid}", f"HeroScarf{hid}", draw, aim))
    for n, eid in enumerate((3, 5, 9, 12)):
        sc = ENEMIES[eid][3]
        objs.append(fighter(f"Enemy{eid}", 3 + n * 3.7, base + 0.9, f"EnemyHelmet{eid}", f"EnemyBow{eid}",
                            f"Arrow{[2, 5, 6, 7][n]}", "EnemyPlatform", None, 0.8 if n % 2 else 0.0, 10,
                            scale=-sc))
    path = os.path.join(ROOT, "content", "scenes", "ArtGallery.json")
    doc = {"_comment": "Every battle sprite on one screen, and a few archers put together from the rig "
                       "parts. Generated by tools/art/make_art.py; look at it with "
                       "quivra --headless --scene ArtGallery --frames 2 --screenshot FILE.",
           "objects": objs}
    with open(path, "w") as f:
        json.dump(doc, f, indent=1, ensure_ascii=False)
        f.write("\n")


if __name__ == "__main__":
    main()
