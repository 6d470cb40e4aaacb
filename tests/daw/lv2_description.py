#!/usr/bin/python3
"""Sums up what an LV2 host (lilv) reads about a plug-in, from the N-Triples
of `lv2info -p` passed through sordi:

  lv2_description.py PLUGIN_URI FILE.nt

prints one line per port, "port INDEX SYMBOL TYPE... [supports EVENT...]"
in index order."""
import re
import sys

TRIPLE = re.compile(r'^(\S+) <([^>]+)> (.+) \.$')


def local_name(node):
    """The part of a URI node after its last '#', '/' or ':'; a literal's text."""
    text = node.strip("<>").split("^^")[0].strip('"')
    return re.split(r"[#/:]", text)[-1]


def main():
    plugin, path = "<" + sys.argv[1] + ">", sys.argv[2]
    by_subject = {}
    with open(path) as f:
        for line in f:
            match = TRIPLE.match(line.strip())
            if match:
                subject, predicate, obj = match.groups()
                by_subject.setdefault(subject, []).append((local_name(predicate), obj))
    properties = by_subject.get(plugin, [])
    ports = []
    for predicate, port in properties:
        if predicate == "port":
            facts = by_subject.get(port, [])
            values = {p: [local_name(o) for q, o in facts if q == p] for p in ("index", "symbol", "type", "supports")}
            line = f"port {values['index'][0]} {values['symbol'][0]} " + " ".join(sorted(values["type"]))
            if values["supports"]:
                line += " supports " + " ".join(sorted(values["supports"]))
            ports.append((int(values["index"][0]), line))
    for _, line in sorted(ports):
        print(line)


if __name__ == "__main__":
    main()
