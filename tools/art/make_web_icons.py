#!/usr/bin/env python3
"""Renders the web app's home-screen icons, web/icons/icon-192.png and icon-512.png, with
the game itself: the splash's emblem on the splash's sky, drawn headless and captured.

    python3 tools/art/make_web_icons.py BUILD/quivra

The icons are maskable: Android crops them to its own shape, keeping only the centred
circle of 80% of the side, so the emblem fits inside that circle and the sky fills the
rest. The PNGs are committed; the build never runs this.
"""

import os
import sys

from make_about_picture import ROOT, render

OUT = os.path.join(ROOT, "web", "icons")
SKY = "#6FB1DE"  # the splash camera's background, also the manifest's colours
SIDE = 1000      # the scene's reference square
EMBLEM = 0.8     # the emblem's drawn circle (its box holds a little margin) spans the safe circle


def scene():
    return {"objects": [
        {"name": "Main Camera", "position": [0, 0, -10],
         "components": [{"type": "Camera", "orthographicSize": 5.4, "backgroundColor": SKY}]},
        {"name": "Canvas", "components": [{"type": "Canvas"},
                                           {"type": "CanvasScaler", "referenceResolution": [SIDE, SIDE],
                                            "matchWidthOrHeight": 1}],
         "children": [{"name": "Emblem", "components": [
             {"type": "RectTransform", "anchorMin": [0.5, 0.5], "anchorMax": [0.5, 0.5], "pivot": [0.5, 0.5],
              "anchoredPosition": [0, 0], "sizeDelta": [SIDE * EMBLEM / 0.9625] * 2},
             {"type": "Image", "sprite": "Texture2D/SplashEmblem", "preserveAspect": True}]}]},
    ]}


def main():
    if len(sys.argv) < 2:
        sys.exit("usage: make_web_icons.py BUILD/quivra")
    os.makedirs(OUT, exist_ok=True)
    for size in (192, 512):
        out = os.path.join(OUT, f"icon-{size}.png")
        render(os.path.abspath(sys.argv[1]), "WebIcon", scene(), (size, size), out, frames=30)
        print(os.path.relpath(out, ROOT))


if __name__ == "__main__":
    main()
