#!/usr/bin/env python3
"""Inputs of the generator benchmark (fixed seeds), in this system's syntax
(.dl) and clingo's (.lp), made by the search and checker generators.

    gen.py OUTDIR
"""
import importlib.util
import os
import subprocess
import sys

here = os.path.dirname(os.path.abspath(__file__))


def load(topic):
    spec = importlib.util.spec_from_file_location(topic + "_gen", os.path.join(here, "..", topic, "gen.py"))
    mod = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(mod)
    return mod


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    search = load("search")
    search.queens(out, 20)
    search.colouring(out, 300, 2.3, 2)
    search.hamiltonian(out, 120, 3, 5)
    for suffix in (".dl", ".lp"):
        subprocess.check_call([sys.executable, os.path.join(here, "..", "checker", "gen.py"), "companies", "30",
                               os.path.join(out, "companies-30" + suffix)])

if __name__ == "__main__":
    main()
