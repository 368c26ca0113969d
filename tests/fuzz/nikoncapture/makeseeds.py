#!/usr/bin/env python3
# Writes the named seeds of the live-view header, option-list and data
# procedure targets (the input layouts are described at the top of each
# target). Seeds found by fuzzing are kept as files only.
import os
here = os.path.dirname(os.path.abspath(__file__))

import struct

# --- live-view header and option list
base = here
lv = os.path.join(base, 'liveviewheader_corpus'); os.makedirs(lv, exist_ok=True)
def w(d, name, b):
    open(os.path.join(d, name), 'wb').write(b)
def prev(c): return struct.pack('>H', c)
jpeg = b'\xff\xd8\xff\xe0' + bytes(range(200)) + b'\xff\xd9'
def pad(n, fill=0): return bytes([fill]) * n
w(lv, 'empty-frame', prev(0))
w(lv, 'shorter-than-short-header', prev(0) + pad(63))
w(lv, 'exactly-short-header', prev(0) + pad(64))
w(lv, 'at-unparsed-limit', prev(0) + pad(448) + jpeg[:64])
w(lv, 'one-past-unparsed-limit', prev(0) + pad(513, 0x11))
w(lv, 'jpeg-after-64-byte-header', prev(0) + pad(64) + jpeg + pad(300))
w(lv, 'jpeg-after-128-byte-header', prev(0) + pad(128) + jpeg + pad(300))
hdr = struct.pack('>HHHHHHHHHHHH', 640, 426, 6000, 4000, 0, 0, 0, 0, 1200, 0, 100, 200)
w(lv, 'long-header-no-jpeg-marker', prev(0) + (hdr + pad(384 - len(hdr))) + jpeg + pad(300))
# prefixed: 00 00 then length, word1 above 0x400
pre = b'\x00\x00' + struct.pack('>H', 120) + struct.pack('>I', 0x1000)
w(lv, 'prefixed-header-inside-frame', prev(0) + pre + hdr + pad(120 - len(hdr)) + jpeg + pad(300))
pre2 = b'\x00\x00' + struct.pack('>H', 0xFFF0) + struct.pack('>I', 0x1000)
w(lv, 'prefixed-header-longer-than-frame', prev(0) + pre2 + pad(600))
pre3 = b'\x00\x00' + struct.pack('>H', 0) + struct.pack('>I', 0x1000)
w(lv, 'prefixed-header-of-length-zero', prev(0) + pre3 + pad(600))
compact = struct.pack('>II', 0x280, 0x1aa) + pad(56) + jpeg + pad(300)
w(lv, 'compact-layout-small-leading-words', prev(0) + compact)
cd = bytearray(pad(64) + jpeg + pad(400)); cd[38:40] = struct.pack('>H', 20); cd[0:4] = struct.pack('>I', 0x10000)
w(lv, 'countdown-falls-to-warning', prev(600) + bytes(cd))
w(lv, 'countdown-low-without-fall', prev(400) + bytes(cd))
zw = bytearray(pad(64) + jpeg + pad(400)); zw[0:4] = struct.pack('>I', 0x10000); zw[16:18] = struct.pack('>H', 3)
w(lv, 'zoom-height-zero-from-width', prev(0) + bytes(zw))

ol = os.path.join(base, 'optionlist_corpus'); os.makedirs(ol, exist_ok=True)
def rec(t, n, sz, cap=0, raw=0):
    return bytes([t]) + struct.pack('>I', n) + struct.pack('>h', sz) + bytes([cap]) + struct.pack('>I', raw)
w(ol, 'strings-with-final-nul', rec(0, 12, 1) + b'Auto\0Manual\0')
w(ol, 'strings-last-without-nul', rec(0, 10, 1) + b'Auto\0Manua')
w(ol, 'strings-empty-between-nuls', rec(0, 6, 1) + b'a\0\0\0b\0')
w(ol, 'strings-count-beyond-buffer', rec(0, 0xFFFFFFFF, 1) + b'one\0two')
w(ol, 'strings-count-zero', rec(0, 0, 1) + b'ignored\0')
w(ol, 'strings-only-nul', rec(0, 1, 1) + b'\0')
w(ol, 'values-four-bytes', rec(1, 3, 4, 1) + struct.pack('<III', 0, 1, 3))
w(ol, 'values-one-byte', rec(1, 4, 1, 2) + bytes([0, 1, 2, 200]))
w(ol, 'values-two-bytes', rec(1, 2, 2, 5) + struct.pack('<HH', 1, 65535))
w(ol, 'values-eight-bytes', rec(1, 2, 8, 7) + struct.pack('<QQ', 2, 2**64 - 1))
w(ol, 'values-odd-element-size', rec(1, 3, 3, 1) + pad(9))
w(ol, 'values-negative-element-size', rec(1, 3, -4, 1) + pad(12))
w(ol, 'values-count-beyond-buffer', rec(1, 1000, 4, 1) + pad(10, 1))
w(ol, 'values-last-element-cut', rec(1, 3, 4, 1) + pad(11, 2))
w(ol, 'values-signed-rule-capability', rec(1, 4, 4, 30) + struct.pack('<IIII', 101, 104, 209, 0))
w(ol, 'values-raw-unknown-capability', rec(1, 2, 4, 0xFF, 0xDEADBEEF) + struct.pack('<II', 1, 2))
w(ol, 'unsupported-element-type', rec(9, 4, 4, 1) + pad(16))
w(ol, 'empty-buffer', rec(1, 4, 4, 1))

# --- data procedure
d = os.path.join(here, 'dataproc_corpus'); os.makedirs(d, exist_ok=True)
def num(v):
    v &= 0xffffffff
    return bytes([v]) if v < 0xF0 else b'\xf0' + struct.pack('>I', v)
JPEG, TIFF, NEF, NDF, OTHER, USER = range(6)
def chunk(total, length, flags=0x10, typ=JPEG, start=0, removal=0, null=False):
    return bytes([flags, typ]) + num(total) + num(start) + num(length) + bytes([removal | (0x80 if null else 0)])
def ctl(c): return bytes([7, c])
GONE, UNWRITABLE, WRITABLE, NOREC, NULLZERO = range(5)
def w(name, b): open(os.path.join(d, name), 'wb').write(b)
w('one-chunk-whole-file', chunk(100, 100))
w('three-chunks-in-order', chunk(300, 100) + chunk(300, 100, start=100) + chunk(300, 100, start=200))
w('chunk-runs-past-total', chunk(100, 60) + chunk(100, 60, start=60))
w('chunks-after-a-refused-one', chunk(100, 60) + chunk(100, 60) + chunk(100, 10) + chunk(100, 40))
w('first-chunk-longer-than-total', chunk(10, 5000))
w('total-zero-empty-chunk', chunk(0, 0))
w('total-zero-chunk-with-bytes', chunk(0, 1))
w('total-changes-between-chunks', chunk(100, 50) + chunk(5000, 50) + chunk(7, 10))
w('start-offsets-ignored', chunk(200, 100, start=0xFFFFFFF0) + chunk(200, 100, start=3))
w('not-file-data-between-chunks', chunk(200, 100) + chunk(999, 999, flags=0x00) + chunk(200, 100, flags=0x11))
w('every-file-type', b''.join(chunk(16, 16, typ=t) for t in range(6)))
w('removal-flag-with-remove-bit', chunk(32, 32, flags=0x11, removal=1))
w('removal-flag-without-remove-bit', chunk(32, 32, flags=0x10, removal=1))
w('null-chunk-with-length', chunk(64, 32, null=True) + chunk(64, 32))
w('null-chunk-of-length-zero', chunk(64, 32) + ctl(NULLZERO) + chunk(64, 32))
w('unwritable-path-then-repeat-last-chunk', ctl(UNWRITABLE) + chunk(64, 32) + chunk(64, 32) + ctl(WRITABLE) + chunk(64, 32))
w('camera-gone-mid-transfer', chunk(96, 32) + ctl(GONE) + chunk(96, 32) + chunk(96, 32) + chunk(96, 32))
w('camera-gone-before-first-chunk', ctl(GONE) + chunk(16, 16, flags=0x11, removal=3))
w('calls-without-record-or-information', chunk(96, 32) + ctl(NOREC) + chunk(96, 64))
w('largest-total-and-length', chunk(0xFFFFFFFF, 0xFFFFFFFF) + chunk(1 << 20, 1 << 16))
w('two-files-one-transfer', chunk(40, 40, typ=JPEG) + chunk(80, 40, typ=NEF) + chunk(80, 40, typ=NEF))
