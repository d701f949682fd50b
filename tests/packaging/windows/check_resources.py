#!/usr/bin/env python3
"""Reads the version resource and the application manifest back from built Windows executables, through
LLVM's resource reader (llvm-readobj --coff-resources), and checks what Windows shows and obeys.

  check_resources.py --readobj <llvm-readobj> --product <name> --company <name> --copyright <text>
                     --version <a.b.c.d> [--manifest <file>]... <file>=<description> ...

Each file named by --manifest must carry the product's application manifest. Every file must carry the
version strings with the given values, its own FileDescription and its own file name as OriginalFilename. Prints one line for each fault and exits 1 when there is one.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import xml.etree.ElementTree as ElementTree

RT_VERSION = 16
RT_MANIFEST = 24


def read_resources(readobj, path):
    """The data of each resource, by type ID, in the order the reader lists them."""
    result = subprocess.run([readobj, "--coff-resources", path], capture_output=True, text=True)
    if result.returncode != 0:
        raise RuntimeError(f"{readobj} cannot read {path}: {result.stderr.strip()}")
    resources = {}
    type_id = None
    data = None
    for line in result.stdout.splitlines():
        found = re.match(r"\s*Type: .*\(ID (\d+)\)", line)
        if found and data is None:
            type_id = int(found.group(1))
            continue
        if re.match(r"\s*Data \($", line):
            data = bytearray()
            continue
        if data is not None:
            if line.strip() == ")":
                resources.setdefault(type_id, []).append(bytes(data))
                data = None
                continue
            found = re.match(r"\s*[0-9A-Fa-f]+: ((?:[0-9A-Fa-f]+ ?)+)\s*\|", line)
            if not found:
                raise RuntimeError(f"unexpected line in the resource dump of {path}: {line!r}")
            data += bytes.fromhex(found.group(1).replace(" ", ""))
    return resources


def utf16_string(data, offset):
    """The NUL-terminated UTF-16 string at offset, and the offset after its NUL."""
    end = offset
    while data[end:end + 2] != b"\0\0":
        end += 2
    return data[offset:end].decode("utf-16-le"), end + 2


def align4(offset):
    return (offset + 3) & ~3


def version_blocks(data, offset, end):
    """The blocks (key, text value or None, children) between offset and end of a VS_VERSIONINFO."""
    blocks = []
    while offset + 6 <= end:
        length = int.from_bytes(data[offset:offset + 2], "little")
        value_length = int.from_bytes(data[offset + 2:offset + 4], "little")
        is_text = int.from_bytes(data[offset + 4:offset + 6], "little") == 1
        if length == 0:
            break
        key, after_key = utf16_string(data, offset + 6)
        value_start = align4(after_key)
        value = None
        value_bytes = value_length * 2 if is_text else value_length
        if is_text and value_length > 0:
            value = data[value_start:value_start + value_bytes].decode("utf-16-le").rstrip("\0")
        children = version_blocks(data, align4(value_start + value_bytes), offset + length)
        blocks.append((key, value, children))
        offset = align4(offset + length)
    return blocks


def version_strings(data):
    """The StringFileInfo values of a VS_VERSIONINFO resource, of its first language."""
    blocks = version_blocks(data, 0, len(data))
    if not blocks or blocks[0][0] != "VS_VERSION_INFO":
        raise RuntimeError("the version resource does not start with VS_VERSION_INFO")
    for key, _, children in blocks[0][2]:
        if key == "StringFileInfo" and children:
            return {name: value or "" for name, value, _ in children[0][2]}
    return {}


ASM_V1 = "urn:schemas-microsoft-com:asm.v1"
ASM_V3 = "urn:schemas-microsoft-com:asm.v3"
COMPATIBILITY = "urn:schemas-microsoft-com:compatibility.v1"
SETTINGS_2005 = "http://schemas.microsoft.com/SMI/2005/WindowsSettings"
SETTINGS_2016 = "http://schemas.microsoft.com/SMI/2016/WindowsSettings"
WINDOWS_10_AND_11 = "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"


def manifest_faults(text):
    """What the manifest lacks of what the programs declare to Windows."""
    try:
        root = ElementTree.fromstring(text)
    except ElementTree.ParseError as error:
        return [f"the manifest is no well-formed XML ({error})"]
    faults = []

    def one(path, what):
        found = root.findall(path, namespaces)
        if len(found) != 1:
            faults.append(f"{what}: {len(found)} elements {path}, expected one")
            return None
        return found[0]

    namespaces = {"v1": ASM_V1, "v3": ASM_V3, "c": COMPATIBILITY, "s5": SETTINGS_2005, "s16": SETTINGS_2016}
    if root.tag != f"{{{ASM_V1}}}assembly" or root.get("manifestVersion") != "1.0":
        faults.append(f"the root is {root.tag} {root.attrib}, not an assembly of manifestVersion 1.0")
    level = one("v3:trustInfo/v3:security/v3:requestedPrivileges/v3:requestedExecutionLevel",
                "execution level")
    if level is not None and (level.get("level"), level.get("uiAccess")) != ("asInvoker", "false"):
        faults.append(f"requestedExecutionLevel is {level.attrib}, not asInvoker without uiAccess")
    systems = [system.get("Id", "").lower() for system in root.findall("c:compatibility/c:application/c:supportedOS",
                                                                namespaces)]
    if WINDOWS_10_AND_11 not in systems:
        faults.append(f"supportedOS does not name Windows 10 and 11 {WINDOWS_10_AND_11} (names {systems})")
    settings = "v3:application/v3:windowsSettings/"
    for path, expected, what in [
        (settings + "s16:dpiAwareness", "PerMonitorV2", "dpiAwareness"),
        (settings + "s5:dpiAware", "true/pm", "dpiAware"),
        (settings + "s16:longPathAware", "true", "longPathAware"),
    ]:
        element = one(path, what)
        if element is not None and (element.text or "").strip() != expected:
            faults.append(f"{what} is {element.text!r}, not {expected!r}")
    identity = one("v1:dependency/v1:dependentAssembly/v1:assemblyIdentity", "common controls dependency")
    expected_identity = {"type": "win32", "name": "Microsoft.Windows.Common-Controls", "version": "6.0.0.0",
                         "processorArchitecture": "*", "publicKeyToken": "6595b64144ccf1df"}
    if identity is not None:
        differing = {k: identity.get(k) for k, v in expected_identity.items() if identity.get(k) != v}
        if differing:
            faults.append(f"the common controls dependency differs in {differing}")
    return faults


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--readobj", required=True)
    parser.add_argument("--product", required=True)
    parser.add_argument("--company", required=True)
    parser.add_argument("--copyright", required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--manifest", action="append", default=[])
    parser.add_argument("items", nargs="+")
    args = parser.parse_args()

    if shutil.which(args.readobj) is None:
        print(f"FAIL: {args.readobj} is missing; scripts/install-deps installs it (Debian: llvm)")
        return 1
    faults = []
    for item in args.items:
        path, _, description = item.partition("=")
        name = os.path.basename(path)
        try:
            resources = read_resources(args.readobj, path)
        except (OSError, RuntimeError) as error:
            faults.append(f"{name}: {error}")
            continue
        versions = resources.get(RT_VERSION, [])
        if len(versions) != 1:
            faults.append(f"{name}: {len(versions)} version resources, expected one")
        else:
            strings = version_strings(versions[0])
            expected = {"CompanyName": args.company, "FileDescription": description,
                        "LegalCopyright": args.copyright, "ProductName": args.product,
                        "ProductVersion": args.version, "FileVersion": args.version,
                        "OriginalFilename": name}
            for key, value in expected.items():
                if strings.get(key) != value:
                    faults.append(f"{name}: {key} is {strings.get(key)!r}, expected {value!r}")
        if path in args.manifest:
            manifests = resources.get(RT_MANIFEST, [])
            if len(manifests) != 1:
                faults.append(f"{name}: {len(manifests)} manifests, expected one")
            else:
                faults += [f"{name}: {fault}" for fault in manifest_faults(manifests[0].decode("utf-8"))]
        print(f"{name}: read back", file=sys.stderr)
    for fault in faults:
        print(f"FAIL: {fault}")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
