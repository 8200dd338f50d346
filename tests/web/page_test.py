"""The web page end to end in headless Chromium: our cartridges loaded
through the page's file picker, their pictures after N frames compared pixel
for pixel with the native runner's; the buttons pressed through the page's
keyboard, touch and gamepad paths and read back from the cartridge's RAM;
battery RAM stored in IndexedDB, found again after the page is opened anew,
exported and imported in the save file format the native runner reads;
machine states saved and loaded in their slots (kept in IndexedDB across a
browser restart, exchanged with the native runner's --save-state and
--load-state), damaged ones refused, rewind and fast-forward.

  page_test.py --site DIR --runner corvane-headless --roms DIR --demo demo.nes

Prints one line per check and exits 1 when any failed."""
import argparse
import base64
import functools
import glob
import http.server
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import urllib.error
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import chromium  # noqa: E402

A, B, SELECT, START, UP, DOWN, LEFT, RIGHT = 1, 2, 4, 8, 16, 32, 64, 128

failures = []


def check(ok, what, detail=""):
    print(("ok    " if ok else "FAIL  ") + what + ("" if ok else ": " + detail))
    if not ok:
        failures.append(what)
    return ok


def run_native(runner, cart, frames, *extra):
    subprocess.run([runner, "--frames", str(frames), *extra, cart], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)


def compare_pixels(rgba, rgb, width, what):
    """Counts the pixels whose colour differs; describes the first."""
    bad, first = 0, None
    for i in range(len(rgb) // 3):
        if rgba[4 * i:4 * i + 3] != rgb[3 * i:3 * i + 3] or rgba[4 * i + 3] != 255:
            bad += 1
            if first is None:
                first = "(%d,%d) page %s native %s" % (i % width, i // width, tuple(rgba[4 * i:4 * i + 4]),
                                                        tuple(rgb[3 * i:3 * i + 3]))
    return check(bad == 0 and len(rgba) == len(rgb) // 3 * 4, what,
                 "%d pixels differ, first at %s" % (bad, first))


class Page:
    def __init__(self, browser, site):
        self.b = browser
        self.url = "file://" + os.path.abspath(site) + "/index.html"

    def open(self, fragment=""):
        # From a blank page first, so the same address with another fragment
        # is a new load rather than a jump within the page.
        self.b.navigate("about:blank")
        self.b.navigate(self.url + fragment)
        self.b.evaluate("corvane.ready.then(() => true)")

    def load(self, path, paused=True):
        """Loads a cartridge through the file picker; no frame runs while paused."""
        self.b.evaluate("corvane.setPaused(%s)" % ("true" if paused else "false"))
        count = self.b.evaluate("corvane.loadCount()")
        self.b.set_files("#file-input", [path])
        self.b.wait_for("corvane.loadCount() > %d" % count, what="the load of " + path)
        name = os.path.basename(path)
        loaded = self.b.evaluate("(c => c && c.name)(corvane.cartridge())")
        if loaded != name:
            raise chromium.PageError("%s did not load: %s" % (name, self.status()))

    def step(self, n=1):
        return self.b.evaluate("corvane.step(%d)" % n)

    def bytes(self, expression):
        value = self.b.evaluate(expression)
        return base64.b64decode(value) if value is not None else None

    def status(self):
        return self.b.evaluate("document.getElementById('status').textContent")


def decode_save(data):
    """The save file format: a marker byte, then literal bytes or
    marker/value/count-1 triples up to 8192 bytes."""
    out = bytearray()
    marker, pos = data[0], 1
    while len(out) < 8192 and pos < len(data):
        b = data[pos]
        pos += 1
        if b != marker:
            out.append(b)
        elif pos + 2 <= len(data):
            out += bytes([data[pos]]) * (data[pos + 1] + 1)
            pos += 2
        else:
            break
    return bytes(out[:8192]) + bytes(8192 - min(len(out), 8192))


def wav_samples(path):
    """The sample bytes of the runner's WAV file (its data chunk)."""
    with open(path, "rb") as f:
        data = f.read()
    pos = 12
    while pos + 8 <= len(data):
        kind, size = data[pos:pos + 4], int.from_bytes(data[pos + 4:pos + 8], "little")
        if kind == b"data":
            return data[pos + 8:pos + 8 + size]
        pos += 8 + size + (size & 1)
    raise ValueError(path + " has no data chunk")


def test_pictures(page, args, work):
    carts = sorted(glob.glob(os.path.join(args.roms, "*.nes"))) + [args.demo]
    for cart in carts:
        name = os.path.basename(cart)
        frames, presses = 60, []
        if cart == args.demo:
            # The demo scrolls and splits the screen at the sprite-0 hit; Start
            # (Enter) starts its tune and A (X) plays a note, pressed on the
            # page's keyboard and in the runner's button script at the same frames.
            frames, presses = 150, [(30, "Enter", "Start"), (60, "KeyX", "A")]
        frame_png = os.path.join(work, name + ".frame.png")
        screen_png = os.path.join(work, name + ".screen.png")
        wav = os.path.join(work, name + ".wav")
        script = os.path.join(work, name + ".input")
        with open(script, "w") as f:
            for at, _, button in presses:
                f.write("%d %s\n%d -\n" % (at, button, at + 3))
        run_native(args.runner, cart, frames, "--no-save", "--png", frame_png, "--screen-png", screen_png,
                   "--wav", wav, "--input", script)
        page.load(cart)
        page.b.evaluate("corvane.captureSound(true)")
        done = 0
        for at, code, _ in presses:
            page.step(at - done)
            key(page.b, "keyDown", code)
            page.step(3)
            key(page.b, "keyUp", code)
            done = at + 3
        ran = page.step(frames - done)
        check(ran == frames, "%s: %d frames run" % (name, frames), "ran %s" % ran)
        sound = page.bytes("corvane.capturedSound()")
        page.b.evaluate("corvane.captureSound(false)")
        native = wav_samples(wav)
        differ = next((i for i in range(min(len(sound), len(native))) if sound[i] != native[i]), None)
        if presses:
            check(len(set(native)) > 8, "%s: the runner's sound is no silence" % name)
        check(len(sound) == len(native) == 735 * frames and differ is None,
              "%s: sound equals the runner's --wav sample for sample" % name,
              "%d samples on the page, %d native, first difference at %s" % (len(sound), len(native), differ))
        _, _, frame_rgb = chromium.read_png_rgb(frame_png)
        _, _, screen_rgb = chromium.read_png_rgb(screen_png)
        compare_pixels(page.bytes("corvane.framePixels()"), frame_rgb, 256,
                       "%s: 256x240 frame equals the runner's --png" % name)
        compare_pixels(page.bytes("corvane.screenPixels()"), screen_rgb, 240,
                       "%s: canvas equals the runner's 240x320 --screen-png" % name)


def last_pad(page):
    """The pad byte the pads program read in its latest vertical blank."""
    ram = page.bytes("corvane.workRam()")
    return ram[0x300 + (ram[0x10] - 1) % 256]


def pad_after(page):
    """The pad byte the program reads for the buttons held now: the frame
    samples them at its vertical blank, and the program's NMI handler, which
    runs at the start of the next frame's vertical-blank line, reads them."""
    page.step(2)
    return last_pad(page)


def key(browser, kind, code):
    codes = {"ArrowUp": ("ArrowUp", 38, 0), "ArrowDown": ("ArrowDown", 40, 0), "ArrowLeft": ("ArrowLeft", 37, 0),
             "ArrowRight": ("ArrowRight", 39, 0), "KeyX": ("x", 88, 0), "KeyZ": ("z", 90, 0),
             "ShiftRight": ("Shift", 16, 2), "ShiftLeft": ("Shift", 16, 1), "Enter": ("Enter", 13, 0),
             "F5": ("F5", 116, 0), "F7": ("F7", 118, 0), "Backspace": ("Backspace", 8, 0), "Tab": ("Tab", 9, 0),
             "Space": (" ", 32, 0), "KeyP": ("p", 80, 0), "Escape": ("Escape", 27, 0)}
    for d in range(10):
        codes["Digit%d" % d] = (str(d), 48 + d, 0)
    k, vk, location = codes[code]
    browser.call("Input.dispatchKeyEvent", type=kind, code=code, key=k, windowsVirtualKeyCode=vk,
                 location=location)


def test_buttons(page, args):
    b = page.b
    page.load(os.path.join(args.roms, "pads.nes"))
    page.step(1)
    check(pad_after(page) == 0, "pads: nothing pressed reads 0", "read %#x" % last_pad(page))

    # Keyboard: the desktop's default keys, one at a time and together.
    for code, bit in [("ArrowUp", UP), ("ArrowDown", DOWN), ("ArrowLeft", LEFT), ("ArrowRight", RIGHT),
                      ("KeyX", A), ("KeyZ", B), ("ShiftRight", SELECT), ("Enter", START), ("ShiftLeft", 0)]:
        key(b, "keyDown", code)
        held = pad_after(page)
        key(b, "keyUp", code)
        released = pad_after(page)
        check(held == bit and released == 0, "keyboard %s gives %#04x, released 0" % (code, bit),
              "held %#04x released %#04x" % (held, released))
    key(b, "keyDown", "ArrowRight")
    key(b, "keyDown", "KeyX")
    key(b, "keyDown", "KeyZ")
    together = pad_after(page)
    b.evaluate("window.dispatchEvent(new Event('blur'))")
    after_blur = pad_after(page)
    for code in ("ArrowRight", "KeyX", "KeyZ"):
        key(b, "keyUp", code)
    check(together == RIGHT | A | B, "keyboard: three keys at once", "read %#04x" % together)
    check(after_blur == 0, "keyboard: losing focus releases held keys", "read %#04x" % after_blur)

    # The keys in play hid the touch controls; a touch on the picture shows them again.
    shown = "getComputedStyle(document.getElementById('dpad')).display !== 'none'"
    hidden_by_keys = not b.evaluate(shown)
    sx, sy = b.evaluate("(r => [r.left + r.width / 2, r.top + r.height / 2])"
                        "(document.getElementById('screen').getBoundingClientRect())")
    b.call("Input.dispatchTouchEvent", type="touchStart", touchPoints=[{"x": sx, "y": sy, "id": 0}])
    b.call("Input.dispatchTouchEvent", type="touchEnd", touchPoints=[])
    check(hidden_by_keys and b.evaluate(shown), "touch controls hide while keys play, a touch shows them again",
          "hidden by keys: %s" % hidden_by_keys)

    # Touch: several fingers at once on the D-pad and the buttons, sliding.
    rects = b.evaluate("""(() => {
        const r = (el) => { const b = el.getBoundingClientRect(); return [b.left, b.top, b.width, b.height]; };
        const out = { dpad: r(document.querySelector('#dpad .cross')) };
        for (const el of document.querySelectorAll('[data-bit]')) out[el.dataset.bit] = r(el);
        return out; })()""")
    dl, dt, dw, dh = rects["dpad"]
    cx, cy = dl + dw / 2, dt + dh / 2

    def centre(bit):
        x, y, w, h = rects[str(bit)]
        return x + w / 2, y + h / 2

    def touch(kind, points):
        b.call("Input.dispatchTouchEvent", type=kind,
               touchPoints=[{"x": x, "y": y, "id": i} for i, (x, y) in points])
        # The browser hands moves to the page with its next animation frame.
        b.evaluate("new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r)))")

    up, down = (cx, dt + dh * 0.12), (cx, dt + dh * 0.88)
    up_right = (dl + dw * 0.9, dt + dh * 0.1)
    cases = []
    touch("touchStart", [(0, up)])
    touch("touchStart", [(0, up), (1, centre(A))])
    cases.append(("touch: Up and A with two fingers", UP | A, pad_after(page)))
    touch("touchMove", [(0, down), (1, centre(A))])
    cases.append(("touch: the D-pad finger slides to Down", DOWN | A, pad_after(page)))
    # The protocol moves one finger per event, as a phone reports them.
    touch("touchMove", [(0, down), (1, centre(B))])
    touch("touchMove", [(0, up_right), (1, centre(B))])
    cases.append(("touch: a diagonal and the other finger slid to B", UP | RIGHT | B, pad_after(page)))
    touch("touchEnd", [])
    cases.append(("touch: lifting the fingers releases", 0, pad_after(page)))
    touch("touchStart", [(0, centre(SELECT))])
    touch("touchStart", [(0, centre(SELECT)), (1, centre(START))])
    touch("touchStart", [(0, centre(SELECT)), (1, centre(START)), (2, (cx, cy + 1))])
    cases.append(("touch: Select and Start, a finger in the D-pad's centre", SELECT | START, pad_after(page)))
    touch("touchEnd", [])
    page.step(1)
    for what, want, got in cases:
        check(got == want, what, "want %#04x read %#04x" % (want, got))

    # Gamepad, standard mapping: south is B, east is A, the left stick moves.
    for pressed, axes, want, what in [([0, 9], [-0.9, 0], B | START | LEFT, "south, Start, stick left"),
                                      ([1, 8, 15], [0, 0.8], A | SELECT | RIGHT | DOWN,
                                       "east, Back, D-pad right, stick down"),
                                      ([12], [0.3, -0.3], UP, "D-pad up, stick inside the dead zone")]:
        b.evaluate("""navigator.getGamepads = () => [null, { connected: true, mapping: 'standard',
            axes: %s, buttons: Array.from({ length: 17 }, (_, i) => ({ pressed: %s.includes(i) })) }]"""
                   % (axes, pressed))
        got = pad_after(page)
        check(got == want, "gamepad: " + what, "want %#04x read %#04x" % (want, got))
    b.evaluate("navigator.getGamepads = () => []")
    got = pad_after(page)
    check(got == 0, "gamepad: let go reads 0", "read %#x" % got)


# What the first browser session leaves for the second to find.
kept = {}


def test_saves(args, work):
    # A browser of its own, started twice on one profile: the storage the
    # second finds is what the first left on disk.
    profile = os.path.join(work, "profile")
    os.makedirs(profile)
    browser = chromium.Chromium(profile=profile)
    try:
        first_session(Page(browser, args.site), args, work)
    finally:
        browser.close()
    browser = chromium.Chromium(profile=profile)
    try:
        second_session(Page(browser, args.site), args, work)
    finally:
        browser.close()


def first_session(page, args, work):
    b = page.b
    pads = os.path.join(args.roms, "pads.nes")
    # pads.nes adds one to $6000 (battery RAM) at every start.
    page.open()
    page.load(pads)
    page.step(2)
    first = page.bytes("corvane.saveRam()")[0]
    stored = b.evaluate("corvane.storeSave()")
    check(first == 1 and stored is True, "saves: a first start counts 1 and is stored",
          "count %d stored %s" % (first, stored))

    # The export is a save file the native runner reads.
    exported = page.bytes("corvane.exportSave()")
    native_dir = os.path.join(work, "native")
    os.makedirs(native_dir, exist_ok=True)
    shutil.copy(pads, native_dir)
    with open(os.path.join(native_dir, "pads.srm"), "wb") as f:
        f.write(exported)
    dump = os.path.join(work, "ram.bin")
    run_native(args.runner, os.path.join(native_dir, "pads.nes"), 2, "--dump-ram", dump)
    native_count = open(dump, "rb").read()[0x800]
    check(native_count == 2, "saves: the exported file continues in the native runner",
          "native counted %d" % native_count)

    # A state saved with the page's own controls in slot 2, and the frames
    # after it, for the second session to find again.
    page.load(args.demo)
    page.step(50)
    b.evaluate("(s => { s.value = '2'; s.dispatchEvent(new Event('change')); })(document.getElementById('slot'))")
    b.evaluate("document.getElementById('save-state').click()")
    wait_status(page, "State 2 saved", "the state saved with the button")
    kept["screen"] = page.bytes("corvane.screenPixels()")
    page.step(30)
    kept["later"] = page.bytes("corvane.screenPixels()")


def second_session(page, args, work):
    b = page.b
    pads = os.path.join(args.roms, "pads.nes")
    native_dir = os.path.join(work, "native")
    # The state of the first session, found in IndexedDB by the restarted
    # browser: the slot picked then is picked again and marked as saved.
    page.open()
    page.load(args.demo)
    # The slots that hold a state are looked up in IndexedDB after the load,
    # and the loaded picture is drawn once the record is read: each is
    # waited for (a loaded machine takes longer), never read at a guess.
    slot = poll(b, "(s => (t => t.endsWith('\u2713') && t)(s.options[s.selectedIndex].textContent))"
                "(document.getElementById('slot'))",
                "(s => s.options[s.selectedIndex].textContent)(document.getElementById('slot'))")
    b.evaluate("document.getElementById('load-state').click()")
    status = wait_status(page, "State 2", "the state loaded with the button")
    saved = base64.b64encode(kept.get("screen") or b"").decode()
    poll(b, "corvane.screenPixels() === %r" % saved)
    shown = page.bytes("corvane.screenPixels()")
    page.step(30)
    check(slot == "Slot 2 \u2713" and status == "State 2 loaded" and shown == kept.get("screen") and
          page.bytes("corvane.screenPixels()") == kept.get("later"),
          "states: a state survives a browser restart in IndexedDB and goes on as before",
          "slot %r, status %r, picture the saved one: %s" % (slot, status, shown == kept.get("screen")))
    # The browser started anew finds the save in IndexedDB.
    page.open()
    page.load(pads)
    page.step(2)
    again = page.bytes("corvane.saveRam()")[0]
    check(again == 2, "saves: opened anew, the stored save is restored", "count %d" % again)
    # The changed RAM is stored by the page's own periodic check.
    deadline = time.monotonic() + 10
    record = None
    while time.monotonic() < deadline:
        record = page.bytes("corvane.storedSave()")
        if record and decode_save(record)[0] == 2:
            break
        time.sleep(0.2)
    check(record is not None and decode_save(record)[0] == 2, "saves: changed RAM is stored without asking",
          "record %r" % (record and decode_save(record)[:4]))

    # A save file written by the native runner is imported; the cartridge
    # starts afresh with it.
    run_native(args.runner, os.path.join(native_dir, "pads.nes"), 1)  # the native count is now 3
    b.set_files("#import-input", [os.path.join(native_dir, "pads.srm")])
    b.wait_for("document.getElementById('status').textContent.startsWith('Imported')", what="the import")
    page.step(2)
    imported = page.bytes("corvane.saveRam()")[0]
    check(imported == 4, "saves: an imported native save file restarts the cartridge with it",
          "count %d" % imported)

    # A cartridge without battery has nothing to export.
    page.load(os.path.join(args.roms, "smoke.nes"))
    check(b.evaluate("corvane.exportSave()") is None and
          b.evaluate("document.getElementById('export').disabled") is True,
          "saves: no export for a cartridge without battery")


def poll(b, expression, fallback=None, timeout=30):
    """Evaluates the expression until it is truthy or the time is up; gives
    its value, or then the value of `fallback` (for the failure's message)."""
    deadline = time.monotonic() + timeout
    while True:
        value = b.evaluate(expression)
        if value or time.monotonic() > deadline:
            return value if value or fallback is None else b.evaluate(fallback)
        time.sleep(0.02)


def wait_status(page, prefix, what):
    return page.b.wait_for("(s => s.startsWith(%r) && s)(document.getElementById('status').textContent)" % prefix,
                           what=what)


def test_states(page, args, work):
    """Save a state, play on, load it: the picture is the saved one at once,
    and the frames after it give the same picture and sound as the first
    time and as the native runner going on from the same state."""
    b = page.b
    # A fresh machine, as the runner's: the triangle generator keeps its
    # phase across cartridge starts, as across a console reset. The demo
    # counts its starts in battery RAM, and the page restores the count
    # earlier tests left in IndexedDB: the runner starts from the same save
    # file, taken before the first frame.
    page.open()
    folder = os.path.join(work, "states")
    os.makedirs(folder)
    demo = os.path.join(folder, "demo.nes")
    shutil.copy(args.demo, demo)
    page.load(demo)
    # Before the first frame the machine is at power-on, not between frames.
    early = b.evaluate("corvane.saveState(0)")
    check(early is False and page.status() == "No state to save yet: no frame has run" and
          b.evaluate("corvane.storedState(0)") is None, "states: nothing is saved before the first frame",
          page.status())
    stored = page.bytes("corvane.storedSave()")
    if stored:
        with open(os.path.join(folder, "demo.srm"), "wb") as f:
            f.write(stored)
    page.step(20)
    key(b, "keyDown", "Enter")   # the demo's tune starts, so the state carries sound
    page.step(3)
    key(b, "keyUp", "Enter")
    page.step(37)
    key(b, "keyDown", "Digit3")
    key(b, "keyUp", "Digit3")
    check(b.evaluate("corvane.slot()") == 3 and page.status() == "Slot 3 · empty", "states: the key 3 picks slot 3",
          page.status())
    key(b, "keyDown", "F5")
    key(b, "keyUp", "F5")
    wait_status(page, "State 3 saved", "the state to be saved")
    saved_screen, saved_frame = page.bytes("corvane.screenPixels()"), page.bytes("corvane.framePixels()")
    state = page.bytes("corvane.storedState(3)")

    # The same 60 frames in the native runner, with the same key.
    script = os.path.join(work, "states.input")
    with open(script, "w") as f:
        f.write("20 Start\n23 -\n")
    native_state = os.path.join(work, "native.st0")
    run_native(args.runner, demo, 60, "--input", script, "--save-state", native_state)
    with open(native_state, "rb") as f:
        native = f.read()
    check(state == native, "states: the page's state equals the runner's --save-state byte for byte",
          "%d bytes on the page, %d native, first difference at %s" % (
              len(state or b""), len(native), next((i for i in range(min(len(state or b""), len(native)))
                                                     if state[i] != native[i]), None)))

    # Export state downloads the slot as the desktop's NAME.st3.
    downloads = os.path.join(work, "downloads")
    os.makedirs(downloads)
    b.call("Browser.setDownloadBehavior", behavior="allow", downloadPath=downloads)
    b.evaluate("document.getElementById('export-state').click()")
    exported = os.path.join(downloads, "demo.st3")
    deadline = time.monotonic() + 10
    while not os.path.exists(exported) and time.monotonic() < deadline:
        time.sleep(0.05)
    check(os.path.exists(exported) and open(exported, "rb").read() == state,
          "states: Export state downloads the slot as demo.st3", str(os.listdir(downloads)))

    b.evaluate("corvane.captureSound(true)")
    page.step(45)
    on_screen, on_sound = page.bytes("corvane.screenPixels()"), page.bytes("corvane.capturedSound()")
    check(on_screen != saved_screen and len(set(on_sound)) > 8, "states: playing on changes the picture and sounds")
    key(b, "keyDown", "F7")
    key(b, "keyUp", "F7")
    wait_status(page, "State 3 loaded", "the state to be loaded")
    check(page.bytes("corvane.screenPixels()") == saved_screen and page.bytes("corvane.framePixels()") == saved_frame,
          "states: a loaded state shows the saved picture at once")
    b.evaluate("corvane.captureSound(true)")
    page.step(45)
    again_sound = page.bytes("corvane.capturedSound()")
    b.evaluate("corvane.captureSound(false)")
    check(page.bytes("corvane.screenPixels()") == on_screen and again_sound == on_sound,
          "states: after the load the same frames give the same picture and sound")

    # The runner going on from the page's state gives the same 45 frames.
    page_state = os.path.join(work, "page.st3")
    with open(page_state, "wb") as f:
        f.write(state)
    frame_png, screen_png, wav = (os.path.join(work, "from-state." + e) for e in ("png", "screen.png", "wav"))
    run_native(args.runner, demo, 45, "--load-state", page_state, "--png", frame_png,
               "--screen-png", screen_png, "--wav", wav)
    compare_pixels(page.bytes("corvane.framePixels()"), chromium.read_png_rgb(frame_png)[2], 256,
                   "states: the runner's --load-state gives the page's 256x240 frame")
    compare_pixels(page.bytes("corvane.screenPixels()"), chromium.read_png_rgb(screen_png)[2], 240,
                   "states: the runner's --load-state gives the page's 240x320 screen")
    check(wav_samples(wav) == again_sound, "states: the runner's --load-state gives the page's sound")

    # A state the runner wrote, imported into slot 4: the game goes on from it.
    key(b, "keyDown", "Digit4")
    key(b, "keyUp", "Digit4")
    b.set_files("#import-state-input", [native_state])
    wait_status(page, "Imported native.st0 into slot 4", "the import of a state")
    page.step(45)
    check(page.bytes("corvane.screenPixels()") == on_screen and page.bytes("corvane.storedState(4)") == native,
          "states: a state file of the runner is imported into the slot and goes on as on the page")

    # Refused states: the status says why and the game goes on untouched.
    key(b, "keyDown", "Digit5")
    key(b, "keyUp", "Digit5")
    key(b, "keyDown", "F7")
    key(b, "keyUp", "F7")
    empty = wait_status(page, "State 5", "the empty slot")
    check(empty == "State 5 is empty", "states: loading an empty slot says so", empty)
    flipped = bytearray(state)
    flipped[len(flipped) // 2] ^= 0x40
    smoke_state = os.path.join(work, "smoke.st0")
    run_native(args.runner, os.path.join(args.roms, "smoke.nes"), 5, "--no-save", "--save-state", smoke_state)
    cases = [("a damaged state", bytes(flipped), "the state is damaged (checksum mismatch)"),
             ("a truncated state", state[:len(state) // 3], "the state is truncated or damaged"),
             ("a state of another cartridge", open(smoke_state, "rb").read(), "the state belongs to another cartridge"),
             ("a file that is no state", b"CVSX" + state[4:], "not a Corvane state file")]
    for what, data, reason in cases:
        before = (page.bytes("corvane.workRam()"), page.bytes("corvane.screenPixels()"), page.step(0))
        b.evaluate("corvane.writeStoredState(3, %r)" % base64.b64encode(data).decode())
        refused = b.evaluate("corvane.loadState(3)")
        status = page.status()
        after = (page.bytes("corvane.workRam()"), page.bytes("corvane.screenPixels()"), page.step(0))
        ran = page.step(2) - after[2]
        check(refused is False and status == "Cannot load state 3: " + reason and after == before and ran == 2,
              "states: %s is refused with its reason, the game goes on untouched" % what,
              "%s; machine unchanged: %s, then ran %d frames" % (status, after == before, ran))
    # The import refuses the same way and keeps nothing.
    damaged = os.path.join(work, "damaged.st6")
    with open(damaged, "wb") as f:
        f.write(bytes(flipped))
    key(b, "keyDown", "Digit6")
    key(b, "keyUp", "Digit6")
    b.set_files("#import-state-input", [damaged])
    status = wait_status(page, "Cannot import", "the refused import")
    check(status == "Cannot import damaged.st6: the state is damaged (checksum mismatch)" and
          b.evaluate("corvane.storedState(6)") is None, "states: a damaged state file is not imported", status)


def test_rewind(page, args):
    """Backspace held steps back a frame per frame, each with its picture;
    the ring reaches back half a minute. Tab held runs several frames per
    display refresh."""
    b = page.b
    page.load(args.demo)
    page.step(30)
    key(b, "keyDown", "Enter")
    page.step(90)
    key(b, "keyUp", "Enter")
    back_then = page.bytes("corvane.screenPixels()")
    page.step(60)
    now = page.bytes("corvane.screenPixels()")
    key(b, "keyDown", "Backspace")
    page.step(30)
    halfway = page.bytes("corvane.screenPixels()")
    page.step(30)
    rewound = page.bytes("corvane.screenPixels()")
    key(b, "keyUp", "Backspace")
    check(now != back_then and halfway not in (now, back_then) and rewound == back_then and
          page.status() == "Rewound 1.0 s", "rewind: holding Backspace for 60 frames shows the picture of 60 frames ago",
          page.status())
    frames = page.step(1)
    check(page.bytes("corvane.screenPixels()") not in (rewound, now) and page.step(0) == frames,
          "rewind: released, the game plays on from there")
    # The same through the touch screen's button, held by a finger.
    page.step(20)
    before = page.bytes("corvane.screenPixels()")
    page.step(20)
    x, y = b.evaluate("(r => [r.left + r.width / 2, r.top + r.height / 2])"
                      "(document.getElementById('rewind').getBoundingClientRect())")
    settle = "new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r)))"
    b.call("Input.dispatchTouchEvent", type="touchStart", touchPoints=[{"x": x, "y": y, "id": 0}])
    b.evaluate(settle)
    page.step(20)
    b.call("Input.dispatchTouchEvent", type="touchEnd", touchPoints=[])
    b.evaluate(settle)
    check(page.bytes("corvane.screenPixels()") == before and page.status() == "Rewound 0.3 s",
          "rewind: the button held by a finger steps back as the key does", page.status())
    page.step(1850)
    depth = b.evaluate("corvane.rewindDepth()")
    check(depth - 1 == 1800, "rewind: the ring reaches back 30 seconds", "%d frames back" % (depth - 1))
    key(b, "keyDown", "Backspace")
    page.step(2000)
    oldest = page.status()
    key(b, "keyUp", "Backspace")
    check(oldest == "Rewind: no older frame is kept" and b.evaluate("corvane.rewindDepth()") == 2,
          "rewind: at the oldest frame kept it stops and says so", oldest)

    key(b, "keyDown", "Tab")
    ran = -page.step(0) + page.step(1)
    key(b, "keyUp", "Tab")
    normal = -page.step(0) + page.step(1)
    check(1 < ran <= 16 and normal == 1, "fast-forward: Tab held runs several frames per refresh",
          "%d frames fast, %d after" % (ran, normal))


def test_errors_and_demo(page, args, work):
    b = page.b
    junk = os.path.join(work, "junk.nes")
    with open(junk, "wb") as f:
        f.write(b"not a cartridge at all")
    page.open()
    b.evaluate("corvane.setPaused(true)")
    b.set_files("#file-input", [junk])
    status = b.wait_for("(s => s.startsWith('Cannot') && s)(document.getElementById('status').textContent)",
                        what="the load error")
    offered = b.evaluate("!document.getElementById('offer').classList.contains('hidden')")
    check(status == "Cannot open junk.nes: not an NES cartridge image" and offered,
          "a file that is no cartridge is refused, and the choices are offered again",
          "%s, offer shown: %s" % (status, offered))
    # A board the machine lacks: header for mapper 98, one 16 KB program bank.
    board98 = os.path.join(work, "board98.nes")
    with open(board98, "wb") as f:
        f.write(b"NES\x1a\x01\x00\x20\x60" + bytes(8) + bytes(0x4000))
    # With a game running it goes on from where it was: pads.nes counts its
    # starts in battery RAM and its frames in $10, so a restart shows.
    page.load(os.path.join(args.roms, "pads.nes"))
    page.step(10)
    ten = page.bytes("corvane.workRam()")
    page.step(5)
    before = (page.bytes("corvane.workRam()"), page.bytes("corvane.saveRam()"))
    count = b.evaluate("corvane.loadCount()")
    b.set_files("#file-input", [board98])
    b.wait_for("corvane.loadCount() > %d" % count, what="the load of board98.nes")
    after = (page.bytes("corvane.workRam()"), page.bytes("corvane.saveRam()"))
    page.step(5)
    ram = page.bytes("corvane.workRam()")
    check(page.status().startswith("Cannot open board98.nes: Mapper #98 is unsupported.") and
          b.evaluate("(c => c && c.name)(corvane.cartridge())") == "pads.nes" and after == before and
          ram[0x10] == (before[0][0x10] + 5) % 256 and page.bytes("corvane.saveRam()") == before[1],
          "a board the machine lacks is named, and the running game goes on untouched",
          "%s; machine as before: %s, frames counted %d then %d" % (page.status(), after == before,
                                                                  before[0][0x10], ram[0x10]))
    # Rewind goes back across the failed load as if it never happened.
    key(b, "keyDown", "Backspace")
    page.step(10)
    key(b, "keyUp", "Backspace")
    check(page.bytes("corvane.workRam()") == ten, "rewind goes on across a file that did not load",
          "frames counted %d, want %d" % (page.bytes("corvane.workRam()")[0x10], ten[0x10]))

    # A cartridge dropped on the page is loaded.
    smoke = os.path.join(args.roms, "smoke.nes")
    with open(smoke, "rb") as f:
        image = base64.b64encode(f.read()).decode()
    count = b.evaluate("corvane.loadCount()")
    b.evaluate("""(() => {
        const bytes = Uint8Array.from(atob(%r), (c) => c.charCodeAt(0));
        const dt = new DataTransfer();
        dt.items.add(new File([bytes], "dropped.nes"));
        const at = document.getElementById("screen");
        at.dispatchEvent(new DragEvent("dragover", { dataTransfer: dt, bubbles: true, cancelable: true }));
        at.dispatchEvent(new DragEvent("drop", { dataTransfer: dt, bubbles: true, cancelable: true }));
    })()""" % image)
    b.wait_for("corvane.loadCount() > %d" % count, what="the dropped cartridge")
    check(b.evaluate("(c => c && c.name)(corvane.cartridge())") == "dropped.nes", "a dropped cartridge is loaded",
          page.status())

    # index.html#demo starts the demo at once, paced at 60 frames a second;
    # a later visit no longer greets.
    page.open("#demo")
    check(b.evaluate("document.getElementById('offer-first').classList.contains('hidden')"),
          "a later visit does not greet again")
    b.wait_for("(c => c && c.name === 'demo.nes')(corvane.cartridge())", what="the demo")
    t0, f0 = time.monotonic(), b.evaluate("corvane.step(0)")
    time.sleep(0.5)
    f1, t1 = b.evaluate("corvane.step(0)"), time.monotonic()
    check(0 < f1 - f0 <= 60 * (t1 - t0) + 3, "#demo runs at once, paced by the display",
          "%d frames in %.2f s" % (f1 - f0, t1 - t0))

    # The first key starts the sound: an AudioWorklet at 44100 Hz fed with
    # the machine's samples (A plays a note on the demo).
    check(b.evaluate("corvane.soundOutput()") is None, "no sound before the first key or touch")
    key(b, "keyDown", "KeyX")
    key(b, "keyUp", "KeyX")
    try:
        out = b.wait_for("(s => s && s.kind === 'worklet' && s.state === 'running' && s.sent > 735 && s)"
                         "(corvane.soundOutput())", timeout=10, what="the sound output")
        check(out["rate"] == 44100, "sound runs through an AudioWorklet at 44100 Hz", str(out))
        b.evaluate("(r => { r.value = '40'; r.dispatchEvent(new Event('input')); })(document.getElementById('set-volume'))")
        volume = b.evaluate("corvane.soundOutput().volume")
        b.evaluate("localStorage.removeItem('corvane.volume')")
        check(abs(volume - 0.4) < 1e-6, "the volume setting sets the sound's level", str(volume))
    except chromium.PageError:
        check(False, "sound runs through an AudioWorklet", str(b.evaluate("corvane.soundOutput()")))


def click(browser, selector):
    """A real mouse click at the middle of an element (a user gesture)."""
    x, y = browser.evaluate("(r => [r.left + r.width / 2, r.top + r.height / 2])"
                            "(document.querySelector(%r).getBoundingClientRect())" % selector)
    for kind in ("mousePressed", "mouseReleased"):
        browser.call("Input.dispatchMouseEvent", type=kind, x=x, y=y, button="left", clickCount=1)


def notice(browser):
    """The message over the page: its text when it is shown, else None."""
    return browser.evaluate("(n => n.classList.contains('hidden') ? null : "
                            "document.getElementById('notice-text').textContent)(document.getElementById('notice'))")


def click_notice(browser, label):
    browser.evaluate("[...document.querySelectorAll('#notice-actions button')].find(b => b.textContent === %r).click()"
                     % label)


def test_import_save(page, args, work):
    """Import save takes our save file and the raw 8192-byte battery RAM of
    other emulators, refuses anything else with the reason and keeps the
    save, and the save it replaced comes back with one action. Export goes
    through the share sheet where there is one."""
    b = page.b
    page.open()
    page.load(os.path.join(args.roms, "pads.nes"))
    page.step(2)
    raw = bytes([0x40]) + bytes(range(256)) * 31 + bytes(8192 - 1 - 256 * 31)
    cases = [("pads.sav", raw, 0x41)]
    # Our own format: what the page exports, with the count changed.
    exported = page.bytes("corvane.exportSave()")
    ours = bytearray(exported)
    ours[1 if ours[1] != ours[0] else 2] = 0x20 if exported[0] != 0x20 else 0x21
    cases.append(("pads.srm", bytes(ours), decode_save(bytes(ours))[0] + 1))
    for name, data, want in cases:
        path = os.path.join(work, name)
        with open(path, "wb") as f:
            f.write(data)
        loads = b.evaluate("corvane.loadCount()")
        b.set_files("#import-input", [path])
        b.wait_for("corvane.loadCount() > %d" % loads, what="the import of " + name)
        page.step(2)
        ram = page.bytes("corvane.saveRam()")
        deadline, stored = time.monotonic() + 5, None
        while time.monotonic() < deadline:
            stored = decode_save(page.bytes("corvane.storedSave()") or b"\0")
            if stored == ram:
                break
            time.sleep(0.05)
        check(ram[0] == want and (name != "pads.sav" or ram[1:] == raw[1:]) and stored == ram and
              page.status() == "Imported %s for pads.nes" % name,
              "saves: %s imports, the cartridge restarts with it and it is stored" % name,
              "count %d, want %d; stored: %s; %s" % (ram[0], want, stored == ram, page.status()))
    # The replaced save comes back: the count before the last import, and one more start.
    before_last = page.bytes("corvane.saveRam()")[0]
    click_notice(b, "Bring back the replaced save")
    b.wait_for("document.getElementById('status').textContent.startsWith('The save from before')", what="the undo")
    page.step(2)
    back = page.bytes("corvane.saveRam()")[0]
    check(back == 0x42, "saves: the save an import replaced comes back with one action",
          "count %d after the undo (%d before it)" % (back, before_last))

    # A picture renamed as a save, an empty file and one too short are
    # refused with the reason; the save and the game stay.
    check(b.evaluate("corvane.storeSave()") is True, "saves: the save before the refused imports is stored")
    png = os.path.join(work, "picture.srm")
    shutil.copy(os.path.join(args.site, "icon-192.png"), png)
    for path, data in [(png, None), (os.path.join(work, "empty.srm"), b""), (os.path.join(work, "short.sav"), raw[:8191])]:
        if data is not None:
            with open(path, "wb") as f:
                f.write(data)
        name = os.path.basename(path)
        before = (page.bytes("corvane.saveRam()"), b.evaluate("corvane.storedSave()"), page.step(0))
        b.set_files("#import-input", [path])
        status = wait_status(page, "Cannot import " + name, "the refused import of " + name)
        after = (page.bytes("corvane.saveRam()"), b.evaluate("corvane.storedSave()"), page.step(0))
        check(status.startswith("Cannot import %s: it is neither a save file" % name) and after == before and
              notice(b) == status, "saves: %s is refused with the reason, the save and the game stay" % name,
              "%s; unchanged: %s" % (status, after == before))
    click_notice(b, "OK")

    # Sharing: where the browser shares files, Export save hands the file to it.
    b.evaluate("""navigator.canShare = (d) => !!(d.files && d.files.length);
        navigator.share = async (d) => { window.sharedFile = { name: d.files[0].name,
            bytes: Array.from(new Uint8Array(await d.files[0].arrayBuffer())) }; };""")
    click(b, "#settings")
    click(b, "#export")
    shared = b.wait_for("window.sharedFile", what="the shared save")
    check(shared["name"] == "pads.srm" and bytes(shared["bytes"]) == page.bytes("corvane.exportSave()"),
          "saves: Export save goes to the share sheet where the browser has one", str(shared["name"]))


def test_store_failure(page, args):
    """A store the browser refuses leaves the save counted as not stored:
    the error is said once, and the next store writes it."""
    b = page.b
    page.open()
    page.load(os.path.join(args.roms, "pads.nes"))
    b.evaluate("window.realPut = IDBObjectStore.prototype.put; IDBObjectStore.prototype.put = function () {"
               " throw new DOMException('refused here', 'QuotaExceededError'); }")
    try:
        page.step(2)   # the start counted in battery RAM: a save to store
        first = b.evaluate("corvane.storeSave()")
        said = notice(b)
        click_notice(b, "OK")
        time.sleep(0.6)  # the periodic checks meanwhile
        again = notice(b)
    finally:
        b.evaluate("IDBObjectStore.prototype.put = window.realPut")
    stored = b.evaluate("corvane.storeSave()")
    record = page.bytes("corvane.storedSave()")
    check(first is False and said == "Cannot store the save: refused here" and again is None and stored is True and
          record is not None and decode_save(record) == page.bytes("corvane.saveRam()"),
          "saves: a refused store is said once, and the save is stored at the next try",
          "first %s, said %r, again %r, then %s" % (first, said, again, stored))


def test_page_controls(page, args):
    """Space presses no button; pause with P and Escape; Demo asks before it
    replaces a game in play; touch presses buzz unless the setting says no;
    the touch controls take the size and opacity set; full screen from its
    button and a double tap."""
    b = page.b
    page.open()
    page.load(os.path.join(args.roms, "pads.nes"))
    page.step(5)
    count = b.evaluate("corvane.loadCount()")
    b.evaluate("document.getElementById('demo').focus()")
    key(b, "keyDown", "Space")
    key(b, "keyUp", "Space")
    time.sleep(0.1)
    check(b.evaluate("corvane.loadCount()") == count and notice(b) is None,
          "Space does not press the focused Demo button")
    b.evaluate("document.activeElement.blur()")

    # Pause: the page's own clock stops, and goes on.
    b.evaluate("corvane.setPaused(false)")
    key(b, "keyDown", "KeyP")
    key(b, "keyUp", "KeyP")
    f0 = page.step(0)
    time.sleep(0.3)
    f1 = page.step(0)
    status = page.status()
    key(b, "keyDown", "Escape")
    key(b, "keyUp", "Escape")
    b.wait_for("corvane.step(0) > %d" % f1, timeout=5, what="the game to go on after Escape")
    check(f1 == f0 and status.startswith("Paused") and not b.evaluate("corvane.paused()"),
          "P pauses the game and Escape goes on", "%d then %d frames while paused; %s" % (f0, f1, status))
    b.evaluate("corvane.setPaused(true)")

    # Reset: pads.nes starts again through its reset vector (its frame count
    # from 0, one more start counted in battery RAM), not loaded anew.
    page.step(20)
    starts, loads = page.bytes("corvane.saveRam()")[0], b.evaluate("corvane.loadCount()")
    click(b, "#reset")
    page.step(3)
    ram = page.bytes("corvane.workRam()")
    check(page.bytes("corvane.saveRam()")[0] == starts + 1 and ram[0x10] <= 3 and
          b.evaluate("corvane.loadCount()") == loads and b.evaluate("corvane.cartridge().name") == "pads.nes",
          "Reset starts the game again through its reset vector, its save kept",
          "starts %d then %d, frames counted %d" % (starts, page.bytes("corvane.saveRam()")[0], ram[0x10]))
    count = b.evaluate("corvane.loadCount()")

    # Demo with a game in play asks; Cancel keeps the game.
    click(b, "#demo")
    question = b.wait_for("(n => !n.classList.contains('hidden') && n.textContent)(document.getElementById('notice'))",
                          what="the question")
    still = b.evaluate("(c => c.name)(corvane.cartridge())")
    click_notice(b, "Cancel")
    time.sleep(0.1)
    kept_game = b.evaluate("(c => c.name)(corvane.cartridge())") == "pads.nes" and b.evaluate("corvane.loadCount()") == count
    click(b, "#demo")
    b.wait_for("(n => !n.classList.contains('hidden'))(document.getElementById('notice'))", what="the question again")
    click_notice(b, "Start the demo")
    b.wait_for("corvane.loadCount() > %d" % count, what="the demo")
    check(question.startswith("Start the demo?") and still == "pads.nes" and kept_game and
          b.evaluate("corvane.cartridge().name") == "demo.nes",
          "Demo asks before it replaces a game in play; Cancel keeps it", question)

    # Haptics: one buzz per press where the device vibrates; none when turned off.
    b.evaluate("window.buzzes = []; navigator.vibrate = (ms) => { buzzes.push(ms); return true; }")
    x, y = b.evaluate("(r => [r.left + r.width / 2, r.top + r.height / 2])"
                      "(document.querySelector('#ab [data-bit=\"1\"]').getBoundingClientRect())")

    def tap():
        b.call("Input.dispatchTouchEvent", type="touchStart", touchPoints=[{"x": x, "y": y, "id": 0}])
        b.call("Input.dispatchTouchEvent", type="touchEnd", touchPoints=[])
        b.evaluate("new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r)))")
    tap()
    on = b.evaluate("buzzes.slice()")
    b.evaluate("(c => { c.checked = false; c.dispatchEvent(new Event('change')); })(document.getElementById('set-haptics'))")
    tap()
    off = b.evaluate("buzzes.length")
    b.evaluate("localStorage.removeItem('corvane.haptics')")
    check(len(on) == 1 and on[0] > 0 and off == 1, "haptics: a touch press buzzes, and not with the setting off",
          "buzzes %s, then %d" % (on, off))

    # Size and opacity of the touch controls, kept for the next visit.
    before = b.evaluate("document.querySelector('#dpad .cross').getBoundingClientRect().width")
    for name, value in (("control-size", "130"), ("control-opacity", "50")):
        b.evaluate("(r => { r.value = %r; r.dispatchEvent(new Event('input')); })(document.getElementById('set-%s'))"
                   % (value, name))
    page.open()
    after = b.evaluate("document.querySelector('#dpad .cross').getBoundingClientRect().width")
    opacity = b.evaluate("getComputedStyle(document.getElementById('dpad')).opacity")
    b.evaluate("localStorage.removeItem('corvane.control-size'); localStorage.removeItem('corvane.control-opacity')")
    check(abs(after - before * 1.3) < 1 and opacity == "0.5",
          "touch controls take the size and opacity set, on the next visit too",
          "D-pad %.1f px then %.1f, opacity %s" % (before, after, opacity))
    page.open()

    # Full screen from the button; a double tap on the picture leaves it.
    page.load(os.path.join(args.roms, "pads.nes"))
    click(b, "#fullscreen")
    entered = b.wait_for("!!document.fullscreenElement", timeout=5, what="full screen")
    sx, sy = b.evaluate("(r => [r.left + r.width / 2, r.top + r.height / 2])"
                        "(document.getElementById('screen').getBoundingClientRect())")
    for _ in range(2):
        b.call("Input.dispatchTouchEvent", type="touchStart", touchPoints=[{"x": sx, "y": sy, "id": 0}])
        b.call("Input.dispatchTouchEvent", type="touchEnd", touchPoints=[])
    left = b.wait_for("!document.fullscreenElement", timeout=5, what="full screen to end")
    check(entered and left, "full screen: the button enters it, a double tap on the picture leaves it")


def test_two_gamepads(page, args):
    """The first gamepad is player 1, the second player 2."""
    b = page.b
    page.load(os.path.join(args.roms, "two_pads.nes"))
    page.step(1)
    b.evaluate("""navigator.getGamepads = () => [
        { connected: true, mapping: 'standard', axes: [0, 0], buttons: Array.from({ length: 17 }, (_, i) => ({ pressed: i === 1 })) },
        null,
        { connected: true, mapping: 'standard', axes: [0, 0.9], buttons: Array.from({ length: 17 }, (_, i) => ({ pressed: i === 0 || i === 9 })) }]""")
    page.step(2)
    ram = page.bytes("corvane.workRam()")
    n = (ram[0x10] - 1) % 256
    b.evaluate("navigator.getGamepads = () => []")
    check(ram[0x300 + n] == A and ram[0x400 + n] == B | START | DOWN,
          "gamepad: a second gamepad drives player 2", "player 1 %#04x, player 2 %#04x" % (ram[0x300 + n], ram[0x400 + n]))


def test_console_view(page, args):
    """The console view shows the whole 256x240 picture on the canvas."""
    b = page.b
    page.open()
    b.evaluate("(s => { s.value = 'console'; s.dispatchEvent(new Event('change')); })(document.getElementById('set-view'))")
    page.open()
    page.load(os.path.join(args.roms, "smoke.nes"))
    page.step(30)
    canvas = b.evaluate("[document.getElementById('screen').width, document.getElementById('screen').height]")
    same = page.bytes("corvane.screenPixels()") == page.bytes("corvane.framePixels()")
    b.evaluate("localStorage.removeItem('corvane.view')")
    check(canvas == [256, 240] and same, "console view: the canvas is the 256x240 picture, kept for the next visit",
          "canvas %s, the frame's pixels: %s" % (canvas, same))


def test_error_notice(browser, args, work):
    """On an upright phone an error with a long file name is shown whole, in
    sight, until dismissed, and the game goes on."""
    browser.call("Emulation.setDeviceMetricsOverride", width=320, height=568, deviceScaleFactor=2, mobile=True)
    page = Page(browser, args.site)
    page.open()
    page.load(os.path.join(args.roms, "pads.nes"))
    page.step(3)
    name = "a cartridge with a rather long file name, as downloads often have (Europe) (Rev 1) [!].nes"
    path = os.path.join(work, name)
    with open(path, "wb") as f:
        f.write(b"not a cartridge at all")
    count = browser.evaluate("corvane.loadCount()")
    browser.set_files("#file-input", [path])
    browser.wait_for("corvane.loadCount() > %d" % count, what="the load of the long-named file")
    time.sleep(0.5)
    box = browser.evaluate("""(n => { const r = n.getBoundingClientRect(); return { shown: !n.classList.contains('hidden'),
        text: document.getElementById('notice-text').textContent, whole: n.scrollHeight <= n.clientHeight + 1 &&
        n.scrollWidth <= n.clientWidth + 1, rect: [r.left, r.top, r.right, r.bottom],
        top: document.elementFromPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2).closest('#notice') !== null }; })
        (document.getElementById('notice'))""")
    l, t, r, btm = box["rect"]
    check(box["shown"] and box["whole"] and box["top"] and "not an NES cartridge image" in box["text"] and
          name in box["text"] and l >= 0 and t >= 0 and r <= 320 and btm <= 568,
          "a long error is shown whole and in sight on an upright phone", str(box))
    running = browser.evaluate("corvane.cartridge().name") == "pads.nes"
    click_notice(browser, "OK")
    check(running and notice(browser) is None, "the error stays until dismissed, and the game goes on")


def test_keeping(args, work):
    """A save written just before a reload, and just before the browser
    quits, is there at the next start; the library keeps a cartridge across
    the browser's restart, starts it with one tap and lets it go."""
    profile = os.path.join(work, "keeping")
    os.makedirs(profile)
    pads = os.path.join(args.roms, "pads.nes")
    browser = chromium.Chromium(profile=profile)
    try:
        page = Page(browser, args.site)
        page.open()
        page.load(pads)
        try:
            browser.wait_for("(n => !n.classList.contains('hidden'))(document.getElementById('notice'))", timeout=5,
                             what="the library's question")
            click_notice(browser, "Keep my cartridges")
            browser.wait_for("corvane.libraryNames().then(n => n.includes('pads.nes'))", timeout=5,
                             what="pads.nes in the library")
        except chromium.PageError as e:
            check(False, "library: the player is asked, and the cartridge kept", str(e))
        page.step(2)   # pads.nes counts this start in battery RAM: 1
        page.open()    # reloaded at once
        page.load(pads)
        page.step(2)
        reloaded = page.bytes("corvane.saveRam()")[0]
        check(reloaded == 2, "saves: a save written just before a reload is kept", "count %d" % reloaded)
        time.sleep(1)
    finally:
        browser.close()
    browser = chromium.Chromium(profile=profile)
    try:
        page = Page(browser, args.site)
        page.open()
        page.load(pads)
        page.step(2)
        quit_count = page.bytes("corvane.saveRam()")[0]
        check(quit_count == 3, "saves: a save written a second before the browser quits is kept",
              "count %d" % quit_count)
        try:
            page.open()
            browser.wait_for("!document.getElementById('offer-library').classList.contains('hidden')", timeout=5,
                             what="the library on the welcome screen")
            click(browser, "#offer-library")
            browser.wait_for("!!document.querySelector('#library-list .play')", timeout=5, what="the library's list")
            listed = browser.evaluate("document.querySelector('#library-list .play').firstChild.textContent")
            count = browser.evaluate("corvane.loadCount()")
            click(browser, "#library-list .play")
            browser.wait_for("corvane.loadCount() > %d" % count, what="the start from the library")
            started = browser.evaluate("(c => c && c.name)(corvane.cartridge())")
            page.step(2)
            check(listed == "pads.nes" and started == "pads.nes" and page.bytes("corvane.saveRam()")[0] == 4,
                  "library: a cartridge kept before the browser's restart starts with one tap, with its save",
                  "listed %r, started %r" % (listed, started))
            click(browser, "#library")
            browser.wait_for("!!document.querySelector('#library-list .remove')", timeout=5, what="the remove button")
            browser.evaluate("document.querySelector('#library-list .remove').click()")
            browser.wait_for("corvane.libraryNames().then(n => n.length === 0)", timeout=5, what="the removal")
            page.open()
            check(browser.evaluate("document.getElementById('offer-library').classList.contains('hidden')"),
                  "library: a removed cartridge is gone, after a new visit too")
        except chromium.PageError as e:
            check(False, "library: kept across the browser's restart", str(e))
    finally:
        browser.close()


def test_offline(args):
    """Served over HTTP, the page installs as an app (Chromium finds nothing
    against it) and asks for no file the site lacks; the service worker keeps
    it: with the server gone it opens again and runs the demo."""
    answered = []

    class Quiet(http.server.SimpleHTTPRequestHandler):
        def log_request(self, code="-", size="-"):
            answered.append((self.path, int(code) if str(code).isdigit() else 0))

        def log_message(self, *_):
            pass

    handler = functools.partial(Quiet, directory=os.path.abspath(args.site))
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    thread = threading.Thread(target=server.serve_forever, daemon=True)
    thread.start()
    url = "http://localhost:%d/" % server.server_address[1]
    browser = chromium.Chromium()
    try:
        browser.navigate(url)
        browser.evaluate("navigator.serviceWorker.ready.then(() => true)")
        errors = browser.call("Page.getInstallabilityErrors").get("installabilityErrors")
        manifest = browser.call("Page.getAppManifest")
        check(errors == [] and not manifest.get("errors"), "the served page is installable as an app",
              "%s %s" % (errors, manifest.get("errors")))
        try:
            with urllib.request.urlopen(url + "favicon.ico", timeout=10) as r:
                icon = r.read()[:4] == b"\0\0\1\0"
        except urllib.error.HTTPError as e:
            icon = e.code
        missing = [path for path, code in answered if code >= 400]
        check(icon and not missing, "the site has its favicon.ico and every file the page asks for",
              "favicon %s, refused: %s" % (icon, missing))
        server.shutdown()
        server.server_close()
        browser.navigate("about:blank")
        browser.navigate(url + "#demo")
        browser.wait_for("window.corvane && corvane.cartridge() && corvane.step(0) > 10", what="the demo offline")
        check(True, "offline: the served page opens from its cache and runs the demo")
    except chromium.PageError as e:
        check(False, "offline: the served page opens from its cache and runs the demo", str(e))
    finally:
        browser.close()
        server.shutdown()


def test_pacing(page):
    """The page's frame clock at display rates from 30 to 240 Hz: 60 frames
    a second, no refresh running more than its share, and no rush after a
    stall."""
    result = page.b.evaluate("""(() => {
        const out = {};
        for (const rate of [30, 50, 60, 75, 90, 120, 144, 240]) {
            const clock = { start: null, frames: 0 };
            let total = 0, most = 0;
            const refreshes = rate * 10;
            for (let i = 0; i < refreshes; i++) {
                // Refreshes a little early or late, as displays deliver them.
                const jitter = ((i * 7919) % 11 - 5) * 0.1;
                const due = corvane.framesDue(clock, 1000 + (i * 1000) / rate + jitter);
                total += due;
                most = Math.max(most, due);
            }
            out[rate] = [total, most, (refreshes - 1) / rate];
        }
        const clock = { start: null, frames: 0 };
        corvane.framesDue(clock, 0);
        out.stall = corvane.framesDue(clock, 3000);
        out.after = corvane.framesDue(clock, 3000 + 1000 / 60);
        return out; })()""")
    for rate in ("30", "50", "60", "75", "90", "120", "144", "240"):
        total, most, seconds = result[rate]
        # Frame 0 runs at the first refresh and each frame half a frame
        # early: up to 1.5 frames ahead of 60 a second, never behind by one.
        check(-1 < total - 60 * seconds <= 2 and most <= -(-60 // int(rate)),
              "pacing: %s Hz display runs 60 frames a second" % rate,
              "%d frames in %.3f s, up to %d per refresh" % (total, seconds, most))
    check(result["stall"] == 1 and result["after"] == 1, "pacing: after a 3 s stall one frame, then on",
          "%s then %s" % (result["stall"], result["after"]))


def test_layout(browser, args):
    """The screen at a whole number of device pixels per pixel, inside the
    window and clear of the controls, on phones held both ways and a desktop,
    in both views."""
    scales = {}
    sizes = [(360, 640, 3, True), (640, 360, 2, True), (412, 915, 2.625, True), (915, 412, 2.625, True),
             (320, 568, 2, True), (1024, 768, 1, False), (1920, 1080, 1.5, False)]
    for (width, height, dpr, touch), view in [(size, v) for v in ("handheld", "console") for size in sizes]:
        what = "layout %dx%d at %g%s, %s view" % (width, height, dpr, " touch" if touch else "", view)
        browser.call("Emulation.setTouchEmulationEnabled", enabled=touch, maxTouchPoints=5 if touch else 1)
        browser.call("Emulation.setDeviceMetricsOverride", width=width, height=height, deviceScaleFactor=dpr,
                     mobile=touch)
        Page(browser, args.site).open()
        browser.evaluate("localStorage.setItem('corvane.view', %r)" % view)
        Page(browser, args.site).open()
        box = browser.evaluate("""(() => {
            const r = (id) => { const b = document.getElementById(id).getBoundingClientRect();
                                return [b.left, b.top, b.right, b.bottom]; };
            return { screen: r('screen'), dpad: r('dpad'), ab: r('ab'), select: r('select'), start: r('start'),
                     bar: r('bar'), files: r('files'), states: r('states'), touch: document.body.classList.contains('touch') }; })()""")
        left, top, right, bottom = box["screen"]
        pw, ph = (240, 320) if view == "handheld" else (256, 240)
        scale = (right - left) * dpr / pw
        problems = []
        if abs(scale - round(scale)) > 0.01 or round(scale) < 1:
            problems.append("%.3f device pixels per pixel" % scale)
        if abs((bottom - top) / (right - left) - ph / pw) > 0.001:
            problems.append("not %dx%d in shape" % (pw, ph))
        if left < 0 or top < 0 or right > width + 0.5 or bottom > height + 0.5:
            problems.append("outside the window: %s" % box["screen"])
        if box["touch"] != touch:
            problems.append("touch layout %s" % box["touch"])
        # Upright the bar holds both groups of commands; sideways it gives
        # way to them (a box of no size is not shown).
        for name in ("dpad", "ab", "select", "start", "bar", "files", "states") if touch else ("bar",):
            l, t, r, b = box[name]
            if r - l > 0 and l < right and r > left and t < bottom and b > top:
                problems.append("%s covers the screen" % name)
            if b > height + 0.5 or r > width + 0.5:
                problems.append("%s outside the window" % name)
        shown = [n for n in ("dpad", "ab", "select", "start", "bar", "files", "states")
                 if box[n][2] > box[n][0] and box[n][3] > box[n][1]]
        for i, one in enumerate(shown):
            for other in shown[i + 1:]:
                l1, t1, r1, b1 = box[one]
                l2, t2, r2, b2 = box[other]
                if l1 < r2 and l2 < r1 and t1 < b2 and t2 < b1:
                    problems.append("%s and %s overlap" % (one, other))
        check(not problems, what + ": %dx scale, screen and controls apart" % round(scale), "; ".join(problems))
        scales[(width, height, view)] = round(scale)
    browser.evaluate("localStorage.removeItem('corvane.view')")
    # The console's picture fills more of an upright phone: 2x where the
    # handheld screen gets 1x.
    check(scales[(320, 568, "console")] == 2 and scales[(320, 568, "handheld")] == 1,
          "layout 320x568: the console view is a whole scale larger than the handheld screen",
          "handheld %dx, console %dx" % (scales[(320, 568, "handheld")], scales[(320, 568, "console")]))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--site", required=True)
    parser.add_argument("--runner", required=True)
    parser.add_argument("--roms", required=True)
    parser.add_argument("--demo", required=True)
    args = parser.parse_args()

    work = tempfile.mkdtemp(prefix="corvane-web-test-")
    browser = chromium.Chromium()
    try:
        # A phone: touch input and the touch layout.
        browser.call("Emulation.setTouchEmulationEnabled", enabled=True, maxTouchPoints=5)
        browser.call("Emulation.setDeviceMetricsOverride", width=360, height=640, deviceScaleFactor=1,
                     mobile=True)
        page = Page(browser, args.site)
        page.open()
        check(browser.evaluate("document.body.classList.contains('touch')"), "touch screens show the buttons")
        check(browser.evaluate("!document.getElementById('offer').classList.contains('hidden') && "
                               "!document.getElementById('offer-first').classList.contains('hidden')"),
              "a first visit offers the demo")
        # The library's question (test_keeping asks it) stays out of the other checks.
        browser.evaluate("localStorage.setItem('corvane.library', 'off')")
        test_pacing(page)
        test_pictures(page, args, work)
        test_buttons(page, args)
        test_states(page, args, work)
        test_rewind(page, args)
        test_errors_and_demo(page, args, work)
        test_import_save(page, args, work)
        test_store_failure(page, args)
        test_page_controls(page, args)
        test_two_gamepads(page, args)
        test_console_view(page, args)
        test_error_notice(browser, args, work)
        test_layout(browser, args)
        browser.close()
        test_saves(args, work)
        test_keeping(args, work)
        test_offline(args)
    except chromium.PageError as e:
        check(False, "the page test ran to its end", str(e) + "\n" + browser.browser_log())
    finally:
        browser.close()
        shutil.rmtree(work, ignore_errors=True)
    print("%d failed" % len(failures) if failures else "all passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
