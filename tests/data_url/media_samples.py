#!/usr/bin/env python3
"""Writes one small file of each format that a data: URL names by its
content, and the text formats named by their extension, into <folder>,
each built from its format's definition; prints "<name>\t<media type>" for
each, the type a browser expects for it (with its charset, as the URL
gives it), and for SVG a third column, the form of its URL as the
notification names it: "percent-encoded" when that is the shorter URL,
else "Base64".

    media_samples.py <folder>

The images (PNG, GIF, BMP, ICO, WebP) and SVG, WAV, FLAC, AAC (raw and
in an MP4 of the generic brand), PDF and WebAssembly are whole files that their readers show, play or run; the
others are their formats' headers with nothing to play or draw (an empty
font, a stream's first page or box), which is all that tells them apart.
"""
import os
import struct
import sys
import zlib


def chunk(kind, data):
    return (struct.pack(">I", len(data)) + kind + data +
            struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))


def png():
    """2x2 pixels, 8-bit RGB: red, green / blue, white."""
    rows = (b"\0" + bytes([255, 0, 0, 0, 255, 0]) +
            b"\0" + bytes([0, 0, 255, 255, 255, 255]))
    return (b"\x89PNG\r\n\x1a\n" +
            chunk(b"IHDR", struct.pack(">IIBBBBB", 2, 2, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def gif():
    """1x1 pixel, a two-colour table, the LZW data of one black pixel."""
    return (b"GIF89a" + struct.pack("<HHBBB", 1, 1, 0x80, 0, 0) +
            b"\0\0\0\xff\xff\xff" +
            b"\x2c" + struct.pack("<HHHHB", 0, 0, 1, 1, 0) +
            b"\x02\x02\x44\x01\x00" + b"\x3b")


def bmp():
    """1x1 pixel, 24 bits, one padded row."""
    pixels = b"\x00\x00\xff\x00"  # blue, green, red; padding to 4 bytes
    info = struct.pack("<IiiHHIIiiII", 40, 1, 1, 1, 24, 0, len(pixels),
                       2835, 2835, 0, 0)
    offset = 14 + len(info)
    return (b"BM" + struct.pack("<IHHI", offset + len(pixels), 0, 0, offset) +
            info + pixels)


def ico():
    """One 2x2 icon, its image a PNG."""
    image = png()
    return (struct.pack("<HHH", 0, 1, 1) +
            struct.pack("<BBBBHHII", 2, 2, 0, 0, 1, 32, len(image), 22) +
            image)


def webp():
    """1x1 pixel, lossless (VP8L)."""
    bits = bytes.fromhex("2f00000010071011118888fe07")
    payload = b"WEBP" + b"VP8L" + struct.pack("<I", len(bits)) + bits + b"\0"
    return b"RIFF" + struct.pack("<I", len(payload)) + payload


def box(kind, data):
    return struct.pack(">I", 8 + len(data)) + kind + data


def ftyp(major, *compatible):
    return box(b"ftyp", major + b"\0\0\0\0" + b"".join(compatible))


def avif():
    return ftyp(b"avif", b"avif", b"mif1", b"miaf") + box(b"free", b"")


def mp4():
    return ftyp(b"isom", b"isom", b"iso2", b"mp41") + box(b"free", b"")


def m4a():
    return ftyp(b"M4A ", b"M4A ", b"mp42", b"isom") + box(b"free", b"")


def avif_compatible():
    """The generic image brand first, as many encoders write it."""
    return ftyp(b"mif1", b"mif1", b"avif", b"miaf") + box(b"free", b"")


def full_box(kind, data, flags=0):
    return box(kind, struct.pack(">I", flags) + data)


def descriptor(tag, data):
    return bytes([tag, len(data)]) + data


UNITY = struct.pack(">9I", 0x10000, 0, 0, 0, 0x10000, 0, 0, 0, 0x40000000)


def m4a_compatible():
    """One frame of silent AAC-LC (mono, 8 kHz) in an MP4 whose major
    brand is the generic isom, with M4A among the compatible brands."""
    frame = AAC_SILENT_FRAME
    esds = full_box(b"esds", descriptor(3, struct.pack(">HB", 1, 0) +
        descriptor(4, bytes([0x40, 0x15]) + bytes(3) +
                   struct.pack(">II", 0, 0) +
                   descriptor(5, bytes([0x15, 0x88]))) +
        descriptor(6, b"\x02")))
    mp4a = box(b"mp4a", bytes(6) + struct.pack(">H", 1) + bytes(8) +
               struct.pack(">HHHHI", 1, 16, 0, 0, 8000 << 16) + esds)
    head = ftyp(b"isom", b"isom", b"M4A ", b"mp42")
    mdat = box(b"mdat", frame)

    def moov(chunk_offset):
        stbl = box(b"stbl",
                   full_box(b"stsd", struct.pack(">I", 1) + mp4a) +
                   full_box(b"stts", struct.pack(">III", 1, 1, 1024)) +
                   full_box(b"stsc", struct.pack(">IIII", 1, 1, 1, 1)) +
                   full_box(b"stsz", struct.pack(">III", 0, 1, len(frame))) +
                   full_box(b"stco", struct.pack(">II", 1, chunk_offset)))
        dinf = box(b"dinf", full_box(b"dref", struct.pack(">I", 1) +
                                     full_box(b"url ", b"", flags=1)))
        minf = box(b"minf", full_box(b"smhd", bytes(4)) + dinf + stbl)
        mdia = box(b"mdia",
                   full_box(b"mdhd", struct.pack(">IIIIHH", 0, 0, 8000, 1024,
                                                 0x55C4, 0)) +
                   full_box(b"hdlr", bytes(4) + b"soun" + bytes(12) + b"\0") +
                   minf)
        tkhd = full_box(b"tkhd", struct.pack(">IIIII", 0, 0, 1, 0, 128) +
                        bytes(8) + struct.pack(">HHHH", 0, 0, 0x100, 0) +
                        UNITY + struct.pack(">II", 0, 0), flags=3)
        mvhd = full_box(b"mvhd", struct.pack(">IIIIIH", 0, 0, 1000, 128,
                                             0x10000, 0x100) + bytes(10) +
                        UNITY + bytes(24) + struct.pack(">I", 2))
        return box(b"moov", mvhd + box(b"trak", tkhd + mdia))

    offset = len(head) + len(moov(0)) + 8  # the frame, after mdat's header
    return head + moov(offset) + mdat


def mov():
    return (box(b"ftyp", b"qt  " + b"\x20\x05\x03\x00" + b"qt  ") +
            box(b"free", b""))


def wasm():
    """An empty module: the magic and version 1."""
    return b"\0asm" + struct.pack("<I", 1)


# A raw AAC-LC frame of silence: one single-channel element with no
# spectral data (gain 0, max_sfb 0), then the end element.
AAC_SILENT_FRAME = bytes([0, 0, 0, 0x07])


def adts(frames=8):
    """Silent AAC-LC, mono, 8 kHz: each frame an ADTS header before a
    silent frame."""
    payload = AAC_SILENT_FRAME
    length = 7 + len(payload)
    profile, rate_index, channels = 1, 11, 1  # LC, 8000 Hz
    header = (0xFFF << 44 | 0 << 43 | 0 << 41 | 1 << 40 |  # MPEG-4, no CRC
              profile << 38 | rate_index << 34 | channels << 30 |
              length << 13 | 0x7FF << 2)
    return (header.to_bytes(7, "big") + payload) * frames


def eot():
    """An Embedded OpenType 2.1 header with empty names, then an empty
    font."""
    font = sfnt(b"\0\1\0\0")
    names = struct.pack("<HH", 0, 0) * 4  # padding and size of each name
    header_rest = (struct.pack("<I", 0x00020001) + struct.pack("<I", 0) +
                   bytes(10) + b"\x01\x00" + struct.pack("<I", 400) +
                   struct.pack("<H", 0) + b"LP" + bytes(16) + bytes(8) +
                   struct.pack("<I", 0) + bytes(16) + names +
                   struct.pack("<HH", 0, 0) + struct.pack("<II", 0, 0))
    size = 8 + len(header_rest) + len(font)
    return struct.pack("<II", size, len(font)) + header_rest + font


def jxl_codestream():
    """A codestream's signature and the start of its size header."""
    return b"\xff\x0a\xfa\x1f"


def jxl_container():
    return (b"\0\0\0\x0cJXL \r\n\x87\n" +
            box(b"ftyp", b"jxl \0\0\0\0jxl ") + box(b"jxlc", jxl_codestream()))


def ttc():
    """A collection of no fonts: its header, version 1.0."""
    return b"ttcf" + struct.pack(">HHI", 1, 0, 0)


def sfnt(version):
    """A font with no tables: its offset table alone."""
    return version + struct.pack(">HHHH", 0, 0, 0, 0)


def woff():
    font = sfnt(b"\0\1\0\0")
    return (b"wOFF" + b"\0\1\0\0" +
            struct.pack(">IHHIHHIIIII", 44, 0, 0, len(font), 1, 0,
                        0, 0, 0, 0, 0))


def woff2():
    return (b"wOF2" + b"\0\1\0\0" +
            struct.pack(">IHHIIHHIIIII", 48, 0, 0, 12, 0, 1, 0,
                        0, 0, 0, 0, 0))


def mp3():
    """One silent MPEG-1 Layer III frame, 128 kbit/s at 44.1 kHz, after
    an empty ID3v2 tag."""
    frame = b"\xff\xfb\x90\x64" + bytes(417 - 4)
    return b"ID3\x03\x00\x00\x00\x00\x00\x00" + frame


def mp3_bare():
    return b"\xff\xfb\x90\x64" + bytes(417 - 4)


def wav():
    """Eight samples of silence, 8-bit mono PCM at 8 kHz."""
    samples = b"\x80" * 8
    fmt = struct.pack("<HHIIHH", 1, 1, 8000, 8000, 1, 8)
    body = (b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt +
            b"data" + struct.pack("<I", len(samples)) + samples)
    return b"RIFF" + struct.pack("<I", len(body)) + body


def ogg_crc(data):
    crc = 0
    for byte in data:
        crc ^= byte << 24
        for _ in range(8):
            crc = ((crc << 1) ^ 0x04C11DB7 if crc & 0x80000000 else crc << 1)
            crc &= 0xFFFFFFFF
    return crc


def ogg():
    """The first page of a Vorbis stream: its identification header."""
    packet = (b"\x01vorbis" + struct.pack("<IBIiii", 0, 1, 8000, 0, 0, 0) +
              b"\xb8\x01")
    header = (b"OggS\0\x02" + struct.pack("<qIII", 0, 1, 0, 0) +
              bytes([1, len(packet)]))
    page = header + packet
    crc = ogg_crc(page)
    return page[:22] + struct.pack("<I", crc) + page[26:]


def flac():
    """A stream of no samples: the marker and its STREAMINFO block."""
    rate, channels, bits = 8000, 1, 16
    packed = (rate << 44) | ((channels - 1) << 41) | ((bits - 1) << 36)
    info = struct.pack(">HH", 4096, 4096) + b"\0\0\0" + b"\0\0\0" + \
        struct.pack(">Q", packed) + bytes(16)
    return b"fLaC" + bytes([0x80]) + len(info).to_bytes(3, "big") + info


def ebml(element_id, data):
    return element_id + bytes([0x80 | len(data)]) + data


def webm():
    """The EBML header of a WebM file and an empty segment."""
    header = (ebml(b"\x42\x86", b"\x01") + ebml(b"\x42\xf7", b"\x01") +
              ebml(b"\x42\xf2", b"\x04") + ebml(b"\x42\xf3", b"\x08") +
              ebml(b"\x42\x82", b"webm") + ebml(b"\x42\x87", b"\x04") +
              ebml(b"\x42\x85", b"\x02"))
    return ebml(b"\x1a\x45\xdf\xa3", header) + b"\x18\x53\x80\x67\x80"


def pdf():
    """One empty page, with its cross-reference table."""
    objects = [b"<< /Type /Catalog /Pages 2 0 R >>",
               b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
               b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 72 72] >>"]
    out = b"%PDF-1.4\n"
    offsets = []
    for number, body in enumerate(objects, 1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % number + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for offset in offsets:
        out += b"%010d 00000 n \n" % offset
    out += (b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n"
            % (len(objects) + 1, xref))
    return out


SVG = (b'<?xml version="1.0" encoding="UTF-8"?>\n'
       b"<!-- a red square -->\n"
       b'<svg xmlns="http://www.w3.org/2000/svg" width="4" height="4">'
       b'<rect width="4" height="4" fill="red"/></svg>\n')

# Path data, which percent-encoding leaves as it is: shorter than Base64.
# Its comment holds the punctuation kept and every kind that is escaped.
SVG_ICON = (b'<svg xmlns="http://www.w3.org/2000/svg" width="5" height="5">'
            b"<!--kept:!$*+,-./:;=?@_~escaped:\"'<>#%&\\()^`{|}[]-->"
            b'<path style="fill:#f00" d="' + b"M0,0H5V5H0Z" * 12 +
            b'"/></svg>')

# A document type whose internal subset holds "]" and ">" in a quoted
# value and a comment.
SVG_WITH_SUBSET = (b'<?xml version="1.0"?>\n'
                   b'<!DOCTYPE svg [\n<!ENTITY c "red">\n'
                   b'<!ENTITY n "a]b>c"><!-- ] > -->\n]>\n'
                   b'<svg xmlns="http://www.w3.org/2000/svg" width="3" '
                   b'height="3"><rect width="3" height="3" fill="&c;"/></svg>\n')

# Its text is what a browser shows when it reads the page as UTF-8.
UTF8_PAGE = ("<!DOCTYPE html><title>caf\u00e9</title>"
             "<p id=text>caf\u00e9 \u2713</p>\n").encode("utf-8")

SAMPLES = [
    ("picture.png", png(), "image/png"),
    ("picture.jpg", b"\xff\xd8\xff\xe0" + struct.pack(">H", 16) +
     b"JFIF\0\x01\x01\0\0\x01\0\x01\0\0" + b"\xff\xd9", "image/jpeg"),
    ("picture.gif", gif(), "image/gif"),
    ("picture.webp", webp(), "image/webp"),
    ("picture.avif", avif(), "image/avif"),
    ("picture-mif1.avif", avif_compatible(), "image/avif"),
    ("picture.jxl", jxl_codestream(), "image/jxl"),
    ("picture-box.jxl", jxl_container(), "image/jxl"),
    ("picture.bmp", bmp(), "image/bmp"),
    ("favicon.ico", ico(), "image/x-icon"),
    ("drawing.svg", SVG, "image/svg+xml", "Base64"),
    ("icon.svg", SVG_ICON, "image/svg+xml", "percent-encoded"),
    ("font.woff", woff(), "font/woff"),
    ("font.woff2", woff2(), "font/woff2"),
    ("font.ttf", sfnt(b"\0\1\0\0"), "font/ttf"),
    ("font.otf", sfnt(b"OTTO"), "font/otf"),
    ("fonts.ttc", ttc(), "font/collection"),
    ("font.eot", eot(), "application/vnd.ms-fontobject"),
    ("sound.mp3", mp3(), "audio/mpeg"),
    ("frame.mp3", mp3_bare(), "audio/mpeg"),
    ("sound.aac", adts(), "audio/aac"),
    ("sound.wav", wav(), "audio/wav"),
    ("sound.ogg", ogg(), "audio/ogg"),
    ("sound.flac", flac(), "audio/flac"),
    ("film.mp4", mp4(), "video/mp4"),
    ("sound.m4a", m4a(), "audio/mp4"),
    ("sound-isom.m4a", m4a_compatible(), "audio/mp4"),
    ("film.mov", mov(), "video/quicktime"),
    ("film.webm", webm(), "video/webm"),
    ("paper.pdf", pdf(), "application/pdf"),
    ("module.wasm", wasm(), "application/wasm"),
    ("feed.xml", b'<?xml version="1.0"?>\n<feed><title>x</title></feed>\n',
     "application/xml"),
    ("drawing-subset.svg", SVG_WITH_SUBSET, "image/svg+xml", "Base64"),
    ("style.css", b"body { color: red; }\n", "text/css"),
    ("script.js", b"console.log('hi');\n", "text/javascript"),
    ("data.json", b'{"a": 1}\n', "application/json"),
    ("page.html", b"<!DOCTYPE html><title>x</title>\n", "text/html"),
    ("notes.txt", b"plain text\n", "text/plain"),
    ("table.csv", b"a,b\n1,2\n", "text/csv"),
    ("README.md", b"# Title\n", "text/markdown"),
    ("plain.xml", b"<note>x</note>\n", "application/xml"),
    ("site.webmanifest", b'{"name": "x"}\n', "application/manifest+json"),
    # A text type's charset: UTF-8 beyond ASCII says so (a byte-order mark
    # counts); other bytes, and the types that declare their own, do not.
    ("page-utf8.html", UTF8_PAGE, "text/html;charset=utf-8"),
    ("style-bom.css", b"\xef\xbb\xbfbody { color: red; }\n",
     "text/css;charset=utf-8"),
    ("latin-1.txt", b"caf\xe9\n", "text/plain"),
    ("data-utf8.json", b'{"a": "caf\xc3\xa9"}\n', "application/json"),
    # The content decides before the name, and nothing known gives the
    # neutral type.
    ("picture-named.txt", png(), "image/png"),
    ("drawing.svg.txt", SVG, "image/svg+xml", "Base64"),
    ("unknown.svg", b"<html></html>\n", "application/octet-stream"),
    ("random.bin", bytes(range(256)), "application/octet-stream"),
    ("empty", b"", "application/octet-stream"),
]


def main():
    folder = sys.argv[1]
    for name, data, *kind in SAMPLES:
        with open(os.path.join(folder, name), "wb") as out:
            out.write(data)
        print("\t".join([name] + kind))


if __name__ == "__main__":
    main()
