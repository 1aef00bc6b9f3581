#!/usr/bin/env python3
"""Writes the HP model table (ijs_hplip.dat) from Debian's hpijs model list.

The list (/usr/share/cups/drv/hpijs.drv) nests model entries in blocks; a
block's -sDeviceModel="..." setting is the device name hpijs needs for every
model inside it. Each model becomes one line of five fields separated by "|":

  0 the printer family the kit selects for the device name
  1 the model's names, separated by ";": its model name without the driver
    suffix, and every product name listed for it
  2 the model name as the list gives it
  3 the device name (what the application hands to the kit)
  4 the model's IEEE 1284 model field

Only models whose device name selects a family are kept: the probe program
asks the kit itself (device names read on stdin, "name<TAB>family" out).
"""
import argparse
import re
import subprocess
import sys


def logical_lines(text):
    """Lines with the list's "&&" continuations joined."""
    out, pending = [], ""
    for line in text.split("\n"):
        if line.endswith("&&"):
            pending += line[:-2]
            continue
        out.append(pending + line)
        pending = ""
    if pending:
        out.append(pending)
    return out


def strip_comment(line):
    """The line without a // comment that lies outside quotes."""
    quoted = False
    for i, ch in enumerate(line):
        if ch == '"':
            quoted = not quoted
        elif not quoted and line.startswith("//", i):
            return line[:i]
    return line


def models(text):
    blocks = [{"device": None, "model": None}]
    found = []
    for raw in logical_lines(text):
        line = strip_comment(raw).replace("&quot;", '"')
        m = re.search(r'-sDeviceModel="([^"]*)"', line)
        if m:
            blocks[-1]["device"] = m.group(1)
        m = re.match(r'\s*ModelName\s+"([^"]*)"', line)
        if m:
            blocks[-1]["model"] = {"name": m.group(1), "products": [], "mdl": ""}
        m = re.match(r'\s*Attribute\s+"Product"\s+""\s+"([^"]*)"', line)
        if m and blocks[-1]["model"] is not None:
            blocks[-1]["model"]["products"].append(m.group(1))
        m = re.match(r'\s*Attribute\s+"1284DeviceID"\s+""\s+"([^"]*)"', line)
        if m and blocks[-1]["model"] is not None:
            mdl = re.search(r"MDL:([^;]*);", m.group(1))
            blocks[-1]["model"]["mdl"] = mdl.group(1) if mdl else ""
        quoted = False
        for ch in line:
            if ch == '"':
                quoted = not quoted
            elif quoted:
                continue
            elif ch == "{":
                blocks.append({"device": None, "model": None})
            elif ch == "}" and len(blocks) > 1:
                block = blocks.pop()
                if block["model"] is not None:
                    device = next((b["device"] for b in reversed(blocks + [block]) if b["device"]), None)
                    if device:
                        found.append(dict(block["model"], device=device))
    return found


def names_of(model):
    names = []
    base = re.sub(r"\s+hpijs$", "", model["name"])
    for name in [base] + [re.sub(r"\s+Printer$", "", p.strip("()")) for p in model["products"]]:
        name = name.replace("|", "").replace(";", "").strip()
        if name and name not in names:
            names.append(name)
    return names


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--drv", required=True)
    parser.add_argument("--probe", required=True)
    parser.add_argument("--out", required=True)
    args = parser.parse_args()

    with open(args.drv, encoding="utf-8") as f:
        entries = models(f.read())
    devices = sorted({e["device"] for e in entries})
    probe = subprocess.run([args.probe], input="".join(d + "\n" for d in devices), capture_output=True,
                           text=True, timeout=300, check=True)
    family = {}
    for line in probe.stdout.splitlines():
        name, _, chosen = line.partition("\t")
        family[name] = chosen
    if len(family) != len(devices):
        sys.exit("the probe did not answer for every device name")

    lines = []
    for e in entries:
        chosen = family.get(e["device"], "")
        if not chosen:
            continue
        fields = [chosen, ";".join(names_of(e)), e["name"], e["device"], e["mdl"]]
        lines.append("|".join(f.replace("|", "").replace("\n", " ") for f in fields) + "\n")
    with open(args.out, "w", encoding="utf-8") as f:
        f.writelines(lines)
    print(f"{args.out}: {len(lines)} models over {len(set(family.values()) - {''})} families "
          f"({len(entries) - len(lines)} models left out)")


if __name__ == "__main__":
    main()
