#!/usr/bin/python3
"""A JACK client that plays the application and listens to it.

  jack_client.py phrase RENDER_TOOL DIR [--set ID=VALUE]...
      With the application playing the sound these settings make of the
      default one, sends a phrase to Veltrane:midi_in and records Veltrane:out_1/out_2
      from the same JACK cycles, then checks that every note starts at the
      frame its event was sent on (allowing one fixed latency, measured and
      printed), that its pitch is right, and that the recording equals what
      RENDER_TOOL makes of the same events.
  jack_client.py listen DIR
      Records Veltrane:out_1 until the file DIR/stop appears (DIR/listening
      appears once it records), then prints one line per note that starts
      from silence: "NOTE onset-seconds frequency-Hz", and a last line
      "END peak-of-the-last-0.2-seconds".

The sender and the recorder are two clients in one process: JACK runs the
sender, the application and the recorder one after the other in every
cycle, so a recorded frame and a sent frame share one clock (JACK's frame
time) with no period between them.
"""
import os
import struct
import subprocess
import sys
import threading
import time

import jack
import numpy

RATE = 48000
# The phrase, in frames after its start: All Sound Off first, which restarts
# every oscillator, LFO and the chorus and empties the filters and the delay,
# so that the application's engine, running since it started, continues from
# the state a fresh render begins in. Then notes at frames that fall anywhere
# in a cycle, staccato and legato.
NOTES = [  # (start, length, note, velocity)
    (4801, 24000, 36, 100),
    (30013, 25001, 43, 80),
    (55014, 24000, 48, 127),  # legato: starts as the previous note ends
    (80777, 26345, 31, 90),
    (110001, 23999, 55, 64),
]
END = 110001 + 23999 + RATE  # a second of release after the last note
BOUND = 1e-6  # the fast math form's bound on any sample against the exact one


def events():
    """(frame, bytes) of the phrase, in time order."""
    out = [(0, bytes([0xB0, 120, 0]))]
    for start, length, note, velocity in NOTES:
        out.append((start, bytes([0x90, note, velocity])))
        out.append((start + length, bytes([0x80, note, 0])))
    return sorted(out, key=lambda e: e[0])


def fail(message):
    print("FAILED: " + message)
    sys.exit(1)


class Recorder:
    """Records the application's outputs, with the JACK frame time of each cycle."""

    def __init__(self, name, channels, seconds=120):
        self.client = jack.Client(name, no_start_server=True)
        self.ports = [self.client.inports.register("in_%d" % (i + 1)) for i in range(channels)]
        # Written in place, so that a cycle costs little more than a copy.
        self.samples = numpy.zeros((channels, seconds * RATE), dtype=numpy.float32)
        self.first = None  # JACK's frame time of the first frame recorded
        self.missed = []  # frame times at which cycles were missed
        self.length = 0
        self.recording = True
        self.stopped_at = None  # JACK's frame time when asked to stop
        self.client.set_process_callback(self.process)

    def process(self, frames):
        if not self.recording:
            return
        now = self.client.last_frame_time
        if self.first is None:
            self.first = now
        at = now - self.first
        if at != self.length:
            self.missed.append(now)
        if at + frames > self.samples.shape[1]:
            return
        for channel, port in enumerate(self.ports):
            self.samples[channel, at:at + frames] = port.get_array()
        self.length = at + frames

    def start(self):
        self.client.activate()
        for i, port in enumerate(self.ports):
            self.client.connect("Veltrane:out_%d" % (i + 1), port.name)

    def stop(self):
        self.stopped_at = self.client.frame_time
        self.period = self.client.blocksize
        self.recording = False
        self.client.deactivate()
        self.client.close()

    def check_whole(self):
        """Fails unless the recording reaches to where it was asked to stop,
        give or take two periods: a client that JACK dropped (a busy machine)
        stops recording, and what sounded after that would go unheard."""
        asked = 0 if self.first is None else self.stopped_at - self.first
        if self.length < asked - 2 * self.period:
            fail("the recording holds %d frames, %d were asked for: the recorder stopped early" % (self.length, asked))

    def signal(self, channel, after=None):
        """(frame time of the first frame, samples), checked to hold every
        cycle from JACK frame time `after` on, when given."""
        late = [frame for frame in self.missed if after is not None and frame >= after]
        if late:
            fail("the recorder missed the JACK cycles before frame time %s" % late)
        return self.first, self.samples[channel, :self.length]


class Sender:
    """Sends the phrase, starting a few cycles after it is activated."""

    def __init__(self, name):
        self.client = jack.Client(name, no_start_server=True)
        self.port = self.client.midi_outports.register("out")
        self.start = None
        self.queue = []
        self.done = threading.Event()
        self.connected = threading.Event()
        self.client.set_process_callback(self.process)

    def process(self, frames):
        self.port.clear_buffer()
        now = self.client.last_frame_time
        if self.start is None and self.connected.is_set():
            # a few cycles for the graph to settle after the connections
            self.start = now + 16 * frames + 77
            self.queue = [(self.start + f, data) for f, data in events()]
        if self.start is None:
            return
        while self.queue and self.queue[0][0] < now + frames:
            frame, data = self.queue.pop(0)
            self.port.write_midi_event(max(frame - now, 0), data)
        if not self.queue and now > self.start + END:
            self.done.set()

    def run(self):
        self.client.activate()
        self.client.connect(self.port.name, "Veltrane:midi_in")
        self.connected.set()
        if not self.done.wait(30):
            fail("the phrase did not finish within 30 s")
        self.client.deactivate()
        self.client.close()


def midi_file(path):
    """The phrase as a standard MIDI file whose tick is one frame at 48 kHz:
    24000 ticks a quarter note at 120 beats a minute."""
    track = bytearray(b"\x00\xff\x51\x03\x07\xa1\x20")  # 500000 us a quarter note
    last = 0
    for frame, data in events():
        delta = frame - last
        last = frame
        var = [delta & 0x7F]
        delta >>= 7
        while delta:
            var.insert(0, 0x80 | (delta & 0x7F))
            delta >>= 7
        track += bytes(var) + data
    track += b"\x00\xff\x2f\x00"
    with open(path, "wb") as f:
        f.write(b"MThd" + struct.pack(">IHHH", 6, 0, 1, 24000))
        f.write(b"MTrk" + struct.pack(">I", len(track)) + track)


def read_float_wav(path):
    """The left channel of a 32-bit float stereo WAV file."""
    data = open(path, "rb").read()
    at = 12
    while at < len(data):
        chunk, size = data[at:at + 4], struct.unpack("<I", data[at + 4:at + 8])[0]
        if chunk == b"data":
            return numpy.frombuffer(data[at + 8:at + 8 + size], dtype="<f4").reshape(-1, 2)[:, 0]
        at += 8 + size + (size & 1)
    fail("no data in " + path)


def frequency(samples):
    """The fundamental of a periodic stretch: the strongest peak of its
    autocorrelation between 20 Hz and 2 kHz, or the shortest lag that divides
    it into whole periods nearly as strong (a peak at twice the period is as
    strong as the period's), refined between samples."""
    x = samples - numpy.mean(samples)
    n = len(x)
    spectrum = numpy.fft.rfft(x, 2 * n)
    ac = numpy.fft.irfft(spectrum * numpy.conj(spectrum))[:n]
    low, high = RATE // 2000, min(RATE // 20, n - 2)
    if ac[0] <= 0 or high <= low:
        return 0.0
    # past the main lobe around lag 0
    negative = numpy.nonzero(ac[:high] < 0)[0]
    low = max(low, int(negative[0]) if len(negative) else high)
    if high <= low:
        return 0.0
    best = low + int(numpy.argmax(ac[low:high]))
    for parts in (4, 3, 2):
        guess = int(round(best / parts))
        if guess < low:
            continue
        near = guess - 2 + int(numpy.argmax(ac[guess - 2:guess + 3]))
        if ac[near] > 0.9 * ac[best]:
            best = near
            break
    a, b, c = ac[best - 1], ac[best], ac[best + 1]
    shift = 0.5 * (a - c) / (a - 2 * b + c) if (a - 2 * b + c) != 0 else 0.0
    return RATE / (best + shift)


def expected_frequency(note):
    return 440.0 * 2 ** ((note - 69) / 12.0)


def first_sound(samples, threshold=1e-6):
    loud = numpy.nonzero(numpy.abs(samples) > threshold)[0]
    return int(loud[0]) if len(loud) else None


def record_phrase(attempts=3):
    """Plays the phrase and records it: (the phrase's first frame in the
    recording, the left channel). A recording with a cycle JACK did not give
    the recorder (a busy machine) cannot be compared sample for sample, so
    the phrase is played again, a few times at most."""
    for attempt in range(attempts):
        recorder = Recorder("vt-record", 2)
        sender = Sender("vt-send")
        recorder.start()
        sender.run()
        recorder.stop()
        late = [frame for frame in recorder.missed if frame >= sender.start]
        if not late or attempt == attempts - 1:
            first, left = recorder.signal(0, after=sender.start)
            return sender.start - first, left
        print("the recorder missed the JACK cycles before frame time %s; playing the phrase again" % late)


def phrase(render_tool, folder, settings):
    start, left = record_phrase()

    # The latency: the first note's first sound after its event, against the
    # render's own (the attack's first non-zero sample).
    path = os.path.join(folder, "phrase.mid")
    midi_file(path)
    rendered_path = os.path.join(folder, "phrase.wav")
    result = subprocess.run([render_tool, path, rendered_path] + settings, capture_output=True, text=True)
    if result.returncode != 0:
        fail("veltrane-render: " + result.stdout + result.stderr)
    rendered = read_float_wav(rendered_path)
    if numpy.any(left[:start] != 0):
        fail("the application sounded before the phrase")
    heard = first_sound(left[start:])
    made = first_sound(rendered)
    if heard is None or made is None:
        fail("no sound (recorded %s, rendered %s)" % (heard, made))
    latency = heard - made
    print("latency from a JACK MIDI event to its sound: %d frames (first sound at frame %d after the "
          "event, the render's at %d)" % (latency, heard - NOTES[0][0], made - NOTES[0][0]))
    if latency != 0:
        fail("the first note sounded %d frames late" % latency)

    # The whole phrase sample for sample, so every note starts at its frame.
    # The render stops once silent: silence it is after its end.
    recorded = left[start + latency:start + latency + END]
    compared = numpy.pad(rendered[:END], (0, max(0, END - len(rendered))))
    if len(recorded) < END:
        fail("the recording holds %d frames of the phrase's %d" % (len(recorded), END))
    difference = numpy.abs(recorded.astype(numpy.float64) - compared)
    worst = int(numpy.argmax(difference))
    print("largest difference from veltrane-render: %.3g at frame %d (bound %g)" % (difference[worst], worst, BOUND))
    if difference[worst] > BOUND:
        fail("the recording differs from the render by %.3g at frame %d of the phrase" % (difference[worst], worst))

    for start_frame, length, note, _ in NOTES:
        at = start + latency + start_frame
        # the note's last fifth of a second, long after the glide from the one before
        f = frequency(left[at + length - 10080:at + length - 480])
        want = expected_frequency(note)
        print("note %d: %.2f Hz (expected %.2f)" % (note, f, want))
        if abs(f / want - 1) > 0.01:
            fail("note %d sounded at %.2f Hz, expected %.2f" % (note, f, want))


def listen(folder):
    recorder = Recorder("vt-listen", 1)
    recorder.start()
    # A note is heard where it rises out of silence: record some before the
    # caller may play.
    time.sleep(0.1)
    open(os.path.join(folder, "listening"), "w").close()
    stop = os.path.join(folder, "stop")
    deadline = time.time() + 120
    while not os.path.exists(stop) and time.time() < deadline:
        time.sleep(0.05)
    recorder.stop()
    recorder.check_whole()
    # A cycle JACK did not give the recorder (a busy machine) stays silent:
    # shorter than the quiet a note must rise from, it cannot make one.
    print("MISSED %d cycles" % len(recorder.missed))
    _, left = recorder.signal(0)
    hop = RATE // 400  # 2.5 ms
    envelope = numpy.array([numpy.max(numpy.abs(left[i:i + hop])) for i in range(0, len(left) - hop, hop)])
    # A note starts where the sound rises past 0.003 after 40 ms of near silence.
    quiet_hops, silent = 0, False
    for i, level in enumerate(envelope):
        quiet_hops = quiet_hops + 1 if level < 0.0003 else 0
        silent = silent or quiet_hops >= 16
        if silent and level > 0.003:
            at = i * hop
            print("NOTE %.3f %.2f" % (at / RATE, frequency(left[at + 240:at + 2640])))
            silent = False
    # the loudness every tenth of a second, to read when a check fails
    print("LEVELS " + " ".join("%.4f" % numpy.max(envelope[i:i + 40]) for i in range(0, len(envelope), 40)))
    print("END %.6f" % float(numpy.max(numpy.abs(left[-RATE // 5:]))))


if __name__ == "__main__":
    if len(sys.argv) >= 4 and sys.argv[1] == "phrase":
        phrase(sys.argv[2], sys.argv[3], sys.argv[4:])
    elif len(sys.argv) == 3 and sys.argv[1] == "listen":
        listen(sys.argv[2])
    else:
        print(__doc__)
        sys.exit(2)
