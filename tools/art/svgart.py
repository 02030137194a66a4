"""Small SVG writer for the game's flat vector art.

Art is drawn in world units (y up) around the sprite's pivot at (0, 0); the
writer turns that into SVG pixels (y down) at the sprite's pixels-per-unit and
records the pivot for the .sprite.json beside the picture. Only what SDL_image's
SVG reader draws is written: paths, basic shapes, fills, strokes, opacity and
linear/radial gradients. Rotations are applied to the points here, so no
transform attributes are needed (ellipses excepted, which get a rotate()).
"""

import math
import random

INK = "#1E1E24"


def fmt(v):
    s = f"{v:.2f}"
    if "." in s:
        s = s.rstrip("0").rstrip(".")
    return "0" if s in ("-0", "") else s


def _rgb(c):
    c = c.lstrip("#")
    return tuple(int(c[i:i + 2], 16) for i in (0, 2, 4))


def mix(a, b, t):
    ra, rb = _rgb(a), _rgb(b)
    return "#" + "".join(f"{round(x + (y - x) * t):02X}" for x, y in zip(ra, rb))


def dark(c, t):
    return mix(c, "#000000", t)


def light(c, t):
    return mix(c, "#FFFFFF", t)


class Art:
    """One sprite: a canvas spanning x0..x1, y0..y1 world units around its pivot."""

    def __init__(self, name, x0, x1, y0, y1, ppu=100.0, note=""):
        self.name = name
        self.ppu = float(ppu)
        self.w = max(1, round((x1 - x0) * self.ppu))
        self.h = max(1, round((y1 - y0) * self.ppu))
        self.x0, self.y0 = x0, y0
        # Whole pixels: the far edges follow the rounded size.
        self.x1 = x0 + self.w / self.ppu
        self.y1 = y0 + self.h / self.ppu
        self.note = note
        self.defs = []
        self.body = []
        self._ids = 0
        self._xf = [(1.0, 0.0, 0.0, 1.0, 0.0, 0.0)]  # 2x2 matrix + offset, world units

    # ---- coordinates -------------------------------------------------
    @property
    def pivot(self):
        return (-self.x0 / (self.x1 - self.x0), -self.y0 / (self.y1 - self.y0))

    def _apply(self, x, y):
        a, b, c, d, e, f = self._xf[-1]
        return a * x + b * y + e, c * x + d * y + f

    def _scale(self):
        a, b, c, d, _, _ = self._xf[-1]
        return math.sqrt(abs(a * d - b * c))

    def _angle(self):
        a, _, c, _, _, _ = self._xf[-1]
        return math.degrees(math.atan2(c, a))

    def px(self, x, y):
        x, y = self._apply(x, y)
        return (x - self.x0) * self.ppu, (self.y1 - y) * self.ppu

    def P(self, x, y):
        X, Y = self.px(x, y)
        return f"{fmt(X)},{fmt(Y)}"

    def L(self, v):
        return v * self._scale() * self.ppu

    class _Push:
        def __init__(self, art, m):
            self.art, self.m = art, m

        def __enter__(self):
            a, b, c, d, e, f = self.art._xf[-1]
            A, B, C, D, E, F = self.m
            self.art._xf.append((a * A + b * C, a * B + b * D, c * A + d * C, c * B + d * D,
                                 a * E + b * F + e, c * E + d * F + f))
            return self.art

        def __exit__(self, *exc):
            self.art._xf.pop()

    def at(self, x=0.0, y=0.0, rot=0.0, scale=1.0, sx=None, sy=None):
        """Transform block: translate to (x, y), rotate `rot` degrees (ccw), scale."""
        r = math.radians(rot)
        cs, sn = math.cos(r), math.sin(r)
        kx = scale if sx is None else sx
        ky = scale if sy is None else sy
        return Art._Push(self, (cs * kx, -sn * ky, sn * kx, cs * ky, x, y))

    # ---- paint -------------------------------------------------------
    def _uid(self, stem):
        self._ids += 1
        return f"{stem}{self._ids}"

    def lingrad(self, x1, y1, x2, y2, stops):
        """Gradient from (x1, y1) to (x2, y2) in world units; stops: (offset, colour[, opacity])."""
        gid = self._uid("g")
        X1, Y1 = self.px(x1, y1)
        X2, Y2 = self.px(x2, y2)
        s = "".join(_stop(st) for st in stops)
        self.defs.append(f'<linearGradient id="{gid}" gradientUnits="userSpaceOnUse" '
                         f'x1="{fmt(X1)}" y1="{fmt(Y1)}" x2="{fmt(X2)}" y2="{fmt(Y2)}">{s}'
                         f'</linearGradient>')
        return f"url(#{gid})"

    def radgrad(self, cx, cy, r, stops):
        gid = self._uid("r")
        X, Y = self.px(cx, cy)
        s = "".join(_stop(st) for st in stops)
        self.defs.append(f'<radialGradient id="{gid}" gradientUnits="userSpaceOnUse" '
                         f'cx="{fmt(X)}" cy="{fmt(Y)}" r="{fmt(self.L(r))}">{s}</radialGradient>')
        return f"url(#{gid})"

    def _style(self, fill, stroke, sw, opacity, cap, join, fo, so):
        s = f' fill="{fill or "none"}"'
        if stroke:
            s += (f' stroke="{stroke}" stroke-width="{fmt(self.L(sw))}"'
                  f' stroke-linecap="{cap}" stroke-linejoin="{join}"')
        if opacity is not None and opacity < 1:
            s += f' opacity="{fmt3(opacity)}"'
        if fo is not None and fo < 1:
            s += f' fill-opacity="{fmt3(fo)}"'
        if so is not None and so < 1:
            s += f' stroke-opacity="{fmt3(so)}"'
        return s

    def _emit(self, tag, attrs, fill, stroke, sw, opacity, cap="round", join="round", fo=None,
              so=None, extra=""):
        self.body.append(f"<{tag} {attrs}{self._style(fill, stroke, sw, opacity, cap, join, fo, so)}"
                         f"{extra}/>")

    def circle(self, cx, cy, r, fill=None, stroke=None, sw=0.0, opacity=None, **kw):
        X, Y = self.px(cx, cy)
        self._emit("circle", f'cx="{fmt(X)}" cy="{fmt(Y)}" r="{fmt(self.L(r))}"', fill, stroke, sw,
                   opacity, **kw)

    def ellipse(self, cx, cy, rx, ry, fill=None, stroke=None, sw=0.0, opacity=None, rot=0.0, **kw):
        X, Y = self.px(cx, cy)
        ang = -(self._angle() + rot)  # SVG turns clockwise (y down)
        extra = f' transform="rotate({fmt(ang)} {fmt(X)} {fmt(Y)})"' if abs(ang) > 0.01 else ""
        self._emit("ellipse",
                   f'cx="{fmt(X)}" cy="{fmt(Y)}" rx="{fmt(self.L(rx))}" ry="{fmt(self.L(ry))}"',
                   fill, stroke, sw, opacity, extra=extra, **kw)

    def polygon(self, pts, fill=None, stroke=None, sw=0.0, opacity=None, **kw):
        self._emit("polygon", f'points="{" ".join(self.P(x, y) for x, y in pts)}"', fill, stroke,
                   sw, opacity, **kw)

    def polyline(self, pts, stroke=INK, sw=0.05, opacity=None, fill=None, **kw):
        self._emit("polyline", f'points="{" ".join(self.P(x, y) for x, y in pts)}"', fill, stroke,
                   sw, opacity, **kw)

    def line(self, x1, y1, x2, y2, stroke=INK, sw=0.05, opacity=None, **kw):
        X1, Y1 = self.px(x1, y1)
        X2, Y2 = self.px(x2, y2)
        self._emit("line", f'x1="{fmt(X1)}" y1="{fmt(Y1)}" x2="{fmt(X2)}" y2="{fmt(Y2)}"', None,
                   stroke, sw, opacity, **kw)

    def rect(self, x, y, w, h, rx=0.0, fill=None, stroke=None, sw=0.0, opacity=None, **kw):
        """Axis-aligned box from its lower-left corner (x, y); under a rotation it becomes a path."""
        if abs(self._angle()) > 0.01:
            self.path(_round_rect_cmds(x, y, w, h, rx), fill, stroke, sw, opacity, **kw)
            return
        X, Y = self.px(x, y + h)
        r = f' rx="{fmt(self.L(rx))}"' if rx > 0 else ""
        self._emit("rect", f'x="{fmt(X)}" y="{fmt(Y)}" width="{fmt(self.L(w))}" '
                   f'height="{fmt(self.L(h))}"{r}', fill, stroke, sw, opacity, **kw)

    def path(self, cmds, fill=None, stroke=None, sw=0.0, opacity=None, evenodd=False, **kw):
        """cmds: ("M", x, y), ("L", x, y), ("Q", cx, cy, x, y), ("C", c1x, c1y, c2x, c2y, x, y), ("Z",)."""
        out = []
        for c in cmds:
            op, v = c[0], c[1:]
            pts = " ".join(self.P(v[i], v[i + 1]) for i in range(0, len(v), 2))
            out.append(op + pts)
        extra = ' fill-rule="evenodd"' if evenodd else ""
        self._emit("path", f'd="{" ".join(out)}"', fill, stroke, sw, opacity, extra=extra, **kw)

    def svg(self):
        d = f"<defs>{''.join(self.defs)}</defs>" if self.defs else ""
        return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{self.w}" height="{self.h}" '
                f'viewBox="0 0 {self.w} {self.h}">\n{d}\n' + "\n".join(self.body) + "\n</svg>\n")


def fmt3(v):
    s = f"{v:.3f}".rstrip("0").rstrip(".")
    return s or "0"


def _stop(st):
    off, col = st[0], st[1]
    op = f' stop-opacity="{fmt3(st[2])}"' if len(st) > 2 else ""
    return f'<stop offset="{fmt3(off)}" stop-color="{col}"{op}/>'


def _round_rect_cmds(x, y, w, h, r):
    r = min(r, w / 2, h / 2)
    if r <= 0:
        return [("M", x, y), ("L", x + w, y), ("L", x + w, y + h), ("L", x, y + h), ("Z",)]
    k = r * 0.5523
    return [("M", x + r, y), ("L", x + w - r, y), ("C", x + w - r + k, y, x + w, y + r - k, x + w, y + r),
            ("L", x + w, y + h - r), ("C", x + w, y + h - r + k, x + w - r + k, y + h, x + w - r, y + h),
            ("L", x + r, y + h), ("C", x + r - k, y + h, x, y + h - r + k, x, y + h - r),
            ("L", x, y + r), ("C", x, y + r - k, x + r - k, y, x + r, y), ("Z",)]


# ---- shape helpers ---------------------------------------------------------

def smooth_closed(pts, tension=1.0):
    """Closed Catmull-Rom curve through pts as path commands."""
    n = len(pts)
    cmds = [("M",) + tuple(pts[0])]
    for i in range(n):
        p0, p1, p2, p3 = pts[i - 1], pts[i], pts[(i + 1) % n], pts[(i + 2) % n]
        c1 = (p1[0] + (p2[0] - p0[0]) / 6 * tension, p1[1] + (p2[1] - p0[1]) / 6 * tension)
        c2 = (p2[0] - (p3[0] - p1[0]) / 6 * tension, p2[1] - (p3[1] - p1[1]) / 6 * tension)
        cmds.append(("C", c1[0], c1[1], c2[0], c2[1], p2[0], p2[1]))
    cmds.append(("Z",))
    return cmds


def blob(cx, cy, r, n, jitter, rng, squash=1.0):
    pts = []
    for i in range(n):
        a = 2 * math.pi * i / n
        k = r * (1 + rng.uniform(-jitter, jitter))
        pts.append((cx + math.cos(a) * k, cy + math.sin(a) * k * squash))
    return smooth_closed(pts)


def drop(cx, cy, r, ang, tail):
    """Teardrop: round head at (cx, cy), tail `tail` long pointing away from `ang` (degrees)."""
    a = math.radians(ang)
    dx, dy = math.cos(a), math.sin(a)
    nx, ny = -dy, dx
    tx, ty = cx - dx * (r + tail), cy - dy * (r + tail)
    lx, ly = cx + nx * r, cy + ny * r
    rx_, ry_ = cx - nx * r, cy - ny * r
    fx, fy = cx + dx * r, cy + dy * r
    k = 0.5523 * r
    return [("M", tx, ty),
            ("Q", cx - dx * r * 0.2 + nx * r * 1.02, cy - dy * r * 0.2 + ny * r * 1.02, lx, ly),
            ("C", lx + dx * k, ly + dy * k, fx + nx * k, fy + ny * k, fx, fy),
            ("C", fx - nx * k, fy - ny * k, rx_ + dx * k, ry_ + dy * k, rx_, ry_),
            ("Q", cx - dx * r * 0.2 - nx * r * 1.02, cy - dy * r * 0.2 - ny * r * 1.02, tx, ty),
            ("Z",)]


def star(cx, cy, r_out, r_in, n, rot=90.0):
    pts = []
    for i in range(2 * n):
        r = r_out if i % 2 == 0 else r_in
        a = math.radians(rot + 180.0 * i / n)
        pts.append((cx + math.cos(a) * r, cy + math.sin(a) * r))
    return pts


def arc_pts(cx, cy, r, a0, a1, n=24):
    return [(cx + r * math.cos(math.radians(a0 + (a1 - a0) * i / n)),
             cy + r * math.sin(math.radians(a0 + (a1 - a0) * i / n))) for i in range(n + 1)]


def rng(seed):
    return random.Random(seed)
