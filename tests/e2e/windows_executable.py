#!/usr/bin/python3
"""Reads the built Windows program back and checks what Windows sees of it:
the executable's format and imports, and its version record.

    windows_executable.py <Quillverantix.exe> <i386|amd64>

Runs with Debian's Python, which has python3-pefile.
"""
import sys

import pefile

GERMAN = 0x0407
UNICODE_CODE_PAGE = 1200

EXPECTED_STRINGS = {
    "Comments": "Encode binary files (MP3, JPG, WAV etc.) to Base64 to add "
                "them directly to a webpage",
    "CompanyName": "Quillverantix",
    "FileDescription": "Quillverantix",
    "FileVersion": "1, 0, 0, 1",
    "InternalName": "Quillverantix",
    "LegalCopyright": "Copyright (C) 2026 Quillverantix",
    "LegalTrademarks": "",
    "OriginalFilename": "Quillverantix.exe",
    "PrivateBuild": "",
    "ProductName": "Quillverantix",
    "ProductVersion": "1, 0, 0, 1",
    "SpecialBuild": "",
}

# DLLs that every Windows installation has; anything else (a MinGW run-time
# DLL, say) would have to be shipped beside the program.
SYSTEM_DLLS = {"kernel32.dll", "user32.dll", "shell32.dll", "msvcrt.dll",
               "advapi32.dll", "gdi32.dll", "ole32.dll", "shlwapi.dll"}

MACHINES = {"i386": pefile.MACHINE_TYPE["IMAGE_FILE_MACHINE_I386"],
            "amd64": pefile.MACHINE_TYPE["IMAGE_FILE_MACHINE_AMD64"]}

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)


def check_format(pe, machine):
    check(pe.FILE_HEADER.Machine == MACHINES[machine],
          f"machine {pe.FILE_HEADER.Machine:#x}, expected {machine}")
    check(pe.FILE_HEADER.Characteristics &
          pefile.IMAGE_CHARACTERISTICS["IMAGE_FILE_LARGE_ADDRESS_AWARE"],
          "not large-address-aware")
    check(pe.OPTIONAL_HEADER.Subsystem ==
          pefile.SUBSYSTEM_TYPE["IMAGE_SUBSYSTEM_WINDOWS_CUI"],
          "not a console program")
    check(pe.FILE_HEADER.TimeDateStamp == 0,
          "link time stamped into the header")
    imports = {entry.dll.decode().lower()
               for entry in getattr(pe, "DIRECTORY_ENTRY_IMPORT", [])}
    check(imports and imports <= SYSTEM_DLLS,
          f"imports beyond Windows' own DLLs: {sorted(imports - SYSTEM_DLLS)}")


def version_resource_languages(pe):
    languages = []
    for kind in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        if kind.id != pefile.RESOURCE_TYPE["RT_VERSION"]:
            continue
        for name in kind.directory.entries:
            languages += [lang.id for lang in name.directory.entries]
    return languages


def check_version_record(pe):
    check(version_resource_languages(pe) == [GERMAN],
          f"version resource languages {version_resource_languages(pe)}")

    fixed = pe.VS_FIXEDFILEINFO[0]
    version = (1 << 16, 1)  # 1.0 and 0.1 as the two 32-bit halves
    check((fixed.FileVersionMS, fixed.FileVersionLS) == version,
          "file version is not 1.0.0.1")
    check((fixed.ProductVersionMS, fixed.ProductVersionLS) == version,
          "product version is not 1.0.0.1")

    tables, translations = [], []
    for info in pe.FileInfo[0]:
        if info.Key == b"StringFileInfo":
            tables += info.StringTable
        elif info.Key == b"VarFileInfo":
            for var in info.Var:
                translations.append(var.entry.get(b"Translation"))
    check([t.LangID for t in tables] == [b"040704b0"],
          f"string tables {[t.LangID for t in tables]}")
    check(translations == ["0x0407 0x04b0"],
          f"translations {translations}")
    if tables:
        strings = {key.decode(): value.decode()
                   for key, value in tables[0].entries.items()}
        check(strings == EXPECTED_STRINGS,
              f"strings differ: {sorted(set(strings.items()) ^ set(EXPECTED_STRINGS.items()))}")


def main():
    path, machine = sys.argv[1], sys.argv[2]
    pe = pefile.PE(path)
    check_format(pe, machine)
    check_version_record(pe)
    for failure in failures:
        print("FAIL:", failure)
    if failures:
        return 1
    print("executable and version record as expected")
    return 0


if __name__ == "__main__":
    sys.exit(main())
