#!/usr/bin/env python3
"""Writes the golden host states: hand-written XML in the binary envelope hosts store
("VC2!", little-endian length, the one-line document, a zero byte). Run from this folder."""
import struct

HEADER = '<?xml version="1.0" encoding="UTF-8"?> '


def envelope(xml):
    text = (HEADER + xml).encode('utf-8')
    return b'VC2!' + struct.pack('<I', len(text)) + text + b'\0'


def params(pairs):
    return ''.join('<PARAM id="%s" value="%s"/>' % p for p in pairs)


# Every parameter in the processor's order, with value texts no save of ours would write.
HANDWRITTEN = [
    ('gain', '52.5000'), ('peakReduction', '44.0000'), ('mode', '1'), ('hf', '30.0000'),
    ('meter', '2'), ('bypass', '0'), ('cell', '2'), ('memory', '150.0000'),
    ('recovery', '2.0000'), ('catch', '25.0000'), ('scHpf', '80.0000'), ('scListen', '0'),
    ('stereoMode', '1'), ('linkAmt', '75.0000'), ('drive', '3.5000'), ('mix', '80.0000'),
    ('outTrim', '-1.5000'), ('delta', '0'), ('autoGain', '1'), ('headroom', '20.0000'),
    ('os', '2'), ('tracking', '0'), ('unitSerial', '0042'), ('tolerance', '2'),
]

states = {
    'handwritten.bin': '<BRIMEL stateVersion="1" presetName="W&#228;rme Bus" presetBank="user" uiSize="1.25">'
    + params(HANDWRITTEN)
    + '<PARAM id="legacyKnob" value="3.5"/>'
    + '<MIDI><CC cc="7" param="drive"/><CC cc="64" param="mix"/></MIDI></BRIMEL>',
    # Values to clean, a capitalised bank, a window scale below the range, no MIDI child.
    'needs-cleaning.bin': '<brimel stateVersion="1" presetName="Glue" presetBank="User" uiSize="0.5" legacyFlag="yes">'
    + params([('gain', 'nan'), ('peakReduction', 'inf'), ('mix', '250'), ('outTrim', '-40'),
              ('drive', '1e39'), ('hf', '12.5'), ('unknownThing', 'abc')])
    + '<EXTRA note="kept in the tree"/></brimel>',
    # What a build without the header wrote: the bare parameter tree.
    'bare-tree.bin': '<BRIMEL>' + params([('gain', '61.0'), ('cell', '0.0'), ('os', '3.0')]) + '</BRIMEL>',
}

for name, xml in states.items():
    with open(name, 'wb') as f:
        f.write(envelope(xml))
