#!/usr/bin/env python3
"""Builds the decoder's end-to-end fixtures and their expected outputs.

Written apart from the C++ sources, from the frame layout tables by hand, so that the expected
CSV and log text is an independent account of what the decoder must produce. Run it from any
folder; it rewrites the files beside it. Check a changed output by eye before committing it.
"""
import datetime
import pathlib

HERE = pathlib.Path(__file__).resolve().parent
FEND, FESC, TFEND, TFESC = 0xC0, 0xDB, 0xDC, 0xDD

CAPTIONS = [
    "Status", "Boot Counter", "Reset Cause", "Uptime", "Total Uptime", "TLM Version",
    "MCU Temp", "Sensor Status", "Bus Voltage", "Bus Current", "Board Temp",
    "Status", "Boot Counter", "Reset Cause", "Uptime", "Total Uptime", "TLM Version",
    "MCU Temp", "ADB Sensor", "ADB Current", "ADB Voltage", "ADB Temp",
    "Status", "Boot Counter", "Reset Cause", "Uptime", "Total Uptime", "TLM Version",
    "MCU Temp", "COMMS Sensor", "COMMS Voltage", "COMMS Current", "ADB Temp",
    "Receiver RSSI", "TX Voltage", "TX Current", "PA Voltage", "PA Current",
    "Phasing Board Temp", "PA Temp",
    "Status", "Boot Counter", "Reset Cause", "Uptime", "Total Uptime", "TLM Version",
    "MCU Temp", "Status", "int INA Current", "int INA Voltage", "unreg INA Curr",
    "unreg INA Volt", "Battery GG Volt", "Battery INA Volt", "Battery INA Curr",
    "Batt GG Capacity", "Batt GG Temp", "Batt TMP20 Temp",
    "Bus4 Curr", "Bus3 Curr", "Bus2 Curr", "Bus1 Curr",
    "Bus4 Volt", "Bus3 Volt", "Bus2 Volt", "Bus1 Volt",
    "Panel Y+ Curr", "Panel Y- Curr", "Panel X+ Curr", "Panel X- Curr",
    "Panel Y+ Volt", "Panel Y- Volt", "Panel X+ Volt", "Panel X- Volt",
    "Panel Y+ Temp", "Panel Y- Temp", "Panel X+ Temp", "Panel X- Temp",
    "MPPT Y+ Curr", "MPPT Y- Curr", "MPPT X+ Curr", "MPPT X- Curr",
    "MPPT Y+ Volt", "MPPT Y- Volt", "MPPT X+ Volt", "MPPT X- Volt",
    "Cell Y+ Curr", "Cell Y- Curr", "Cell X+ Curr", "Cell X- Curr",
    "Cell Y+ Volt", "Cell Y- Volt", "Cell X+ Volt", "Cell X- Volt",
]
assert len(CAPTIONS) == 94

# name: (type byte, first channel, last channel)
TYPES = {"obc": (1, 0, 10), "adb": (3, 11, 21), "comms": (4, 22, 39), "eps": (2, 40, 93)}

# (index, width, signed, divisor, channel relative to the type's first channel)
HOUSEKEEPING = [(25, 1, False, 1, 0), (26, 1, False, 1, 1), (27, 3, False, 1, 2),
                (30, 4, False, 1, 3), (34, 4, False, 1, 4), (38, 1, False, 1, 5),
                (39, 2, True, 10, 6)]
# (index, width, signed, divisor, absolute channel)
OWN_FIELDS = {
    "obc": [(41, 1, False, 1, 7), (42, 2, False, 1000, 8), (44, 2, False, 1, 9)],
    "adb": [(41, 1, False, 1, 18), (42, 2, True, 1, 19), (44, 2, False, 1000, 20),
            (46, 2, True, 10, 21)],
    "comms": [(41, 1, False, 1, 29), (42, 2, False, 1000, 30), (44, 2, True, 1, 31),
              (46, 2, True, 10, 32), (48, 2, True, 1, 33), (50, 2, False, 1, 34),
              (52, 2, True, 1, 35), (54, 2, False, 1000, 36), (56, 2, True, 1, 37),
              (58, 2, True, 10, 38)],
    "eps": [(41, 4, False, 1, 47)] + [
        (45 + 2 * k, 2, signed, divisor, 48 + k) for k, (signed, divisor) in enumerate(
            [(True, 1), (False, 1000), (True, 1), (False, 1000), (False, 1000), (False, 1000),
             (True, 1), (False, 10), (True, 10), (True, 10)]
            + [(True, 1)] * 4 + [(False, 1000)] * 4          # buses
            + [(True, 1)] * 4 + [(False, 1000)] * 4 + [(True, 10)] * 4  # panels
            + [(True, 1)] * 4 + [(False, 1000)] * 4          # MPPT
            + [(True, 1)] * 4 + [(False, 1000)] * 3)],       # cells; Cell X- Volt has none
}
assert OWN_FIELDS["eps"][-1] == (133, 2, False, 1000, 92)


def fields(name):
    first = TYPES[name][1]
    return [(i, w, s, d, first + c) for i, w, s, d, c in HOUSEKEEPING] + OWN_FIELDS[name]


def value_text(value):
    """15 significant digits, plain from 1E-04 to below 1E+15, no trailing zeros."""
    if value == 0:
        return "0"
    mantissa, exponent = ("%.14e" % value).split("e")
    exponent = int(exponent)
    sign = "-" if mantissa.startswith("-") else ""
    digits = mantissa.lstrip("-").replace(".", "").rstrip("0") or "0"
    if -4 <= exponent <= 14:
        if exponent < 0:
            return sign + "0." + "0" * (-exponent - 1) + digits
        whole, fraction = digits[:exponent + 1], digits[exponent + 1:]
        return sign + whole.ljust(exponent + 1, "0") + ("." + fraction if fraction else "")
    text = digits[0] + ("." + digits[1:] if len(digits) > 1 else "")
    return sign + text + "E" + ("-" if exponent < 0 else "+") + "%02d" % abs(exponent)


def callsign(text, ssid, is_last):
    padded = text.ljust(6)
    return bytes(ord(c) << 1 for c in padded) + bytes([0x60 | ssid << 1 | int(is_last)])


class Frame:
    """A telemetry frame: its bytes (command byte first) and the values it should decode to."""

    def __init__(self, name, raws, command=0, length=None):
        type_byte = TYPES[name][0]
        fb = bytearray(256)
        fb[0] = command
        fb[1:8] = callsign("CQ", 0, False)
        fb[8:15] = callsign("TAKAHE", 7, True)
        fb[15], fb[16] = 0x03, 0xF0
        fb[24] = type_byte
        end = 0
        self.values = [0.0] * 94
        for (index, width, signed, divisor, channel), raw in zip(fields(name), raws):
            fb[index:index + width] = raw.to_bytes(width, "big", signed=signed)
            end = max(end, index + width)
        length = end if length is None else length
        fb[length:] = bytes(256 - length)  # a short frame ends where it ends
        for index, width, signed, divisor, channel in fields(name):
            raw = int.from_bytes(fb[index:index + width], "big", signed=signed)
            self.values[channel] = raw / divisor
        self.name = name
        self.bytes = bytes(fb[:length])


def raw_values(name, pattern):
    """Distinct raws per field: 0 a spread of ordinary values, 1 the extremes, 2 bytes that
    need escaping (C0 and DB), 3 the other extremes."""
    result = []
    for n, (index, width, signed, divisor, channel) in enumerate(fields(name)):
        low = -(1 << (8 * width - 1)) if signed else 0
        high = (1 << (8 * width - 1)) - 1 if signed else (1 << (8 * width)) - 1
        if pattern == 0:
            raw = (channel * 7919 + n * 104729 + 12345) % (high - low + 1) + low
        elif pattern == 1:
            raw = high if n % 2 == 0 else low
        elif pattern == 2:
            raw = int.from_bytes(bytes([FEND, FESC, TFEND, FESC][:width]), "big", signed=signed)
        else:
            raw = low if n % 2 == 0 else high
        result.append(raw)
    return result


def escape(frame):
    out = bytearray([FEND])
    for b in frame:
        out += bytes([FESC, TFEND]) if b == FEND else bytes([FESC, TFESC]) if b == FESC else bytes([b])
    return bytes(out + bytes([FEND]))


def numeric_stamp(ms):
    return bytes([9]) + ms.to_bytes(8, "big")


def numeric_text(ms):
    seconds, millis = divmod(ms, 1000)
    try:
        when = datetime.datetime(1970, 1, 1) + datetime.timedelta(seconds=seconds)
        date = when.strftime("%Y-%m-%d %H:%M:%S")
    except OverflowError:
        date = ""
    return (date + ".%03d UTC" % millis).encode()


def ms_of(text):
    when = datetime.datetime.strptime(text, "%Y-%m-%d %H:%M:%S.%f")
    return int((when - datetime.datetime(1970, 1, 1)).total_seconds() * 1000 + 0.5)


class Recording:
    """Replays the file road over the parts written, to know the expected outputs."""

    def __init__(self, state):
        self.state = state

    def file(self, path, items, before=b"", after=b""):
        data = bytearray(before)
        for item in items:
            kind, payload = item[0], item[1]
            if kind == "stamp":
                data += escape(payload)
                self.take_stamp(payload)
            elif kind == "frame":
                data += escape(payload.bytes)
                self.data_frame(payload.bytes, payload)
            elif kind == "raw":  # a data frame that decodes to nothing
                data += escape(payload)
                self.data_frame(payload, None)
        data += after
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(bytes(data))

    def take_stamp(self, frame):
        if len(frame) == 9:
            self.state["rx"] = numeric_text(int.from_bytes(frame[1:], "big"))
            return
        p = frame.find(b"UTC") + 1
        if p >= 25:
            self.state["rx"] = frame[p - 25:p - 25 + 27]

    def data_frame(self, frame, decoded):
        log = self.state["log"]
        log += b" | len:  | " + str(len(frame)).encode() + b"\r\n"
        log += self.state["rx"] + b" | " + frame[1:].hex().upper().encode() + b"\r\n"
        if decoded is not None and len(frame) >= 46:
            first, last = TYPES[decoded.name][1:]
            row = self.state["rx"] + b";" + b"".join(
                value_text(v).encode() + b";" for v in decoded.values[first:last + 1])
            self.state["rows"][decoded.name].append(row + b"\r\n")


def write_expected(folder, state):
    folder.mkdir(parents=True, exist_ok=True)
    for name, (type_byte, first, last) in TYPES.items():
        header = ("time;" + "".join(c + ";" for c in CAPTIONS[first:last + 1]) + "\r\n").encode()
        (folder / (name + ".csv")).write_bytes(header + b"".join(state["rows"][name]))
    (folder / "log.txt").write_bytes(bytes(state["log"]))


def new_state():
    return {"rx": b"", "log": bytearray(), "rows": {name: [] for name in TYPES}}


def layouts_case():
    """Every channel of every layout, three or four frames a type, plus the frames that are
    logged and not decoded."""
    state = new_state()
    recording = Recording(state)
    t0 = ms_of("2026-11-03 14:05:09.250")
    items = [("stamp", numeric_stamp(t0))]
    for pattern in range(4):
        for name in ("obc", "adb", "comms", "eps"):
            items.append(("frame", Frame(name, raw_values(name, pattern))))
        # A count whose bytes hold C0 and DB, which the file must escape.
        items.append(("stamp", numeric_stamp(((t0 >> 16) + pattern + 1) << 16 | 0xDBC0)))
    items += [
        ("stamp", b"\x09" + b"2026-11-03 14:06:00.125 UTC"),
        # A short ADB frame after a full EPS frame: its temperature field lies past its end
        # and must read 0, not the EPS frame's bytes there.
        ("frame", Frame("eps", raw_values("eps", 1))),
        ("frame", Frame("adb", raw_values("adb", 0), length=46)),
        # Any command byte but 9 makes a data frame.
        ("frame", Frame("obc", raw_values("obc", 3), command=0x10)),
        ("raw", Frame("obc", raw_values("obc", 0)).bytes[:24] + b"\x07" + bytes(21)),  # type 7
        ("raw", b"\x00\x41\x42"),  # too short to decode
        ("raw", Frame("comms", raw_values("comms", 0)).bytes[:45]),  # 44 AX.25 bytes
        # Beyond year 9999 no date is written, the milliseconds stay.
        ("stamp", numeric_stamp(253402300800000 + 7)),
        ("frame", Frame("comms", raw_values("comms", 2))),
    ]
    recording.file(HERE / "layouts" / "layouts.kss", items, before=b"\x41\x42",
                   after=b"\xC0\x00\x01\x02")
    write_expected(HERE / "layouts" / "expected", state)


def carry_case():
    """Two files given out of order; the later one starts before its first timestamp frame
    and so carries the earlier file's last stamp. Text stamps keep their bytes, >= 0x80 and
    an escaped FESC included."""
    state = new_state()
    recording = Recording(state)
    odd_stamp = b"\x09xxxxx" + b"2026-11-03 14:1\xb0:09.5\xe9\xdb UTC"
    recording.file(HERE / "carry" / "pass-10.kss", [
        ("stamp", odd_stamp),
        ("frame", Frame("obc", raw_values("obc", 0))),
        ("frame", Frame("eps", raw_values("eps", 0))),
        ("stamp", numeric_stamp(ms_of("2026-11-03 14:20:00.007"))),
    ])
    recording.file(HERE / "carry" / "pass-9.kss", [
        ("frame", Frame("obc", raw_values("obc", 1))),
        ("stamp", b"\x09no stamp in this text, lower case utc"),
        ("stamp", b"\x0926-11-03 14:30:00.000 UTC"),  # "UTC" at position 24: too early
        ("frame", Frame("eps", raw_values("eps", 3))),
        # "UTC" at position 25, the earliest taken: the stamp then begins with the command byte.
        ("stamp", b"\x092026-11-03 14:30:00.000UTC"),
        ("frame", Frame("obc", raw_values("obc", 2))),
    ])
    write_expected(HERE / "carry" / "expected", state)


# The reasons takahe7-decode gives for a skipped line of a SatNOGS export.
REASONS = {
    "no_bar": 'no "|" after the time',
    "bad_time": "bad time (not a valid UTC YYYY-MM-DD HH:MM:SS)",
    "no_frame": 'no frame after "|"',
    "odd": "odd number of hex digits",
    "non_hex": "character that is not a hex digit",
}


def stamp_of(time_text):
    """The RxTimestamp of an export's time: "T" becomes a blank, "Z" goes, milliseconds are
    the fraction's first three digits."""
    text = time_text.removesuffix("Z").replace("T", " ")
    whole, _, fraction = text.partition(".")
    return (whole + "." + (fraction + "000")[:3] + " UTC").encode()


class SatnogsExport:
    """Writes SatNOGS exports line by line, replaying each good line on the file road; also
    writes the KISS file that dates the same frames with text timestamp frames."""

    def __init__(self, state):
        self.recording = Recording(state)
        self.state = state
        self.kiss = bytearray()
        self.skipped = []

    def file(self, path, items, start=b""):
        data = bytearray(start)
        for number, item in enumerate(items, 1):
            kind, text, end = item[0], item[1], item[-1]
            if kind == "frame":
                time_text, frame, is_lower = item[1], item[2], item[3]
                payload = frame if isinstance(frame, bytes) else frame.bytes
                digits = payload[1:].hex()
                text = time_text.encode() + b"|" + (digits if is_lower else digits.upper()).encode()
                self.state["rx"] = stamp_of(time_text)
                self.kiss += escape(b"\x09" + self.state["rx"]) + escape(payload)
                self.recording.data_frame(payload, None if isinstance(frame, bytes) else frame)
            elif kind == "bad":
                self.skipped.append("%s:%d: %s" % (path.name, number, REASONS[item[2]]))
            data += text + end
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(bytes(data))


def satnogs_case():
    """Two SatNOGS exports, in the order they are read: every shape of time and line end, every kind of
    bad line between good ones, frames not decoded, a frame longer than the FrameBuffer. The
    KISS file beside them holds the same frames with the same times and must decode alike."""
    state = new_state()
    export = SatnogsExport(state)
    folder = HERE / "satnogs"
    long_frame = Frame("eps", raw_values("eps", 0))
    long_frame.bytes += bytes(range(40, 240))  # decoded from its first 256 bytes, logged whole
    export.file(folder / "frames-a.csv", [
        ("frame", "2026-11-03 14:05:09", Frame("obc", raw_values("obc", 0)), False, b"\r\n"),
        ("frame", "2026-11-03T14:05:10Z", Frame("adb", raw_values("adb", 0)), True, b"\r\n"),
        ("blank", b"", b"\r\n"),
        ("frame", "2026-11-03 14:05:11.250", Frame("comms", raw_values("comms", 0)), False,
         b"\n"),
        ("bad", b"2026-11-03 14:05:12 " + b"00" * 50, "no_bar", b"\n"),
        ("frame", "2026-11-03T14:05:12.999999Z", Frame("eps", raw_values("eps", 0)), True,
         b"\n"),
        ("bad", b"2023-02-29 00:00:00|0001", "bad_time", b"\n"),
        ("bad", b"2026-11-03 14:05:13+00:00|0001", "bad_time", b"\n"),
        ("bad", b"2026-11-03 14:05:13Zx|0001", "bad_time", b"\n"),
        ("blank", b" \t", b"\n"),
        # Bytes that a KISS file must escape need nothing here.
        ("frame", "2026-11-03 14:05:14.1", Frame("eps", raw_values("eps", 2)), False, b"\n"),
        ("bad", b"2026-11-03 14:05:15|0102G3", "non_hex", b"\n"),
        ("bad", b"2026-11-03 14:05:15|", "no_frame", b"\r\n"),
        ("frame", "2026-11-03 14:05:16", Frame("adb", raw_values("adb", 1)), False, b"\n"),
        ("frame", "2026-11-03 14:05:17", b"\x00\x41\x42", False, b"\n"),  # too short
        ("frame", "2026-11-03 14:05:18",
         Frame("obc", raw_values("obc", 0)).bytes[:24] + b"\x07" + bytes(21), False, b"\n"),
        ("frame", "2026-11-03 14:05:19", Frame("comms", raw_values("comms", 0)).bytes[:45], False,
         b"\n"),  # 44 AX.25 bytes
        ("frame", "2026-11-03 14:05:20", Frame("adb", raw_values("adb", 0), length=46), True,
         b"\n"),
    ], start=b"\xEF\xBB\xBF")
    export.file(folder / "frames-b.csv", [
        ("frame", "2026-11-03 15:00:00", Frame("obc", raw_values("obc", 3)), False, b"\n"),
        ("bad", b"2026-11-03 15:00:01|" + long_frame.bytes[1:].hex().encode() + b"0", "odd",
         b"\n"),
        ("frame", "2026-11-03 15:00:02.5", long_frame, False, b"\n"),
        ("frame", "2026-11-03 15:00:03", Frame("comms", raw_values("comms", 1)), False, b""),
    ])
    (folder / "same-frames.kss").write_bytes(bytes(export.kiss))
    write_expected(folder / "expected", state)
    (folder / "expected" / "skipped.txt").write_text("".join(s + "\n" for s in export.skipped))


if __name__ == "__main__":
    layouts_case()
    carry_case()
    satnogs_case()
