# SPDX-License-Identifier: GPL-2.0-or-later
# How the literal numbers of tests/derived_test.cpp were worked out: from the flight as it is
# described (the random source, the catalogue, the camera, the projection, the credits, follow
# mode and steering), not from the program or its traces. Kept for review; no test runs it.
#
#   /usr/bin/python3 tests/derived_expectations.py
import math


def s16(v):
    v &= 0xFFFF
    return v - 65536 if v >= 32768 else v


class Random:
    """NextRandom: seed := seed * 134775813 + 1 mod 2^32; the high 16 bits mod n."""

    def __init__(self):
        self.seed = 0

    def next(self, n):
        self.seed = (self.seed * 134775813 + 1) & 0xFFFFFFFF
        return 0 if n == 0 else (self.seed >> 16) % n


def catalogue(rng):
    """Seven draws a star, in order: the z step, a, b as products, then x and y."""
    stars, z = [None], 1
    for i in range(1, 7001):
        z += rng.next(i % 17) + 1
        a = (rng.next(177) * rng.next(177)) & 0xFFFF
        b = (rng.next(137) * rng.next(137)) & 0xFFFF
        rx = rng.next((2 * a) & 0xFFFF)
        ry = rng.next((2 * b) & 0xFFFF)
        stars.append((s16(z), s16(rx - a), s16(ry - b)))
    return stars


RNG = Random()
STARS = catalogue(RNG)
# The worked example's table and the seed after the build.
for i, star in {1: (2, -2744, -7387), 5: (13, 403, -1003), 17: (78, 1307, -4662),
                7000: (31533, 908, -1465)}.items():
    assert STARS[i] == star, (i, STARS[i])
assert RNG.seed == 3774864920

DEPTH_COLOURS = (15, 11, 3, 9, 1, 0)


def camera(frame, count):
    """position and firstStar after a frame of a flight at the credits' speeds: the credits add
    40 after each of the first 230 frames (100, 140, ..., 9300), the camera advances speed *
    0.001 a frame, and at firstStar >= 6900 - count the flight starts again at star 1."""
    position, first, speed = 1.0, 1, 100
    for n in range(1, frame + 1):
        position = position + speed * 0.001
        while STARS[first][0] <= position:
            first += 1
        if n <= 230:
            speed += 40
        if first >= 6900 - count:
            first, position = 1, 1.0
    return position, first


def star_pixel(frame, star, count=185, enlarge=8):
    """The screen pixel and colour of a star drawn in a frame: factor = enlarge / ((z -
    position) + 1), offset = trunc(x * factor), pixel at (offset + 300, offset + 100) of the
    star field, which starts at screen row 20; colour by the depth band slot div (count div 5)."""
    position, first = camera(frame, count)
    z, x, y = STARS[star]
    factor = enlarge / ((z - position) + 1)
    sx, sy = math.trunc(x * factor), math.trunc(y * factor)
    slot = star - first
    colour = DEPTH_COLOURS[min(5, slot // (count // 5))]
    return sx + 300, sy + 100 + 20, colour


def credits_rows(frame):
    """The screen rows of the white pass of each credits line after a frame: step n draws with
    creditsY = 221 - n, the line with offset o white at pen row creditsY - o - 1 of the star
    field, and a line fills its pen row and the four below."""
    rows = []
    for offset in (30, 20, 10, 0):
        pen = (221 - frame) - offset - 1
        rows.append((pen + 20, pen + 24))
    return rows


class Flight:
    """The state of a flight frame by frame, for follow mode and steering: the star steps in
    index order, each projected, probed by the selection box, compared with its trail entry
    (drawn when moved and inside either bound), the marked star's marker step, the lost test,
    steering at indices that are multiples of 50, the Shift keys, one key a frame."""

    def __init__(self, count=185):
        self.rng = Random()
        self.stars = catalogue(self.rng)
        self.speed, self.enlarge, self.prev_enlarge = 100, 8, 8
        self.count, self.band = count, count // 5
        self.view = [0, 0]
        self.target = [0, 0]
        self.mark = [0, 0]
        self.tracked, self.credits = 1000, 220
        self.marked = self.following = self.auto = self.selecting = self.warp = False
        self.trail = [(0, 0)] * 3001
        self.position, self.first, self.frame, self.shift = 1.0, 1, 0, 0
        self.events = []

    def drop(self):
        self.marked, self.target, self.auto, self.following = False, [0, 0], True, False

    def marker(self, sx, sy):
        self.rng.next(10)
        self.mark = [sx, sy]
        if not self.following or (abs(sx) <= 20 and abs(sy) <= 10):
            return
        if self.enlarge > 1:
            self.enlarge = max(1, self.enlarge - (self.enlarge // 50 + 1))
            return
        self.auto = True
        if abs(sx) > self.speed // 250 + 1:
            self.target[0] = s16(self.target[0] - sx)
        if abs(sy) > self.speed // 500 + 1:
            self.target[1] = s16(self.target[1] - sy)
        if abs(sx) > 298 or abs(sy) > 98:
            self.drop()

    def steer(self):
        for axis, step, div in ((0, 3, 70), (1, 1, 200)):
            v, t = self.view[axis], self.target[axis]
            if v > t:
                v = s16(v - (step + abs(v) // div))
            if v < t:
                v = s16(v + (step + abs(v) // div))
            self.view[axis] = v
        if abs(self.view[0]) <= 3 + self.target[0] and abs(self.view[1]) <= 1 + self.target[1]:
            self.auto = False
            self.view = list(self.target)
            self.events.append((self.frame, 'arrives at', tuple(self.view)))

    def manual(self, axis, direction):
        step = (3, 1)[axis] + self.enlarge // 64
        v = self.view[axis]
        if (v > -1500) if direction < 0 else (v < 1500):
            v = s16(v + direction * step)
        else:
            v = 1500 if direction < 0 else -1500
        if abs(v) < (200, 80)[axis]:
            self.auto = False
        self.view[axis] = v

    def key(self, k):
        if k == 'Left':
            self.manual(0, 1)
        elif k == 'Right':
            self.manual(0, -1)
        elif k == 'Up':
            self.manual(1, 1)
        elif k == 'F4':
            self.following, self.selecting, self.marked = False, True, False
        elif k == 'F1':
            self.target, self.following, self.auto = [0, 0], False, True
            self.selecting = self.marked = False
        elif k == 'F5':
            self.speed = 0
        elif k == 'F7':
            self.following = True
            if not self.marked:
                self.selecting = True

    def fly(self, keys=(), shift=None):
        self.frame += 1
        if shift is not None:
            self.shift = shift
        pending = list(keys)
        self.position = self.position + self.speed * 0.001
        prev_first = self.first
        while self.stars[self.first][0] <= self.position:
            self.first += 1
        for i in range(self.first, self.first + self.count + 1):
            old = self.trail[i - prev_first]
            z, x, y = self.stars[i]
            factor = self.enlarge / ((z - self.position) + 1)
            sx = s16(math.trunc(x * factor) + self.view[0])
            sy = s16(math.trunc(y * factor) + self.view[1])
            if self.selecting and abs(sx) < 10 and abs(sy) < 5:
                self.tracked, self.marked, self.selecting, self.auto = i, True, False, False
                self.events.append((self.frame, 'picks star', i))
            self.trail[i - self.first] = (sx, sy)
            if (sx, sy) != old and (abs(sx) < 300 or abs(sy) < 100):
                if self.marked and i == self.tracked:
                    self.marker(sx, sy)
            elif i == self.tracked and (sx > 300 or sy > 100):
                self.events.append((self.frame, 'drops star', i, 'at', (sx, sy)))
                self.drop()
            if self.auto and i % 50 == 0:
                self.steer()
            if self.shift & 1:
                if self.speed < 19999:
                    self.speed += 1
            elif self.shift & 2 and self.speed > 1:
                self.speed -= 1
            if pending:
                self.key(pending[0])
                pending = []
        self.prev_enlarge = self.enlarge
        if self.credits > -10:
            self.speed += 40
            self.credits -= 1
        if self.first >= 6900 - self.count:
            self.first, self.position = 1, 1.0


def follow_and_arrive():
    """F5 after the credits, right Shift for 8 frames (8 x 186 = 1488), F7 at frame 287; F1 at
    560. Prints the pick, each lowering of enlarge, the arrivals."""
    keys = {240: 'F5', 287: 'F7', 560: 'F1'}
    shifts = {241: 1, 249: 0}
    f = Flight()
    enlarge = f.enlarge
    while f.frame < 600:
        n = f.frame + 1
        f.fly([keys[n]] if n in keys else (), shifts.get(n))
        if f.enlarge != enlarge:
            f.events.append((f.frame, 'enlarge', f.enlarge))
            enlarge = f.enlarge
    for event in f.events:
        print('   ', event)


def lost_at_the_bounds():
    """The bounds flight: the view 90 to the left by 30 Left keys, left Shift from frame 560 to
    608 (9300 down to 186), star 1000 creeping past x offset -300 with its y offset far below;
    then speed 1488, F4 at 740 and F5 at 741, 110 Right keys from 750 and 110 Up keys from 870
    carry the marked star off the left edge and down past y offset 100."""
    keys = {f: 'Left' for f in range(240, 270)}
    keys.update({740: 'F4', 741: 'F5'})
    keys.update({f: 'Right' for f in range(750, 860)})
    keys.update({f: 'Up' for f in range(870, 980)})
    shifts = {560: 2, 609: 0, 730: 1, 737: 0}
    f = Flight()
    while f.frame < 1000:
        n = f.frame + 1
        f.fly([keys[n]] if n in keys else (), shifts.get(n))
        for star in sorted({1000, f.tracked}):
            if f.first <= star <= f.first + f.count and f.frame in (716, 717, 718, 965, 966, 967):
                print('    frame %d: star %d at %s, view %s, marked %s, steering %s' % (
                    f.frame, star, f.trail[star - f.first], f.view, f.marked, f.auto))
    for event in f.events:
        if event[0] in (718, 967) or event[1] == 'picks star':
            print('   ', event)


if __name__ == '__main__':
    print('star pixels (frame, star, screen x, screen y, colour):')
    # Stars drawn alone on their pixel in that frame, clear of the credits.
    for frame, count, stars in ((100, 185, (63, 102, 127, 161, 211, 234)),
                                (3364, 185, (20, 41, 78, 117, 152)),
                                (2064, 2900, (100, 1000, 1164, 1773, 2336))):
        for star in stars:
            print('   ', count, frame, star, star_pixel(frame, star, count))
    for frame in (30, 100):
        print('credits rows after frame %d:' % frame, credits_rows(frame))
    print('follow mode:')
    follow_and_arrive()
    print('stars lost at the bounds:')
    lost_at_the_bounds()
