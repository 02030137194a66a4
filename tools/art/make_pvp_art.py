#!/usr/bin/env python3
"""Writes the duel screens' sprites, content/Texture2D/UI/PVP/*.svg.

    python3 tools/art/make_pvp_art.py

The match screen (titles while searching and once matched, the crossed-arrows
"VS" emblem, the portrait medallion behind a hero picture) and the duel result
banners. They use the battle screens' kit and the mode banners' helpers, so the
art direction is the same; change the art here, never in the SVGs.
"""
import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import make_ui_art as ui  # noqa: E402
from make_ui_art import INK, WHITE, GOLD, GOLD_LIGHT, STEEL, svg, lin, stroke, words, \
    star_points  # noqa: E402
from make_modes_art import arrow, band, rays, TEXTURES  # noqa: E402

W, H, Y0, Y1 = 920, 330, 168, 300
CRIMSON = ('#F25A45', '#C2283A', '#7E1426')
AZURE = ('#5BA8F0', '#2F6FC4', '#173E7A')
SLATE = ('#8E9AA8', '#5F6B7A', '#3A424D')


def crossed_arrows(cx, cy, span, width):
    """Two arrows crossing point up, the duel's mark."""
    out = arrow(cx - span, cy + span * 0.55, cx + span * 0.8, cy - span * 0.45, width, '#3C7DD9')
    out += arrow(cx + span, cy + span * 0.55, cx - span * 0.8, cy - span * 0.45, width, '#E0533D')
    return out


def victory_banner():
    defs, band_body = band(W, Y0, Y1, *CRIMSON, GOLD)
    defs += lin('gold', 30, 160, GOLD_LIGHT, GOLD)
    body = rays(W / 2, 170, 60, 330, GOLD_LIGHT)
    body += crossed_arrows(W / 2, 110, 190, 8)
    body += '<polygon points="%s" fill="url(#gold)" %s/>\n' % (star_points(W / 2, 92, 64, 29),
                                                               stroke(6))
    body += '<path d="M%.1f,78 L%.1f,58" fill="none" %s opacity="0.8"/>\n' % (
        W / 2 - 22, W / 2 - 10, stroke(5, WHITE))
    body += band_body
    body += words('决斗胜利', 96, W / 2, (Y0 + Y1) / 2 + 34, GOLD_LIGHT, INK, 14, 0.12)
    return svg(W, H, body, defs)


def fail_banner():
    defs, band_body = band(W, Y0, Y1, *SLATE, STEEL)
    # The duel's arrows, one of them broken.
    body = arrow(W / 2 - 200, 150, W / 2 + 160, 40, 8, '#3C7DD9')
    body += '<g transform="rotate(10 %d 100)">' % (W // 2 + 60)
    body += arrow(W / 2 + 200, 150, W / 2 + 40, 96, 8, '#E0533D')
    body += '</g>\n'
    body += '<path d="M%.1f,70 l18,22 l-14,6 l16,24" fill="none" %s/>\n' % (W / 2 + 20,
                                                                            stroke(6, WHITE))
    body += band_body
    body += words('决斗失败', 96, W / 2, (Y0 + Y1) / 2 + 34, WHITE, INK, 14, 0.12)
    return svg(W, H, body, defs)


def title(text, colours, w=760, h=170):
    """The match screen's title: a ribbon with words."""
    top, bottom, dark = colours
    defs = lin('b', 20, h - 16, top, bottom)
    body = '<path d="M16,%d L96,%d L96,%d L16,%d L44,%d Z" fill="%s" %s/>\n' % (
        40, 40, h - 20, h - 20, h // 2 + 10, dark, stroke(6))
    body += '<path d="M%d,%d L%d,%d L%d,%d L%d,%d L%d,%d Z" fill="%s" %s/>\n' % (
        w - 16, 40, w - 96, 40, w - 96, h - 20, w - 16, h - 20, w - 44, h // 2 + 10, dark, stroke(6))
    body += '<rect x="70" y="16" width="%d" height="%d" rx="20" fill="url(#b)" %s/>\n' % (
        w - 140, h - 44, stroke(6))
    body += '<rect x="92" y="28" width="%d" height="14" rx="7" fill="%s" opacity="0.3"/>\n' % (
        w - 184, WHITE)
    body += words(text, 78, w / 2, h / 2 + 24, WHITE, dark, 12, 0.1)
    return svg(w, h, body, defs)


def versus():
    """"VS" over crossed arrows, between the two players."""
    w = h = 300
    defs = lin('vs', 90, 210, GOLD_LIGHT, GOLD)
    body = rays(w / 2, h / 2, 40, 150, GOLD_LIGHT, 16, 360)
    body += crossed_arrows(w / 2, h / 2 + 6, 120, 7)
    body += words('VS', 150, w / 2, h / 2 + 54, 'url(#vs)', INK, 16, 0.04)
    return svg(w, h, body, defs)


def medallion(colours):
    """A round frame for a player's hero picture: a coloured ring on a pale disc."""
    top, bottom, dark = colours
    w = h = 320
    c = w / 2
    defs = lin('ring', 10, h - 10, top, bottom)
    defs += ('<radialGradient id="disc" cx="%g" cy="%g" r="%g" gradientUnits="userSpaceOnUse">'
             '<stop offset="0" stop-color="#FFFDF6"/><stop offset="1" stop-color="#E6DCC4"/>'
             '</radialGradient>' % (c, c - 30, 150))
    body = '<circle cx="%g" cy="%g" r="152" fill="url(#ring)" %s/>\n' % (c, c, stroke(7))
    body += '<circle cx="%g" cy="%g" r="124" fill="url(#disc)" %s/>\n' % (c, c, stroke(5, dark))
    for i in range(8):
        a = math.radians(i * 45 + 22.5)
        body += '<circle cx="%.1f" cy="%.1f" r="7" fill="%s" %s/>\n' % (
            c + 138 * math.cos(a), c + 138 * math.sin(a), GOLD_LIGHT, stroke(3))
    body += '<path d="M%g,%g A130,130 0 0 1 %g,%g" fill="none" %s opacity="0.45"/>\n' % (
        c - 110, c - 70, c + 40, c - 126, stroke(10, WHITE))
    return svg(w, h, body, defs)


SPRITES = {
    'VictoryBanner': victory_banner,
    'FailBanner': fail_banner,
    'TitleMatching': lambda: title('寻找对手', AZURE),
    'TitleMatched': lambda: title('匹配成功', CRIMSON),
    'Versus': versus,
    'SlotBlue': lambda: medallion(AZURE),
    'SlotRed': lambda: medallion(CRIMSON),
}


def main():
    for name, make in SPRITES.items():
        ui.write_both(os.path.join(TEXTURES, 'UI', 'PVP', name), make)


if __name__ == '__main__':
    main()
