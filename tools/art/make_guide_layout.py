#!/usr/bin/env python3
"""Writes the tutorial guide: its prefab content/Prefab/Guide/GuideManager.prefab.json (the
guide's canvas and its five panels) and its sprites content/Texture2D/UI/Guide/*.svg.

    python3 tools/art/make_guide_layout.py

The output is committed; the build never runs this. The menu scene holds one instance of
the prefab, named "GuideManager", ahead of the menu's own canvas.

Each panel dims the menu except a hole over the control its step stands for, with a gold
ring round the hole, a hand pointing at it, a board with one line at the top of the screen
and the confirm button "QueDingButton" (a direct child: the guide finds it by that name).
The holes repeat the menu's own anchors and rectangles (tools/art/make_menu_layout.py), so
they stay on their controls at any screen width; the dim around a hole is four rectangles
anchored to its edges and long enough to reach past any screen.
"""

import json
import os

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
PREFAB = os.path.join(ROOT, "content", "Prefab", "Guide", "GuideManager.prefab.json")
ART = os.path.join(ROOT, "content", "Texture2D", "UI", "Guide")

M = "Texture2D/Menu/"
G = "Texture2D/UI/Guide/"
BROWN = "#5C3A1E"
WHITE = "#FFFFFF"
DIM = "#000000B4"
FAR = 4000  # how far the dim reaches out from a hole
PAD = 18    # the hole's margin round its control

# ---- sprites ---------------------------------------------------------------------------

INK = "#1E1E24"
RING = f"""<svg xmlns="http://www.w3.org/2000/svg" width="160" height="160" viewBox="0 0 160 160">
<rect x="6" y="6" width="148" height="148" rx="40" fill="none" stroke="#FFE9A8" stroke-width="12" opacity="0.35"/>
<rect x="14" y="14" width="132" height="132" rx="34" fill="none" stroke="{INK}" stroke-width="11"/>
<rect x="14" y="14" width="132" height="132" rx="34" fill="none" stroke="#F7B84B" stroke-width="6"/>
<path d="M30,20 L60,20" fill="none" stroke="#FFFFFF" stroke-width="3" stroke-linecap="round" opacity="0.8"/>
</svg>
"""

# The battle hint's hand (Texture2D/UI/Hand, finger up), turned a quarter to the right.
HAND_RIGHT = f"""<svg xmlns="http://www.w3.org/2000/svg" width="280" height="200" viewBox="0 0 280 200">
<defs><linearGradient id="skin" gradientUnits="userSpaceOnUse" x1="240" y1="0" x2="20" y2="0"><stop offset="0" stop-color="#FFFFFF"/><stop offset="1" stop-color="#E4E0D4"/></linearGradient></defs>
<g transform="translate(280,0) rotate(90)">
<rect x="78" y="236" width="92" height="34" rx="10" fill="#3E9CD0" stroke="{INK}" stroke-width="6" stroke-linecap="round" stroke-linejoin="round"/>
<rect x="66" y="138" width="112" height="112" rx="34" fill="url(#skin)" stroke="{INK}" stroke-width="6" stroke-linecap="round" stroke-linejoin="round"/>
<rect x="136" y="150" width="46" height="30" rx="15" fill="url(#skin)" stroke="{INK}" stroke-width="6" stroke-linecap="round" stroke-linejoin="round"/>
<rect x="136" y="178" width="46" height="30" rx="15" fill="url(#skin)" stroke="{INK}" stroke-width="6" stroke-linecap="round" stroke-linejoin="round"/>
<rect x="136" y="206" width="46" height="30" rx="15" fill="url(#skin)" stroke="{INK}" stroke-width="6" stroke-linecap="round" stroke-linejoin="round"/>
<rect x="40" y="164" width="72" height="34" rx="17" transform="rotate(-28 76 181)" fill="url(#skin)" stroke="{INK}" stroke-width="6" stroke-linecap="round" stroke-linejoin="round"/>
<rect x="104" y="36" width="34" height="150" rx="17" fill="url(#skin)" stroke="{INK}" stroke-width="6" stroke-linecap="round" stroke-linejoin="round"/>
<path d="M112,50 L112,120" fill="none" stroke="#FFFFFF" stroke-width="5" stroke-linecap="round" stroke-linejoin="round" opacity="0.9"/>
<path d="M108,150 L134,150" fill="none" stroke="#B9B4A6" stroke-width="3" stroke-linecap="round" stroke-linejoin="round"/>
<circle cx="121" cy="50" r="34" fill="none" stroke="#F7B84B" stroke-width="5" stroke-linecap="round" stroke-linejoin="round" opacity="0.85"/>
</g>
</svg>
"""

# A numbered step badge: the gold disc the step number sits on.
BADGE = f"""<svg xmlns="http://www.w3.org/2000/svg" width="120" height="120" viewBox="0 0 120 120">
<defs><linearGradient id="g1" gradientUnits="userSpaceOnUse" x1="0" y1="10" x2="0" y2="110"><stop offset="0" stop-color="#FFD36B"/><stop offset="1" stop-color="#F0A32F"/></linearGradient></defs>
<circle cx="60" cy="60" r="54" fill="#B36B12" stroke="{INK}" stroke-width="6"/>
<circle cx="60" cy="57" r="45" fill="url(#g1)"/>
<path d="M32,40 Q60,18 88,40" fill="none" stroke="#FFFFFF" stroke-width="6" stroke-linecap="round" opacity="0.45"/>
</svg>
"""

# ---- layout ----------------------------------------------------------------------------


def rt(pos=(0, 0), size=(100, 100), anchor=(0.5, 0.5), anchor_max=None, pivot=(0.5, 0.5)):
    return {"type": "RectTransform", "anchorMin": list(anchor), "anchorMax": list(anchor_max or anchor),
            "pivot": list(pivot), "anchoredPosition": list(pos), "sizeDelta": list(size)}


def stretch(inset=(0, 0, 0, 0)):
    l, b, r, t = inset
    return {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "pivot": [0.5, 0.5],
            "anchoredPosition": [(l - r) / 2, (b - t) / 2], "sizeDelta": [-(l + r), -(b + t)]}


def image(sprite=None, color=None, sliced=None, raycast=True):
    c = {"type": "Image"}
    if sprite:
        c["sprite"] = sprite
    if color:
        c["color"] = color
    if sliced:
        c["imageType"] = "Sliced"
        c["spriteBorder"] = [sliced] * 4
    if not raycast:
        c["raycastTarget"] = False
    return c


def text(value, size, color, align="MiddleCenter", bold=True):
    c = {"type": "Text", "text": value, "fontSize": size, "color": color, "alignment": align,
         "raycastTarget": False}
    if bold:
        c["fontStyle"] = "Bold"
    return c


def obj(name, *components, children=None, active=True):
    o = {"name": name, "components": [c for c in components if c]}
    if children:
        o["children"] = children
    if not active:
        o["active"] = False
    return o


def hole(anchor, centre, size):
    """The lit hole over a control, the dim round it and the ring; the hole itself still
    catches the pointer, so only the confirm button moves the guide on."""
    w, h = size[0] + 2 * PAD, size[1] + 2 * PAD
    dims = [
        obj("Top", rt((0, 0), (2 * FAR, FAR), (0, 1), (1, 1), (0.5, 0)), image(color=DIM)),
        obj("Bottom", rt((0, 0), (2 * FAR, FAR), (0, 0), (1, 0), (0.5, 1)), image(color=DIM)),
        obj("Left", rt((0, 0), (FAR, 0), (0, 0), (0, 1), (1, 0.5)), image(color=DIM)),
        obj("Right", rt((0, 0), (FAR, 0), (1, 0), (1, 1), (0, 0.5)), image(color=DIM)),
        obj("Ring", stretch((-14, -14, -14, -14)), image(G + "GuideRing", sliced=56, raycast=False)),
    ]
    return obj("Hole", rt(centre, (w, h), anchor), image(color="#FFFFFF00"), children=dims)


def hand_up(anchor, tip):
    # Texture2D/UI/Hand is 200 x 280 with the finger tip at (121, 36).
    return obj("Hand", rt(tip, (130, 182), anchor, pivot=(121 / 200, 1 - 36 / 280)),
               image("Texture2D/UI/Hand", raycast=False))


def hand_right(anchor, tip):
    # GuideHandRight is 280 x 200 with the finger tip at (244, 121).
    return obj("Hand", rt(tip, (182, 130), anchor, pivot=(244 / 280, 1 - 121 / 200)),
               image(G + "GuideHandRight", raycast=False))


def panel(n, line, target_hole, hand):
    board = obj("Tip", rt((0, -36), (1120, 220), (0.5, 1), pivot=(0.5, 1)), image(M + "Board", sliced=72),
                children=[
                    obj("Badge", rt((96, 0), (112, 112), (0, 0.5)), image(G + "GuideBadge", raycast=False),
                        children=[obj("Step", stretch((0, 6, 0, 0)), text(str(n), 58, BROWN))]),
                    obj("Text", rt((-62, 0), (650, 150)), text(line, 42, BROWN)),
                ])
    confirm = obj("QueDingButton", rt((410, -146), (250, 112), (0.5, 1)), image(M + "ButtonGreen", sliced=44),
                  {"type": "Button", "transition": "ColorTint",
                   "colors": {"pressedColor": "#C8C8C8", "highlightedColor": "#F5F5F5",
                              "selectedColor": "#FFFFFF", "fadeDuration": 0.05}},
                  children=[obj("Text", stretch((12, 10, 12, 14)), text("确定", 48, WHITE))])
    return obj(f"GuidePanel{n}", stretch(), children=[target_hole, hand, board, confirm], active=False)


# Controls in the menu (make_menu_layout.py): the mode buttons sit at (40, -96), 1070 x 500,
# the level mode's button at (-265, -96), 440 x 500, both on the centre; each list's next
# button is 400 x 124 at (-48, 40) from the bottom-right corner, its centre (-248, 102).
NEXT = ((1, 0), (-248, 102), (400, 124))
NEXT_TIP = (-248 - 200 - PAD - 16, 102)


def guide():
    panels = [
        panel(1, "欢迎！先来看看游戏模式。", hole((0.5, 0.5), (40, -96), (1070, 500)),
              hand_up((0.5, 0.5), (40, -96 - 250 - PAD - 10))),
        panel(2, "新手先从闯关模式开始挑战吧！", hole((0.5, 0.5), (-265, -96), (440, 500)),
              hand_up((0.5, 0.5), (-265, -96 - 250 - PAD - 10))),
        panel(3, "第一关已选好，去挑选英雄吧。", hole(*NEXT), hand_right((1, 0), NEXT_TIP)),
        panel(4, "新手弓手免费用，再挑选箭矢。", hole(*NEXT), hand_right((1, 0), NEXT_TIP)),
        panel(5, "木箭已备好，开始第一战吧！", hole(*NEXT), hand_right((1, 0), NEXT_TIP)),
    ]
    return {
        "_comment": [
            "The tutorial guide. Written by tools/art/make_guide_layout.py: edit that, not this file.",
            "Its own canvas sits above the menu's; deleteData stays off in the shipped layout.",
        ],
        "name": "GuideManager",
        "components": [
            {"type": "Canvas", "sortingOrder": 20},
            {"type": "CanvasScaler", "referenceResolution": [1920, 1080], "matchWidthOrHeight": 1},
            {"type": "GuideManager", "guidePanels": [p["name"] for p in panels], "deleteData": False},
        ],
        "children": panels,
    }


def write(path, content):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        if isinstance(content, str):
            f.write(content)
        else:
            json.dump(content, f, ensure_ascii=False, indent=1)
            f.write("\n")
    print(os.path.relpath(path, ROOT))


def main():
    write(os.path.join(ART, "GuideRing.svg"), RING)
    write(os.path.join(ART, "GuideHandRight.svg"), HAND_RIGHT)
    write(os.path.join(ART, "GuideBadge.svg"), BADGE)
    write(PREFAB, guide())


if __name__ == "__main__":
    main()
