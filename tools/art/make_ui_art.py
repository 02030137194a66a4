#!/usr/bin/env python3
"""Writes the battle screens' UI sprites: content/Texture2D/UI/*.svg and the two result
banners content/LevelEndPanel/level-{win,fail}-gameover.svg.

    python3 tools/art/make_ui_art.py

Same art direction as the battle sprites (content/art/README.md): flat fills with at most
a soft two-stop gradient, ink outlines in thick round strokes, the shared palette. Words
in pictures (banners) are the UI font's own glyph outlines, so they match the texts.
Change the art here, never in the SVG files.
"""
import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import glyph_outlines  # noqa: E402

CONTENT = os.path.normpath(os.path.join(HERE, '..', '..', 'content'))
FONT_FILE = '/usr/share/fonts/truetype/wqy/wqy-microhei.ttc'

INK = '#1E1E24'
PAPER = '#F4F1E8'
WHITE = '#FFFFFF'
WOOD_LIGHT = '#C9935A'
WOOD = '#A0703F'
WOOD_DARK = '#7A4B22'
WOOD_DEEP = '#5C3A1E'
GOLD = '#F7B84B'
GOLD_LIGHT = '#FFE9A8'
GOLD_DEEP = '#C9861C'
BLOOD = '#D7263D'
BLOOD_DARK = '#97162A'
STEEL = '#C7D0D8'
IRON = '#8A939D'
IRON_DARK = '#5B636D'
FROST_DEEP = '#3E9CD0'
GRASS = '#6BAA5C'
GRASS_DARK = '#4E8A45'

_font = None


def font():
    global _font
    if _font is None:
        _font = glyph_outlines.Font(FONT_FILE, 0)
    return _font


def svg(w, h, body, defs=''):
    d = '<defs>%s</defs>\n' % defs if defs else ''
    return ('<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" viewBox="0 0 %d %d">\n'
            '%s%s</svg>\n' % (w, h, w, h, d, body))


def lin(gid, y1, y2, c1, c2, x=0):
    return ('<linearGradient id="%s" gradientUnits="userSpaceOnUse" x1="%g" y1="%g" x2="%g" y2="%g">'
            '<stop offset="0" stop-color="%s"/><stop offset="1" stop-color="%s"/></linearGradient>'
            % (gid, x, y1, x, y2, c1, c2))


def stroke(width, color=INK):
    return ('stroke="%s" stroke-width="%g" stroke-linecap="round" stroke-linejoin="round"'
            % (color, width))


# The words in pictures, in English: each picture that carries words is written a
# second time as NAME.en.svg, which the game loads when it speaks English.
ENGLISH = {
    '爆头！': 'HEADSHOT!',
    '我的回合': 'YOUR TURN',
    '对手回合': "RIVAL'S TURN",
    '你在左边': "YOU'RE ON THE LEFT",
    '你在右边': "YOU'RE ON THE RIGHT",
    '闯关成功': 'VICTORY',
    '闯关失败': 'DEFEAT',
    '狩猎结束': 'HUNT OVER',
    '打靶结束': 'TIME UP',
    '挑战结束': 'GAME OVER',
    '决斗胜利': 'DUEL WON',
    '决斗失败': 'DUEL LOST',
    '寻找对手': 'FINDING A RIVAL',
    '匹配成功': 'RIVAL FOUND',
}
# The pass being written: None for Chinese, 'en' for English. words() notes in
# `spoke` whether the picture had any, so only pictures with words get a variant.
language = None
spoke = False


def words(text, size, cx, baseline, fill, outline=INK, outline_width=0.0, spacing=0.06):
    """Glyph outlines of `text`, centred on cx: an outline pass under a fill pass. In the
    English pass the English words, shrunk where needed to the width the Chinese took
    (and a little more: Latin letters are narrower, but the words are longer)."""
    global spoke
    if any('\u4e00' <= ch <= '\u9fff' for ch in text):
        spoke = True
        if language == 'en':
            _, room = glyph_outlines.text_path(font(), text, size, cx, baseline, spacing)
            text = ENGLISH[text]
            spacing = 0.02
            _, wide = glyph_outlines.text_path(font(), text, size, cx, baseline, spacing)
            if wide > room * 1.45:
                shrink = room * 1.45 / wide
                baseline -= size * (1 - shrink) * 0.36  # keep the words centred on the band
                size *= shrink
    d, _ = glyph_outlines.text_path(font(), text, size, cx, baseline, spacing)
    out = ''
    if outline_width:
        out += '<path d="%s" fill="%s" %s/>\n' % (d, outline, stroke(outline_width, outline))
    return out + '<path d="%s" fill="%s"/>\n' % (d, fill)


def star_points(cx, cy, r_out, r_in, n=5, rot=-90):
    pts = []
    for i in range(2 * n):
        r = r_out if i % 2 == 0 else r_in
        a = math.radians(rot + i * 180 / n)
        pts.append('%.1f,%.1f' % (cx + r * math.cos(a), cy + r * math.sin(a)))
    return ' '.join(pts)


# ---- sliced frames -----------------------------------------------------------------

def board():
    """The dialogs' board: a wooden frame around paper. 9-slice, border 90."""
    w = h = 300
    defs = lin('wood', 0, h, WOOD_LIGHT, WOOD) + lin('paper', 30, h - 30, '#FBF8F0', '#EFE8D6')
    body = '<rect x="5" y="5" width="290" height="290" rx="44" fill="%s" %s/>\n' % (
        WOOD_DARK, stroke(6))
    body += '<rect x="14" y="12" width="272" height="270" rx="36" fill="url(#wood)"/>\n'
    body += '<rect x="30" y="30" width="240" height="240" rx="24" fill="url(#paper)" %s/>\n' % (
        stroke(4, WOOD_DEEP))
    body += '<rect x="40" y="40" width="220" height="220" rx="16" fill="none" %s/>\n' % (
        stroke(2, '#E0D3B8'))
    for x, y in ((22, 22), (278, 22), (22, 278), (278, 278)):
        body += '<circle cx="%d" cy="%d" r="7" fill="%s" %s/>\n' % (x, y, GOLD, stroke(2.5))
    return svg(w, h, body, defs)


def plate():
    """HUD counter backing: dark, translucent, round. 9-slice, border 48."""
    body = '<rect x="3" y="3" width="114" height="114" rx="44" fill="%s" fill-opacity="0.62"/>\n' % INK
    body += ('<rect x="5" y="5" width="110" height="110" rx="42" fill="none" stroke="%s" '
             'stroke-opacity="0.35" stroke-width="3"/>\n' % WHITE)
    return svg(120, 120, body)


def plate_gold():
    """Reward banner backing. 9-slice, border 48."""
    defs = lin('g', 4, 116, GOLD_LIGHT, GOLD)
    body = '<rect x="4" y="4" width="112" height="112" rx="40" fill="url(#g)" %s/>\n' % stroke(5)
    body += '<rect x="14" y="12" width="92" height="14" rx="7" fill="%s" opacity="0.55"/>\n' % WHITE
    return svg(120, 120, body, defs)


def button(top, bottom, lip):
    """A pill button with a lip under its face. 9-slice, border 60."""
    w, h = 240, 130
    defs = lin('face', 8, 112, top, bottom)
    body = '<rect x="5" y="12" width="230" height="113" rx="54" fill="%s" %s/>\n' % (lip, stroke(5))
    body += '<rect x="5" y="5" width="230" height="104" rx="52" fill="url(#face)" %s/>\n' % stroke(5)
    body += ('<rect x="26" y="15" width="188" height="26" rx="13" fill="%s" opacity="0.35"/>\n'
             % WHITE)
    return svg(w, h, body, defs)


# ---- icons -------------------------------------------------------------------------

def button_pause():
    defs = lin('face', 8, 124, '#5D6F86', '#39475A')
    body = '<circle cx="70" cy="74" r="62" fill="#242C38" %s/>\n' % stroke(5)
    body += '<circle cx="70" cy="68" r="60" fill="url(#face)" %s/>\n' % stroke(5)
    body += '<path d="M30,48 Q44,22 76,18" fill="none" %s opacity="0.35"/>\n' % stroke(6, WHITE)
    for x in (52, 78):
        body += '<rect x="%d" y="44" width="14" height="48" rx="6" fill="%s" %s/>\n' % (
            x, WHITE, stroke(3))
    return svg(140, 140, body, defs)


def icon_quiver():
    """Arrows left: a quiver with three fletched arrows."""
    body = ''
    for i, (x, c) in enumerate(((36, '#E0533D'), (50, WHITE), (64, '#3C7DD9'))):
        tilt = (i - 1) * 7
        body += '<g transform="rotate(%d 50 70)">' % tilt
        body += '<line x1="%d" y1="70" x2="%d" y2="12" %s/>' % (x, x, stroke(4, WOOD_DEEP))
        body += '<path d="M%d,12 l-7,10 l7,-3 l7,3 Z" fill="%s" %s/>' % (x, c, stroke(2.5))
        body += '</g>\n'
    defs = lin('q', 34, 94, '#B07A45', WOOD_DARK)
    body += '<path d="M26,36 L74,36 L68,92 Q50,98 32,92 Z" fill="url(#q)" %s/>\n' % stroke(5)
    body += '<path d="M28,50 L72,50" fill="none" %s/>\n' % stroke(4, GOLD_DEEP)
    body += '<path d="M31,76 L69,76" fill="none" %s/>\n' % stroke(4, GOLD_DEEP)
    body += '<path d="M38,40 L36,86" fill="none" %s opacity="0.4"/>\n' % stroke(3, WHITE)
    return svg(100, 100, body, defs)


def icon_star():
    defs = lin('s', 8, 92, GOLD_LIGHT, GOLD)
    body = '<polygon points="%s" fill="url(#s)" %s/>\n' % (star_points(50, 54, 44, 20), stroke(5))
    body += '<path d="M34,40 L44,30" fill="none" %s opacity="0.8"/>\n' % stroke(4, WHITE)
    return svg(100, 100, body, defs)


def icon_video():
    """A rewarded advertisement: a play button on a screen."""
    defs = lin('v', 14, 70, '#FF8A5B', '#E0401F')
    body = '<rect x="6" y="14" width="68" height="52" rx="14" fill="url(#v)" %s/>\n' % stroke(4.5)
    body += '<polygon points="33,27 55,40 33,53" fill="%s" %s/>\n' % (WHITE, stroke(3))
    return svg(80, 80, body, defs)


def icon_miss():
    body = '<circle cx="36" cy="36" r="30" fill="%s" %s/>\n' % (BLOOD, stroke(5))
    body += '<path d="M24,24 L48,48 M48,24 L24,48" fill="none" %s/>\n' % stroke(8, WHITE)
    return svg(72, 72, body)


def icon_close():
    body = '<circle cx="40" cy="42" r="33" fill="%s" %s/>\n' % (BLOOD_DARK, stroke(5))
    body += '<circle cx="40" cy="38" r="33" fill="%s" %s/>\n' % (BLOOD, stroke(5))
    body += '<path d="M28,26 L52,50 M52,26 L28,50" fill="none" %s/>\n' % stroke(8, WHITE)
    return svg(80, 80, body)


def icon_share():
    """Share to friends: three linked nodes."""
    body = '<path d="M24,40 L56,22 M24,40 L56,58" fill="none" %s/>\n' % stroke(6, WHITE)
    for x, y in ((24, 40), (56, 22), (56, 58)):
        body += '<circle cx="%d" cy="%d" r="11" fill="%s" %s/>\n' % (x, y, WHITE, stroke(4))
    return svg(80, 80, body)


def hand():
    """The aiming hint's hand: pivot at the lower left, fingertip at (120, 230) from it."""
    w, h = 200, 280
    # SVG space (y down): the fingertip at (120, 50).
    defs = lin('skin', 40, 260, WHITE, '#E4E0D4')
    skin = 'fill="url(#skin)" ' + stroke(6)
    body = '<rect x="78" y="236" width="92" height="34" rx="10" fill="%s" %s/>\n' % (
        FROST_DEEP, stroke(6))
    body += '<rect x="66" y="138" width="112" height="112" rx="34" %s/>\n' % skin
    # The curled fingers' knuckles.
    for y in (150, 178, 206):
        body += '<rect x="136" y="%d" width="46" height="30" rx="15" %s/>\n' % (y, skin)
    # The thumb, folded across.
    body += '<rect x="40" y="164" width="72" height="34" rx="17" transform="rotate(-28 76 181)" %s/>\n' % skin
    # The pointing finger.
    body += '<rect x="104" y="36" width="34" height="150" rx="17" %s/>\n' % skin
    body += '<path d="M112,50 L112,120" fill="none" %s opacity="0.9"/>\n' % stroke(5, WHITE)
    body += '<path d="M108,150 L134,150" fill="none" %s/>\n' % stroke(3, '#B9B4A6')
    # A tap ring round the fingertip.
    body += '<circle cx="121" cy="50" r="34" fill="none" %s opacity="0.85"/>\n' % stroke(5, GOLD)
    return svg(w, h, body, defs)


def ribbon(fill_top, fill_bottom, dark, w=760, h=150):
    """The title ribbon: a band with folded tails."""
    defs = lin('r', 20, 112, fill_top, fill_bottom)
    tail_l = 'M10,52 L90,52 L90,132 L10,132 L38,92 Z'
    tail_r = 'M%d,52 L%d,52 L%d,132 L%d,132 L%d,92 Z' % (w - 10, w - 90, w - 90, w - 10, w - 38)
    body = '<path d="%s" fill="%s" %s/>\n' % (tail_l, dark, stroke(5))
    body += '<path d="%s" fill="%s" %s/>\n' % (tail_r, dark, stroke(5))
    body += '<path d="M70,112 L90,132 L90,112 Z M%d,112 L%d,132 L%d,112 Z" fill="%s" %s/>\n' % (
        w - 70, w - 90, w - 90, INK, stroke(3))
    body += '<rect x="60" y="18" width="%d" height="96" rx="14" fill="url(#r)" %s/>\n' % (
        w - 120, stroke(5))
    body += '<rect x="80" y="28" width="%d" height="14" rx="7" fill="%s" opacity="0.3"/>\n' % (
        w - 160, WHITE)
    body += '<rect x="72" y="30" width="%d" height="72" rx="10" fill="none" %s opacity="0.5"/>\n' % (
        w - 144, stroke(2.5, GOLD_LIGHT))
    return svg(w, h, body, defs)


def self_marker():
    """The duel's own-hero marker: a ring of four chevrons (it spins)."""
    body = '<circle cx="60" cy="60" r="40" fill="none" %s stroke-dasharray="20 11"/>\n' % stroke(
        7, GOLD)
    for a in range(0, 360, 90):
        body += ('<path d="M52,6 L60,18 L68,6" fill="none" %s transform="rotate(%d 60 60)"/>\n'
                 % (stroke(6, GOLD_LIGHT), a))
    return svg(120, 120, body)


def timer_bubble():
    defs = lin('t', 10, 110, '#FFFFFF', '#DDE6EE')
    body = '<path d="M60,112 L48,96 L72,96 Z" fill="%s" %s/>\n' % ('#DDE6EE', stroke(5))
    body += '<circle cx="60" cy="54" r="46" fill="url(#t)" %s/>\n' % stroke(5)
    body += '<circle cx="60" cy="54" r="38" fill="none" %s/>\n' % stroke(4, FROST_DEEP)
    return svg(120, 120, body, defs)


def banner_words(text, top, bottom, dark, w=620, h=150):
    """A flat band with words: the duel's turn and side banners."""
    defs = lin('b', 10, h - 10, top, bottom)
    body = '<path d="M40,12 L%d,12 L%d,%d L%d,%d L40,%d L10,%d Z" fill="url(#b)" %s/>\n' % (
        w - 40, w - 10, h // 2, w - 40, h - 12, h - 12, h // 2, stroke(6))
    body += '<path d="M52,26 L%d,26" fill="none" %s opacity="0.35"/>\n' % (w - 52, stroke(8, WHITE))
    body += words(text, h * 0.5, w / 2, h * 0.5 + h * 0.5 * 0.36, WHITE, dark, 12)
    return svg(w, h, body, defs)


def headshot_callout():
    """"爆头！" popping over a head hit: gold words on a thick ink edge, no band."""
    w, h = 360, 130
    defs = lin('g', 20, h - 20, GOLD_LIGHT, '#F28C28')
    body = words('爆头！', 92, w / 2, 100, 'url(#g)', INK, 16)
    return svg(w, h, body, defs)


# ---- result banners ----------------------------------------------------------------

def result_banner(win):
    w, h = 920, 330
    if win:
        top, bottom, dark, edge = '#F25A45', '#C2283A', '#7E1426', GOLD
    else:
        top, bottom, dark, edge = '#8E9AA8', '#5F6B7A', '#3A424D', STEEL
    defs = lin('band', 150, 280, top, bottom) + lin('gold', 40, 150, GOLD_LIGHT, GOLD)
    body = ''
    if win:
        # Light rays behind the stars.
        for i in range(12):
            a = math.radians(-180 + i * 15 + 7.5)
            x1, y1 = w / 2 + 60 * math.cos(a), 170 + 60 * math.sin(a)
            x2, y2 = w / 2 + 330 * math.cos(a), 170 + 330 * math.sin(a)
            body += '<line x1="%.1f" y1="%.1f" x2="%.1f" y2="%.1f" %s opacity="0.28"/>\n' % (
                x1, y1, x2, y2, stroke(16, GOLD_LIGHT))
        # The stars themselves are images over the banner: the win lights as many as it earned.
    else:
        # A broken arrow over the band.
        body += '<g transform="rotate(-8 %d 110)">' % (w // 2)
        body += '<line x1="%d" y1="110" x2="%d" y2="110" %s/>' % (w // 2 - 170, w // 2 - 14,
                                                                   stroke(10, WOOD_DEEP))
        body += '<line x1="%d" y1="110" x2="%d" y2="110" %s/>' % (w // 2 - 170, w // 2 - 14,
                                                                   stroke(5, WOOD_LIGHT))
        body += '<path d="M%d,96 l-30,14 l30,14 Z" fill="%s" %s/>' % (w // 2 - 168, IRON,
                                                                         stroke(4))
        body += '</g>\n<g transform="rotate(14 %d 110)">' % (w // 2)
        body += '<line x1="%d" y1="110" x2="%d" y2="110" %s/>' % (w // 2 + 14, w // 2 + 150,
                                                                   stroke(10, WOOD_DEEP))
        body += '<line x1="%d" y1="110" x2="%d" y2="110" %s/>' % (w // 2 + 14, w // 2 + 150,
                                                                   stroke(5, WOOD_LIGHT))
        body += '<path d="M%d,98 l26,-12 l0,48 l-26,-12 Z" fill="%s" %s/>' % (
            w // 2 + 150, '#E9E6DC', stroke(4))
        body += '</g>\n'
    # The band with folded tails.
    y0, y1 = 168, 300
    body += '<path d="M14,%d L120,%d L120,%d L14,%d L52,%d Z" fill="%s" %s/>\n' % (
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
    text = '闯关成功' if win else '闯关失败'
    fill = GOLD_LIGHT if win else WHITE
    body += words(text, 96, w / 2, (y0 + y1) / 2 + 34, fill, INK, 14, 0.12)
    return svg(w, h, body, defs)


SPRITES = {
    'UI/Board': board,
    'UI/Plate': plate,
    'UI/PlateGold': plate_gold,
    'UI/ButtonGreen': lambda: button('#7FD36A', '#3F9A3F', '#2B6E2E'),
    'UI/ButtonOrange': lambda: button('#FFB347', '#E9791E', '#A84F10'),
    'UI/ButtonBlue': lambda: button('#6FB6F2', '#2F74C4', '#1F4F8A'),
    'UI/ButtonRed': lambda: button('#F26A5B', '#C2283A', '#7E1426'),
    'UI/ButtonPurple': lambda: button('#B28BEA', '#7A4FC8', '#4F2F8C'),
    'UI/ButtonPause': button_pause,
    'UI/IconQuiver': icon_quiver,
    'UI/IconStar': icon_star,
    'UI/IconVideo': icon_video,
    'UI/IconMiss': icon_miss,
    'UI/IconClose': icon_close,
    'UI/IconShare': icon_share,
    'UI/Hand': hand,
    'UI/Ribbon': lambda: ribbon('#F25A45', '#C2283A', '#7E1426'),
    'UI/SelfMarker': self_marker,
    'UI/TimerBubble': timer_bubble,
    'UI/RoundMine': lambda: banner_words('我的回合', '#7FD36A', '#3F9A3F', '#1F4F1F'),
    'UI/RoundOther': lambda: banner_words('对手回合', '#F26A5B', '#C2283A', '#5C0E1A'),
    'UI/MatchLeft': lambda: banner_words('你在左边', '#6FB6F2', '#2F74C4', '#12325C', 700),
    'UI/Headshot': headshot_callout,
    'UI/MatchRight': lambda: banner_words('你在右边', '#FFB347', '#E9791E', '#6B3208', 700),
}

BANNERS = {
    'LevelEndPanel/level-win-gameover': lambda: result_banner(True),
    'LevelEndPanel/level-fail-gameover': lambda: result_banner(False),
}


def write_both(file_stem, make):
    """The picture, and its English variant when it carries words."""
    global language, spoke
    language, spoke = None, False
    write(file_stem + '.svg', make())
    if spoke:
        language = 'en'
        write(file_stem + '.en.svg', make())
        language = None


def main():
    for path, make in list(SPRITES.items()):
        write_both(os.path.join(CONTENT, 'Texture2D', path), make)
    for path, make in BANNERS.items():
        write_both(os.path.join(CONTENT, path), make)


def write(file, text):
    os.makedirs(os.path.dirname(file), exist_ok=True)
    with open(file, 'w', encoding='utf-8') as f:
        f.write(text)
    print(os.path.relpath(file, CONTENT))


if __name__ == '__main__':
    main()
