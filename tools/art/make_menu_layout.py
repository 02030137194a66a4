#!/usr/bin/env python3
"""Writes the menu's layout: the scene content/scenes/Start.json and the list templates
content/Prefab/Menu/*.prefab.json.

    python3 tools/art/make_menu_layout.py

The output is committed; the build never runs this. Change the layout here, not in the
JSON files. Object names and paths under "UIStartAdded" are the ones the menu code, the
tutorial and the tests look up: keep them.

The canvas is laid out for 1920 x 1080 and scaled to the screen's height, so it is always
1080 units tall and 1440 (4:3) to 2160 (2:1) wide. Everything that must stay on screen
is anchored to the centre or to an edge and fits in the 1440-wide middle.
"""

import json
import os

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
SCENE = os.path.join(ROOT, "content", "scenes", "Start.json")
PREFABS = os.path.join(ROOT, "content", "Prefab", "Menu")

M = "Texture2D/Menu/"
INK = "#1E1E24"
BROWN = "#5C3A1E"
SOFT = "#6B4F36"
WHITE = "#FFFFFF"
DIM = "#000000A6"

# ---- building blocks --------------------------------------------------------------------


def rt(pos=(0, 0), size=(100, 100), anchor=(0.5, 0.5), anchor_max=None, pivot=(0.5, 0.5)):
    return {"type": "RectTransform", "anchorMin": list(anchor), "anchorMax": list(anchor_max or anchor),
            "pivot": list(pivot), "anchoredPosition": list(pos), "sizeDelta": list(size)}


def stretch(inset=(0, 0, 0, 0)):
    """Fills the parent, `inset` left, bottom, right, top."""
    l, b, r, t = inset
    return {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "pivot": [0.5, 0.5],
            "anchoredPosition": [(l - r) / 2, (b - t) / 2], "sizeDelta": [-(l + r), -(b + t)]}


def image(sprite=None, color=None, sliced=None, raycast=True, aspect=False):
    c = {"type": "Image"}
    if sprite:
        c["sprite"] = sprite
    if color:
        c["color"] = color
    if sliced:
        c["imageType"] = "Sliced"
        c["spriteBorder"] = [sliced] * 4 if isinstance(sliced, (int, float)) else list(sliced)
    if not raycast:
        c["raycastTarget"] = False
    if aspect:
        c["preserveAspect"] = True
    return c


def text(value, size, color=INK, align="MiddleCenter", bold=False, wrap=True, fit=None):
    c = {"type": "Text", "text": value, "fontSize": size, "color": color, "alignment": align,
         "raycastTarget": False}
    if fit:
        # Shrinks to fit its rect, down to `fit`, rather than spill over the card's edge.
        c.update({"resizeTextForBestFit": True, "resizeTextMinSize": fit, "resizeTextMaxSize": size})
    if bold:
        c["fontStyle"] = "Bold"
    if not wrap:
        c["horizontalOverflow"] = "Overflow"
    return c


def button(calls=None, interactable=True):
    c = {"type": "Button", "transition": "ColorTint",
         "colors": {"pressedColor": "#C8C8C8", "highlightedColor": "#F5F5F5", "selectedColor": "#FFFFFF",
                    "fadeDuration": 0.05}}
    if calls:
        c["onClick"] = [{"target": t, "method": m} for t, m in calls]
    if not interactable:
        c["interactable"] = False
    return c


def obj(name, *components, children=None, active=True):
    o = {"name": name, "components": [c for c in components if c]}
    if children:
        o["children"] = children
    if not active:
        o["active"] = False
    return o


def label(name, value, size, pos=(0, 0), box=(400, 80), color=INK, bold=False, align="MiddleCenter",
          anchor=(0.5, 0.5), pivot=(0.5, 0.5)):
    return obj(name, rt(pos, box, anchor, pivot=pivot), text(value, size, color, align, bold))


def pill_button(name, caption, colour, pos, size=(360, 116), font=44, calls=None, anchor=(0.5, 0.5),
                pivot=(0.5, 0.5), active=True, extra=None):
    kids = [obj("Text", stretch((16, 10, 16, 14)), text(caption, font, WHITE, bold=True))]
    if extra:
        kids = extra + kids
    return obj(name, rt(pos, size, anchor, pivot=pivot), image(M + "Button" + colour, sliced=44),
               button(calls), children=kids, active=active)


def icon_button(name, sprite, pos, size=120, anchor=(0.5, 0.5), pivot=(0.5, 0.5), calls=None, active=True):
    return obj(name, rt(pos, (size, size), anchor, pivot=pivot), image(sprite), button(calls), active=active)


def ribbon(caption, pos, width=560, anchor=(0.5, 1), pivot=(0.5, 1)):
    return obj("Title", rt(pos, (width, 112), anchor, pivot=pivot), image(M + "RibbonGold", raycast=False),
               children=[obj("Text", stretch((60, 14, 60, 16)), text(caption, 50, BROWN, bold=True))])


def coins(pos, anchor=(1, 1), pivot=(1, 1)):
    """A coin display: five digit images (golds[0], the ones, rightmost) after a coin."""
    digits = []
    for i in range(5):
        digits.append(obj(f"Gold{i}", rt((96 + (4 - i) * 42, 0), (44, 60), (0, 0.5), pivot=(0, 0.5)),
                          image("Texture2D/Level_g0", raycast=False), active=i == 4))
    digits.append(obj("Coin", rt((16, 0), (72, 72), (0, 0.5), pivot=(0, 0.5)), image("Texture2D/Coin", raycast=False)))
    return obj("ImageCoins", rt(pos, (330, 92), anchor, pivot=pivot), image(M + "CoinBar", sliced=40, raycast=False),
               {"type": "CoinsContainer"}, children=digits)


def dim():
    return obj("Dim", stretch(), image(color=DIM))


def board(name, size, children, pos=(0, 0)):
    return obj(name, rt(pos, size), image(M + "Board", sliced=72), children=children)


# ---- list templates (prefabs) -----------------------------------------------------------


CARD_SIZE = (540, 680)
CARD_SPACING = 26
STAT_ROWS = 4


def stat_row(i):
    """A stat of a card: its name, a bar against the best of its table and the figure; or,
    for a stat with no measure, a phrase over the bar's room (Effect)."""
    return obj(f"Stat{i}", rt((0, -i * 38), (480, 36), (0.5, 1), pivot=(0.5, 1)), children=[
        obj("Label", rt((0, 0), (136, 36), (0, 0.5), pivot=(0, 0.5)), text("", 26, SOFT, "MiddleLeft", bold=True, wrap=False, fit=16)),
        obj("Bar", rt((146, 0), (200, 16), (0, 0.5), pivot=(0, 0.5)), image(color="#6B4F3633", raycast=False), children=[
            obj("Fill", rt((0, 0), (0, 0), (0, 0), (1, 1), (0, 0.5)), image(color="#D98E1F", raycast=False)),
        ]),
        obj("Value", rt((0, 0), (124, 36), (1, 0.5), pivot=(1, 0.5)), text("", 26, BROWN, "MiddleRight", bold=True, wrap=False, fit=16)),
        obj("Effect", rt((0, 0), (334, 36), (1, 0.5), pivot=(1, 0.5)),
            text("", 26, BROWN, "MiddleRight", bold=True, wrap=False, fit=16), active=False),
    ], active=False)


def shop_card(kind):
    """The hero and arrow cards: picture, name, a line about it, the stats that tell two
    apart, and the price or the owned ribbon."""
    widget = {"type": "UIHeroItem"} if kind == "hero" else {"type": "UIArrowItem"}
    return {
        "name": "HeroItem" if kind == "hero" else "ArrowItem",
        "components": [rt((0, 0), CARD_SIZE), image(M + "Card", sliced=60), button(), widget],
        "children": [
            obj("ImageView", stretch(), children=[
                obj("ImageIcon", rt((0, -26), (220, 220), (0.5, 1), pivot=(0.5, 1)), image(M + "Avatar", raycast=False)),
                obj("TextName", rt((0, -250), (490, 62), (0.5, 1), pivot=(0.5, 1)), text("", 46, BROWN, bold=True)),
                obj("TextDescription", rt((0, -314), (480, 74), (0.5, 1), pivot=(0.5, 1)),
                    text("", 27, SOFT, "UpperCenter")),
                obj("Stats", rt((0, -392), (480, STAT_ROWS * 38), (0.5, 1), pivot=(0.5, 1)),
                    children=[stat_row(i) for i in range(STAT_ROWS)]),
            ]),
            obj("Cost", rt((0, 22), (340, 82), (0.5, 0), pivot=(0.5, 0)), image(M + "Stripe", sliced=30, raycast=False),
                children=[
                    obj("Coin", rt((20, 0), (60, 60), (0, 0.5), pivot=(0, 0.5)), image("Texture2D/Coin", raycast=False)),
                    obj("TextCost", rt((36, 0), (240, 74)), text("", 42, "#B8650F", bold=True)),
                ]),
            obj("ButtonPrice", rt((0, 22), (300, 88), (0.5, 0), pivot=(0.5, 0)), image(M + "RibbonGreen", raycast=False),
                children=[
                    # The price of an owned item is kept but not shown: the ribbon says it is owned.
                    obj("TextPrice", stretch(), text("", 36, WHITE, bold=True), active=False),
                    obj("Label", stretch((46, 10, 46, 12)), text("已拥有", 40, WHITE, bold=True)),
                ], active=False),
            obj("ImageSelected", stretch((-10, -10, -10, -10)), image(M + "CardSelected", sliced=60, raycast=False),
                children=[
                    obj("Ribbon", rt((-24, -22), (210, 70), (1, 1), pivot=(1, 1)), image(M + "RibbonGold", raycast=False),
                        children=[obj("Text", stretch((28, 8, 28, 10)), text("使用中", 34, BROWN, bold=True))]),
                ], active=False),
        ],
    }


def level_item(i):
    return obj(f"Level{i}", rt((0, 0), (180, 180)), image(M + "LevelTile"), button(),
               {"type": "UILevelItem", "selectedImg": f"Level{i}/Ring"},
               children=[
                   obj("Ring", rt((0, 0), (224, 224)), image(M + "LevelRing", raycast=False), active=False),
                   obj("ImageSingle", rt((0, 6), (66, 88)), image("Texture2D/Level_1", raycast=False), active=False),
                   obj("ImageDualLeft", rt((-29, 6), (62, 84)), image("Texture2D/Level_1", raycast=False), active=False),
                   obj("ImageDualRight", rt((29, 6), (62, 84)), image("Texture2D/Level_0", raycast=False), active=False),
                   obj("ImageLock", stretch((-24, -24, -24, -24)), image(M + "LevelLocked", raycast=False), active=False),
                   # The best win's stars, under the number; hidden until the level is cleared.
                   obj("Stars", rt((0, -62), (156, 48)), children=[
                       obj(f"Star{k}", rt((-52 + 52 * (k - 1), 0), (46, 46)),
                           image("Texture2D/UI/IconStar", raycast=False)) for k in range(1, 4)
                   ], active=False),
               ])


LEVEL_BOARD = (1240, 620)


def level_board():
    return {
        "name": "LevelBoard",
        "components": [rt((0, 0), LEVEL_BOARD),
                       {"type": "GridLayoutGroup", "cellSize": [180, 180], "spacing": [32, 40],
                        "constraint": "FixedColumnCount", "constraintCount": 6, "childAlignment": "MiddleCenter"}],
        "children": [level_item(i) for i in range(1, 19)],
    }


STORE_ITEM = (290, 540)
STORE_SPACING = 20
STORE_PADDING = 20
STORE_SHOWN = 4


def store_item():
    w, h = STORE_ITEM
    return {
        "name": "StoreItem",
        "components": [rt((0, 0), STORE_ITEM), image(M + "Card", sliced=60, raycast=False), {"type": "UIStoreItem"}],
        "children": [
            obj("ImageView", stretch(), children=[
                obj("ImageIcon", rt((0, -30), (210, 210), (0.5, 1), pivot=(0.5, 1)), image(M + "GiftBox", raycast=False)),
                # Two lines where a name is long, shrinking only past that.
                obj("TextName", rt((0, -256), (w - 24, 124), (0.5, 1), pivot=(0.5, 1)),
                    text("", 28, BROWN, "UpperCenter", bold=True, fit=18)),
            ]),
            obj("ButtonPrice", rt((0, 36), (228, 90), (0.5, 0), pivot=(0.5, 0)), image("Texture2D/Menu/ButtonBuy"), button(),
                children=[obj("TextPrice", stretch((14, 8, 14, 10)), text("", 40, WHITE, bold=True))]),
        ],
    }


def rank_item():
    return {
        "name": "ImageContent",
        "components": [rt((0, 0), (1160, 84)), {"type": "UIRankItem"}],
        "children": [
            obj("Bg", stretch(), image(M + "Stripe", sliced=30, raycast=False)),
            obj("TextRank", rt((90, 0), (140, 70), (0, 0.5)), text("", 38, BROWN, bold=True)),
            obj("TextUID", rt((0, 0), (560, 70)), text("", 36, INK)),
            obj("TextScore", rt((-140, 0), (240, 70), (1, 0.5)), text("", 38, "#B8650F", bold=True)),
        ],
    }


def pvp_rank_item():
    cols = [("TextRank", 90, 140), ("TextNickname", 380, 380), ("TextFight", 680, 180), ("TextVictory", 860, 180),
            ("TextWinRate", 1040, 200)]
    kids = [obj("Bg", stretch(), image(M + "Stripe", sliced=30, raycast=False))]
    for name, x, w in cols:
        kids.append(obj(name, rt((x, 0), (w, 70), (0, 0.5)), text("", 36, INK)))
    return {
        "name": "ImageContent",
        "components": [rt((0, 0), (1160, 84)),
                       {"type": "UIPVPRankItem", "PVPrank": "TextRank", "PVPID": "TextNickname", "PVPFight": "TextFight",
                        "PVPVictory": "TextVictory", "PVPWinrate": "TextWinRate", "PVPBg": "Bg"}],
        "children": kids,
    }


def edge_fades(paper=False, width=120):
    """Soft ends over a horizontal list's viewport (drawn after it, never catching the pointer)."""
    kind = "Paper" if paper else ""
    inset = 0 if paper else -30  # over the cards' height, not the whole view
    return [obj("FadeLeft", rt((0, 0), (width, inset), (0, 0), (0, 1), (0, 0.5)), image(M + f"ListEdge{kind}Left", raycast=False)),
            obj("FadeRight", rt((0, 0), (width, inset), (1, 0), (1, 1), (1, 0.5)), image(M + f"ListEdge{kind}Right", raycast=False))]


def page_dots(scroll):
    """Under a paged list: a dot a page, the shown one lit; tapping one turns to it."""
    return obj("Pages", rt((0, -22), (400, 36), (0.5, 0), pivot=(0.5, 1)),
               {"type": "PageDots", "scroll": scroll, "dot": f"{scroll}/Pages/Dot"},
               {"type": "HorizontalLayoutGroup", "spacing": 24, "childAlignment": "MiddleCenter",
                "childControlWidth": False, "childControlHeight": False,
                "childForceExpandWidth": False, "childForceExpandHeight": False},
               children=[obj("Dot", rt((0, 0), (34, 34)), image(M + "PageDot"), button(), active=False)])


def vertical_list(content_children):
    return [obj("Viewport", stretch(), image(color="#FFFFFF01"), {"type": "RectMask2D"}, children=[
        obj("Content", rt((0, 0), (0, 0), (0, 1), (1, 1), (0.5, 1)),
            {"type": "VerticalLayoutGroup", "spacing": 10, "childAlignment": "UpperCenter",
             "childControlWidth": False, "childControlHeight": False,
             "childForceExpandWidth": False, "childForceExpandHeight": False},
            {"type": "ContentSizeFitter", "verticalFit": "PreferredSize"},
            children=content_children)])]


# ---- the scene ---------------------------------------------------------------------------

S = "UIStartAdded"


def start_call(method):
    return [(S, method)]


def list_panel(panel, title, next_name, next_caption, next_colour, template, view_size, spacing, padding,
               next_calls=None, hint="左右滑动查看更多", item_width=None, page_width=None):
    scroll = f"{S}/{panel}/Scroll View"
    # A list of equal cards comes to rest on whole cards, none cut at the view's edges;
    # as many as the screen is wide for.
    snap = {"snapInterval": [item_width + spacing, 0]} if item_width else {}
    fit = {"type": "WholeItemsView", "step": item_width + spacing, "extra": 2 * padding - spacing,
           "margin": 50, "minItems": 2, "maxItems": 4} if item_width else None
    if page_width:
        # A board a page: a swipe turns one page, whatever its speed, as a book's would.
        snap = {"snapInterval": [page_width + spacing, 0], "flickPages": True}
    # The advertisement triggers know the hero panel by name.
    ads = {"type": "PanelManager"} if panel == "HeroPanel" else None
    return obj(panel, stretch(), ads, children=[
        obj("Shade", stretch(), image(color="#0E2A4459")),
        obj("Scroll View", rt((0, -20), view_size),
            {"type": "ScrollRect", "content": f"{scroll}/Viewport/Content", "viewport": f"{scroll}/Viewport",
             "horizontal": True, "vertical": False, "movementType": "Elastic", "decelerationRate": 0.1,
             **snap, **({} if page_width else {"horizontalScrollbar": f"{scroll}/Scrollbar"})},
            fit,
            # The bar under the list shows where it is, and answers the pointer only while
            # the pointer is over the list; short enough to stay clear of the next button.
            None if page_width else {"type": "ScrollTween", "bar": f"{scroll}/Scrollbar"},
            children=([page_dots(scroll)] if page_width else [obj("Scrollbar", rt((0, -18), (500, 12), (0.5, 0), pivot=(0.5, 1)),
                          image(color="#1E1E2466", raycast=True),
                          {"type": "Scrollbar", "handleRect": f"{scroll}/Scrollbar/Handle", "interactable": False,
                           "transition": "None", "direction": "LeftToRight"},
                          children=[obj("Handle", stretch(), image(color="#FFE9A8", raycast=False))])]) + [
                      obj("Viewport", stretch(), image(color="#FFFFFF01"), {"type": "RectMask2D"}, children=[
                obj("Content", rt((0, 0), (0, 0), (0, 0), (0, 1), (0, 0.5)),
                    {"type": "HorizontalLayoutGroup", "spacing": spacing, "childAlignment": "MiddleLeft",
                     "padding": {"left": padding, "right": padding},
                     "childControlWidth": False, "childControlHeight": False,
                     "childForceExpandWidth": False, "childForceExpandHeight": False},
                    {"type": "ContentSizeFitter", "horizontalFit": "PreferredSize"},
                    children=[template])])] + ([] if page_width else edge_fades(width=40))),
        obj("Bg", stretch(), children=[
            icon_button("ButtonBack", M + "IconBack", (36, -30), 124, (0, 1), (0, 1)),
            ribbon(title, (0, -22)),
            coins((-36, -44)),
            pill_button(next_name, next_caption, next_colour, (-48, 40), (400, 124), 48, next_calls, (1, 0), (1, 0)),
            # Narrow enough to clear the next button on a 4:3 screen.
            label("Hint", hint, 30, (0, 60), (540, 50), "#FFFFFFD0", anchor=(0.5, 0), pivot=(0.5, 0)),
        ]),
    ])


def mode_button(name, caption, sprite, colour, pos, size, icon, font, lock_hint=None):
    kids = [
        obj("Icon", rt((0, size[1] * 0.1), (icon, icon)), image(M + sprite, raycast=False)),
        obj("Label", rt((0, 26), (size[0] - 30, font + 24), (0.5, 0), pivot=(0.5, 0)), text(caption, font, WHITE, bold=True)),
    ]
    if lock_hint:
        # The veil goes under the mode's name, so a locked mode still says what it is.
        kids.insert(1, obj("Image", stretch((6, 6, 6, 6)),
                           image(M + "Button" + colour, color="#1E1E24B0", sliced=44, raycast=False),
                           children=[label("Hint", lock_hint, 28, (0, -14), (size[0] - 30, 40), "#FFE9A8", bold=True,
                                           anchor=(0.5, 1), pivot=(0.5, 1))]))
        kids.append(obj("lock", rt((0, 4), (84, 98)), image(M + "IconLock", raycast=False)))
    return obj(name, rt(pos, size), image(M + "Button" + colour, sliced=44), button(), children=kids)


def menu_panel():
    roof_buttons = [
        # Under the quit button: the coin bar of the mode panel covers the roof's left part.
        icon_button("ButtonRank", M + "IconRank", (-20, -176), 116, (1, 1), (1, 1)),
        icon_button("ButtonStore", M + "IconStore", (-424, -28), 116, (1, 1), (1, 1)),
        obj("ToggleSound", rt((-288, -28), (116, 116), (1, 1), pivot=(1, 1)), image(M + "IconSound"),
            {"type": "Toggle", "transition": "ColorTint", "toggleTransition": "None",
             "graphic": f"{S}/MenuPanel/Roof/ToggleSound/Waves", "isOn": True,
             "colors": {"pressedColor": "#C8C8C8", "selectedColor": "#FFFFFF", "fadeDuration": 0.05}},
            children=[obj("Waves", stretch(), image(M + "SoundWaves", raycast=False))]),
        icon_button("ButtonInfo", M + "IconInfo", (-152, -28), 116, (1, 1), (1, 1)),
        icon_button("ButtonSettings", M + "IconSettings", (-152, -176), 116, (1, 1), (1, 1),
                    calls=[(f"{S}/SettingsPanel", "Open")]),
        icon_button("ButtonQuite", M + "IconQuit", (-20, -28), 116, (1, 1), (1, 1)),
    ]
    # Tapping the nickname opens the one-time rename.
    nick = obj("nickName", rt((24, -26), (470, 104), (0, 1), pivot=(0, 1)), image(M + "CoinBar", sliced=40),
               button([(S, "ChangeNickName")]),
               children=[
                   obj("Avatar", rt((6, 0), (104, 104), (0, 0.5), pivot=(0, 0.5)), image(M + "Avatar", raycast=False)),
                   obj("Text", rt((126, 0), (330, 80), (0, 0.5), pivot=(0, 0.5)), text("未登录！", 38, WHITE, "MiddleLeft", True)),
               ])
    modes = obj("SelectMode", rt((40, -96), (1070, 500)), children=[
        mode_button("Level", "闯关模式", "ModeLevel", "Green", (-305, 0), (440, 500), 300, 58),
        mode_button("Endless", "无尽模式", "ModeEndless", "Blue", (155, 128), (250, 236), 130, 40, "通过第10关"),
        mode_button("PVP", "对战模式", "ModePVP", "Red", (415, 128), (250, 236), 130, 40, "通过第15关"),
        mode_button("Hunter", "猎手模式", "ModeHunter", "Teal", (155, -128), (250, 236), 130, 40, "通过第10关"),
        mode_button("Apple", "打靶模式", "ModeApple", "Orange", (415, -128), (250, 236), 130, 40, "通过第20关"),
    ])
    left = obj("leftMiddle", rt((22, -96), (176, 520), (0, 0.5), pivot=(0, 0.5)), children=[
        obj("GoldGift1", rt((0, 200), (160, 170)), {"type": "UIGiftItem", "goldGiftBg": f"{S}/MenuPanel/leftMiddle/GoldGift1/Rays"},
            children=[
                obj("Rays", rt((0, 10), (200, 200)), image(M + "GiftRays", raycast=False)),
                obj("ButtonGoldGift1", rt((0, 14), (132, 132)), image(M + "GiftBox"), button()),
                obj("CoolingText", rt((0, -70), (180, 44)), text("金币礼包", 30, WHITE, bold=True)),
            ]),
        obj("GoldGift2", rt((0, 10), (160, 170)), children=[
            obj("ButtonGoldGift2", rt((0, 14), (132, 132)), image(M + "GiftBox"), button()),
            label("Text", "视频礼包", 30, (0, -70), (180, 44), WHITE, True),
        ]),
        obj("ButtonSignView", rt((0, -190), (176, 210)),
            {"type": "UIGiftItem", "goldGiftBg": f"{S}/MenuPanel/leftMiddle/ButtonSignView/Rays", "signIn": True},
            children=[
                obj("Rays", rt((0, 20), (220, 220)), image(M + "GiftRays", raycast=False)),
                obj("ButtonSign", rt((0, 24), (148, 148)), image(M + "IconSign"), button()),
                obj("Label", rt((0, -80), (176, 56)), image(M + "CoinBar", sliced=40, raycast=False),
                    children=[obj("Text", stretch(), text("每日签到", 32, WHITE, bold=True))]),
            ]),
    ])
    return obj("MenuPanel", stretch(), {"type": "Lock"}, {"type": "CompanionPanel", "companion": f"{S}/ModePanel"},
               {"type": "PanelManager"},
               children=[
                   # Below the best-score bar's line, so on a 4:3 screen the two never meet.
                   obj("Title", rt((0, -214), (560, 177), (0.5, 1), pivot=(0.5, 1)),
                       image("Texture2D/SplashTitle", raycast=False)),
                   obj("Roof", rt((0, 0), (0, 170), (0, 1), (1, 1), (0.5, 1)), children=[nick] + roof_buttons),
                   obj("BestBar", rt((24, -144), (470, 64), (0, 1), pivot=(0, 1)), image(M + "CoinBar", sliced=40, raycast=False)),
                   obj("TextBest", rt((50, -144), (430, 64), (0, 1), pivot=(0, 1)), text("最高得分: 0", 34, "#FFE9A8", "MiddleLeft", True)),
                   modes,
                   obj("ButtonMode", rt((0, 0), (300, 100)), image(M + "ButtonGreen", sliced=44), button(), active=False),
                   icon_button("ButtonShare", M + "IconShare", (-20, 200), 116, (1, 0), (1, 0)),
                   left,
               ])


def mode_panel():
    # The coin bar of the main panel; it shows and hides with it (CompanionPanel).
    return obj("ModePanel", stretch(), children=[coins((-580, -40))], active=False)


def rank_panel():
    def page(name, template, myrank):
        base = f"{S}/RankPanel/{name}/Scroll View"
        return obj(name, rt((0, -70), (1200, 660)), children=[
            obj("Scroll View", rt((0, 50), (1180, 540)),
                {"type": "ScrollRect", "content": f"{base}/Viewport/Content", "viewport": f"{base}/Viewport",
                 "horizontal": False, "vertical": True},
                children=vertical_list([template])),
            myrank,
        ])
    endless_me = obj("MyRank", rt((0, -300), (1160, 84)), image(M + "ButtonOrange", sliced=44, raycast=False), children=[
        obj("Rank", rt((90, 0), (140, 70), (0, 0.5)), text("30+", 38, WHITE, bold=True)),
        obj("TextUID", rt((0, 0), (560, 70)), text("我", 36, WHITE, bold=True)),
        obj("TextScore", rt((-140, 0), (240, 70), (1, 0.5)), text("0", 38, WHITE, bold=True)),
    ])
    pvp_me = obj("MyRank", rt((0, -300), (1160, 84)), image(M + "ButtonOrange", sliced=44, raycast=False), children=[
        obj("TextRank", rt((90, 0), (140, 70), (0, 0.5)), text("30+", 36, WHITE, bold=True)),
        obj("TextNickname", rt((380, 0), (380, 70), (0, 0.5)), text("我", 36, WHITE, bold=True)),
        obj("TextFightnum", rt((680, 0), (180, 70), (0, 0.5)), text("0", 36, WHITE, bold=True)),
        obj("TextVictoryNum", rt((860, 0), (180, 70), (0, 0.5)), text("0", 36, WHITE, bold=True)),
        obj("TextWinRate", rt((1040, 0), (200, 70), (0, 0.5)), text("0.00%", 36, WHITE, bold=True)),
    ])
    return obj("RankPanel", stretch(), {"type": "PanelManager"}, children=[
        dim(),
        board("BG", (1320, 900), [
            icon_button("Close", M + "IconClose", (30, 30), 110, (1, 1), (1, 1)),
            obj("ButtonEndless", rt((-170, -24), (300, 100), (0.5, 1), pivot=(0.5, 1)), image("RankPanel/Endless_down"), button(),
                children=[obj("Text", stretch((20, 10, 20, 10)), text("无尽排行", 38, BROWN, bold=True))]),
            obj("ButtonPVP", rt((170, -24), (300, 100), (0.5, 1), pivot=(0.5, 1)), image("RankPanel/PVPTitle_up"), button(),
                children=[obj("Text", stretch((20, 10, 20, 10)), text("对战排行", 38, BROWN, bold=True))]),
        ]),
        page("EndlessRank", {"prefab": "Prefab/Menu/RankItem", "name": "ImageContent"}, endless_me),
        page("PVPRank", {"prefab": "Prefab/Menu/PVPRankItem", "name": "ImageContent"}, pvp_me),
    ], active=False)


def store_panel():
    base = f"{S}/StorePanel/Scroll View"
    return obj("StorePanel", stretch(), {"type": "PanelManager"}, children=[
        dim(),
        board("ImageBackground", (1360, 820), [
            ribbon("商店", (0, 40)),
            icon_button("ButtonMenu", M + "IconClose", (28, 28), 116, (1, 1), (1, 1)),
            label("Hint", "左右滑动查看全部商品", 30, (0, 30), (700, 48), SOFT, anchor=(0.5, 0), pivot=(0.5, 0)),
        ], pos=(0, -40)),
        # Four whole cards; the list rests on whole cards.
        obj("Scroll View", rt((0, -30), (STORE_SHOWN * (STORE_ITEM[0] + STORE_SPACING) - STORE_SPACING + 2 * STORE_PADDING, 580)),
            {"type": "ScrollRect", "content": f"{base}/Viewport/Content", "viewport": f"{base}/Viewport",
             "horizontal": True, "vertical": False, "decelerationRate": 0.1,
             "snapInterval": [STORE_ITEM[0] + STORE_SPACING, 0]},
            children=[obj("Viewport", stretch(), image(color="#FFFFFF01"), {"type": "RectMask2D"}, children=[
                obj("Content", rt((0, 0), (0, 0), (0, 0), (0, 1), (0, 0.5)),
                    {"type": "HorizontalLayoutGroup", "spacing": STORE_SPACING, "childAlignment": "MiddleLeft",
                     "padding": {"left": STORE_PADDING, "right": STORE_PADDING},
                     "childControlWidth": False, "childControlHeight": False,
                     "childForceExpandWidth": False, "childForceExpandHeight": False},
                    {"type": "ContentSizeFitter", "horizontalFit": "PreferredSize"},
                    children=[{"prefab": "Prefab/Menu/StoreItem", "name": "StoreItem"}])])] + edge_fades(True, 20)),
    ], active=False)


SIGN_AWARDS = [M + "SignGold20", M + "SignItem1", M + "SignGold40", M + "SignItem2", M + "SignGold60",
               M + "SignGold100", M + "SignItem8"]
SIGN_LABELS = ["20金币", "游猎者+铁箭", "40金币", "林地射手+猎箭", "60金币", "100金币", "龙骑+雷霆箭"]


def sign_panel():
    base = f"{S}/SignViewPanel"
    # Seven slots clear of the board's frame on either side.
    step = 180
    x0 = -3 * step
    days = []
    toggles = []
    for i in range(7):
        x = x0 + i * step
        days.append(obj(f"Day{i + 1}", rt((x, 0), (168, 256)), image(M + "SignSlot", raycast=False), children=[
            obj("TextDay", rt((0, -4), (160, 44), (0.5, 1), pivot=(0.5, 1)), text(f"第{i + 1}天", 30, WHITE, bold=True)),
            # Inside the slot's paper, clear of the day's header and the reward's name.
            obj("Award", rt((0, 0), (132, 132)), image(SIGN_AWARDS[i], raycast=False, aspect=True)),
            obj("TextAward", rt((0, 14), (150, 40), (0.5, 0), pivot=(0.5, 0)),
                text(SIGN_LABELS[i], 24, BROWN, bold=True, wrap=False, fit=14)),
        ]))
        toggles.append(obj(f"Toggle{i + 1}", rt((x, 0), (168, 256)), image(color="#FFFFFF01"),
                           {"type": "Toggle", "transition": "None", "toggleTransition": "None", "isOn": False},
                           children=[
                               obj("Glow", rt((0, 0), (178, 266)), image(M + "SignGlow", raycast=False),
                                   {"type": "TweenColor", "beginColor": "#FFFFFF55", "endColor": "#FFFFFFFF",
                                    "duration": 0.7, "loop": -1, "loopType": 1}),
                               obj("Checkmark", stretch(), children=[
                                   # Covers the reward it replaces; the day's header stays in view.
                                   obj("Image", stretch((-6, -6, -6, 46)), image(M + "SignClaimed", raycast=False), active=False),
                                   obj("line", rt((0, 16), (96, 96)), image(M + "SignTick", raycast=False), active=False),
                                   obj("Text", rt((0, 30), (160, 44), (0.5, 0), pivot=(0.5, 0)),
                                       text("已领取", 32, WHITE, bold=True), active=False),
                               ]),
                           ], active=i == 0))
    return obj("SignViewPanel", stretch(),
               {"type": "SignView",
                "toggles": [f"{base}/Toggles/Toggle{i + 1}" for i in range(7)],
                "awardImage": [f"{base}/Board/Days/Day{i + 1}/Award" for i in range(7)],
                "signDoubleAddGold": f"{base}/Board/ButtonDouble",
                "signSound": "AudioClip/coin"},
               children=[
                   dim(),
                   board("Board", (1360, 760), [
                       ribbon("七日签到", (0, 40)),
                       icon_button("Close", M + "IconClose", (28, 28), 116, (1, 1), (1, 1),
                                   calls=[(base, "CloseSign")]),
                       obj("Days", rt((0, 56), (1300, 270)), children=days),
                       label("Tip", "每天签到一次，奖励可以再领一次；每周一重新开始", 30, (0, 54), (1160, 48), SOFT,
                             anchor=(0.5, 0), pivot=(0.5, 0)),
                       pill_button("ButtonDouble", "看视频 再领一次", "Blue", (0, 120), (480, 116), 42,
                                   [(base, "addGold")], (0.5, 0), (0.5, 0), active=False),
                   ]),
                   obj("Toggles", rt((0, 56), (1300, 270)), children=toggles),
               ], active=False)


def dialog(name, size, kids, active=False):
    return obj(name, stretch(), children=[dim(), board("Board", size, [])] + kids, active=active)


def dialogs():
    out = []
    out.append(dialog("InfoPanel", (1240, 860), [
        obj("RawImage", rt((0, 10), (1100, 660)), {"type": "RawImage"}),
        icon_button("Close", M + "IconClose", (590, 400), 116),
    ]))
    out.append(dialog("GetGoldGift1Panel", (1000, 600), [
        label("Text", "免费领取20金币\n看段视频可领40金币", 42, (0, 80), (860, 200), BROWN, True),
        icon_button("Close", M + "IconClose", (470, 270), 116),
        pill_button("Sure", "领取20金币", "Green", (-210, -170), (380, 120), 42),
        obj("addGold", rt((210, -170), (380, 120)), children=[
            pill_button("ButtonAddGold", "看视频领40", "Blue", (0, 0), (380, 120), 42)]),
    ]))
    out.append(dialog("GetGoldGift2Panel", (1000, 600), [
        label("Text", "看段视频，免费领取20金币", 42, (0, 80), (860, 200), BROWN, True),
        icon_button("Close", M + "IconClose", (470, 270), 116),
        pill_button("Sure", "看视频领取", "Blue", (0, -170), (420, 120), 42),
    ]))
    out.append(dialog("NickNamePanel", (1000, 600), [
        label("Title", "修改昵称（只能改一次）", 44, (0, 170), (860, 80), BROWN, True),
        obj("InputField", rt((0, 30), (760, 110)), image(M + "Stripe", sliced=30),
            {"type": "InputField", "textComponent": f"{S}/NickNamePanel/InputField/Text",
             "placeholder": f"{S}/NickNamePanel/InputField/Placeholder", "characterLimit": 12},
            children=[
                obj("Placeholder", stretch((30, 10, 30, 10)), text("输入新昵称", 40, "#9C8F7E", "MiddleLeft")),
                obj("Text", stretch((30, 10, 30, 10)), text("", 40, INK, "MiddleLeft")),
            ]),
        # How many of the twelve characters are used, red once the field is full.
        label("Count", "0/12", 32, (0, -50), (760, 50), SOFT),
        icon_button("Close", M + "IconClose", (470, 270), 116),
        pill_button("Change", "确定修改", "Green", (0, -170), (380, 120), 44),
    ]))
    # The rename is spent at once, so it is asked for twice.
    out.append(dialog("NickNameConfirmPanel", (940, 540), [
        label("Text", "", 44, (0, 80), (840, 200), BROWN, True),
        pill_button("Back", "再想想", "Grey", (-200, -140), (340, 120), 44),
        pill_button("Confirm", "确定修改", "Green", (200, -140), (340, 120), 44),
    ]))
    out.append(dialog("ConfirmPanel", (940, 540), [
        label("Text", "确定花费金币购买吗？", 46, (0, 80), (820, 160), BROWN, True),
        pill_button("Back", "再想想", "Grey", (-200, -140), (340, 120), 44),
        pill_button("Confirm", "购买", "Green", (200, -140), (340, 120), 44),
    ]))
    out.append(dialog("BuyHeroArrowPanel", (1040, 620), [
        obj("TextMessage", rt((0, 110), (940, 180)), text("", 42, BROWN, bold=True)),
        obj("Close", rt((490, 280), (116, 116)), children=[icon_button("ButtonClose", M + "IconClose", (0, 0), 116)]),
        label("Hint", "金币可以在商店购买，也可以看视频领取", 32, (0, -10), (900, 60), SOFT),
        obj("GetGoldBtn", rt((-230, -170), (420, 124)), children=[
            pill_button("Button", "看视频领20金币", "Blue", (0, 0), (420, 124), 40)]),
        obj("BuyGoldBtn", rt((230, -170), (420, 124)), children=[
            pill_button("Button", "去商店", "Orange", (0, 0), (420, 124), 44)]),
    ]))
    # The desktop's quit button asks first (Android's host shows its own dialog).
    out.append(dialog("QuitPanel", (1000, 560), [
        label("Text", "确定要退出游戏吗？", 48, (0, 70), (860, 160), BROWN, True),
        pill_button("ButtonCancel", "取消", "Green", (-210, -150), (380, 124), 46),
        pill_button("ButtonQuit", "退出", "Red", (210, -150), (380, 124), 46),
    ]))
    out.append(dialog("MessagePanel", (1040, 600), [
        obj("TextMessage", rt((0, 60), (940, 300)), text("", 42, BROWN, bold=True)),
        pill_button("ButtonOK", "确定", "Green", (0, -180), (360, 124), 48),
    ]))
    return out


def settings():
    """The settings: the language, three switches and two volumes, each row a label on the left."""
    base = f"{S}/SettingsPanel"

    def row(name, caption, y, controls):
        return obj(name, rt((0, y), (1000, 110)), children=[
            label("Label", caption, 44, (40, 0), (560, 90), BROWN, True, "MiddleLeft", (0, 0.5), (0, 0.5)),
        ] + controls)

    def switch(on):
        return pill_button("Switch", "开" if on else "关", "Green" if on else "Grey", (-40, 0), (220, 100), 42,
                           anchor=(1, 0.5), pivot=(1, 0.5))

    def volume():
        return [
            pill_button("Down", "－", "Blue", (-300, 0), (110, 100), 48, anchor=(1, 0.5), pivot=(1, 0.5)),
            obj("Value", rt((-170, 0), (130, 90), (1, 0.5), pivot=(1, 0.5)), text("100%", 40, BROWN, bold=True)),
            pill_button("Up", "＋", "Blue", (-40, 0), (110, 100), 48, anchor=(1, 0.5), pivot=(1, 0.5)),
        ]

    # Named in both languages, so a player who reads neither label can find it.
    language = pill_button("Switch", "中文", "Blue", (-40, 0), (220, 100), 42, anchor=(1, 0.5), pivot=(1, 0.5))
    rows = obj("Rows", rt((0, -40), (1000, 660)), children=[
        row("Language", "语言 Language", 275, [language]),
        row("LargeText", "大号字体", 165, [switch(False)]),
        row("Palette", "色盲友好配色", 55, [switch(False)]),
        row("Motion", "减少闪光与震动", -55, [switch(False)]),
        row("Music", "音乐音量", -165, volume()),
        row("Sound", "音效音量", -275, volume()),
    ])
    dialog_ = obj("Dialog", stretch(), children=[
        dim(),
        board("Board", (1120, 840), []),
        ribbon("设置", (0, 460), 480, (0.5, 0.5), (0.5, 0.5)),
        icon_button("Close", M + "IconClose", (540, 400), 116),
        rows,
    ], active=False)
    return obj("SettingsPanel", stretch(), {"type": "SettingsPanel"}, children=[dialog_])


def loading_notice():
    """Put up over everything while the next scene loads (its first visit decodes sprites)."""
    return obj("LoadingNotice", stretch(), image(color=DIM), children=[
        label("Text", "加载中……", 56, (0, 0), (800, 120), WHITE, True),
    ], active=False)


def promotion():
    """The one-time offer's pop-up (product 5 of the store): four offer pictures, one shown."""
    offers = [obj(f"Image0{i}", rt((0, 60), (880, 520)), image(f"Texture2D/UI/TuiSong/Offer0{i}", raycast=False),
                  active=i == 1) for i in range(1, 5)]
    pop = obj("tuisong02", stretch(), children=[
        dim(),
        board("Board", (1000, 860), []),
        ribbon("超值礼包", (0, 400), 600, (0.5, 0.5), (0.5, 0.5)),
    ] + offers + [
        label("Text", "100金币 + 林地射手和猎箭", 44, (0, -250), (900, 70), BROWN, True),
        icon_button("closeButton", M + "IconClose", (470, 400), 116),
        pill_button("buyButton", "￥6 立即购买", "Orange", (0, -360), (440, 124), 46),
    ], active=False)
    o = obj("TuiSongManager", stretch(), {"type": "TuiSongManager"}, children=[pop])
    o["tag"] = "TuiSongManager"
    return o


def scene():
    root = obj(S, {"type": "Canvas", "sortingOrder": 0},
               {"type": "CanvasScaler", "referenceResolution": [1920, 1080], "matchWidthOrHeight": 1},
               {"type": "UIStart", "backMusic": "AudioClip/backMusic", "SignviewPanel": f"{S}/SignViewPanel",
                # The hero and arrow lists slide to the chosen card a card's stride at a time.
                "scrollViewStep": CARD_SIZE[0] + CARD_SPACING,
                "CoolingTimeText": f"{S}/MenuPanel/leftMiddle/GoldGift1/CoolingText"},
               children=[
                   obj("Background", rt((0, 0), (1920, 1080)), image(M + "MenuBackground", raycast=False),
                       {"type": "SmartScale", "cover": True}),
                   menu_panel(),
                   list_panel("LevelPanel", "选择关卡", "ButtonHero", "选择英雄  ▶", "Green",
                              {"prefab": "Prefab/Menu/LevelBoard", "name": "LevelBoard"}, (1290, 680), 50, 25,
                              hint="左右滑动查看更多关卡", page_width=LEVEL_BOARD[0]),
                   list_panel("HeroPanel", "选择英雄", "ButtonArrow", "选择箭矢  ▶", "Green",
                              {"prefab": "Prefab/Menu/HeroItem", "name": "HeroItem"}, (3 * (CARD_SIZE[0] + CARD_SPACING), 700),
                              CARD_SPACING, CARD_SPACING // 2, item_width=CARD_SIZE[0],
                              hint="点击英雄使用或购买"),
                   list_panel("ArrowPanel", "选择箭矢", "ButtonStart", "开始战斗", "Orange",
                              {"prefab": "Prefab/Menu/ArrowItem", "name": "ArrowItem"}, (3 * (CARD_SIZE[0] + CARD_SPACING), 700),
                              CARD_SPACING, CARD_SPACING // 2, item_width=CARD_SIZE[0],
                              hint="点击箭矢使用或购买"),
                   rank_panel(),
                   store_panel(),
                   sign_panel(),
                   mode_panel(),
               ] + dialogs() + [settings(), promotion(), loading_notice()])
    return {
        "_comment": [
            "The menu. Written by tools/art/make_menu_layout.py: edit that, not this file.",
            "UIStart on UIStartAdded finds every panel by its path under it.",
        ],
        "objects": [
            {"name": "Main Camera", "position": [0, 0, -10],
             "components": [{"type": "Camera", "orthographicSize": 5.4, "backgroundColor": "#6FB1DE"}]},
            # The tutorial (tools/art/make_guide_layout.py) wakes before the menu.
            {"prefab": "Prefab/Guide/GuideManager", "name": "GuideManager"},
            root,
            {"name": "PostTimer", "components": [{"type": "PostTimer"}, {"type": "DontDestroyOnLoad"}]},
        ],
    }


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        json.dump(data, f, ensure_ascii=False, indent=1)
        f.write("\n")
    print(os.path.relpath(path, ROOT))


def main():
    write(os.path.join(PREFABS, "HeroItem.prefab.json"), shop_card("hero"))
    write(os.path.join(PREFABS, "ArrowItem.prefab.json"), shop_card("arrow"))
    write(os.path.join(PREFABS, "LevelBoard.prefab.json"), level_board())
    write(os.path.join(PREFABS, "StoreItem.prefab.json"), store_item())
    write(os.path.join(PREFABS, "RankItem.prefab.json"), rank_item())
    write(os.path.join(PREFABS, "PVPRankItem.prefab.json"), pvp_rank_item())
    write(SCENE, scene())


if __name__ == "__main__":
    main()
