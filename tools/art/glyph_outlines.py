# Glyph outlines of the game's UI font as SVG path data, read straight from the
# TrueType tables, so that words can be drawn into sprites (nanosvg has no text).
import struct

class Font:
    def __init__(self, path, index=0):
        data = open(path, 'rb').read()
        self.data = data
        off = 0
        if data[:4] == b'ttcf':
            n = struct.unpack('>I', data[8:12])[0]
            offs = struct.unpack('>%dI' % n, data[12:12 + 4 * n])
            off = offs[index]
        num = struct.unpack('>H', data[off + 4:off + 6])[0]
        self.tables = {}
        for i in range(num):
            rec = data[off + 12 + 16 * i: off + 28 + 16 * i]
            tag, _, toff, tlen = struct.unpack('>4sIII', rec)
            self.tables[tag.decode('latin1')] = (toff, tlen)
        head = self.tables['head'][0]
        self.unitsPerEm = struct.unpack('>H', data[head + 18:head + 20])[0]
        self.locFormat = struct.unpack('>h', data[head + 50:head + 52])[0]
        hhea = self.tables['hhea'][0]
        self.ascent, self.descent = struct.unpack('>hh', data[hhea + 4:hhea + 8])
        self.numHMetrics = struct.unpack('>H', data[hhea + 34:hhea + 36])[0]
        maxp = self.tables['maxp'][0]
        self.numGlyphs = struct.unpack('>H', data[maxp + 4:maxp + 6])[0]
        self._cmap = self._read_cmap()

    def _read_cmap(self):
        d = self.data
        base = self.tables['cmap'][0]
        n = struct.unpack('>H', d[base + 2:base + 4])[0]
        best = None
        for i in range(n):
            pid, eid, so = struct.unpack('>HHI', d[base + 4 + 8 * i: base + 12 + 8 * i])
            fmt = struct.unpack('>H', d[base + so: base + so + 2])[0]
            if fmt == 12:
                best = (12, base + so)
            elif fmt == 4 and best is None and pid in (0, 3):
                best = (4, base + so)
        fmt, o = best
        cmap = {}
        if fmt == 4:
            segX2 = struct.unpack('>H', d[o + 6:o + 8])[0]
            seg = segX2 // 2
            ends = struct.unpack('>%dH' % seg, d[o + 14:o + 14 + segX2])
            starts = struct.unpack('>%dH' % seg, d[o + 16 + segX2:o + 16 + 2 * segX2])
            deltas = struct.unpack('>%dh' % seg, d[o + 16 + 2 * segX2:o + 16 + 3 * segX2])
            roff_pos = o + 16 + 3 * segX2
            roffs = struct.unpack('>%dH' % seg, d[roff_pos:roff_pos + segX2])
            for i in range(seg):
                for c in range(starts[i], ends[i] + 1):
                    if c == 0xFFFF:
                        continue
                    if roffs[i] == 0:
                        g = (c + deltas[i]) & 0xFFFF
                    else:
                        p = roff_pos + 2 * i + roffs[i] + 2 * (c - starts[i])
                        g = struct.unpack('>H', d[p:p + 2])[0]
                        if g:
                            g = (g + deltas[i]) & 0xFFFF
                    cmap[c] = g
        else:
            ngroups = struct.unpack('>I', d[o + 12:o + 16])[0]
            for i in range(ngroups):
                s, e, g = struct.unpack('>III', d[o + 16 + 12 * i:o + 28 + 12 * i])
                for c in range(s, e + 1):
                    cmap[c] = g + (c - s)
        return cmap

    def advance(self, g):
        hm = self.tables['hmtx'][0]
        i = min(g, self.numHMetrics - 1)
        return struct.unpack('>H', self.data[hm + 4 * i:hm + 4 * i + 2])[0]

    def _glyph_range(self, g):
        loca = self.tables['loca'][0]
        if self.locFormat == 0:
            a, b = struct.unpack('>HH', self.data[loca + 2 * g:loca + 2 * g + 4])
            return a * 2, b * 2
        return struct.unpack('>II', self.data[loca + 4 * g:loca + 4 * g + 8])

    def contours(self, g):
        """Contours of glyph g: lists of (x, y, on_curve)."""
        a, b = self._glyph_range(g)
        if a == b:
            return []
        d = self.data
        o = self.tables['glyf'][0] + a
        nc = struct.unpack('>h', d[o:o + 2])[0]
        if nc < 0:
            return self._composite(o + 10)
        ends = struct.unpack('>%dH' % nc, d[o + 10:o + 10 + 2 * nc])
        npts = ends[-1] + 1 if nc else 0
        p = o + 10 + 2 * nc
        ilen = struct.unpack('>H', d[p:p + 2])[0]
        p += 2 + ilen
        flags = []
        while len(flags) < npts:
            f = d[p]; p += 1
            flags.append(f)
            if f & 8:
                r = d[p]; p += 1
                flags.extend([f] * r)
        xs, ys = [], []
        v = 0
        for f in flags:
            if f & 2:
                dx = d[p]; p += 1
                v += dx if f & 16 else -dx
            elif not f & 16:
                v += struct.unpack('>h', d[p:p + 2])[0]; p += 2
            xs.append(v)
        v = 0
        for f in flags:
            if f & 4:
                dy = d[p]; p += 1
                v += dy if f & 32 else -dy
            elif not f & 32:
                v += struct.unpack('>h', d[p:p + 2])[0]; p += 2
            ys.append(v)
        out, start = [], 0
        for e in ends:
            out.append([(xs[i], ys[i], bool(flags[i] & 1)) for i in range(start, e + 1)])
            start = e + 1
        return out

    def _composite(self, p):
        d = self.data
        out = []
        while True:
            flags, gi = struct.unpack('>HH', d[p:p + 4]); p += 4
            if flags & 1:
                dx, dy = struct.unpack('>hh', d[p:p + 4]); p += 4
            else:
                dx, dy = struct.unpack('>bb', d[p:p + 2]); p += 2
            sx = sy = 1.0
            if flags & 8:
                sx = sy = struct.unpack('>h', d[p:p + 2])[0] / 16384; p += 2
            elif flags & 0x40:
                sx, sy = [v / 16384 for v in struct.unpack('>hh', d[p:p + 4])]; p += 4
            elif flags & 0x80:
                sx, _, _, sy = [v / 16384 for v in struct.unpack('>hhhh', d[p:p + 8])]; p += 8
            for c in self.contours(gi):
                out.append([(x * sx + dx, y * sy + dy, on) for x, y, on in c])
            if not flags & 0x20:
                break
        return out

    def glyph(self, ch):
        return self._cmap.get(ord(ch), 0)


def contour_path(c, tx):
    """SVG path of one contour; tx maps font units to picture units."""
    n = len(c)
    if n == 0:
        return ''
    # Start on an on-curve point (or the midpoint of two off-curve ones).
    pts = list(c)
    k = next((i for i, p in enumerate(pts) if p[2]), None)
    if k is None:
        a, b = pts[0], pts[1]
        pts.insert(0, ((a[0] + b[0]) / 2, (a[1] + b[1]) / 2, True))
        k = 0
    pts = pts[k:] + pts[:k]
    fx = lambda p: '%.1f %.1f' % tx(p[0], p[1])
    s = 'M' + fx(pts[0])
    i = 1
    m = len(pts)
    while i <= m:
        p = pts[i % m]
        if p[2]:
            s += 'L' + fx(p)
            i += 1
            continue
        q = pts[(i + 1) % m]
        if q[2]:
            s += 'Q' + fx(p) + ' ' + fx(q)
            i += 2
        else:
            mid = ((p[0] + q[0]) / 2, (p[1] + q[1]) / 2, True)
            s += 'Q' + fx(p) + ' ' + fx(mid)
            i += 1
    return s + 'Z'


def text_path(font, text, size, x, baseline, spacing=0.0, anchor='middle'):
    """Path data for `text` at `size` px with its baseline at y = baseline (SVG y down)."""
    scale = size / font.unitsPerEm
    widths = [font.advance(font.glyph(ch)) * scale for ch in text]
    total = sum(widths) + spacing * size * (len(text) - 1)
    pen = x - total / 2 if anchor == 'middle' else x
    parts = []
    for ch, w in zip(text, widths):
        g = font.glyph(ch)
        px = pen
        tx = lambda fx_, fy_, px=px: (px + fx_ * scale, baseline - fy_ * scale)
        for c in font.contours(g):
            parts.append(contour_path(c, tx))
        pen += w + spacing * size
    return ''.join(parts), total
