#!/usr/bin/env python3
"""Inputs of the generator benchmark (fixed seeds), in this system's syntax
(.dl) and clingo's (.lp), made by the search and checker generators, and
strategic-30.dl, a fixed strategic-companies instance (30 companies, 60
products of four producers each, 15 control relations) kept beside this
file.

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
    with open(os.path.join(here, "strategic-30.dl")) as f:
        strategic = f.read()
    for suffix, text in ((".dl", strategic), (".lp", strategic.replace(") v strat(", ") ; strat("))):
        with open(os.path.join(out, "strategic-30" + suffix), "w") as f:
            f.write(text)

if __name__ == "__main__":
    main()
