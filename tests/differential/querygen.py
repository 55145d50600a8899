"""Random query programs for the differential test of query answering
(brave and cautious reasoning, ground and non-ground queries) under the
Magic Sets and subsumption options.

A program has one IDB predicate per layer. Positive body atoms only read
predicates of the same layer or below, so positive recursion stays inside
one predicate and no value grows without end: rules that build functional
terms in the head, or that put the result of an arithmetic literal into
the head, never read their own predicate (or filter the result through the
domain). Default negation may read any predicate: below the rule's layer
it is stratified, otherwise it may form even and odd loops. Functional
terms ("f" of one argument, "g" of two) occur in facts, body patterns,
heads and queries, nested at most twice.

Terms: an int is an integer constant, a str a variable, a tuple
(functor, arg, ...) a functional term. Both systems read the same text.
"""

from dataclasses import dataclass, field

DOMAIN = (1, 2, 3)
IDB = ("p", "q", "r", "s", "u")
VARS = ("X", "Y", "Z", "W")
MAX_DEPTH = 2


@dataclass
class Lit:
    """kind 'atom' (pred, args, naf), 'arith' (op, left, right, result)
    or 'cmp' (op, left, right)."""
    kind: str
    pred: str = ""
    args: tuple = ()
    naf: bool = False
    op: str = ""
    left: object = None
    right: object = None
    result: object = None


@dataclass
class Rule:
    head: tuple          # (pred, args)
    body: list


@dataclass
class QueryProgram:
    facts: list = field(default_factory=list)   # (pred, args)
    rules: list = field(default_factory=list)
    query: list = field(default_factory=list)   # list of Lit (atoms)
    ground: bool = True


# ---------------------------------------------------------------- terms

def term_text(t):
    if isinstance(t, tuple):
        return t[0] + "(" + ",".join(term_text(a) for a in t[1:]) + ")"
    return str(t)


def atom_text(pred, args):
    return pred + ("(" + ",".join(term_text(a) for a in args) + ")" if args else "")


def term_vars(t, out):
    if isinstance(t, str):
        if t not in out:
            out.append(t)
    elif isinstance(t, tuple):
        for a in t[1:]:
            term_vars(a, out)
    return out


def depth(t):
    return 1 + max(depth(a) for a in t[1:]) if isinstance(t, tuple) else 0


def parse_term(text, pos=0):
    """Reads a ground term as both systems print it; returns (term, end)."""
    j = pos
    while j < len(text) and text[j] not in "(),":
        j += 1
    name = text[pos:j]
    if j < len(text) and text[j] == "(":
        args = []
        j += 1
        while True:
            a, j = parse_term(text, j)
            args.append(a)
            if text[j] == ",":
                j += 1
                continue
            j += 1  # ")"
            break
        return (name,) + tuple(args), j
    try:
        return int(name), j
    except ValueError:
        return name, j


def parse_atom(text):
    t, _ = parse_term(text)
    return (t[0], t[1:]) if isinstance(t, tuple) else (t, ())


def match(pattern, value, subst):
    """Extends subst so that pattern equals value; None when impossible."""
    if isinstance(pattern, str) and pattern[:1].isupper():
        if pattern in subst:
            return subst if subst[pattern] == value else None
        s = dict(subst)
        s[pattern] = value
        return s
    if isinstance(pattern, tuple):
        if not isinstance(value, tuple) or len(value) != len(pattern) or value[0] != pattern[0]:
            return None
        for p, v in zip(pattern[1:], value[1:]):
            subst = match(p, v, subst)
            if subst is None:
                return None
        return subst
    return subst if pattern == value else None


def substitute(t, subst):
    if isinstance(t, str):
        return subst[t]
    if isinstance(t, tuple):
        return (t[0],) + tuple(substitute(a, subst) for a in t[1:])
    return t


# ---------------------------------------------------------------- generation

class _Gen:
    def __init__(self, rng):
        self.rng = rng

    def generate(self):
        rng = self.rng
        p = QueryProgram()
        self.p = p
        n = rng.randint(3, 5)
        self.preds = list(IDB[:n])
        self.arity = {name: rng.choice([1, 1, 2]) for name in self.preds}
        self.arity.update({"d": 1, "e": 2, "t": 1})
        # deepest functional term a predicate may hold
        self.depth = {"d": 0, "e": 0, "t": 0}
        for v in DOMAIN:
            p.facts.append(("d", (v,)))
        for a in DOMAIN:
            for b in DOMAIN:
                if rng.random() < 0.35:
                    p.facts.append(("e", (a, b)))
        for _ in range(rng.randint(1, 3)):
            t = self.ground_term(rng.randint(1, MAX_DEPTH))
            if ("t", (t,)) not in p.facts:
                p.facts.append(("t", (t,)))
                self.depth["t"] = max(self.depth["t"], depth(t))
        self.unstratified = rng.random() < 0.4
        for i, name in enumerate(self.preds):
            self.depth[name] = 0
            for k in range(rng.randint(1, 3)):
                self.add_rule(i, recursive=k > 0 and rng.random() < 0.5)
            if rng.random() < 0.3:
                p.facts.append((name, tuple(self.ground_term(rng.choice([0, 0, 1])) for _ in range(self.arity[name]))))
        self.make_query()
        return p

    def ground_term(self, d):
        rng = self.rng
        if d <= 0:
            return rng.choice(DOMAIN)
        if rng.random() < 0.6:
            return ("f", self.ground_term(d - 1))
        return ("g", self.ground_term(d - 1), rng.choice(DOMAIN))

    def body_arg(self, bound, fresh):
        rng = self.rng
        roll = rng.random()
        if roll < 0.15:
            return rng.choice(DOMAIN)
        if roll < 0.25:
            return ("f", rng.choice(VARS))
        return rng.choice(VARS)

    def add_rule(self, layer, recursive):
        rng = self.rng
        head_pred = self.preds[layer]
        body = []
        lower = self.preds[:layer]
        pool = ["d", "e", "t", "e"] + lower
        count = rng.randint(1, 3)
        for k in range(count):
            if recursive and k == 0:
                name = head_pred
            else:
                name = rng.choice(pool)
            body.append(Lit("atom", name, tuple(self.body_arg(None, None) for _ in range(self.arity[name]))))
        bound = []
        for l in body:
            for a in l.args:
                term_vars(a, bound)
        if not bound:
            body.append(Lit("atom", "d", ("X",)))
            bound.append("X")
        # deepest value a variable may take
        vdepth = max(self.depth[l.pred] for l in body)
        arith_result = None
        if rng.random() < 0.4:
            op = rng.choice(["+", "+", "*"])
            left = rng.choice(bound)
            right = rng.choice(bound + [1, 2])
            if op == "*" and right == 1:
                # clingo's grounder rewrites T * 1 to T, also where T is a
                # functional term, which has no product here.
                right = 2
            free = [v for v in VARS if v not in bound]
            if free and rng.random() < 0.8:
                res = free[0]
                arith_result = res
            else:
                res = rng.choice(bound)
            body.append(Lit("arith", op=op, left=left, right=right, result=res))
            if res not in bound:
                bound.append(res)
            if recursive and arith_result:
                # values read from the rule's own predicate must not grow
                body.append(Lit("atom", "d", (arith_result,)))
        if rng.random() < 0.3:
            # the two systems order functional terms differently: order
            # comparisons only between variables that hold integers
            ints = [a for l in body if l.kind == "atom" and l.pred in ("d", "e") for a in l.args
                    if isinstance(a, str)]
            op = rng.choice(["<", "<=", ">", ">=", "!=", "="])
            if op not in ("!=", "="):
                cands = ints
            else:
                cands = bound
            if cands:
                left = rng.choice(cands)
                right = rng.choice([v for v in cands if v != left] + list(DOMAIN))
                body.append(Lit("cmp", op=op, left=left, right=right))
        if rng.random() < 0.45:
            if self.unstratified:
                name = rng.choice(self.preds)
            else:
                name = rng.choice(lower + ["e", "t"])
            args = tuple(rng.choice(bound + list(DOMAIN[:1])) for _ in range(self.arity[name]))
            body.append(Lit("atom", name, args, naf=True))
        # the head
        args = []
        built = 0
        for _ in range(self.arity[head_pred]):
            roll = rng.random()
            if not recursive and roll < 0.3 and vdepth < MAX_DEPTH:
                v = rng.choice(bound)
                if vdepth == 0 and rng.random() < 0.3:
                    t = ("f", ("g", v, rng.choice(bound)))
                elif rng.random() < 0.5:
                    t = ("f", v)
                else:
                    t = ("g", v, rng.choice(bound + [1]))
                args.append(t)
                built = max(built, vdepth + depth(t))
            elif roll < 0.4:
                args.append(rng.choice(DOMAIN))
            else:
                args.append(rng.choice(bound))
        rng.shuffle(body)
        self.depth[head_pred] = max(self.depth[head_pred], vdepth, built)
        self.p.rules.append(Rule((head_pred, tuple(args)), body))

    def make_query(self):
        rng = self.rng
        p = self.p
        defined = [r.head for r in p.rules]
        ground = rng.random() < 0.5
        p.ground = ground
        lits = []
        for k in range(rng.randint(1, 2)):
            pred, args = rng.choice(defined)
            if ground:
                # a head instance: often an atom that can be derived
                subst = {}
                out = []
                for a in args:
                    for v in term_vars(a, []):
                        subst.setdefault(v, rng.choice(DOMAIN))
                    out.append(substitute(a, subst))
                naf = k > 0 and rng.random() < 0.4
                if all(l.pred != pred or l.args != tuple(out) for l in lits):
                    lits.append(Lit("atom", pred, tuple(out), naf=naf))
            else:
                out = []
                for a in args:
                    roll = rng.random()
                    if isinstance(a, tuple) and roll < 0.5:
                        out.append((a[0],) + tuple(rng.choice(VARS[:2]) for _ in a[1:]))
                    elif roll < 0.3:
                        out.append(rng.choice(DOMAIN))
                    else:
                        out.append(rng.choice(VARS[:3]))
                if all(l.pred != pred or l.args != tuple(out) for l in lits):
                    lits.append(Lit("atom", pred, tuple(out)))
        if not ground and not any(term_vars(a, []) for l in lits for a in l.args):
            p.ground = True
        p.query = lits


def generate(rng):
    return _Gen(rng).generate()


# ---------------------------------------------------------------- rendering

def _lit_text(l):
    if l.kind == "atom":
        return ("not " if l.naf else "") + atom_text(l.pred, l.args)
    if l.kind == "arith":
        return "%s = %s %s %s" % (term_text(l.result), term_text(l.left), l.op, term_text(l.right))
    return "%s %s %s" % (term_text(l.left), l.op, term_text(l.right))


def program_text(p):
    out = [atom_text(pred, args) + "." for pred, args in p.facts]
    for r in p.rules:
        out.append("%s :- %s." % (atom_text(*r.head), ", ".join(_lit_text(l) for l in r.body)))
    return "\n".join(out) + "\n"


def query_text(p):
    return ", ".join(_lit_text(l) for l in p.query) + "?\n"


def query_variables(p):
    out = []
    for l in p.query:
        for a in l.args:
            term_vars(a, out)
    return out


def query_answers(p, model):
    """The tuples of the query's variables that make it true in the answer
    set (a set of atom texts)."""
    atoms = {}
    for text in model:
        pred, args = parse_atom(text)
        atoms.setdefault(pred, []).append(args)
    substs = [{}]
    for l in sorted(p.query, key=lambda l: l.naf):
        nxt = []
        for s in substs:
            if l.naf:
                if atom_text(l.pred, tuple(substitute(a, s) for a in l.args)) not in model:
                    nxt.append(s)
                continue
            for args in atoms.get(l.pred, []):
                if len(args) != len(l.args):
                    continue
                t = s
                for pat, val in zip(l.args, args):
                    t = match(pat, val, t)
                    if t is None:
                        break
                if t is not None:
                    nxt.append(t)
        substs = nxt
    names = query_variables(p)
    return {tuple(s[v] for v in names) for s in substs}


def ground_literals_hold(p, model):
    for l in p.query:
        if not any(term_vars(a, []) for a in l.args):
            if (atom_text(l.pred, l.args) in model) == l.naf:
                return False
    return True


def rule_is_safe(head, body):
    bound = []
    for l in body:
        if l.kind == "atom" and not l.naf:
            for a in l.args:
                term_vars(a, bound)
    changed = True
    while changed:
        changed = False
        for l in body:
            if l.kind == "arith" and all(v in bound for v in term_vars(l.left, []) + term_vars(l.right, [])):
                for v in term_vars(l.result, []):
                    if v not in bound:
                        bound.append(v)
                        changed = True
    need = []
    for a in head[1]:
        term_vars(a, need)
    for l in body:
        if l.kind == "atom" and l.naf:
            for a in l.args:
                term_vars(a, need)
        elif l.kind == "cmp":
            term_vars(l.left, need)
            term_vars(l.right, need)
        elif l.kind == "arith":
            for t in (l.left, l.right, l.result):
                term_vars(t, need)
    return all(v in bound for v in need)
