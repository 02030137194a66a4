#!/usr/bin/env python3
"""Renders the information panel's picture, content/aboutGame.png, with the game itself:
a scene of the menu's art and texts shown headless and captured.

    python3 tools/art/make_about_picture.py BUILD/quivra

The PNG is committed (the menu reads it as a file of the installation, not as a resource);
the build never runs this. Edit the picture's scene here.
"""

import json
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
CONTENT = os.path.join(ROOT, "content")
M = "Texture2D/Menu/"
BROWN = "#5C3A1E"
SOFT = "#6B4F36"
W, H = 1100, 660


def rt(pos, size, anchor=(0.5, 0.5), pivot=(0.5, 0.5)):
    return {"type": "RectTransform", "anchorMin": list(anchor), "anchorMax": list(anchor), "pivot": list(pivot),
            "anchoredPosition": list(pos), "sizeDelta": list(size)}


def picture(name, sprite, pos, size):
    return {"name": name, "components": [rt(pos, size), {"type": "Image", "sprite": sprite, "preserveAspect": True}]}


def line(name, text, pos, size=36, color=SOFT, bold=False, width=820, height=60):
    c = {"type": "Text", "text": text, "fontSize": size, "color": color, "alignment": "MiddleLeft"}
    if bold:
        c["fontStyle"] = "Bold"
    return {"name": name, "components": [rt(pos, (width, height), (0.5, 1), (0.5, 1)), c]}


def scene():
    rows = [
        ("玩法", "按住屏幕拖动瞄准，松手放箭。"),
        ("要诀", "射中头部伤害成倍，箭会受重力下坠。"),
        ("模式", "通关解锁无尽、对战、猎手和打靶。"),
        ("金币", "通关和签到得金币，可买英雄和箭矢。"),
    ]
    kids = [
        {"name": "Board", "components": [rt((0, 0), (W, H)), {"type": "Image", "sprite": M + "Board",
                                                                "imageType": "Sliced", "spriteBorder": [72, 72, 72, 72]}]},
        {"name": "Title", "components": [rt((0, -24), (460, 100), (0.5, 1), (0.5, 1)),
                                         {"type": "Image", "sprite": M + "RibbonGold"}],
         "children": [{"name": "Text", "components": [rt((0, 4), (340, 80)),
                                                      {"type": "Text", "text": "关于游戏", "fontSize": 46,
                                                       "fontStyle": "Bold", "color": BROWN, "alignment": "MiddleCenter"}]}]},
        picture("Hero", "Texture2D/HeroIcon4", (-400, 40), (170, 170)),
        picture("Arrow", "Texture2D/ArrowIcon3", (-400, -150), (150, 150)),
    ]
    for i, (head, body) in enumerate(rows):
        y = -150 - i * 92
        kids.append(line(f"Head{i}", head, (-235, y), 38, BROWN, True, 110))
        kids.append(line(f"Body{i}", body, (175, y), 34, SOFT, False, 680))
    kids.append({"name": "Footer", "components": [rt((0, 44), (900, 44), (0.5, 0), (0.5, 0)),
                                                  {"type": "Text", "text": "Quivra 弓箭对决  ·  祝你百发百中！", "fontSize": 30,
                                                   "color": "#9C7A50", "alignment": "MiddleCenter"}]})
    return {"objects": [
        {"name": "Main Camera", "position": [0, 0, -10],
         "components": [{"type": "Camera", "orthographicSize": 5.4, "backgroundColor": "#F4F1E8"}]},
        {"name": "Canvas", "components": [{"type": "Canvas"},
                                           {"type": "CanvasScaler", "referenceResolution": [W, H], "matchWidthOrHeight": 1}],
         "children": kids},
    ]}


def render(quivra, name, scene_json, size, out, frames=400):
    """Shows `scene_json` as scene `name` beside the game's own scenes, headless at `size`
    (w, h), and saves the frame to `out`."""
    with tempfile.TemporaryDirectory() as tmp:
        # The installed content, with the picture's scene added beside the game's own.
        content = os.path.join(tmp, "content")
        os.makedirs(os.path.join(content, "scenes"))
        for entry in os.listdir(CONTENT):
            if entry != "scenes":
                os.symlink(os.path.join(CONTENT, entry), os.path.join(content, entry))
        for entry in os.listdir(os.path.join(CONTENT, "scenes")):
            os.symlink(os.path.join(CONTENT, "scenes", entry), os.path.join(content, "scenes", entry))
        with open(os.path.join(content, "scenes", name + ".json"), "w") as f:
            json.dump(scene_json, f, ensure_ascii=False)
        subprocess.run([quivra, "--headless", "--content", content, "--data-dir", os.path.join(tmp, "profile"),
                        "--scene", name, "--frames", str(frames), "--size", f"{size[0]}x{size[1]}",
                        "--screenshot", out], check=True, cwd=tmp)


def main():
    if len(sys.argv) < 2:
        sys.exit("usage: make_about_picture.py BUILD/quivra")
    out = os.path.join(CONTENT, "aboutGame.png")
    render(os.path.abspath(sys.argv[1]), "AboutGame", scene(), (W, H), out)
    print(os.path.relpath(out, ROOT))


if __name__ == "__main__":
    main()
