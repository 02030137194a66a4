#!/usr/bin/env python3
"""Writes the mode result screens' sprites, content/Texture2D/UI/Modes/*.svg.

    python3 tools/art/make_modes_art.py

They sit on the battle screens' kit (boards, buttons, icons of make_ui_art.py) and
use its helpers, so the art direction is the same: flat fills with at most a soft
two-stop gradient, ink outlines in thick round strokes, the shared palette, words
drawn from the UI font's own glyph outlines. Change the art here, never in the SVGs.
"""
import math
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
TEXTURES = os.path.normpath(os.path.join(HERE, '..', '..', 'content', 'Texture2D'))
sys.path.insert(0, HERE)
import make_ui_art as ui  # noqa: E402
from make_ui_art import INK, WHITE, GOLD, GOLD_LIGHT, GOLD_DEEP, WOOD_LIGHT, IRON, \
    svg, lin, stroke, words, star_points  # noqa: E402

DUSK_TOP = '#8A5CD6'
DUSK_BOTTOM = '#5B3AA8'
DUSK_DARK = '#30205E'


def sprite(name, cx, cy, scale, flip=False, prefix=None):
    """A battlefield sprite (content/Texture2D/<name>.svg) drawn centred on (cx, cy), so
    the result screens show the very birds and apples of the field."""
    with open(os.path.join(TEXTURES, name + '.svg'), encoding='utf-8') as f:
        text = f.read()
    w = float(re.search(r'width="([0-9.]+)"', text).group(1))
    h = float(re.search(r'height="([0-9.]+)"', text).group(1))
    inner = text[text.index('>') + 1:text.rindex('</svg>')]
    # Gradient ids stay unique when one picture holds several sprites.
    prefix = prefix or name.replace('_', '')
    inner = re.sub(r'id="([^"]+)"', lambda m: 'id="%s%s"' % (prefix, m.group(1)), inner)
    inner = re.sub(r'url\(#([^)]+)\)', lambda m: 'url(#%s%s)' % (prefix, m.group(1)), inner)
    sx = -scale if flip else scale
    return '<g transform="translate(%.1f %.1f) scale(%g %g) translate(%g %g)">%s</g>\n' % (
        cx, cy, sx, scale, -w / 2, -h / 2, inner)


def arrow(x1, y1, x2, y2, width, fletch='#E0533D'):
    """An arrow from its nock (x1, y1) to its tip (x2, y2)."""
    a = math.atan2(y2 - y1, x2 - x1)
    ca, sa = math.cos(a), math.sin(a)

    def at(u, v):
        return '%.1f,%.1f' % (x2 + u * ca - v * sa, y2 + u * sa + v * ca)

    length = math.hypot(x2 - x1, y2 - y1)
    out = '<line x1="%.1f" y1="%.1f" x2="%.1f" y2="%.1f" %s/>\n' % (x1, y1, x2, y2,
                                                                   stroke(width + 5))
    out += '<line x1="%.1f" y1="%.1f" x2="%.1f" y2="%.1f" %s/>\n' % (x1, y1, x2, y2,
                                                                   stroke(width, WOOD_LIGHT))
    h = width * 2.6
    out += '<path d="M%s L%s L%s Z" fill="%s" %s/>\n' % (at(0, 0), at(-h * 1.6, -h), at(-h * 1.6, h),
                                                          IRON, stroke(3.5))
    for sgn in (-1, 1):
        out += '<path d="M%s L%s L%s L%s Z" fill="%s" %s/>\n' % (
            at(-length + 4, 0), at(-length - 10, sgn * h * 1.3), at(-length + h * 2.6, sgn * h * 1.3),
            at(-length + h * 3.4, 0), fletch, stroke(3.5))
    return out


def band(w, y0, y1, top, bottom, dark, edge):
    """The result banners' band with folded tails, as the level screen's banner has."""
    defs = lin('band', y0, y1, top, bottom)
    body = '<path d="M14,%d L120,%d L120,%d L14,%d L52,%d Z" fill="%s" %s/>\n' % (
        y0 + 26, y0 + 26, y1 + 22, y1 + 22, (y0 + y1) // 2 + 24, dark, stroke(6))
    body += '<path d="M%d,%d L%d,%d L%d,%d L%d,%d L%d,%d Z" fill="%s" %s/>\n' % (
        w - 14, y0 + 26, w - 120, y0 + 26, w - 120, y1 + 22, w - 14, y1 + 22, w - 52,
        (y0 + y1) // 2 + 24, dark, stroke(6))
    body += '<rect x="86" y="%d" width="%d" height="%d" rx="18" fill="url(#band)" %s/>\n' % (
        y0, w - 172, y1 - y0, stroke(6))
    body += '<rect x="100" y="%d" width="%d" height="%d" rx="12" fill="none" %s/>\n' % (
        y0 + 12, w - 200, y1 - y0 - 24, stroke(3, edge))
    body += '<rect x="112" y="%d" width="%d" height="16" rx="8" fill="%s" opacity="0.3"/>\n' % (
        y0 + 18, w - 224, WHITE)
    return defs, body


def rays(cx, cy, r0, r1, color, count=12, spread=180):
    out = ''
    for i in range(count):
        a = math.radians(-90 - spread / 2 + (i + 0.5) * spread / count)
        out += '<line x1="%.1f" y1="%.1f" x2="%.1f" y2="%.1f" %s opacity="0.28"/>\n' % (
            cx + r0 * math.cos(a), cy + r0 * math.sin(a), cx + r1 * math.cos(a),
            cy + r1 * math.sin(a), stroke(16, color))
    return out


W, H, Y0, Y1 = 920, 330, 168, 300


def hunter_banner():
    defs, band_body = band(W, Y0, Y1, '#7FD36A', '#3F9A3F', '#1F4F1F', GOLD)
    body = rays(W / 2, 170, 60, 330, GOLD_LIGHT)
    body += sprite('Bird2_0', W / 2 - 200, 100, 1.6)
    body += sprite('Bird1_2', W / 2, 78, 2.1)
    body += sprite('Bird4_3', W / 2 + 200, 106, 1.5, flip=True)
    body += band_body
    body += words('狩猎结束', 96, W / 2, (Y0 + Y1) / 2 + 34, GOLD_LIGHT, INK, 14, 0.12)
    return svg(W, H, body, defs)


def apple_banner():
    defs, band_body = band(W, Y0, Y1, '#F25A45', '#C2283A', '#7E1426', GOLD)
    body = rays(W / 2, 170, 60, 330, GOLD_LIGHT)
    body += sprite('Apple', W / 2, 104, 3.0)
    body += arrow(W / 2 - 250, 60, W / 2 + 250, 146, 8)
    body += band_body
    body += words('打靶结束', 96, W / 2, (Y0 + Y1) / 2 + 34, GOLD_LIGHT, INK, 14, 0.12)
    return svg(W, H, body, defs)


def endless_banner():
    defs, band_body = band(W, Y0, Y1, DUSK_TOP, DUSK_BOTTOM, DUSK_DARK, GOLD)
    defs += lin('shield', 40, 170, '#C7D0D8', '#8A939D')
    body = rays(W / 2, 170, 60, 330, '#E8D9FF')
    body += arrow(W / 2 - 200, 170, W / 2 + 170, 30, 8, '#3C7DD9')
    body += arrow(W / 2 + 200, 170, W / 2 - 170, 30, 8, '#E0533D')
    body += ('<path d="M%.1f,40 L%.1f,58 L%.1f,110 Q%.1f,160 %.1f,172 Q%.1f,160 %.1f,110 L%.1f,58 Z" '
             'fill="url(#shield)" %s/>\n' % (W / 2, W / 2 + 62, W / 2 + 58, W / 2 + 40, W / 2,
                                             W / 2 - 40, W / 2 - 58, W / 2 - 62, stroke(6)))
    body += '<polygon points="%s" fill="%s" %s/>\n' % (star_points(W / 2, 100, 30, 13), GOLD,
                                                        stroke(4))
    body += band_body
    body += words('挑战结束', 96, W / 2, (Y0 + Y1) / 2 + 34, GOLD_LIGHT, INK, 14, 0.12)
    return svg(W, H, body, defs)


def icon_trophy():
    """The best score: a gold cup."""
    defs = lin('t', 10, 80, GOLD_LIGHT, GOLD)
    body = '<path d="M26,16 Q8,16 10,32 Q12,46 30,48" fill="none" %s/>\n' % stroke(7)
    body += '<path d="M74,16 Q92,16 90,32 Q88,46 70,48" fill="none" %s/>\n' % stroke(7)
    body += '<path d="M26,16 Q8,16 10,32 Q12,46 30,48" fill="none" %s/>\n' % stroke(3, GOLD_DEEP)
    body += '<path d="M74,16 Q92,16 90,32 Q88,46 70,48" fill="none" %s/>\n' % stroke(3, GOLD_DEEP)
    body += '<path d="M24,10 L76,10 L72,40 Q66,62 50,64 Q34,62 28,40 Z" fill="url(#t)" %s/>\n' % stroke(5)
    body += '<rect x="44" y="62" width="12" height="14" fill="%s" %s/>\n' % (GOLD_DEEP, stroke(4))
    body += '<rect x="30" y="76" width="40" height="14" rx="4" fill="%s" %s/>\n' % (WOOD_LIGHT, stroke(4))
    body += '<path d="M36,18 L34,36" fill="none" %s opacity="0.8"/>\n' % stroke(5, WHITE)
    return svg(100, 100, body, defs)


SPRITES = {
    'IconTrophy': icon_trophy,
    'HunterBanner': hunter_banner,
    'AppleBanner': apple_banner,
    'EndlessBanner': endless_banner,
}


def main():
    for name, make in SPRITES.items():
        ui.write_both(os.path.join(TEXTURES, 'UI', 'Modes', name), make)


if __name__ == '__main__':
    main()
