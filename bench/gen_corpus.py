#!/usr/bin/env python3
"""Writes the benchmark corpus: log-like lines and one long line.

The output depends only on the arguments: the generator has its own
random numbers, so every machine gets the same bytes.
"""
import argparse
import os


class Rand:
    """xorshift64*: small, fast enough, and the same everywhere."""

    def __init__(self, seed):
        self.s = seed or 1

    def next(self):
        s = self.s
        s ^= (s >> 12)
        s ^= (s << 25) & 0xFFFFFFFFFFFFFFFF
        s ^= (s >> 27)
        self.s = s
        return (s * 0x2545F4914F6CDD1D) & 0xFFFFFFFFFFFFFFFF

    def below(self, n):
        return (self.next() >> 33) % n

    def pick(self, seq):
        return seq[self.below(len(seq))]


PATHS = ["/api/v1/users", "/api/v1/items", "/api/v2/orders", "/static/app.js",
         "/login", "/health", "/api/v1/search", "/img/logo.png"]
METHODS = ["GET", "GET", "GET", "POST", "PUT", "DELETE"]
TABLES = ["orders", "users", "sessions", "accounts", "billing"]
WORDS = ["cache", "miss", "hit", "session", "token", "commit", "pool", "all",
         "full", "success", "access", "queue", "buffer", "retry", "offset"]
USERS = ["alice", "bob", "carol", "dave", "erin", "frank", "grace", "mallory"]


def log_line(r, t):
    ts = "%02d:%02d:%02d.%03d" % (t // 3600000 % 24, t // 60000 % 60, t // 1000 % 60, t % 1000)
    w = "w%02d" % r.below(16)
    k = r.below(1000)
    if k < 5:
        return "%s ERROR %s connection refused host=10.0.%d.%d port=5432" % (
            ts, w, r.below(8), r.below(250))
    if k < 40:
        return "%s WARN  %s slow query table=%s rows=%d time=%dms" % (
            ts, w, r.pick(TABLES), r.below(90000), 200 + r.below(3000))
    if k < 45:
        return "%s WARN  %s retry %d of 5: timeout" % (ts, w, 1 + r.below(5))
    if k < 200:
        words = " ".join(r.pick(WORDS) for _ in range(2 + r.below(3)))
        if r.below(40) == 0:
            words += " " + words.split()[-1]   # a doubled word now and then
        return "%s DEBUG %s %s key=u%d" % (ts, w, words, r.below(100000))
    return "%s INFO  %s %s %s/%d %d %dms user=%s" % (
        ts, w, r.pick(METHODS), r.pick(PATHS), r.below(100000),
        r.pick([200, 200, 200, 201, 304, 404]), r.below(900), r.pick(USERS))


def write_log(path, lines, seed):
    r = Rand(seed)
    t = 8 * 3600000
    with open(path, "w", newline="\n") as f:
        chunk = []
        for _ in range(lines):
            t += r.below(40)
            chunk.append(log_line(r, t))
            if len(chunk) == 4096:
                f.write("\n".join(chunk) + "\n")
                chunk = []
        if chunk:
            f.write("\n".join(chunk) + "\n")


def write_long(path, size, width):
    """One line of `size` bytes, and the same bytes cut into lines of
    `width` (the newline takes the place of a byte), for comparison."""
    unit = "a1"
    body = unit * (size // len(unit))
    with open(path, "w", newline="\n") as f:
        f.write(body + "\n")
    row = unit * ((width - 1) // len(unit))
    with open(path + ".short", "w", newline="\n") as f:
        rows = size // (len(row) + 1)
        line = row + "\n"
        for _ in range(rows // 1000):
            f.write(line * 1000)
        f.write(line * (rows % 1000))


def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("dir")
    ap.add_argument("--lines", type=int, default=400000)
    ap.add_argument("--long-bytes", type=int, default=40 * 1000 * 1000)
    ap.add_argument("--seed", type=int, default=20240314)
    a = ap.parse_args()
    os.makedirs(a.dir, exist_ok=True)
    write_log(os.path.join(a.dir, "log.txt"), a.lines, a.seed)
    write_long(os.path.join(a.dir, "long.txt"), a.long_bytes, 64)


if __name__ == "__main__":
    main()
