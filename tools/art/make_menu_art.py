#!/usr/bin/env python3
"""Writes the menu's art: content/Texture2D/Menu/*.svg, the sprites the menu code and the
tables name by path (Texture2D/Level_<d>, Level_g<d>, shop_watch, HeroIcon<id>,
ArrowIcon<id>, StoreIcon<id>), the sign-in pictures under content/SignViewPanel/ and the
rank panel's under content/RankPanel/.

    python3 tools/art/make_menu_art.py

The output is committed; the build never runs this. Change the art here, not in the SVG
files. It draws with the battle art's writer and palette (tools/art), so the menu shares
the game's look: flat fills, soft two-stop gradients, thick round ink edges.
"""

import math
import os
import sys

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, HERE)
from svgart import INK, Art, arc_pts, dark, light, mix, rng, star  # noqa: E402
from make_art import ARROWS, HEROES, PAL, arrow_art, arrow_flies_own_sprite, hero_headgear, hero_neckwear, cloud, flame, hills, snowflake  # noqa: E402

TEX = os.path.join(ROOT, "content", "Texture2D")
MENU = os.path.join(TEX, "Menu")
SIGN = os.path.join(ROOT, "content", "SignViewPanel")
RANK = os.path.join(ROOT, "content", "RankPanel")

WRITTEN = []


def save(art, folder=MENU):
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, art.name + ".svg"), "w") as f:
        f.write(art.svg())
    WRITTEN.append(os.path.relpath(os.path.join(folder, art.name), ROOT))


def px_art(name, w, h):
    """A canvas w x h pixels with its origin at the lower-left corner (1 unit = 100 px)."""
    return Art(name, 0, w / 100.0, 0, h / 100.0)


def rrect(a, x, y, w, h, r, **kw):
    a.rect(x, y, w, h, rx=r, **kw)


# ---- digits ----------------------------------------------------------------
# Bold rounded numerals drawn as strokes in a 0.6 x 0.9 box (x right, y up), each an ink
# stroke under a coloured one, with a thin light stroke for a glint.

GLYPHS = {
    "0": [[("M", 0.3, 0.9), ("C", 0.02, 0.9, 0.0, 0.55, 0.0, 0.45), ("C", 0.0, 0.3, 0.05, 0.0, 0.3, 0.0),
           ("C", 0.55, 0.0, 0.6, 0.3, 0.6, 0.45), ("C", 0.6, 0.6, 0.58, 0.9, 0.3, 0.9), ("Z",)]],
    "1": [[("M", 0.1, 0.7), ("L", 0.34, 0.9), ("L", 0.34, 0.0)], [("M", 0.12, 0.0), ("L", 0.54, 0.0)]],
    "2": [[("M", 0.04, 0.7), ("C", 0.1, 0.92, 0.5, 0.96, 0.56, 0.7), ("C", 0.6, 0.5, 0.3, 0.35, 0.02, 0.0),
           ("L", 0.6, 0.0)]],
    "3": [[("M", 0.04, 0.78), ("C", 0.16, 0.95, 0.56, 0.94, 0.55, 0.7), ("C", 0.54, 0.52, 0.36, 0.48, 0.22, 0.48),
           ("C", 0.4, 0.48, 0.6, 0.42, 0.6, 0.24), ("C", 0.6, -0.04, 0.12, -0.06, 0.0, 0.14)]],
    "4": [[("M", 0.44, 0.0), ("L", 0.44, 0.9), ("L", 0.0, 0.28), ("L", 0.62, 0.28)]],
    "5": [[("M", 0.56, 0.9), ("L", 0.1, 0.9), ("L", 0.05, 0.5), ("C", 0.3, 0.6, 0.62, 0.54, 0.6, 0.27),
           ("C", 0.58, -0.04, 0.14, -0.06, 0.0, 0.14)]],
    "6": [[("M", 0.52, 0.86), ("C", 0.2, 0.98, 0.0, 0.64, 0.0, 0.36), ("C", 0.0, 0.08, 0.14, 0.0, 0.31, 0.0),
           ("C", 0.5, 0.0, 0.6, 0.14, 0.6, 0.28), ("C", 0.6, 0.44, 0.48, 0.56, 0.3, 0.56),
           ("C", 0.14, 0.56, 0.04, 0.46, 0.02, 0.34)]],
    "7": [[("M", 0.0, 0.9), ("L", 0.6, 0.9), ("C", 0.4, 0.6, 0.26, 0.3, 0.22, 0.0)]],
    "8": [[("M", 0.3, 0.5), ("C", 0.08, 0.5, 0.04, 0.62, 0.04, 0.7), ("C", 0.04, 0.84, 0.16, 0.9, 0.3, 0.9),
           ("C", 0.44, 0.9, 0.56, 0.84, 0.56, 0.7), ("C", 0.56, 0.62, 0.52, 0.5, 0.3, 0.5),
           ("C", 0.06, 0.5, 0.0, 0.36, 0.0, 0.25), ("C", 0.0, 0.08, 0.16, 0.0, 0.3, 0.0),
           ("C", 0.44, 0.0, 0.6, 0.08, 0.6, 0.25), ("C", 0.6, 0.36, 0.54, 0.5, 0.3, 0.5), ("Z",)]],
    "9": [[("M", 0.08, 0.04), ("C", 0.4, -0.08, 0.6, 0.26, 0.6, 0.54), ("C", 0.6, 0.82, 0.46, 0.9, 0.29, 0.9),
           ("C", 0.1, 0.9, 0.0, 0.76, 0.0, 0.62), ("C", 0.0, 0.46, 0.12, 0.34, 0.3, 0.34),
           ("C", 0.46, 0.34, 0.56, 0.44, 0.58, 0.56)]],
}


def glyph(a, ch, x, y, scale, fill, edge=INK, glint=None):
    """Draws numeral `ch` with its box's lower-left at (x, y), `scale` units per box unit."""
    with a.at(x, y, scale=scale):
        for stroke in GLYPHS[ch]:
            a.path(stroke, stroke=edge, sw=0.3)
        for stroke in GLYPHS[ch]:
            a.path(stroke, stroke=fill, sw=0.17)
        if glint:
            for stroke in GLYPHS[ch]:
                a.path(stroke, stroke=glint, sw=0.05, opacity=0.9)


def number(a, text, cx, y, h, fill, edge=INK, glint=None):
    """A number centred on cx, its digits h tall from y up."""
    s = h / 0.9
    adv = 0.72 * s
    width = adv * (len(text) - 1) + 0.6 * s
    x0 = cx - width / 2
    for i, ch in enumerate(text):
        glyph(a, ch, x0 + i * adv, y, s, fill, edge, glint)


def digits():
    for d in "0123456789":
        # Open levels: white numerals with a cool glint on the wooden tiles.
        a = px_art(f"Level_{d}", 72, 96)
        glyph(a, d, 0.11, 0.13, 0.78, PAL["white"], glint="#DDEBF5")
        save(a, TEX)
        # Locked levels and the coin counter: gold.
        g = px_art(f"Level_g{d}", 72, 96)
        glyph(g, d, 0.11, 0.13, 0.78, PAL["gold"], glint=PAL["goldLight"])
        save(g, TEX)


# ---- panels, buttons, bars (9-sliced) ----------------------------------------

def board():
    """The dialogs' board: parchment in a wooden frame. Slice border 72 px."""
    a = px_art("Board", 240, 240)
    rrect(a, 0.04, 0.04, 2.32, 2.32, 0.36, fill=PAL["woodDark"], stroke=INK, sw=0.07)
    rrect(a, 0.12, 0.14, 2.16, 2.14, 0.3, fill=a.lingrad(0, 2.3, 0, 0.1, [(0, PAL["woodLight"]), (1, PAL["wood"])]))
    rrect(a, 0.34, 0.34, 1.72, 1.72, 0.16, fill=PAL["paper"], stroke=INK, sw=0.045)
    rrect(a, 0.4, 1.7, 1.6, 0.3, 0.12, fill=PAL["white"], opacity=0.45)
    for x, y in ((0.24, 0.24), (2.16, 0.24), (0.24, 2.16), (2.16, 2.16)):
        a.circle(x, y, 0.06, fill=PAL["gold"], stroke=INK, sw=0.02)
    save(a)


def card():
    """A list card: light parchment, a thin wooden edge. Slice border 60 px."""
    a = px_art("Card", 200, 240)
    rrect(a, 0.04, 0.04, 1.92, 2.32, 0.3, fill=PAL["wood"], stroke=INK, sw=0.06)
    rrect(a, 0.14, 0.16, 1.72, 2.1, 0.22, fill=a.lingrad(0, 2.3, 0, 0.1, [(0, "#FFFBF0"), (1, "#EFE6D2")]))
    rrect(a, 0.14, 0.16, 1.72, 2.1, 0.22, stroke=dark(PAL["wood"], 0.2), sw=0.02)
    save(a)


def card_selected():
    """The chosen card's glowing gold frame (no centre). Slice border 60 px."""
    a = px_art("CardSelected", 200, 240)
    rrect(a, 0.03, 0.03, 1.94, 2.34, 0.32, stroke=PAL["goldDeep"], sw=0.1)
    rrect(a, 0.03, 0.03, 1.94, 2.34, 0.32, stroke=PAL["gold"], sw=0.06)
    rrect(a, 0.03, 0.03, 1.94, 2.34, 0.32, stroke=PAL["goldLight"], sw=0.02)
    save(a)


BUTTONS = {
    "Green": ("#4FBF5A", "#2F8E3A"),
    "Orange": ("#F7A63B", "#C9741C"),
    "Blue": ("#3F9BE0", "#2566A8"),
    "Red": ("#E0533D", "#A3301F"),
    "Purple": ("#8A5CD6", "#5B3A9E"),
    "Teal": ("#2BB3A8", "#1B7D75"),
    "Wood": (PAL["woodLight"], PAL["woodDark"]),
    "Grey": ("#A39C90", "#6F695F"),
}


def buttons():
    """Pill buttons, 200 x 100, slice border 44 px all round."""
    for name, (top, bottom) in BUTTONS.items():
        a = px_art(f"Button{name}", 200, 100)
        rrect(a, 0.04, 0.04, 1.92, 0.92, 0.4, fill=dark(bottom, 0.25), stroke=INK, sw=0.06)
        rrect(a, 0.07, 0.13, 1.86, 0.8, 0.36, fill=a.lingrad(0, 0.9, 0, 0.15, [(0, light(top, 0.12)), (1, top)]))
        rrect(a, 0.2, 0.64, 1.6, 0.18, 0.09, fill=PAL["white"], opacity=0.35)
        save(a)


def coin_bar():
    """The coin counter's dark pill. Slice border 40 px."""
    a = px_art("CoinBar", 200, 84)
    rrect(a, 0.04, 0.04, 1.92, 0.76, 0.38, fill="#2B2B33", stroke=INK, sw=0.05, opacity=0.85)
    rrect(a, 0.1, 0.44, 1.8, 0.28, 0.14, fill=PAL["white"], opacity=0.12)
    save(a)


def stripe():
    """A soft row stripe (rank rows, sign slots' base). Slice border 30 px."""
    a = px_art("Stripe", 120, 80)
    rrect(a, 0.02, 0.02, 1.16, 0.76, 0.2, fill="#FFF6DE", stroke=dark(PAL["wood"], 0.1), sw=0.02)
    save(a)


# ---- icons -------------------------------------------------------------------

def round_button(name, base, draw):
    a = px_art(name, 128, 128)
    c = 0.64
    a.circle(c, c - 0.02, 0.58, fill=dark(base, 0.35), stroke=INK, sw=0.05)
    a.circle(c, c + 0.02, 0.53, fill=a.lingrad(0, 1.2, 0, 0.1, [(0, light(base, 0.15)), (1, base)]))
    a.path([("M", 0.26, 0.86), ("Q", 0.4, 1.08, 0.7, 1.1)], stroke=PAL["white"], sw=0.06, opacity=0.5)
    draw(a, c, c + 0.02)
    save(a)


def icons():
    wood = PAL["wood"]

    def back(a, x, y):
        a.path([("M", x + 0.26, y), ("L", x - 0.24, y), ("M", x - 0.04, y + 0.22), ("L", x - 0.26, y),
                ("L", x - 0.04, y - 0.22)], stroke=INK, sw=0.2)
        a.path([("M", x + 0.26, y), ("L", x - 0.24, y), ("M", x - 0.04, y + 0.22), ("L", x - 0.26, y),
                ("L", x - 0.04, y - 0.22)], stroke=PAL["white"], sw=0.1)

    def close(a, x, y):
        for sw, col in ((0.2, INK), (0.1, PAL["white"])):
            a.line(x - 0.2, y - 0.2, x + 0.2, y + 0.2, stroke=col, sw=sw)
            a.line(x - 0.2, y + 0.2, x + 0.2, y - 0.2, stroke=col, sw=sw)

    def store(a, x, y):
        # A shopping cart.
        a.polyline([(x - 0.34, y + 0.24), (x - 0.22, y + 0.24), (x - 0.12, y - 0.14), (x + 0.24, y - 0.14),
                    (x + 0.32, y + 0.12), (x - 0.17, y + 0.12)], stroke=INK, sw=0.13)
        a.polyline([(x - 0.34, y + 0.24), (x - 0.22, y + 0.24), (x - 0.12, y - 0.14), (x + 0.24, y - 0.14),
                    (x + 0.32, y + 0.12), (x - 0.17, y + 0.12)], stroke=PAL["white"], sw=0.06)
        a.polygon([(x - 0.15, y + 0.08), (x + 0.27, y + 0.08), (x + 0.21, y - 0.1), (x - 0.1, y - 0.1)],
                  fill=PAL["gold"])
        for cx in (x - 0.08, x + 0.2):
            a.circle(cx, y - 0.26, 0.07, fill=PAL["white"], stroke=INK, sw=0.04)

    def speaker(a, x, y):
        a.polygon([(x - 0.3, y - 0.1), (x - 0.3, y + 0.1), (x - 0.16, y + 0.1), (x + 0.02, y + 0.26),
                   (x + 0.02, y - 0.26), (x - 0.16, y - 0.1)], fill=PAL["white"], stroke=INK, sw=0.04)

    def info(a, x, y):
        a.circle(x, y + 0.2, 0.07, fill=PAL["white"], stroke=INK, sw=0.03)
        a.line(x, y - 0.24, x, y + 0.04, stroke=INK, sw=0.18)
        a.line(x, y - 0.24, x, y + 0.04, stroke=PAL["white"], sw=0.09)

    def quit_(a, x, y):
        pts = arc_pts(x, y - 0.02, 0.24, 120, 420, 20)
        a.polyline(pts, stroke=INK, sw=0.16)
        a.polyline(pts, stroke=PAL["white"], sw=0.07)
        a.line(x, y - 0.02, x, y + 0.3, stroke=INK, sw=0.16)
        a.line(x, y - 0.02, x, y + 0.3, stroke=PAL["white"], sw=0.07)

    def rank(a, x, y):
        a.path([("M", x - 0.2, y + 0.26), ("L", x + 0.2, y + 0.26), ("Q", x + 0.2, y - 0.08, x, y - 0.1),
                ("Q", x - 0.2, y - 0.08, x - 0.2, y + 0.26), ("Z",)], fill=PAL["gold"], stroke=INK, sw=0.04)
        a.rect(x - 0.04, y - 0.22, 0.08, 0.13, fill=PAL["goldDeep"], stroke=INK, sw=0.03)
        rrect(a, x - 0.16, y - 0.3, 0.32, 0.09, 0.03, fill=PAL["gold"], stroke=INK, sw=0.03)

    def share(a, x, y):
        pts = [(x - 0.2, y), (x + 0.18, y + 0.2), (x + 0.18, y - 0.2)]
        a.line(*pts[0], *pts[1], stroke=INK, sw=0.06)
        a.line(*pts[0], *pts[2], stroke=INK, sw=0.06)
        for px_, py_ in pts:
            a.circle(px_, py_, 0.09, fill=PAL["white"], stroke=INK, sw=0.035)

    def gear(a, x, y):
        # Eight teeth round a ring: the settings.
        teeth = []
        for k in range(16):
            ang = math.radians(k * 22.5 + 11.25)
            r = 0.31 if k % 2 == 0 else 0.22
            teeth.append((x + r * math.cos(ang), y + r * math.sin(ang)))
        a.polygon(teeth, fill=PAL["white"], stroke=INK, sw=0.04)
        a.circle(x, y, 0.1, fill="#5A6470", stroke=INK, sw=0.03)

    round_button("IconBack", wood, back)
    round_button("IconSettings", "#5A6470", gear)
    round_button("IconClose", "#E0533D", close)
    round_button("IconStore", "#3F9BE0", store)
    round_button("IconSound", "#2BB3A8", speaker)
    round_button("IconInfo", "#8A5CD6", info)
    round_button("IconQuit", "#A39C90", quit_)
    round_button("IconRank", "#F28C28", rank)
    round_button("IconShare", "#4FBF5A", share)

    # The sound toggle's "on" graphic: waves beside the speaker (drawn over IconSound).
    a = px_art("SoundWaves", 128, 128)
    for r in (0.16, 0.3):
        pts = arc_pts(0.7, 0.66, r, -45, 45, 10)
        a.polyline(pts, stroke=INK, sw=0.09)
        a.polyline(pts, stroke=PAL["white"], sw=0.04)
    save(a)
    lock()


def lock():
    a = px_art("IconLock", 96, 112)
    a.path([("M", 0.26, 0.56), ("L", 0.26, 0.74), ("Q", 0.26, 1.02, 0.48, 1.02), ("Q", 0.7, 1.02, 0.7, 0.74),
            ("L", 0.7, 0.56)], stroke=INK, sw=0.14)
    a.path([("M", 0.26, 0.56), ("L", 0.26, 0.74), ("Q", 0.26, 1.02, 0.48, 1.02), ("Q", 0.7, 1.02, 0.7, 0.74),
            ("L", 0.7, 0.56)], stroke=PAL["steel"], sw=0.07)
    rrect(a, 0.1, 0.06, 0.76, 0.56, 0.1, fill=a.lingrad(0, 0.6, 0, 0.06, [(0, PAL["goldLight"]), (1, PAL["gold"])]),
          stroke=INK, sw=0.04)
    a.circle(0.48, 0.38, 0.07, fill=INK)
    a.line(0.48, 0.34, 0.48, 0.18, stroke=INK, sw=0.06)
    save(a)


# ---- the main menu ----------------------------------------------------------

def background():
    W, H = 19.2, 10.8
    a = Art("MenuBackground", 0, W, 0, H)
    a.rect(0, 0, W, H, fill=a.lingrad(0, H, 0, 3.0, [(0, PAL["skyTop"]), (1, PAL["skyHorizon"])]))
    sx, sy = 3.2, 8.6
    a.circle(sx, sy, 2.2, fill=a.radgrad(sx, sy, 2.2, [(0, "#FFF6C8", 0.7), (1, "#FFF6C8", 0.0)]))
    a.circle(sx, sy, 0.8, fill="#FFF1B0")
    cloud(a, 6.2, 8.9, 0.9, "#F6FAFC")
    cloud(a, 13.6, 9.6, 0.7, "#EEF6FA")
    cloud(a, 17.4, 7.8, 0.55, "#F3F8FB")
    with a.at(9.6, 0):
        hills(a, 4.3, 0.5, PAL["hillFar"], 11, x0=-10.2, x1=10.2, bottom=0)
        hills(a, 3.2, 0.45, PAL["hillMid"], 12, x0=-10.2, x1=10.2, bottom=0)
        hills(a, 2.0, 0.22, PAL["grass"], 13, x0=-10.2, x1=10.2, bottom=0)
    a.rect(0, 0, W, 1.3, fill=a.lingrad(0, 1.3, 0, 0, [(0, PAL["grass"]), (1, PAL["grassDark"])]))
    # A fence along the range.
    for i in range(25):
        x = 0.4 + i * 0.8
        a.rect(x - 0.06, 1.3, 0.12, 0.62, rx=0.04, fill=PAL["woodLight"], stroke=INK, sw=0.03)
    for y in (1.5, 1.76):
        a.line(0, y, W, y, stroke=INK, sw=0.1)
        a.line(0, y, W, y, stroke=PAL["woodLight"], sw=0.055)
    # Trees on the left, targets on the right: the range.
    for x, y, r, col in ((0.9, 2.6, 0.9, "#4E8A45"), (1.9, 2.4, 0.7, "#5E9C52"), (18.4, 2.5, 0.8, "#4E8A45")):
        a.rect(x - 0.09, y - 1.1, 0.18, 1.0, fill=PAL["woodDark"], stroke=INK, sw=0.03)
        a.circle(x, y, r, fill=col, stroke=INK, sw=0.04)
        a.circle(x - r * 0.3, y + r * 0.3, r * 0.35, fill=light(col, 0.15))
    for x, y, s in ((15.6, 2.55, 0.62), (17.1, 2.35, 0.5)):
        a.line(x - s * 0.5, y - s * 1.6, x, y, stroke=INK, sw=0.1)
        a.line(x + s * 0.5, y - s * 1.6, x, y, stroke=INK, sw=0.1)
        a.line(x - s * 0.5, y - s * 1.6, x, y, stroke=PAL["wood"], sw=0.05)
        a.line(x + s * 0.5, y - s * 1.6, x, y, stroke=PAL["wood"], sw=0.05)
        for k, col in enumerate(("#F4F1E8", "#E0533D", "#F4F1E8", "#E0533D", PAL["gold"])):
            a.circle(x, y + s * 0.3, s * (1.0 - k * 0.19), fill=col, stroke=INK, sw=0.03)
    with a.at(15.9, 3.0, rot=200, scale=0.6):
        arrow_art(a, "steel")
    save(a)


def mode_icons():
    # Level: a target with two arrows in it.
    a = px_art("ModeLevel", 300, 300)
    for k, col in enumerate(("#F4F1E8", "#E0533D", "#F4F1E8", "#E0533D", PAL["gold"])):
        a.circle(1.45, 1.45, 1.2 - k * 0.23, fill=col, stroke=INK, sw=0.05)
    for ang, y in ((200, 1.6), (165, 1.25)):
        with a.at(1.5, y, rot=ang, scale=1.25):
            arrow_art(a, "steel")
    save(a)
    # Endless: an hourglass under a sweep of arrows.
    a = px_art("ModeEndless", 300, 300)
    a.circle(1.5, 1.5, 1.25, fill="#2E4E8C", stroke=INK, sw=0.05)
    a.polygon([(1.0, 2.3), (2.0, 2.3), (1.58, 1.5), (2.0, 0.7), (1.0, 0.7), (1.42, 1.5)],
              fill=PAL["frostLight"], stroke=INK, sw=0.05)
    a.polygon([(1.14, 2.1), (1.86, 2.1), (1.5, 1.62)], fill=PAL["gold"])
    a.polygon([(1.5, 1.2), (1.9, 0.76), (1.1, 0.76)], fill=PAL["gold"])
    for y in (0.7, 2.3):
        rrect(a, 0.86, y - 0.08, 1.28, 0.16, 0.06, fill=PAL["wood"], stroke=INK, sw=0.04)
    for i in range(3):
        a.polygon(star(0.7 + i * 0.8, 2.5 - (i % 2) * 0.2, 0.1, 0.04, 4), fill=PAL["goldLight"])
    save(a)
    # PVP: two bows crossed, a spark where they meet.
    a = px_art("ModePVP", 300, 300)
    a.circle(1.5, 1.5, 1.25, fill="#8C2E3A", stroke=INK, sw=0.05)
    for rot, col in ((35, "#3F9BE0"), (-35, "#E0533D")):
        with a.at(1.5, 1.5, rot=rot, scale=1.9):
            half = [("M", -0.2, 0.5), ("C", -0.04, 0.47, 0.03, 0.22, 0.0, 0.0), ("C", 0.03, -0.22, -0.04, -0.47, -0.2, -0.5)]
            a.path(half, stroke=INK, sw=0.09)
            a.path(half, stroke=col, sw=0.05)
            a.line(-0.2, 0.5, -0.2, -0.5, stroke=PAL["paper"], sw=0.015)
    a.polygon(star(1.5, 1.5, 0.32, 0.12, 8), fill=PAL["storm"], stroke=INK, sw=0.03)
    save(a)
    # Hunter: a bird in the sights.
    a = px_art("ModeHunter", 300, 300)
    a.circle(1.5, 1.5, 1.25, fill="#4E8A45", stroke=INK, sw=0.05)
    a.ellipse(1.5, 1.45, 0.5, 0.32, fill="#A8744A", stroke=INK, sw=0.05)
    a.circle(1.92, 1.72, 0.24, fill="#A8744A", stroke=INK, sw=0.05)
    a.polygon([(2.12, 1.76), (2.36, 1.7), (2.12, 1.62)], fill=PAL["gold"], stroke=INK, sw=0.03)
    a.circle(1.98, 1.78, 0.05, fill=INK)
    a.path([("M", 1.5, 1.55), ("Q", 1.2, 2.3, 0.8, 2.1), ("Q", 1.0, 1.7, 1.3, 1.45), ("Z",)],
           fill="#7A4B2A", stroke=INK, sw=0.04)
    a.circle(1.5, 1.5, 1.0, stroke=PAL["white"], sw=0.06)
    for x0, y0, x1, y1 in ((1.5, 2.6, 1.5, 2.2), (1.5, 0.4, 1.5, 0.8), (0.4, 1.5, 0.8, 1.5), (2.6, 1.5, 2.2, 1.5)):
        a.line(x0, y0, x1, y1, stroke=PAL["white"], sw=0.07)
    save(a)
    # Apple: an apple pierced by an arrow.
    a = px_art("ModeApple", 300, 300)
    a.circle(1.5, 1.5, 1.25, fill="#C9861C", stroke=INK, sw=0.05)
    a.path([("M", 1.5, 2.1), ("C", 0.9, 2.5, 0.5, 1.8, 0.7, 1.2), ("C", 0.85, 0.7, 1.25, 0.55, 1.5, 0.75),
            ("C", 1.75, 0.55, 2.15, 0.7, 2.3, 1.2), ("C", 2.5, 1.8, 2.1, 2.5, 1.5, 2.1), ("Z",)],
           fill="#E03A3A", stroke=INK, sw=0.05)
    a.path([("M", 1.0, 1.9), ("Q", 0.85, 1.6, 0.95, 1.3)], stroke=PAL["white"], sw=0.07, opacity=0.7)
    a.line(1.5, 2.1, 1.58, 2.4, stroke=INK, sw=0.07)
    a.path([("M", 1.58, 2.3), ("Q", 1.9, 2.55, 2.1, 2.35), ("Q", 1.85, 2.15, 1.58, 2.3), ("Z",)],
           fill="#4FBF5A", stroke=INK, sw=0.03)
    with a.at(0.2, 1.45, rot=-8, scale=2.2):
        arrow_art(a, "golden")
    save(a)


def gifts():
    a = px_art("GiftRays", 220, 220)
    for k in range(12):
        ang = k * 30
        p = arc_pts(1.1, 1.1, 1.05, ang - 7, ang + 7, 4)
        a.polygon([(1.1, 1.1)] + p, fill=PAL["goldLight"], opacity=0.75)
    save(a)
    a = px_art("GiftBox", 150, 150)
    rrect(a, 0.2, 0.14, 1.1, 0.8, 0.08, fill="#E0533D", stroke=INK, sw=0.05)
    rrect(a, 0.12, 0.86, 1.26, 0.3, 0.08, fill="#F06A52", stroke=INK, sw=0.05)
    a.rect(0.66, 0.14, 0.18, 1.02, fill=PAL["gold"], stroke=INK, sw=0.03)
    for s in (-1, 1):
        a.path([("M", 0.75, 1.16), ("C", 0.75 + s * 0.1, 1.5, 0.75 + s * 0.45, 1.45, 0.75 + s * 0.3, 1.18), ("Z",)],
               fill=PAL["gold"], stroke=INK, sw=0.04)
    save(a)


def sign_icon():
    a = px_art("IconSign", 150, 150)
    rrect(a, 0.16, 0.12, 1.18, 1.12, 0.14, fill=PAL["paper"], stroke=INK, sw=0.06)
    rrect(a, 0.16, 0.9, 1.18, 0.34, 0.14, fill="#E0533D", stroke=INK, sw=0.06)
    for x in (0.44, 1.06):
        rrect(a, x - 0.06, 1.06, 0.12, 0.3, 0.05, fill=PAL["steel"], stroke=INK, sw=0.03)
    a.path([("M", 0.44, 0.5), ("L", 0.66, 0.3), ("L", 1.08, 0.74)], stroke=INK, sw=0.16)
    a.path([("M", 0.44, 0.5), ("L", 0.66, 0.3), ("L", 1.08, 0.74)], stroke="#4FBF5A", sw=0.08)
    save(a)


def avatar():
    a = px_art("Avatar", 120, 120)
    a.circle(0.6, 0.6, 0.56, fill=PAL["gold"], stroke=INK, sw=0.05)
    a.circle(0.6, 0.6, 0.46, fill=PAL["skyHorizon"])
    a.line(0.6, 0.06, 0.6, 0.36, stroke=INK, sw=0.12)
    a.circle(0.6, 0.62, 0.22, fill=INK)
    a.path([("M", 0.38, 0.68), ("Q", 0.6, 0.8, 0.82, 0.68), ("L", 0.82, 0.74), ("Q", 0.6, 0.86, 0.38, 0.74), ("Z",)],
           fill="#E0533D", stroke=INK, sw=0.02)
    save(a)


# ---- level list ---------------------------------------------------------------

def level_tiles():
    a = px_art("LevelTile", 180, 180)
    rrect(a, 0.08, 0.06, 1.64, 1.64, 0.32, fill=PAL["woodDark"], stroke=INK, sw=0.06)
    rrect(a, 0.14, 0.16, 1.52, 1.5, 0.28, fill=a.lingrad(0, 1.7, 0, 0.2, [(0, "#58B8E8"), (1, "#2F7FC0")]))
    rrect(a, 0.28, 1.26, 1.24, 0.26, 0.12, fill=PAL["white"], opacity=0.25)
    for x, y in ((0.3, 0.3), (1.5, 0.3), (0.3, 1.5), (1.5, 1.5)):
        a.circle(x, y, 0.045, fill=PAL["goldLight"], stroke=INK, sw=0.015)
    save(a)
    # Over a locked tile: a dark veil, and the padlock as a badge on the tile's top-right
    # corner, clear of the number. The picture reaches 24 px past the tile on every side.
    a = px_art("LevelLocked", 228, 228)
    o = 0.24
    rrect(a, o + 0.08, o + 0.06, 1.64, 1.64, 0.32, fill="#1E1E24", opacity=0.5)
    bx, by = o + 1.62, o + 1.62
    a.circle(bx, by, 0.34, fill="#3B3B48", stroke=INK, sw=0.05)
    with a.at(bx - 0.26, by - 0.27, scale=0.54):
        a.path([("M", 0.26, 0.56), ("L", 0.26, 0.74), ("Q", 0.26, 1.02, 0.48, 1.02), ("Q", 0.7, 1.02, 0.7, 0.74),
                ("L", 0.7, 0.56)], stroke=INK, sw=0.14)
        a.path([("M", 0.26, 0.56), ("L", 0.26, 0.74), ("Q", 0.26, 1.02, 0.48, 1.02), ("Q", 0.7, 1.02, 0.7, 0.74),
                ("L", 0.7, 0.56)], stroke=PAL["steel"], sw=0.07)
        rrect(a, 0.1, 0.06, 0.76, 0.56, 0.1, fill=PAL["gold"], stroke=INK, sw=0.05)
        a.circle(0.48, 0.36, 0.08, fill=INK)
    save(a)
    # The soft edges of a scrolling list: cards fade into shade rather than end at a cut.
    for side, colour in (("Left", "#0E2A44"), ("Right", "#0E2A44"), ("PaperLeft", "#F4F1E8"), ("PaperRight", "#F4F1E8")):
        a = px_art(f"ListEdge{side}", 140, 100)
        x0, x1 = (0.0, 1.4) if side.endswith("Left") else (1.4, 0.0)
        deep = 0.95 if side.startswith("Paper") else 0.55  # on the sky only a shadow, not a wall
        g = a.lingrad(x0, 0, x1, 0, [(0, colour, deep), (0.45, colour, deep * 0.55), (1, colour, 0.0)])
        a.rect(0, 0, 1.4, 1.0, fill=g)
        save(a)
    # A page of the level grid: a white dot the grid tints, gold for the page shown.
    a = px_art("PageDot", 40, 40)
    a.circle(0.2, 0.2, 0.16, fill=PAL["white"], stroke=INK, sw=0.05)
    save(a)
    # The chosen level's ring: dashes and sparks, so its turning shows.
    a = px_art("LevelRing", 220, 220)
    c = 1.1
    for k in range(16):
        p = arc_pts(c, c, 1.0, k * 22.5, k * 22.5 + 13, 4)
        a.polyline(p, stroke=PAL["goldDeep"], sw=0.11)
        a.polyline(p, stroke=PAL["goldLight"], sw=0.05)
    for k in range(4):
        ang = math.radians(45 + k * 90)
        a.polygon(star(c + math.cos(ang) * 1.0, c + math.sin(ang) * 1.0, 0.12, 0.04, 4), fill=PAL["white"])
    save(a)


# ---- heroes, arrows, store ------------------------------------------------------

def disc(a, c, r, col):
    a.circle(c, c, r, fill=dark(col, 0.3), stroke=INK, sw=0.06)
    a.circle(c, c + 0.03, r - 0.08, fill=a.radgrad(c, c + 0.4, r * 1.3, [(0, light(col, 0.55)), (1, light(col, 0.1))]))


def hero_icons():
    for i, (col, _) in HEROES.items():
        a = px_art(f"HeroIcon{i}", 300, 300)
        backdrop = "#8FA3B8" if i == -1 else col
        disc(a, 1.5, 1.42, backdrop)
        # Bow over the shoulder.
        wood = PAL["gold"] if i >= 6 else PAL["wood"]
        bow = [("M", 2.3, 2.5), ("C", 1.9, 2.2, 1.7, 1.2, 2.2, 0.45)]
        a.path(bow, stroke=INK, sw=0.16)
        a.path(bow, stroke=wood, sw=0.09)
        a.line(2.3, 2.5, 2.2, 0.45, stroke=PAL["paper"], sw=0.025)
        if i >= 6:
            a.circle(1.93, 1.45, 0.09, fill=col, stroke=INK, sw=0.03)
        # Shoulders and neck: ink strokes like the rig.
        a.path([("M", 0.7, 0.35), ("Q", 0.8, 0.95, 1.5, 1.0), ("Q", 2.2, 0.95, 2.3, 0.35)], stroke=INK, sw=0.26)
        a.line(1.5, 1.0, 1.5, 1.3, stroke=INK, sw=0.24)
        # Neckwear and headgear: the battle sprites' own drawing, so icon and fighter match.
        with a.at(1.5, 1.06, scale=2.2):
            hero_neckwear(a, i, col)
        a.circle(1.5, 1.78, 0.56, fill=INK)
        with a.at(1.5, 1.78, scale=2.24):
            hero_headgear(a, i, col)
        # Eyes: two small bright slits under the band.
        for x in (1.62, 1.88):
            a.ellipse(x, 1.62 if i == 3 else 1.74, 0.055, 0.08, fill=PAL["white"])
        if i >= 6:
            for x in (0.62, 2.38):
                a.circle(x, 0.55, 0.07, fill=PAL["gold"], stroke=INK, sw=0.025)
        save(a, TEX)


def arrow_icons():
    backs = {"training": "#A39C90", "steel": "#C7D0D8", "barbed": "#6E9A5A", "heavy": "#8A939D",
             "poison": PAL["poisonDeep"], "frost": "#7FB2CF", "ice": PAL["frostDeep"], "fire": "#C23A22",
             "storm": PAL["stormDeep"]}
    for i, (look, _) in ARROWS.items():
        a = px_art(f"ArrowIcon{i}", 300, 300)
        disc(a, 1.5, 1.42, backs[look])
        with a.at(0.72, 0.72, rot=45, scale=1.85):
            arrow_art(a, look, flying=arrow_flies_own_sprite(look))
        save(a, TEX)


def coins_pile(a, x, y, n, s=1.0):
    """A pile of n coins, bottom row at (x, y)."""
    rows = []
    left = n
    width = 3
    while left > 0:
        k = min(width, left)
        rows.append(k)
        left -= k
        width = max(1, width - 1)
    for r, k in enumerate(rows):
        for j in range(k):
            cx = x + (j - (k - 1) / 2) * 0.42 * s
            cy = y + r * 0.3 * s
            a.ellipse(cx, cy, 0.22 * s, 0.15 * s, fill=PAL["goldDeep"], stroke=INK, sw=0.03 * s)
            a.ellipse(cx, cy + 0.04 * s, 0.18 * s, 0.1 * s, fill=PAL["gold"])
            a.ellipse(cx - 0.05 * s, cy + 0.07 * s, 0.06 * s, 0.03 * s, fill=PAL["goldLight"])


def store_icons():
    # 1: a video to watch for coins.
    a = px_art("StoreIcon1", 260, 260)
    disc(a, 1.3, 1.22, "#3F9BE0")
    rrect(a, 0.52, 0.72, 1.1, 0.82, 0.14, fill="#2B2B33", stroke=INK, sw=0.05)
    a.polygon([(1.62, 1.0), (2.06, 0.78), (2.06, 1.48), (1.62, 1.26)], fill="#2B2B33", stroke=INK, sw=0.05)
    a.polygon([(0.92, 0.86), (0.92, 1.4), (1.32, 1.13)], fill=PAL["white"])
    coins_pile(a, 1.7, 0.5, 2, 0.9)
    save(a, TEX)
    # 2: a bag of coins.
    a = px_art("StoreIcon2", 260, 260)
    disc(a, 1.3, 1.22, "#4FBF5A")
    a.path([("M", 1.3, 1.72), ("C", 0.5, 1.5, 0.5, 0.45, 1.3, 0.45), ("C", 2.1, 0.45, 2.1, 1.5, 1.3, 1.72), ("Z",)],
           fill=PAL["woodLight"], stroke=INK, sw=0.05)
    a.path([("M", 1.0, 1.9), ("L", 1.3, 1.7), ("L", 1.6, 1.9)], stroke=INK, sw=0.08)
    a.line(1.06, 1.64, 1.54, 1.64, stroke=PAL["woodDark"], sw=0.08)
    a.circle(1.3, 1.0, 0.26, fill=PAL["gold"], stroke=INK, sw=0.04)
    a.polygon(star(1.3, 1.0, 0.14, 0.06, 5), fill=PAL["goldDeep"])
    save(a, TEX)
    # 3: a chest of coins.
    a = px_art("StoreIcon3", 260, 260)
    disc(a, 1.3, 1.22, "#F7A63B")
    coins_pile(a, 1.3, 1.36, 4, 0.8)
    rrect(a, 0.55, 0.45, 1.5, 0.9, 0.08, fill=PAL["wood"], stroke=INK, sw=0.05)
    a.rect(0.55, 1.0, 1.5, 0.1, fill=PAL["gold"], stroke=INK, sw=0.03)
    rrect(a, 1.18, 0.8, 0.24, 0.3, 0.05, fill=PAL["gold"], stroke=INK, sw=0.03)
    save(a, TEX)
    # 4: a cart full of coins.
    a = px_art("StoreIcon4", 260, 260)
    disc(a, 1.3, 1.22, "#E0533D")
    coins_pile(a, 1.3, 1.25, 6, 0.72)
    a.polygon([(0.45, 1.3), (2.15, 1.3), (1.95, 0.65), (0.65, 0.65)], fill=PAL["woodLight"], stroke=INK, sw=0.05)
    for x in (0.85, 1.75):
        a.circle(x, 0.52, 0.2, fill=PAL["woodDark"], stroke=INK, sw=0.04)
        a.circle(x, 0.52, 0.06, fill=PAL["gold"])
    save(a, TEX)
    # 5: the gift pack (a hero and arrows in a box with coins).
    a = px_art("StoreIcon5", 260, 260)
    disc(a, 1.3, 1.22, "#8A5CD6")
    with a.at(0.6, 1.2, rot=30, scale=1.1):
        arrow_art(a, "heavy")
    rrect(a, 0.55, 0.42, 1.5, 0.85, 0.08, fill="#E0533D", stroke=INK, sw=0.05)
    a.rect(1.2, 0.42, 0.2, 0.85, fill=PAL["gold"], stroke=INK, sw=0.03)
    a.rect(0.55, 0.78, 1.5, 0.16, fill=PAL["gold"], stroke=INK, sw=0.03)
    a.polygon(star(1.95, 1.75, 0.22, 0.09, 5), fill=PAL["goldLight"], stroke=INK, sw=0.03)
    save(a, TEX)
    # 6: one shining coin.
    a = px_art("StoreIcon6", 260, 260)
    disc(a, 1.3, 1.22, "#2BB3A8")
    a.circle(1.3, 1.22, 0.62, fill=PAL["goldDeep"], stroke=INK, sw=0.05)
    a.circle(1.3, 1.26, 0.52, fill=a.lingrad(0, 1.8, 0, 0.7, [(0, PAL["goldLight"]), (1, PAL["gold"])]))
    glyph(a, "1", 1.08, 0.98, 0.55, PAL["goldDeep"], edge=dark(PAL["goldDeep"], 0.3))
    for x, y in ((0.62, 1.95), (2.02, 0.62), (2.05, 1.9)):
        a.polygon(star(x, y, 0.14, 0.04, 4), fill=PAL["white"])
    save(a, TEX)
    # The watch-an-advertisement buy button (240 x 90): a camera on the left of a blue pill.
    top, bottom = BUTTONS["Blue"]
    a = px_art("shop_watch", 240, 90)
    rrect(a, 0.04, 0.04, 2.32, 0.82, 0.36, fill=dark(bottom, 0.25), stroke=INK, sw=0.05)
    rrect(a, 0.07, 0.12, 2.26, 0.72, 0.32, fill=a.lingrad(0, 0.8, 0, 0.12, [(0, light(top, 0.12)), (1, top)]))
    rrect(a, 0.2, 0.31, 0.28, 0.28, 0.05, fill=PAL["white"], stroke=INK, sw=0.025)
    a.polygon([(0.48, 0.41), (0.62, 0.33), (0.62, 0.57), (0.48, 0.49)], fill=PAL["white"], stroke=INK, sw=0.025)
    save(a, TEX)
    # The ordinary buy button of the same size.
    top, bottom = BUTTONS["Green"]
    a = px_art("ButtonBuy", 240, 90)
    rrect(a, 0.04, 0.04, 2.32, 0.82, 0.36, fill=dark(bottom, 0.25), stroke=INK, sw=0.05)
    rrect(a, 0.07, 0.12, 2.26, 0.72, 0.32, fill=a.lingrad(0, 0.8, 0, 0.12, [(0, light(top, 0.12)), (1, top)]))
    rrect(a, 0.2, 0.58, 2.0, 0.14, 0.07, fill=PAL["white"], opacity=0.35)
    save(a)


def badges():
    # "Owned": a green ribbon for the price button of owned cards.
    a = px_art("RibbonGreen", 220, 70)
    a.polygon([(0.05, 0.08), (0.25, 0.35), (0.05, 0.62), (0.4, 0.62), (0.4, 0.08)], fill="#2F8E3A", stroke=INK, sw=0.04)
    a.polygon([(2.15, 0.08), (1.95, 0.35), (2.15, 0.62), (1.8, 0.62), (1.8, 0.08)], fill="#2F8E3A", stroke=INK, sw=0.04)
    rrect(a, 0.25, 0.12, 1.7, 0.5, 0.08, fill="#4FBF5A", stroke=INK, sw=0.04)
    save(a)
    a = px_art("RibbonGold", 220, 70)
    a.polygon([(0.05, 0.08), (0.25, 0.35), (0.05, 0.62), (0.4, 0.62), (0.4, 0.08)], fill=PAL["goldDeep"], stroke=INK, sw=0.04)
    a.polygon([(2.15, 0.08), (1.95, 0.35), (2.15, 0.62), (1.8, 0.62), (1.8, 0.08)], fill=PAL["goldDeep"], stroke=INK, sw=0.04)
    rrect(a, 0.25, 0.12, 1.7, 0.5, 0.08, fill=PAL["gold"], stroke=INK, sw=0.04)
    save(a)


# ---- sign-in ---------------------------------------------------------------------

def sign_in():
    a = px_art("SignSlot", 160, 220)
    rrect(a, 0.04, 0.04, 1.52, 2.12, 0.22, fill=PAL["woodLight"], stroke=INK, sw=0.05)
    rrect(a, 0.12, 0.14, 1.36, 1.6, 0.16, fill="#FFF6DE")
    rrect(a, 0.12, 1.8, 1.36, 0.28, 0.1, fill=PAL["wood"])
    save(a)
    a = px_art("SignGlow", 160, 220)
    rrect(a, 0.04, 0.04, 1.52, 2.12, 0.22, stroke=PAL["gold"], sw=0.08)
    rrect(a, 0.04, 0.04, 1.52, 2.12, 0.22, stroke=PAL["goldLight"], sw=0.03)
    save(a)
    a = px_art("SignClaimed", 160, 220)
    rrect(a, 0.04, 0.04, 1.52, 2.12, 0.22, fill="#3B3B48")
    save(a)
    a = px_art("SignTick", 120, 120)
    a.circle(0.6, 0.6, 0.5, fill="#4FBF5A", stroke=INK, sw=0.05)
    a.path([("M", 0.32, 0.62), ("L", 0.52, 0.42), ("L", 0.88, 0.8)], stroke=INK, sw=0.16)
    a.path([("M", 0.32, 0.62), ("L", 0.52, 0.42), ("L", 0.88, 0.8)], stroke=PAL["white"], sw=0.08)
    save(a)

    def gold_picture(name, amount, folder):
        p = px_art(name, 130, 130)
        coins_pile(p, 0.65, 0.42, min(6, 2 + len(amount) + int(amount[0]) // 3), 0.62)
        number(p, amount, 0.65, 0.06, 0.34, PAL["gold"], glint=PAL["goldLight"])
        save(p, folder)

    for amount in ("20", "40", "60", "100"):
        gold_picture(f"SignGold{amount}", amount, MENU)
    # The item days' pictures when the item is owned already: their coins instead.
    gold_picture("signGiftGold30", "30", SIGN)
    gold_picture("signGiftGold50", "50", SIGN)
    gold_picture("signGiftGold200", "120", SIGN)
    # Item days: the hero's face with its arrow.
    for item in (1, 2, 8):
        col = HEROES[item][0]
        p = px_art(f"SignItem{item}", 130, 130)
        # Drawn at four fifths about the middle: the feather and the arrow's ends stay
        # inside the picture rather than run into the slot's frame.
        with p.at(0.13, 0.13, scale=0.8):
            p.circle(0.65, 0.7, 0.52, fill=light(col, 0.35), stroke=INK, sw=0.04)
            p.circle(0.6, 0.72, 0.26, fill=INK)
            with p.at(0.6, 0.72, scale=1.04):
                hero_headgear(p, item, col)
            with p.at(0.12, 0.2, rot=25, scale=0.85):
                arrow_art(p, ARROWS[item][0])
        save(p)


# ---- rank panel --------------------------------------------------------------------

def rank_panel():
    a = px_art("RankListBg", 120, 80)
    rrect(a, 0.02, 0.02, 1.16, 0.76, 0.2, fill="#F3E3BE", stroke=dark(PAL["wood"], 0.1), sw=0.02)
    save(a, RANK)
    for name, on in (("Endless_down", True), ("Endless_up", False), ("PVPTitle_down", True), ("PVPTitle_up", False)):
        a = px_art(name, 300, 100)
        top = PAL["gold"] if on else PAL["woodLight"]
        a.path([("M", 0.05, 0.05), ("L", 0.25, 0.9), ("Q", 0.3, 0.96, 0.4, 0.96), ("L", 2.6, 0.96),
                ("Q", 2.7, 0.96, 2.75, 0.9), ("L", 2.95, 0.05), ("Z",)], fill=top, stroke=INK, sw=0.05)
        if on:
            a.path([("M", 0.4, 0.82), ("L", 2.6, 0.82)], stroke=PAL["goldLight"], sw=0.06)
        else:
            a.path([("M", 0.05, 0.05), ("L", 2.95, 0.05)], stroke=dark(PAL["wood"], 0.2), sw=0.08)
        save(a, RANK)


def main():
    digits()
    board()
    card()
    card_selected()
    buttons()
    coin_bar()
    stripe()
    icons()
    background()
    mode_icons()
    gifts()
    sign_icon()
    avatar()
    level_tiles()
    hero_icons()
    arrow_icons()
    store_icons()
    badges()
    sign_in()
    rank_panel()
    for p in WRITTEN:
        print(p)


if __name__ == "__main__":
    main()
