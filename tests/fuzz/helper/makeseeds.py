#!/usr/bin/env python3
# Writes the named seeds of the request-handler targets (see requestscript.h
# for the encoding): method indexes follow the handlers' tables, so after a
# change of a table run this again. Seeds found by fuzzing are kept as files
# only and are not written here.
import os
here = os.path.dirname(os.path.abspath(__file__))

import struct

# --- Nikon
d = os.path.join(here, 'nikondispatch_corpus'); os.makedirs(d, exist_ok=True)
M = ["InitializeSDK","TerminateSDK","Idle","getCameraList","selectCameraAtIndex","releaseCamera","getSettingOptions",
 "GetSetting","SetSetting","getBatteryLevel","getBracketing","getLiveView","setLiveView","isLiveView","driveFocus",
 "setLiveViewZoom","isLiveViewZoom","setLiveViewZoomPosition","getLiveViewZoomPosition","getLiveViewZoomSize",
 "preCaptureImage","captureImage","checkForImages"]
def m(name): return bytes([M.index(name)])
def num(v):
    v &= 0xffffffff
    return bytes([v]) if v < 0xF0 else b'\xf0' + struct.pack('>I', v)
def text(s): return bytes([len(s)]) + s
def w(name, b): open(os.path.join(d, name), 'wb').write(b)
init = m("InitializeSDK") + b'\x00' + num(21)
sel = init + m("selectCameraAtIndex") + num(1) + num(0)   # module 1, camera 2
w('open-module-select-camera', sel + m("GetSetting") + num(2) + num(0x8007))
w('camera-list-type-first', init + m("getCameraList") + num(21) + num(1) + m("getCameraList") + num(1) + num(21))
w('module-folder-without-bundles', m("InitializeSDK") + b'\x01' + num(21) + m("getCameraList") + num(21) + num(1))
w('module-folder-null', m("InitializeSDK") + b'\x02' + num(21))
w('module-type-minus-one', m("InitializeSDK") + b'\x00' + num(-1) + m("TerminateSDK") + num(1))
w('every-module-type', b''.join(m("InitializeSDK") + b'\x00' + num(t) for t in range(0, 24)))
w('select-index-beyond-sources', init + m("selectCameraAtIndex") + num(1) + num(5) + m("selectCameraAtIndex") + num(1) + num(0xffffffff))
w('select-with-camera-handle-as-module', sel + m("selectCameraAtIndex") + num(2) + num(0))
w('setting-options-and-set', sel + m("getSettingOptions") + num(2) + num(0x8007) + m("SetSetting") + num(2) + num(0x8007) + num(1) + m("GetSetting") + num(2) + num(0x8007))
w('set-setting-unknown-capability', sel + m("SetSetting") + num(2) + num(0x7fffffff) + num(-5) + m("getSettingOptions") + num(2) + num(0xffffffff))
w('battery-and-bracketing', sel + m("getBatteryLevel") + num(2) + m("getBracketing") + num(2))
w('live-view-frame-zoom-position', sel + m("setLiveView") + num(2) + b'\x01' + m("isLiveView") + num(2) + m("getLiveView") + num(2) + b'\x01'
  + m("setLiveViewZoom") + num(2) + b'\x01' + m("setLiveViewZoomPosition") + num(2) + num(100) + num(80) + m("getLiveViewZoomPosition") + num(2)
  + m("getLiveViewZoomSize") + num(2) + m("isLiveViewZoom") + num(2) + m("getLiveView") + num(2) + b'\x00' + m("setLiveView") + num(2) + b'\x00')
w('zoom-position-negative-and-huge', sel + m("setLiveView") + num(2) + b'\x01' + m("setLiveViewZoom") + num(2) + b'\x01' + m("setLiveViewZoomPosition") + num(2) + num(-1) + num(0x7fffffff))
w('focus-drive-both-ways', sel + m("setLiveView") + num(2) + b'\x01' + m("driveFocus") + num(2) + num(-200) + m("driveFocus") + num(2) + num(0x7fffffff))
w('live-view-bool-byte-two', sel + m("setLiveView") + num(2) + b'\x02' + m("getLiveView") + num(2) + b'\x7f')
w('capture-then-check', sel + m("preCaptureImage") + num(2) + b'\x00' + m("captureImage") + num(2) + b'\x01' + m("checkForImages") + num(2) + m("Idle") + num(1) * 1 + m("checkForImages") + num(2))
w('capture-twice-without-waiting', sel + m("captureImage") + num(2) + b'\x02' + m("captureImage") + num(2) + b'\x03')
w('release-then-use-camera', sel + m("releaseCamera") + num(2) + m("GetSetting") + num(2) + num(0x8007) + m("getLiveView") + num(2) + b'\x01' + m("releaseCamera") + num(2))
w('terminate-with-camera-selected', sel + m("TerminateSDK") + num(1) + m("GetSetting") + num(2) + num(0x8007) + m("Idle") + num(1))
w('idle-writes-no-reply', init + m("Idle") + num(1) + m("Idle") + num(0) + m("GetSetting") + num(0) + num(0))
w('handles-never-issued', m("GetSetting") + num(77) + num(0) + m("releaseCamera") + num(0xffffffff) + m("TerminateSDK") + num(0) + m("getLiveView") + num(5) + b'\x01')
w('unknown-method-between-requests', init + bytes([len(M)]) + text(b'initializeSDK') + m("getCameraList") + num(21) + num(1))
w('unknown-null-method-name', bytes([len(M)]) + b'\xff' + m("GetSetting") + num(0) + num(0))
w('arguments-cut-short', sel + bytes([M.index("SetSetting") | 0x80, 2]) + num(2) + num(0x8007) + bytes([M.index("InitializeSDK") | 0x80, 1]) + b'\x00')
w('extra-value-after-arguments', sel + bytes([M.index("GetSetting") | 0x80, 3]) + num(2) + num(0x8007) + num(9))
P = bytes([len(M) + 1, 7])  # a pause of 160 ms
Q = bytes([len(M) + 1, 1])  # a pause of 40 ms
w('capture-then-wait-for-images', sel + m("preCaptureImage") + num(2) + b'\x00' + m("captureImage") + num(2) + b'\x00' + m("checkForImages") + num(2) + P + P + P)
w('release-during-image-check', sel + m("captureImage") + num(2) + b'\x01' + m("checkForImages") + num(2) + P + Q + m("releaseCamera") + num(2) + P)
w('terminate-during-image-check', sel + m("captureImage") + num(2) + b'\x02' + m("checkForImages") + num(2) + P + m("TerminateSDK") + num(1) + P)
w('live-view-across-ticks', sel + m("setLiveView") + num(2) + b'\x01' + P + m("getLiveView") + num(2) + b'\x01' + P + m("isLiveView") + num(2))
w('pauses-beyond-the-limit', init + P * 5 + m("getCameraList") + num(21) + num(1))

# --- Canon
d = os.path.join(here, 'canondispatch_corpus'); os.makedirs(d, exist_ok=True)
M = ["initializeSDK","terminateSDK","getCameraList","openSession","closeSession","getEvents","preCaptureImage",
 "captureImage","startLiveView","stopLiveView","getLiveView","isLiveViewZoom","setLiveViewZoom","setLiveViewPosition",
 "getLiveViewPosition","extendShutdownTimer","driveFocus","getFirmwareVersion","getSettingOptions","getSetting","setSetting"]
def real(x): return b'\xff' + struct.pack('>d', x)
start = m("initializeSDK") + m("openSession") + b'\x00'
w('start-open-session-get-setting', start + m("getSetting") + num(1) + num(0) + m("terminateSDK"))
w('capture-with-half-press-then-events', start + m("preCaptureImage") + num(1) + b'\x00\x01' + m("captureImage") + num(1) + b'\x01' + m("getEvents") * 4)
w('capture-without-pre-capture', start + m("captureImage") + num(1) + b'\x02' + m("getEvents") * 3)
w('live-view-zoom-and-position', start + m("startLiveView") + num(1) + m("getLiveView") + num(1) + m("setLiveViewZoom") + num(1) + b'\x01'
  + m("setLiveViewPosition") + num(1) + b'\x32\x19' + m("getLiveViewPosition") + num(1) + m("isLiveViewZoom") + num(1) + m("stopLiveView") + num(1))
w('live-view-position-not-a-number', start + m("startLiveView") + num(1) + m("setLiveViewPosition") + num(1) + real(float('nan')) + real(-float('inf')) + m("getLiveViewPosition") + num(1))
w('legacy-camera-session', m("initializeSDK") + m("openSession") + b'\x01' + m("getFirmwareVersion") + num(1) + m("extendShutdownTimer") + num(1) + m("closeSession") + num(1))
w('setting-options-then-set-iso', start + m("getSettingOptions") + num(1) + num(0x402) + m("setSetting") + num(1) + num(0x402) + num(0x48) + m("getSetting") + num(1) + num(0x402))
w('set-tv-to-unlisted-value', start + m("setSetting") + num(1) + num(0x406) + num(0xdeadbeef))
w('requests-before-initialize', m("openSession") + b'\x00' + m("getCameraList") + m("getSetting") + num(1) + num(0x402))
w('unknown-method-between-requests', start + bytes([len(M)]) + text(b'InitializeSDK') + m("getSetting") + num(1) + num(0))
w('unknown-null-method-name', bytes([len(M)]) + b'\xff' + m("getCameraList"))
w('arguments-cut-short', start + bytes([M.index("setSetting") | 0x80, 1]) + num(1) + bytes([M.index("getSettingOptions") | 0x80, 0]))
w('extra-value-after-arguments', start + bytes([M.index("getSetting") | 0x80, 3]) + num(1) + num(0) + num(7))
w('session-handle-never-issued', start + m("getLiveView") + num(77) + m("closeSession") + num(0xffffffff) + m("startLiveView") + num(0))
w('focus-drive-negative-steps', start + m("startLiveView") + num(1) + m("driveFocus") + num(1) + num(-3) + m("driveFocus") + num(1) + num(0x7fffffff))
w('initialize-twice-terminate-twice', m("initializeSDK") * 2 + m("terminateSDK") * 2 + m("getCameraList"))
w('camera-name-not-listed', m("initializeSDK") + m("openSession") + b'\xc0' + text(b'Canon EOS 99X') + m("openSession") + b'\xc0\xff')
w('close-session-twice', start + m("closeSession") + num(1) + m("closeSession") + num(1) + m("getSetting") + num(1) + num(0))
w('terminate-with-session-open', start + m("startLiveView") + num(1) + m("terminateSDK") + m("getLiveView") + num(1))
P = bytes([len(M) + 1, 7])  # a pause of 160 ms
Q = bytes([len(M) + 1, 1])  # a pause of 40 ms
w('capture-then-pump-downloads', start + m("preCaptureImage") + num(1) + b'\x00\x00' + m("captureImage") + num(1) + b'\x00' + P + P + m("getEvents"))
w('close-session-during-download', start + m("captureImage") + num(1) + b'\x01' + m("closeSession") + num(1) + P)
w('terminate-while-pump-runs', start + P + m("terminateSDK") + P + m("getEvents"))
w('live-view-across-pump-ticks', start + m("startLiveView") + num(1) + P + m("getLiveView") + num(1) + P + m("getLiveView") + num(1) + m("stopLiveView") + num(1))
