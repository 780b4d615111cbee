#!/usr/bin/env python3
"""BRIMEL.vst3 in Ardour 7 with real X input: where the keys go in a real host.

ardour_keys_check.py BUNDLE.vst3 ARTEFACTS_DIR

Runs on a display with a window manager (tools/with-wm.sh). Makes a home of its own in a temporary
folder, scans the bundle with Ardour's own scanner, builds a one-track session with the plug-in on
it, starts a JACK server (dummy backend) and Ardour, opens the plug-in's window from the mixer, and
then checks with xdotool:

- after a click on the panel, 1 and BackSpace reach Ardour's plug-in window at most once each (also
  with the window's keyboard button on, where Ardour hands every key it gets into the plug-in), Right
  moves Ardour's playhead and Space starts the transport;
- after a value box is committed, Ctrl+Z undoes it at once;
- a click on DESCRIPTION in the SAVE AS plate and typing fill the saved preset's description;
- after "Save preset file..." is closed with Escape, Ctrl+Z undoes the plug-in's change, not
  Ardour's own last edit (a marker added just before): Ardour's markers stay as they were.
- Ardour's own resizes of the plug-in's window (wider, taller, both, smaller) show the whole editor,
  filling the window at its aspect ratio;
- widening the window with the frame's corner and closing it with the title bar's button, beside
  busy loops, never ends Ardour;
- after a reload of a session saved with ADVANCED open, the editor fills the window, with no band.

Ardour's state (playhead, transport speed, the plug-in's parameter values) is read through its OSC
surface; the keys that reach Ardour's plug-in window are counted by xev clients of our own that
select KeyPress on Ardour's windows there (the top-level window, GTK's focus window and the window
that holds the plug-in's). The saved preset is read from the home's preset folder. Every process
started here runs in a process group of its own, ended whatever way the check ends. A screenshot of
each step goes to ARTEFACTS_DIR.

config/ardour7 is Ardour's configuration for this: JACK as its engine, no first-run or memory-lock
dialogs, and the OSC surface on, answering to the port a question came from. session.lua makes the
session with Ardour's headless Lua interpreter.
"""

import os
import re
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import time
import xml.etree.ElementTree as ET
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))

# A generous bound for anything that must happen; it only catches a hang.
DEADLINE_S = 60.0
# The bound of the whole check, below its ctest timeout, so that it always ends by its own cleanup.
OVERALL_S = 800
# How long a key or click is given to take effect before the check counts it as lost.
EFFECT_S = 15.0
# Rounds of widening and closing the plug-in's window beside busy loops, one per processor of the
# machine where Ardour quit; each round takes about half a minute on a loaded machine.
WIDEN_AND_CLOSE_ROUNDS = 3
BUSY_LOOPS = 8
# How long the keys that reach Ardour's window are counted after one key. A key that bounces
# between the plug-in and Ardour does so over a thousand times a second, so a short window is
# plenty to see it; a key handed over once shows at once.
BOUNCE_WINDOW_S = 3.0

# Design positions in the closed editor (1000 wide at 100 %): a blank part of the panel, the gain
# knob, the top bar's SAVE AS key, the name box (light while the SAVE AS plate covers it), and the
# plate's DESCRIPTION box at the plate's 10/9 scale.
BLANK_PANEL = (500.0, 300.0)
GAIN_KNOB = (318.0, 192.0)
SAVE_AS_KEY = (555.0, 19.5)
UNDER_PLATE = (300.0, 20.0)
PLATE_DESCRIPTION = ((210.0 + 240.0) * 10.0 / 9.0, (8.0 + 212.0) * 10.0 / 9.0)
# A point on DESCRIPTION's top edge, on the same scale.
DESCRIPTION_EDGE = (420.0, (8.0 + 212.0 - 14.5) * 10.0 / 9.0)
DESIGN_WIDTH = 1000.0
# The top bar's menu key, and the main menu's "Save preset file..." row below the menu's top: a
# border of 10, Init preset and Copy, a separator, Load preset file, then the row (rows of 21, a
# separator of 9), all on the editor's scale.
MENU_KEY = (973.7, 19.5)
SAVE_FILE_ROW_Y = 10.0 + 3 * 21.0 + 9.0 + 10.5
# A popup menu takes no click that ends within 250 ms of its opening.
MENU_CLICK_GUARD_S = 0.4


class CheckFailed(Exception):
    pass


def log(*words):
    print("[ardour]", *words, flush=True)


def wait_for(condition, what, timeout=DEADLINE_S, every=0.05):
    """Polls condition until it gives a true value, which it returns; fails after timeout."""
    end = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > end:
            raise CheckFailed("timed out waiting for " + what)
        time.sleep(every)


def run(*cmd, check=True):
    return subprocess.run(cmd, check=check, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)


# ---------------------------------------------------------------------------------------------
# Processes


class Processes:
    """Every long-running process of the check, each the leader of a process group of its own, so
    that ending the group also ends whatever it started (Ardour's helper programs)."""

    def __init__(self):
        self.running = []

    def start(self, name, cmd, log_path, env=None):
        out = open(log_path, "w")
        proc = subprocess.Popen(cmd, stdout=out, stderr=subprocess.STDOUT, env=env, start_new_session=True)
        out.close()
        self.running.append((name, proc))
        return proc

    def end_all(self):
        for name, proc in reversed(self.running):
            try:
                os.killpg(proc.pid, signal.SIGTERM)
            except ProcessLookupError:
                proc.wait()
                continue
            try:
                proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                log(name, "did not end on SIGTERM; killed")
            # Whatever of the group is left (a child that ignored SIGTERM) goes too.
            try:
                os.killpg(proc.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            proc.wait()
        self.running.clear()


# ---------------------------------------------------------------------------------------------
# OSC, just enough to ask Ardour's surface and read its replies


def _pad(data):
    return data + b"\0" * (4 - len(data) % 4)


def osc_encode(address, *args):
    tags, data = ",", b""
    for a in args:
        if isinstance(a, int):
            tags += "i"
            data += struct.pack(">i", a)
        elif isinstance(a, float):
            tags += "f"
            data += struct.pack(">f", a)
        else:
            tags += "s"
            data += _pad(str(a).encode())
    return _pad(address.encode()) + _pad(tags.encode()) + data


def osc_decode(packet):
    def string(at):
        end = packet.index(b"\0", at)
        return packet[at:end].decode(errors="replace"), (end // 4 + 1) * 4

    address, at = string(0)
    tags, at = string(at)
    args = []
    for t in tags[1:]:
        if t == "i":
            args.append(struct.unpack_from(">i", packet, at)[0])
            at += 4
        elif t == "f":
            args.append(struct.unpack_from(">f", packet, at)[0])
            at += 4
        elif t == "h":
            args.append(struct.unpack_from(">q", packet, at)[0])
            at += 8
        elif t == "d":
            args.append(struct.unpack_from(">d", packet, at)[0])
            at += 8
        elif t == "s":
            s, at = string(at)
            args.append(s)
        elif t in "TF":
            args.append(t == "T")
    return address, args


class Osc:
    """Ardour's OSC surface answers to the port a question came from."""

    def __init__(self, port):
        self.port = port
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sock.bind(("127.0.0.1", 0))

    def send(self, address, *args):
        self.sock.sendto(osc_encode(address, *args), ("127.0.0.1", self.port))

    def ask(self, address, *args, until, timeout=2.0):
        """Sends a question and collects replies until `until(replies)` says the answer is whole;
        None when no whole answer came in time (a reply may be lost: UDP)."""
        # Late replies to an earlier question are dropped first.
        self.sock.setblocking(False)
        try:
            while True:
                self.sock.recv(65536)
        except BlockingIOError:
            pass
        self.send(address, *args)
        replies = []
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            self.sock.settimeout(max(0.01, end - time.monotonic()))
            try:
                replies.append(osc_decode(self.sock.recv(65536)))
            except socket.timeout:
                break
            if until(replies):
                return replies
        return None

    def one(self, address):
        replies = self.ask(address, until=lambda r: any(a == address for a, _ in r))
        if replies is None:
            return None
        return next(args for a, args in replies if a == address)

    def playhead(self):
        args = self.one("/transport_frame")
        return None if args is None else args[0]

    def speed(self):
        args = self.one("/transport_speed")
        return None if args is None else args[0]

    def plugin_values(self, strip=1, plugin=1):
        """{parameter name: value} of a strip's plug-in, as Ardour holds them."""
        end = "/strip/plugin/descriptor_end"
        replies = self.ask("/strip/plugin/descriptor", strip, plugin,
                           until=lambda r: any(a == end for a, _ in r))
        if replies is None:
            return None
        return {args[3]: args[-1] for a, args in replies if a == "/strip/plugin/descriptor"}


def udp_ports_of_group(pgid):
    """The local UDP ports held by the processes of a process group, read from /proc."""
    inodes = set()
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open("/proc/%s/stat" % pid) as f:
                if int(f.read().rsplit(")", 1)[1].split()[2]) != pgid:
                    continue
            for fd in os.listdir("/proc/%s/fd" % pid):
                target = os.readlink("/proc/%s/fd/%s" % (pid, fd))
                if target.startswith("socket:["):
                    inodes.add(target[8:-1])
        except OSError:
            continue
    ports = []
    for table in ("/proc/net/udp", "/proc/net/udp6"):
        try:
            lines = open(table).read().splitlines()[1:]
        except OSError:
            continue
        for line in lines:
            fields = line.split()
            if fields[9] in inodes:
                ports.append(int(fields[1].rsplit(":", 1)[1], 16))
    return sorted(set(ports))


def free_udp_port():
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


# ---------------------------------------------------------------------------------------------
# X: windows, input, screenshots


def xdotool(*args):
    run("xdotool", *[str(a) for a in args])


def find_window(name_pattern):
    result = run("xdotool", "search", "--onlyvisible", "--name", name_pattern, check=False)
    ids = result.stdout.split()
    return int(ids[0]) if ids else None


def window_geometry(window):
    """(x, y, width, height) of a window on the screen."""
    out = run("xwininfo", "-id", str(window)).stdout
    field = lambda name: int(re.search(name + r":\s+(-?\d+)", out).group(1))
    return field("Absolute upper-left X"), field("Absolute upper-left Y"), field("Width"), field("Height")


def child_windows(window):
    """Every window below `window`: (id, width, height)."""
    out = run("xwininfo", "-id", str(window), "-tree").stdout
    return [(int(m.group(1), 16), int(m.group(2)), int(m.group(3)))
            for m in re.finditer(r"^\s+(0x[0-9a-f]+) .*?: \(.*?\)\s+(\d+)x(\d+)\+", out, re.M)]


def same_client(a, b):
    """Whether two windows come from one X connection: the server hands each connection the ids
    of one range, 0x200000 wide on Xorg and Xvfb."""
    return a >> 21 == b >> 21


def takes_key_presses(window):
    """Whether some client has selected KeyPress on the window."""
    out = run("xwininfo", "-id", str(window), "-events").stdout
    wanted = out.split("Someone wants these events:", 1)[-1].split("Do not propagate", 1)[0]
    return "KeyPress" in wanted.split()


def focused_window():
    result = run("xdotool", "getwindowfocus", "-f", check=False)
    return int(result.stdout.strip()) if result.returncode == 0 and result.stdout.strip() else None


def grab(window="root"):
    """The window's pixels as (width, height, rows of (r, g, b)), from xwd's ZPixmap dump."""
    # xwd asks about every window on the screen, and fails when one goes meanwhile: again then.
    for attempt in range(5):
        grabbed = subprocess.run(["xwd", "-silent", "-id" if window != "root" else "-root"]
                                 + ([str(window)] if window != "root" else []),
                                 stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        if grabbed.returncode == 0 or attempt == 4:
            grabbed.check_returncode()
            break
    data = grabbed.stdout
    header = struct.unpack(">25I", data[:100])
    header_size, width, height = header[0], header[4], header[5]
    bits_per_pixel, bytes_per_line, ncolors = header[11], header[12], header[19]
    masks = header[14:17]
    if bits_per_pixel not in (24, 32) or masks != (0xff0000, 0xff00, 0xff):
        raise CheckFailed("xwd gave %d bits a pixel, masks %s; the check reads 24 or 32 bit RGB"
                          % (bits_per_pixel, masks))
    step = bits_per_pixel // 8
    at = header_size + ncolors * 12
    # Red, green and blue byte offsets within a pixel in the file's byte order.
    order = (2, 1, 0) if header[7] == 0 else (step - 3, step - 2, step - 1)
    pixels = []
    for y in range(height):
        row = data[at + y * bytes_per_line: at + y * bytes_per_line + width * step]
        pixels.append(list(zip(row[order[0]::step], row[order[1]::step], row[order[2]::step])))
    return width, height, pixels


def save_png(picture, path):
    width, height, pixels = picture
    raw = b"".join(b"\0" + bytes(c for p in row for c in p) for row in pixels)
    chunk = lambda kind, body: (struct.pack(">I", len(body)) + kind + body
                                + struct.pack(">I", zlib.crc32(kind + body) & 0xffffffff))
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b""))


class KeyEar:
    """xev clients of our own that select KeyPress on Ardour's windows: several clients may, so they
    hear every key press those windows get without taking any from Ardour."""

    def __init__(self, processes, windows, log_folder):
        self.logs = []
        for window in windows:
            path = os.path.join(log_folder, "xev-%x.log" % window)
            processes.start("xev", ["stdbuf", "-oL", "xev", "-id", str(window), "-event", "keyboard", "-event", "property"], path)
            self.logs.append(path)
            # xev prints nothing until an event comes: a property set on the window, again until
            # xev reports it, shows that xev has selected its events.
            def heard():
                subprocess.run(["xprop", "-id", str(window), "-f", "_BRIMEL_EAR", "8s", "-set", "_BRIMEL_EAR", "1"],
                               check=True)
                return "PropertyNotify" in open(path, errors="replace").read()

            wait_for(heard, "xev on %x" % window, every=0.2)

    def _heard(self):
        """The key presses each window got so far, as (keysym name, synthetic)."""
        found = []
        for path in self.logs:
            text = open(path, errors="replace").read()
            found.append([(m.group(2), m.group(1) == "YES") for m in
                          re.finditer(r"KeyPress event, serial \d+, synthetic (\w+),[^\n]*\n[^\n]*\n[^\n]*"
                                      r"keysym 0x[0-9a-f]+, (\w+)\)", text)])
        return found

    def mark(self):
        return [len(presses) for presses in self._heard()]

    def since(self, mark):
        """The key presses heard after `mark`, in all the windows."""
        return [p for presses, start in zip(self._heard(), mark) for p in presses[start:]]


# ---------------------------------------------------------------------------------------------
# The check


class ArdourCheck:
    def __init__(self, bundle, artefacts):
        self.bundle = os.path.abspath(bundle)
        self.artefacts = os.path.abspath(artefacts)
        os.makedirs(self.artefacts, exist_ok=True)
        self.processes = Processes()
        self.home = tempfile.mkdtemp(prefix="brimel-ardour-")
        self.failures = []
        self.shots = 0

    # -- set up ---------------------------------------------------------------------------

    def make_home(self):
        home = self.home
        for d in (".vst3", ".config", ".cache", ".local/share"):
            os.makedirs(os.path.join(home, d), exist_ok=True)
        shutil.copytree(self.bundle, os.path.join(home, ".vst3", os.path.basename(self.bundle)), symlinks=True)
        shutil.copytree(os.path.join(HERE, "config", "ardour7"), os.path.join(home, ".config", "ardour7"))
        # Ardour's OSC surface on a port of this run's own, away from any other Ardour's.
        config = os.path.join(home, ".config", "ardour7", "config")
        text = open(config).read().replace('<Option name="osc-port" value="3819"/>',
                                           '<Option name="osc-port" value="%d"/>' % free_udp_port())
        open(config, "w").write(text)
        # The plug-in's settings: the update check asks a closed local port, never the maker's site.
        settings = os.path.join(home, ".config", "Halvik DSP", "BRIMEL", "settings.xml")
        os.makedirs(os.path.dirname(settings))
        with open(settings, "w") as f:
            f.write('<?xml version="1.0" encoding="UTF-8"?>\n<PROPERTIES>\n  <VALUE name="updateUrl" '
                    'val="http://127.0.0.1:9/updates/brimel.json"/>\n</PROPERTIES>\n')
        self.env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=home + "/.config", XDG_CACHE_HOME=home + "/.cache",
                        XDG_DATA_HOME=home + "/.local/share")
        self.env.pop("JACK_DEFAULT_SERVER", None)

        # Ardour's own scanner fills the cache the session script reads the plug-in from.
        scan_env = dict(self.env, LD_LIBRARY_PATH="/usr/lib/ardour7", ARDOUR_DATA_PATH="/usr/share/ardour7",
                        ARDOUR_CONFIG_PATH="/etc/ardour7", ARDOUR_DLL_PATH="/usr/lib/ardour7")
        subprocess.run(["/usr/lib/ardour7/ardour-vst3-scanner", "-f",
                        os.path.join(home, ".vst3", os.path.basename(self.bundle))],
                       env=scan_env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120,
                       start_new_session=True)
        uid = None
        cache = os.path.join(home, ".cache", "ardour7", "vst")
        for name in os.listdir(cache) if os.path.isdir(cache) else []:
            if name.endswith(".v3i"):
                m = re.search(r'<VST3Info uid="([^"]+)"', open(os.path.join(cache, name), errors="replace").read())
                uid = uid or (m and m.group(1))
        if not uid:
            raise CheckFailed("Ardour's scanner found no VST3 plug-in in " + self.bundle)
        result = subprocess.run(["ardour7-lua", "--", os.path.join(HERE, "session.lua"), home + "/s", "s", uid, "1"],
                                env=self.env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                                timeout=120, start_new_session=True)
        self.session = os.path.join(home, "s", "s.ardour")
        if result.returncode != 0 or not os.path.exists(self.session):
            raise CheckFailed("the session was not made:\n" + result.stdout)

    def start_ardour(self):
        server = "brimel-ardour-%d" % os.getpid()
        self.processes.start("jackd", ["jackd", "--no-realtime", "-n", server, "-d", "dummy", "-r", "48000", "-p", "1024"],
                             os.path.join(self.home, "jack.log"), env=self.env)
        wait_for(lambda: subprocess.run(["jack_lsp", "-s", server], env=self.env, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL).returncode == 0, "the JACK server")
        env = dict(self.env, JACK_DEFAULT_SERVER=server)
        self.ardour = self.processes.start("ardour", ["ardour", "-n", "-a", self.session],
                                           os.path.join(self.home, "ardour.log"), env=env)

        def session_window():
            if self.ardour.poll() is not None:
                raise CheckFailed("Ardour ended:\n" + self.ardour_log())
            return find_window(" - Ardour$")

        self.main_window = wait_for(session_window, "Ardour's session window", timeout=120)
        self.osc = wait_for(self.ardour_osc, "Ardour's OSC surface to answer")
        log("Ardour is up; its OSC surface is at port", self.osc.port)

    def ardour_osc(self):
        """Ardour's OSC surface: the UDP port that one of Ardour's processes holds and that
        answers. Ardour takes the next free port when the configured one is taken."""
        for port in udp_ports_of_group(self.ardour.pid):
            osc = Osc(port)
            if osc.playhead() is not None:
                return osc
            osc.sock.close()
        return None

    def ardour_log(self):
        try:
            return open(os.path.join(self.home, "ardour.log"), errors="replace").read()[-3000:]
        except OSError:
            return ""

    def open_plugin_window(self):
        # The mixer shows T1's processor box, with the plug-in as its first row; a double click
        # there opens the plug-in's window.
        self.osc.send("/access_action", "Common/show-mixer")
        # Away from every row, so that none is lit up under the pointer.
        xdotool("mousemove", "--sync", 0, 0)
        row = wait_for(self.processor_row, "the plug-in's row in the mixer's processor box")
        self.processor_row_at = row
        self.shot("mixer")

        def plugin_window():
            # Once more if a double click was taken for two single ones.
            xdotool("mousemove", "--sync", row[0], row[1], "click", "--repeat", "2", "--delay", "80", "1")
            return self.poll(lambda: find_window("^T1: BRIMEL"), timeout=EFFECT_S)

        self.plugin_window = wait_for(plugin_window, "the plug-in's window", every=0)

        def editor():
            # The plug-in's own window, once it has the editor's size: the one in Ardour's window
            # that another X connection than Ardour's made (the X server gives each connection a
            # range of window ids of its own).
            big = [k for k in child_windows(self.plugin_window)
                   if not same_client(k[0], self.plugin_window) and k[1] >= 900 and k[2] >= 300]
            return big[0][0] if big else None

        self.editor_window = wait_for(editor, "the plug-in's editor inside Ardour's window")
        wait_for(self.editor_bright, "the editor to paint")
        log("plug-in window", hex(self.plugin_window), "editor", hex(self.editor_window),
            window_geometry(self.editor_window), "; below Ardour's window:",
            " ".join("%x:%dx%d" % k for k in child_windows(self.plugin_window)))
        self.shot("plugin-window")

    def ardour_windows(self):
        """Ardour's windows in its plug-in window that Ardour takes key presses on: the top-level
        one and GTK's focus window. Only those: a key sent to a window on which no client takes
        key presses goes on to the nearest ancestor that one does, so a listener of ours on the
        window that holds the plug-in's would catch the keys the plug-in hands to Ardour there,
        and Ardour would never see them."""
        ours = [self.plugin_window] + [k[0] for k in child_windows(self.plugin_window)
                                       if same_client(k[0], self.plugin_window)]
        return [w for w in ours if takes_key_presses(w)]

    def processor_row(self):
        """The middle of the plug-in's row in the mixer: Ardour paints a plug-in before the fader as
        a dark red row (the fader's row is blue), the one such row of the strip."""
        x0, y0, w, h = window_geometry(self.main_window)
        width, height, pixels = grab()
        red = lambda c: 60 <= c[0] <= 160 and c[0] - c[1] >= 40 and abs(c[1] - c[2]) <= 6
        rows = []
        for y in range(y0, min(height, y0 + h)):
            run = best = end = 0
            for x in range(x0, min(width, x0 + w)):
                run = run + 1 if red(pixels[y][x]) else 0
                if run > best:
                    best, end = run, x
            if best >= 80:
                rows.append((y, end - best // 2))
        if len(rows) < 8:
            return None
        y, x = rows[len(rows) // 2]
        return x, y

    def editor_bright(self):
        width, height, pixels = grab(self.editor_window)
        return any(sum(p) > 150 for p in pixels[height // 2][:: max(1, width // 50)])

    # -- input ------------------------------------------------------------------------------

    def editor_point(self, design):
        x, y, w, h = window_geometry(self.editor_window)
        scale = w / DESIGN_WIDTH
        return int(x + design[0] * scale), int(y + design[1] * scale)

    def click(self, design, *modifiers):
        px, py = self.editor_point(design)
        xdotool("mousemove", "--sync", px, py)
        for m in modifiers:
            xdotool("keydown", m)
        try:
            xdotool("click", "1")
        finally:
            for m in modifiers:
                xdotool("keyup", m)

    def key(self, name):
        xdotool("key", "--clearmodifiers", name)

    def type(self, text):
        xdotool("type", "--delay", "40", text)

    def wait_for_keys_in_plugin_window(self):
        """Types only into a window that holds the keys: the window manager gives Ardour's plug-in
        window the keys after a click in it."""
        wait_for(lambda: focused_window() in (self.plugin_window, self.editor_window)
                 or self.plugin_window in self.ancestors(focused_window()),
                 "the plug-in's window to hold the keys")

    def ancestors(self, window):
        found = []
        while window:
            out = run("xwininfo", "-id", str(window), "-children", check=False).stdout
            m = re.search(r"Parent window id: (0x[0-9a-f]+)", out)
            window = int(m.group(1), 16) if m else 0
            if window:
                found.append(window)
        return found

    def pixel(self, design):
        x, y, w, h = window_geometry(self.editor_window)
        scale = w / DESIGN_WIDTH
        width, height, pixels = grab(self.editor_window)
        return pixels[int(design[1] * scale)][int(design[0] * scale)]

    # -- evidence ---------------------------------------------------------------------------

    def shot(self, name):
        self.shots += 1
        path = os.path.join(self.artefacts, "ardour-%02d-%s.png" % (self.shots, name))
        try:
            save_png(grab(), path)
        except (subprocess.CalledProcessError, CheckFailed) as e:
            log("no screenshot", name, e)

    def expect(self, ok, message):
        if ok:
            log("ok:", message)
        else:
            log("FAILED:", message)
            self.failures.append(message)

    # -- the rows ---------------------------------------------------------------------------

    def keys_after_a_panel_click(self):
        ear = KeyEar(self.processes, self.ardour_windows(), self.home)
        log("counting key presses on Ardour's windows", " ".join(hex(w) for w in self.ardour_windows()))
        self.click(BLANK_PANEL)
        self.wait_for_keys_in_plugin_window()
        self.shot("panel-clicked")
        self.keys_reach_ardour_at_most_once(ear, "")

        # With the keyboard button of Ardour's plug-in window on, Ardour hands every key it gets
        # there into the plug-in's window: a key the editor hands over comes straight back.
        self.set_ardour_keyboard_button(True)
        self.click(BLANK_PANEL)
        self.wait_for_keys_in_plugin_window()
        self.keys_reach_ardour_at_most_once(ear, " with Ardour's keyboard button on")
        self.set_ardour_keyboard_button(False)
        self.click(BLANK_PANEL)
        self.wait_for_keys_in_plugin_window()

        start = wait_for(lambda: [self.osc.playhead()] if self.osc.playhead() is not None else None, "the playhead")[0]
        self.key("Right")
        moved = self.poll(lambda: (self.osc.playhead() or start) != start)
        self.expect(moved, "Right moves Ardour's playhead (from %s to %s)" % (start, self.osc.playhead()))
        self.shot("after-Right")

        self.key("space")
        rolling = self.poll(lambda: (self.osc.speed() or 0.0) != 0.0)
        self.expect(rolling, "Space starts Ardour's transport (speed %s)" % self.osc.speed())
        self.shot("after-Space")
        self.osc.send("/transport_stop")
        wait_for(lambda: self.osc.speed() == 0.0, "the transport to stop")
        return ear

    def keys_reach_ardour_at_most_once(self, ear, how):
        for key in ("1", "BackSpace"):
            mark = ear.mark()
            self.key(key)
            # Counted over a span, not waited for: what is checked is that nothing more comes.
            time.sleep(BOUNCE_WINDOW_S)
            presses = [synthetic for k, synthetic in ear.since(mark) if k == key]
            self.expect(len(presses) <= 1, "%s reaches Ardour's plug-in window at most once%s (%d key presses in "
                                           "%.0f s, %d of them synthetic)"
                        % (key, how, len(presses), BOUNCE_WINDOW_S, sum(presses)))
            self.shot("after-" + key + how.replace(" ", "-").replace("'", ""))
            if len(presses) > 1:
                # A bouncing key goes on until the user clicks outside the plug-in: a click on
                # Ardour's main window ends it, and the panel takes the keys again after it.
                self.stop_a_bounce(ear, key)

    def set_ardour_keyboard_button(self, on):
        """Ardour's plug-in window has a toolbar above the plug-in, ending on the right in a button
        that lets the plug-in have the keys Ardour would use as shortcuts; it shows green when on."""
        x, y, w, h = window_geometry(self.plugin_window)
        at = (w - 18, 20)
        green = lambda: (lambda c: c[1] > c[0] + 40 and c[1] > c[2] + 40)(
            grab(self.plugin_window)[2][at[1]][at[0]])
        if green() != on:
            xdotool("mousemove", "--sync", x + at[0], y + at[1], "click", "1")
        if not self.poll(lambda: green() == on):
            raise CheckFailed("Ardour's keyboard button did not turn " + ("on" if on else "off"))
        self.shot("keyboard-button-" + ("on" if on else "off"))

    def stop_a_bounce(self, ear, keysym):
        # The title bar of Ardour's main window, which the window manager focuses on a click.
        x, y, w, h = window_geometry(self.main_window)
        xdotool("mousemove", "--sync", x + w // 2, y - 8, "click", "1")

        def still():
            mark = ear.mark()
            time.sleep(0.3)
            return not ear.since(mark)

        wait_for(still, "the bounce of %s to stop after a click outside the plug-in" % keysym, timeout=20)
        self.click(BLANK_PANEL)
        self.wait_for_keys_in_plugin_window()

    def poll(self, condition, timeout=EFFECT_S):
        try:
            return wait_for(condition, "", timeout=timeout, every=0.1)
        except CheckFailed:
            return False

    def undo_after_a_value_box(self):
        names = self.osc.plugin_values()
        gain_name = next((n for n in names if n.lower().startswith("gain")), None) if names else None
        if gain_name is None:
            raise CheckFailed("Ardour shows no gain parameter for the plug-in: %s" % names)
        before = names[gain_name]
        self.click(GAIN_KNOB, "ctrl")
        if not self.poll(self.value_box_shows):
            raise CheckFailed("Ctrl-click on the gain knob opens no value box")
        self.shot("value-box-open")
        self.type("7")
        self.key("Return")
        changed = self.poll(lambda: abs((self.osc.plugin_values() or {}).get(gain_name, before) - before) > 1e-4)
        after = (self.osc.plugin_values() or {}).get(gain_name)
        self.expect(changed, "the value box sets %s (from %s to %s)" % (gain_name, before, after))
        self.shot("value-committed")
        if not changed:
            return
        self.key("ctrl+z")
        undone = self.poll(lambda: abs((self.osc.plugin_values() or {}).get(gain_name, after) - before) < 1e-4)
        self.expect(undone, "Ctrl+Z right after the value box undoes it (%s reads %s, was %s)"
                    % (gain_name, (self.osc.plugin_values() or {}).get(gain_name), before))
        self.shot("after-ctrl-z")

    def value_box_shows(self):
        """The value box's well, the kit's widget colour, shows left of the knob's centre."""
        x, y, w, h = window_geometry(self.editor_window)
        scale = w / DESIGN_WIDTH
        width, height, pixels = grab(self.editor_window)
        r, g, b = pixels[int(GAIN_KNOB[1] * scale)][int((GAIN_KNOB[0] - 38.0) * scale)]
        return abs(r - 0x22) <= 6 and abs(g - 0x2d) <= 6 and abs(b - 0x48) <= 6

    def description_in_the_save_as_plate(self):
        described = "Typed in Ardour"
        known = set(self.preset_files())
        self.click(SAVE_AS_KEY)
        if not self.poll(lambda: sum(self.pixel(UNDER_PLATE)) > 3 * 150):
            raise CheckFailed("the SAVE AS plate does not open")
        self.shot("save-as-plate")
        self.click(PLATE_DESCRIPTION)
        # Typed once the box shows that it holds the keys, as a user would see before typing. The
        # saved file decides: when the box never shows it, the typing shows where the keys went.
        if not self.poll(self.description_shows_focus):
            log("DESCRIPTION does not show that it holds the keys after a click on it")
        self.type(described)
        self.shot("description-typed")
        self.key("Return")
        new = self.poll(lambda: set(self.preset_files()) - known)
        if not new:
            self.expect(False, "Return in the SAVE AS plate saves a preset")
            return
        path = sorted(new)[0]
        root = ET.parse(path).getroot()
        description = root.get("presetDescription", "")
        self.expect(described in description, "DESCRIPTION takes what is typed after a click on it (%s, "
                                              "description \"%s\")" % (os.path.relpath(path, self.home), description))
        self.shot("preset-saved")

    def description_shows_focus(self):
        """The plate draws the box that holds the keys with a warm border (the others' is grey):
        looked for on DESCRIPTION's top edge."""
        x, y, w, h = window_geometry(self.editor_window)
        scale = w / DESIGN_WIDTH
        width, height, pixels = grab(self.editor_window)
        edge = [pixels[int(yy * scale)][int(DESCRIPTION_EDGE[0] * scale)]
                for yy in range(int(DESCRIPTION_EDGE[1]) - 4, int(DESCRIPTION_EDGE[1]) + 5)]
        return any(r - b >= 20 for r, g, b in edge)

    def undo_after_the_save_file_dialog(self):
        """Ardour's last edit is a marker added; then Gain is dragged, "Save preset file..." opened
        from the main menu and closed with Escape, and Ctrl+Z typed at once. It undoes the drag
        in the plug-in; had the keys gone to Ardour's editor window, it would take the marker."""
        gain_name, before = self.gain_value()
        markers = self.marker_count()
        # The user works in Ardour's main window first: its title bar, which the window manager
        # focuses on a click, then a marker added there.
        x, y, w, h = window_geometry(self.main_window)
        xdotool("mousemove", "--sync", x + w // 2, y - 8, "click", "1")
        wait_for(lambda: self.main_window in [focused_window()] + self.ancestors(focused_window()),
                 "Ardour's main window to hold the keys")
        self.osc.send("/add_marker")
        if not self.poll(lambda: self.marker_count() == markers + 1):
            raise CheckFailed("Ardour adds no marker through OSC (%d markers)" % self.marker_count())
        markers += 1
        self.drag(GAIN_KNOB, 40)
        dragged = self.poll(lambda: abs(self.gain_value()[1] - before) > 1e-4)
        if not dragged:
            raise CheckFailed("a drag on the gain knob does not move %s from %s" % (gain_name, before))
        self.open_save_file_dialog()
        self.key("Escape")
        if not self.poll(lambda: find_window("^Save preset file$") is None):
            raise CheckFailed("Escape does not close the file dialog")
        self.shot("save-file-dialog-closed")
        self.key("ctrl+z")
        undone = self.poll(lambda: abs(self.gain_value()[1] - before) < 1e-4)
        self.expect(undone, "Ctrl+Z right after the file dialog closed undoes the drag (%s reads %s, was %s)"
                    % (gain_name, self.gain_value()[1], before))
        now = self.marker_count()
        self.expect(now == markers, "Ardour's markers stay as they were after Ctrl+Z (%d, were %d)" % (now, markers))
        self.shot("after-file-dialog-ctrl-z")

    def gain_value(self):
        names = self.osc.plugin_values() or {}
        gain_name = next((n for n in names if n.lower().startswith("gain")), None)
        if gain_name is None:
            raise CheckFailed("Ardour shows no gain parameter for the plug-in: %s" % names)
        return gain_name, names[gain_name]

    def marker_count(self):
        """The session's markers, as Ardour writes them when asked over OSC to save the session."""
        before = os.stat(self.session).st_mtime_ns
        self.osc.send("/access_action", "Common/Save")
        wait_for(lambda: os.stat(self.session).st_mtime_ns != before, "Ardour to save the session")
        text = wait_for(lambda: self.whole_session_text(), "Ardour's saved session")
        return len(re.findall(r'<Location [^>]*flags="IsMark"', text))

    def whole_session_text(self):
        text = open(self.session, errors="replace").read()
        return text if text.rstrip().endswith("</Session>") else None

    def drag(self, design, up):
        px, py = self.editor_point(design)
        xdotool("mousemove", "--sync", px, py, "mousedown", "1")
        xdotool("mousemove", "--sync", px, py - up, "mouseup", "1")

    def open_save_file_dialog(self):
        self.click(MENU_KEY)
        menu = self.poll(lambda: find_window("^menu$"))
        if not menu:
            raise CheckFailed("the menu key opens no menu")
        time.sleep(MENU_CLICK_GUARD_S)
        x, y, w, h = window_geometry(menu)
        row = int(SAVE_FILE_ROW_Y * window_geometry(self.editor_window)[2] / DESIGN_WIDTH)
        unlit = grab(menu)[2][row]
        xdotool("mousemove", "--sync", x + w // 2, y + row)
        # The menu lights the row under the pointer on a timer of its own; a click before closes it.
        self.poll(lambda: grab(menu)[2][row] != unlit)
        xdotool("click", "1")
        dialog = self.poll(lambda: find_window("^Save preset file$"))
        if not dialog:
            raise CheckFailed("\"Save preset file...\" opens no file dialog")
        wait_for(lambda: focused_window() == dialog, "the file dialog to hold the keys")
        self.shot("save-file-dialog")

    def preset_files(self):
        found = []
        for folder, dirs, files in os.walk(self.home):
            dirs[:] = [d for d in dirs if d not in (".vst3", ".cache", "s")]
            found += [os.path.join(folder, f) for f in files if f.endswith(".brimel")]
        return found

    # -- the plug-in's window: widened and closed, and sized by the host ---------------------

    def frame_of(self, window):
        """The window manager's frame around a top-level window: its ancestor just below the root."""
        chain = [window] + self.ancestors(window)
        return chain[-2] if len(chain) >= 2 else window

    def editor_and_its_area(self):
        """The editor's size and the size of the area Ardour gives it (the window that holds it)."""
        holder = self.ancestors(self.editor_window)[0]
        return window_geometry(self.editor_window)[2:], window_geometry(holder)[2:]

    def editor_fills_its_area(self, width=None, height=None):
        """The editor fills the area Ardour gives it, at its aspect ratio with the drawer closed or
        open (and at this size): no part cut off, no band left."""
        (ew, eh), (aw, ah) = self.editor_and_its_area()
        at_aspect = any(abs(ew * design_height / DESIGN_WIDTH - eh) <= 1.5 for design_height in (346.0, 496.0))
        fills = abs(ew - aw) <= 1 and abs(eh - ah) <= 1 and at_aspect
        return fills and (width is None or abs(ew - width) <= 1) and (height is None or abs(eh - height) <= 1)

    def strip_shows(self):
        """The strip's bottom row and the window's bottom corners show the editor, which is not black
        there."""
        x, y, w, h = window_geometry(self.editor_window)
        scale = w / DESIGN_WIDTH
        width, height, pixels = grab(self.editor_window)
        at = [(int(px * scale), int(343 * scale)) for px in (8.0, 500.0, 922.0, 992.0)]
        return all(py < height and px < width and sum(pixels[py][px]) > 0 for px, py in at)

    def drag_frame_corner(self, dx, dy):
        """Drags the bottom right corner of the window manager's frame by (dx, dy), as a user does."""
        fx, fy, fw, fh = window_geometry(self.frame_of(self.plugin_window))
        x, y = fx + fw - 2, fy + fh - 2
        xdotool("mousemove", "--sync", x, y)
        xdotool("mousedown", "1")
        try:
            for step in range(1, 5):
                xdotool("mousemove", "--sync", x + dx * step // 4, y + dy * step // 4)
        finally:
            xdotool("mouseup", "1")

    def close_with_the_title_bar_button(self):
        """A click on the close button at the right end of the frame's title bar."""
        out = run("xprop", "-id", str(self.plugin_window), "_NET_FRAME_EXTENTS").stdout
        left, right, top, bottom = [int(v) for v in re.findall(r"\d+", out.split("=", 1)[-1])][:4]
        x, y, w, h = window_geometry(self.plugin_window)
        xdotool("mousemove", "--sync", x + w + right - 12, y - top // 2, "click", "1")

    def reopen_plugin_window(self, row):
        def shown():
            xdotool("mousemove", "--sync", row[0], row[1], "click", "--repeat", "2", "--delay", "80", "1")
            return self.poll(lambda: find_window("^T1: BRIMEL"), timeout=EFFECT_S)

        self.plugin_window = wait_for(shown, "the plug-in's window to open again", every=0)
        self.find_the_editor()

    def find_the_editor(self):
        editors = lambda: [k[0] for k in child_windows(self.plugin_window)
                           if not same_client(k[0], self.plugin_window) and k[1] >= 700 and k[2] >= 250]
        self.editor_window = wait_for(lambda: (editors() or [None])[0], "the editor in the plug-in's window")
        wait_for(self.editor_bright, "the editor to paint")

    def ardour_lives(self, what):
        if self.ardour.poll() is not None:
            raise CheckFailed("Ardour ended (exit %s) %s:\n%s" % (self.ardour.returncode, what, self.ardour_log()))

    def widen_and_close_beside_busy_loops(self, rounds=WIDEN_AND_CLOSE_ROUNDS, loops=BUSY_LOOPS):
        """Ardour quit now and then when the plug-in's window, widened with the frame corner, was
        closed with the title bar's button on a busy machine: an X error raised on the plug-in's
        behalf ends it."""
        row = self.processor_row_at
        busy = [subprocess.Popen([sys.executable, "-c", "while True: pass"], start_new_session=True)
                for _ in range(loops)]
        start = time.monotonic()
        try:
            for n in range(rounds):
                if not find_window("^T1: BRIMEL"):
                    self.reopen_plugin_window(row)
                # Back to the design width first, where a reopened window kept a wider one.
                (ew, eh), _ = self.editor_and_its_area()
                if ew > 1100:
                    self.drag_frame_corner(1000 - ew, 346 - eh)
                    wait_for(lambda: self.editor_fills_its_area() and self.editor_and_its_area()[0][0] < 1100,
                             "the editor back at the design width")
                (ew, eh), _ = self.editor_and_its_area()
                self.drag_frame_corner(200, 70)
                wait_for(lambda: self.editor_fills_its_area() and self.editor_and_its_area()[0][0] >= ew + 150,
                         "the widened editor to fill the window (round %d: %s)" % (n + 1, self.editor_and_its_area()))
                self.ardour_lives("after the widening of round %d" % (n + 1))
                if n == 0:
                    self.shot("widened")
                self.close_with_the_title_bar_button()
                wait_for(lambda: not find_window("^T1: BRIMEL") or self.ardour.poll() is not None,
                         "the plug-in's window to close (round %d)" % (n + 1))
                self.ardour_lives("after closing the widened window in round %d" % (n + 1))
        finally:
            for p in busy:
                p.kill()
                p.wait()
        log("ok: %d rounds of widening and closing beside %d busy loops, Ardour lived (%.0f s)"
            % (rounds, loops, time.monotonic() - start))
        self.reopen_plugin_window(row)

    def host_resizes_show_the_whole_editor(self):
        """Ardour sizes its window and hands the size to the editor without asking it first: the
        editor takes the width and the height its aspect ratio gives, and asks Ardour for that."""
        # Ardour keeps its window at least as large as the editor was when it opened: "smaller"
        # shrinks it from the size the row before left.
        rows = [("wider", (1200, 346), (1200, 415)), ("taller", (1000, 500), (1000, 346)),
                ("both", (1300, 400), (1300, 450)), ("smaller", (1100, 380), (1100, 381))]
        for what, (aw, ah), (sw, sh) in rows:
            x, y, pw, ph = window_geometry(self.plugin_window)
            _, (cw, ch) = self.editor_and_its_area()
            xdotool("windowsize", self.plugin_window, pw + aw - cw, ph + ah - ch)
            settled = self.poll(lambda: self.editor_fills_its_area(sw, sh) and self.strip_shows())
            self.shot("host-resize-" + what)
            self.expect(settled, "a host resize %s to %dx%d shows the whole editor at %dx%d (editor, area: %s)"
                        % (what, aw, ah, sw, sh, self.editor_and_its_area()))

    def reload_with_the_drawer_open(self):
        """A session saved with ADVANCED open: Ardour restores the window for the drawer, the editor
        comes back with it closed (the drawer is not saved) and asks for its own size."""
        _, (cw, ch) = self.editor_and_its_area()
        x, y, pw, ph = window_geometry(self.plugin_window)
        xdotool("windowsize", self.plugin_window, pw + 1000 - cw, ph + 346 - ch)
        wait_for(lambda: self.editor_fills_its_area(1000, 346), "the editor at its design size")
        self.click((922.0, 331.0))
        wait_for(lambda: self.editor_fills_its_area(1000, 496), "the drawer to open")
        saved = os.stat(self.session).st_mtime_ns
        self.osc.send("/access_action", "Common/Save")
        wait_for(lambda: os.stat(self.session).st_mtime_ns != saved, "the session to be saved")
        self.processes.end_all()
        self.start_ardour()

        # Ardour opens the plug-in's window again when the session was saved with it open.
        self.osc.send("/access_action", "Common/show-mixer")
        xdotool("mousemove", "--sync", 0, 0)

        def restored_window_or_row():
            window = find_window("^T1: BRIMEL")
            if window:
                return "window", window
            row = self.processor_row()
            return ("row", row) if row else None

        kind, found = wait_for(restored_window_or_row, "the plug-in's window, or its row in the mixer")
        if kind == "row":
            self.reopen_plugin_window(found)
        else:
            self.plugin_window = found
            self.find_the_editor()
        settled = self.poll(lambda: self.editor_fills_its_area(1000, 346) and self.strip_shows())
        self.shot("reloaded")
        self.expect(settled, "after a reload with the drawer open the editor fills the window at 1000x346 "
                             "(editor, area: %s)" % (self.editor_and_its_area(),))

    def run(self):
        try:
            self.make_home()
            self.start_ardour()
            self.open_plugin_window()
            self.keys_after_a_panel_click()
            self.click(BLANK_PANEL)
            self.wait_for_keys_in_plugin_window()
            self.undo_after_a_value_box()
            self.click(BLANK_PANEL)
            self.wait_for_keys_in_plugin_window()
            self.description_in_the_save_as_plate()
            self.click(BLANK_PANEL)
            self.wait_for_keys_in_plugin_window()
            self.undo_after_the_save_file_dialog()
            self.host_resizes_show_the_whole_editor()
            self.widen_and_close_beside_busy_loops()
            self.reload_with_the_drawer_open()
        except CheckFailed as e:
            self.failures.append(str(e))
            log("FAILED:", e)
            self.shot("failure")
        finally:
            self.processes.end_all()
        return self.failures


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    check = ArdourCheck(sys.argv[1], sys.argv[2])

    def ended(signum, frame):
        raise SystemExit("ended by signal %d" % signum)

    signal.signal(signal.SIGTERM, ended)
    signal.signal(signal.SIGINT, ended)
    # The check ends itself, cleaning up, before ctest's own timeout would kill it outright.
    signal.signal(signal.SIGALRM, ended)
    signal.alarm(OVERALL_S)
    try:
        failures = check.run()
    finally:
        check.processes.end_all()
        shutil.rmtree(check.home, ignore_errors=True)
    for f in failures:
        print("FAILED:", f)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
