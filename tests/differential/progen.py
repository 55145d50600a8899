"""Random small disjunctive programs, written in orvex's input language and in
clingo's, for the differential test against clingo.

A program is a plain data structure (Program) built by generate(rng, features);
to_orvex() and to_clingo() render it. The feature switches decide which
constructs may occur:

  disj        disjunctive heads
  neg         default negation
  strongneg   true negation ("-p"; both systems drop answer sets with p and -p)
  constraints integrity constraints
  posrec      positive recursion (positive loops; with disj: head cycles)
  cmp         comparisons between variables and constants
  weak        weak constraints (weights in thousandths, levels 1..3)
  aggr        #count/#sum over predicates that are not recursive with the
              rule's head
  minmax      with aggr: #min and #max as well
  aggtuple    with aggr: aggregation over two variables ("#sum{Z,W : ...}"),
              the first one giving the weight
  agglayers   with aggr: three layers of predicates, aggregates in every
              layer over the layers below (so over predicates that are
              themselves defined through aggregates), in constraints over
              every predicate
  query       a ground query, answered by brave and cautious reasoning
  times       #times over weights (often 0) of the facts m(key, weight),
              conditioned on a choice s(X)/t(X) for every key: in rules
              and constraints of their own and, with aggr, among the
              other aggregates; clingo has no product, so to_clingo()
              writes each #times as a chain over its possible elements

Programs stay tiny (at most 8 predicates, domains of 2 or 3 integers, up to
5 with times) so that clingo can enumerate every answer set.
"""

from dataclasses import dataclass, field
import itertools

ALL_FEATURES = ("disj", "neg", "strongneg", "constraints", "posrec", "cmp",
                "weak", "aggr", "minmax", "aggtuple", "agglayers", "query", "times")

# Predicate names; "v", "not" and "non" are keywords of the input language.
NAMES = ("a", "b", "c", "e", "f", "g", "h", "k")
DOMAIN_PRED = "d"
EDB_PRED = "r"
VARS = ("X", "Y")
# aggregation variables of the (at most two) aggregates of one body
AGG_VARS = (("Z", "W"), ("U", "V"))
# weights of #times: m(key, weight), the key from the domain
WEIGHT_PRED = "m"
TIMES_WEIGHTS = (0, 1, 2, 3)
TIMES_WEIGHTS_DRAWN = (0, 0, 0, 1, 2, 3)
# the key variable of a #times beside each single aggregation variable
TIMES_KEYS = {"Z": "U", "W": "V"}
# a choice between the two for every key, which no other rule derives
KEY_PREDS = ("s", "t")


@dataclass(frozen=True)
class Atom:
    pred: str
    args: tuple = ()
    strong: bool = False  # true negation

    def text(self, subst=None):
        """Canonical text as both systems print it: -p(1,2)."""
        name = ("-" if self.strong else "") + self.pred
        if not self.args:
            return name
        vals = []
        for a in self.args:
            if isinstance(a, str):
                a = subst[a] if subst is not None else a
            vals.append(str(a))
        return name + "(" + ",".join(vals) + ")"

    def variables(self):
        return [a for a in self.args if isinstance(a, str)]


@dataclass
class Lit:
    """kind 'atom' (atom, naf), 'cmp' (op, left, right) or 'agg'."""
    kind: str
    naf: bool = False
    atom: Atom = None
    op: str = ""
    left: object = None
    right: object = None
    # aggregates
    func: str = ""
    aggvar: str = ""         # "Z", or "Z,W" for a tuple
    elems: list = field(default_factory=list)   # list of Lit (atoms only)
    form: str = ""           # 'right' (A op t), 'left' (t op A), 'both'
    lop: str = ""
    lval: int = 0
    uop: str = ""
    uval: int = 0

    def outer_variables(self):
        if self.kind == "atom":
            return self.atom.variables()
        if self.kind == "cmp":
            return [t for t in (self.left, self.right) if isinstance(t, str)]
        # variables of the elements other than the aggregation variable
        out = []
        for e in self.elems:
            out += [v for v in e.atom.variables() if v not in self.aggvar.split(",")]
        return out


@dataclass
class Rule:
    head: list          # list of Atom
    body: list          # list of Lit


@dataclass
class Weak:
    body: list
    weight: int         # thousandths
    level: int
    tag: str


@dataclass
class Program:
    features: frozenset
    domain: list
    facts: list = field(default_factory=list)        # list of Atom
    kept_facts: list = field(default_factory=list)   # facts a construct relies on
    disj_facts: list = field(default_factory=list)   # list of list of Atom
    rules: list = field(default_factory=list)
    constraints: list = field(default_factory=list)  # list of body lists
    weaks: list = field(default_factory=list)
    weight_format: int = 4    # 1 none, 2 level only, 3 weight only, 4 both
    query: list = field(default_factory=list)        # list of (Atom, naf)
    style: dict = field(default_factory=dict)        # spelling choices


# ---------------------------------------------------------------- generation

class _Gen:
    def __init__(self, rng, features):
        self.rng = rng
        self.f = frozenset(features)

    def on(self, name):
        return name in self.f

    def generate(self):
        rng = self.rng
        # #times: up to five keys, so that several elements 0 can be open
        size = rng.randint(2, 5) if self.on("times") else rng.randint(2, 3)
        dom = list(range(1, size + 1))
        p = Program(features=self.f, domain=dom)
        self.p = p
        self.dom = dom

        n = rng.randint(4, 6) if self.on("agglayers") else rng.randint(3, 5)
        self.preds = list(NAMES[:n])
        self.arity = {}
        for name in self.preds:
            self.arity[name] = rng.choices([0, 1, 2], [3, 5, 2 if size == 2 else 1])[0]
        self.arity[DOMAIN_PRED] = 1
        self.arity[EDB_PRED] = rng.choice([1, 1, 2])
        if self.on("times"):
            for name in KEY_PREDS:
                self.arity[name] = 1
        # aggregates only look at the lower layer; rules of the lower layer
        # never mention the upper one, so no aggregate is recursive
        self.layers = []
        if self.on("aggr") and self.on("agglayers"):
            # aggregates of a layer range over the layers below it
            mid = 2 + (n - 2) // 2
            self.layers = [self.preds[:2], self.preds[2:mid], self.preds[mid:]]
            self.lower = self.layers[0]
            self.upper = self.preds[2:]
        elif self.on("aggr"):
            cut = (n + 1) // 2
            self.lower = self.preds[:cut]
            self.upper = self.preds[cut:]
        else:
            self.lower = self.preds
            self.upper = []

        for v in dom:
            p.facts.append(Atom(DOMAIN_PRED, (v,)))
        tuples = list(itertools.product(dom, repeat=self.arity[EDB_PRED]))
        edb = [t for t in tuples if rng.random() < 0.5] or [rng.choice(tuples)]
        for t in edb:
            p.facts.append(Atom(EDB_PRED, t))
        if self.on("times"):
            self.add_weights()

        for _ in range(rng.randint(0, 2)):
            name = rng.choice(self.preds)
            p.facts.append(self.ground_atom(name, strong=self.on("strongneg") and rng.random() < 0.3))
        if self.on("disj") and rng.random() < 0.5:
            heads = rng.sample(self.preds, 2)
            fact = [self.ground_atom(h) for h in heads]
            if fact[0] != fact[1]:
                p.disj_facts.append(fact)

        self.add_guesses()
        if self.on("times"):
            self.add_key_choice()
        for _ in range(rng.randint(2, 6)):
            layer = self.lower
            if self.layers:
                layer = rng.choice(self.layers)
            elif self.upper and rng.random() < 0.5:
                layer = self.upper
            self.add_rule(layer)
        if self.on("posrec") and rng.random() < 0.6:
            self.add_loop()
        if self.on("times"):
            self.add_times_rules()

        if self.on("constraints"):
            for _ in range(rng.choice([0, 1, 1, 2])):
                body = self.gen_body(self.preds, None, rng.randint(1, 3), allow_agg=True,
                                     agg_pool=self.preds if self.layers else None)
                if not any(l.kind == "atom" and not l.naf and l.atom.pred in self.preds
                           for l in body):
                    # a constraint over the domain alone mostly kills everything
                    body.insert(0, Lit("atom", atom=self.atom(rng.choice(self.preds))))
                p.constraints.append(self.make_safe(body, []))

        # with #times, half of the programs keep all their answer sets
        if self.on("weak") and (not self.on("times") or rng.random() < 0.5):
            p.weight_format = rng.choice([1, 2, 3, 4, 4, 4])
            for i in range(rng.randint(1, 3)):
                body = self.gen_body(self.preds, None, rng.randint(1, 2), allow_agg=False)
                body = self.make_safe(body, [])
                weight, level = 1000, 1
                if p.weight_format in (3, 4):
                    weight = rng.choice([0, 1000, 1000, 2000, 3000, 500, 1500, 2250, 1050])
                if p.weight_format in (2, 4):
                    level = rng.choice([1, 1, 2, 3])
                p.weaks.append(Weak(body, weight, level, "w%d" % i))

        if self.on("query"):
            defined = sorted({a.pred for r in p.rules for a in r.head}
                             | {a.pred for a in p.facts if a.pred in self.preds}) or self.preds
            lits = []
            for _ in range(rng.randint(1, 2)):
                atom = self.ground_atom(rng.choice(defined),
                                        strong=self.on("strongneg") and rng.random() < 0.2)
                naf = self.on("neg") and rng.random() < 0.4
                if all(atom != a for a, _ in lits):
                    lits.append((atom, naf))
            lits.sort(key=lambda x: x[1])  # positive literals first
            p.query = lits

        p.style = {
            "disj": [rng.choice(["v", "v", "|", ";"]) for _ in range(64)],
            "not": [rng.choice(["not", "not", "not", "non"]) for _ in range(64)],
            "minus": [rng.choice(["-", "-", "~"]) for _ in range(64)],
            "arrow": [rng.choice([":-", ":-", ":-", "<-"]) for _ in range(64)],
            "neq": [rng.choice(["!=", "<>"]) for _ in range(64)],
        }
        return p

    # -- pieces

    def ground_atom(self, name, strong=False):
        args = tuple(self.rng.choice(self.dom) for _ in range(self.arity[name]))
        return Atom(name, args, strong)

    def term(self, const_prob=0.25):
        if self.rng.random() < const_prob:
            return self.rng.choice(self.dom)
        return self.rng.choice(VARS)

    def atom(self, name, strong=False):
        return Atom(name, tuple(self.term() for _ in range(self.arity[name])), strong)

    def add_weights(self):
        """Facts m(key, weight) for #times: zeros often, so that the product
        turns on whether an element 0 is in; a key may have two weights."""
        rng = self.rng
        self.arity[WEIGHT_PRED] = 2
        for key in self.dom:
            if rng.random() < 0.15:
                continue
            weights = {rng.choice(TIMES_WEIGHTS_DRAWN) for _ in range(rng.choice([1, 1, 2]))}
            for w in sorted(weights):
                self.p.facts.append(Atom(WEIGHT_PRED, (key, w)))

    def add_rule(self, layer):
        rng = self.rng
        nhead = 1
        if self.on("disj") and rng.random() < 0.45:
            nhead = min(len(layer), rng.choice([2, 2, 3]))
        heads = rng.sample(layer, nhead)
        head = []
        for name in heads:
            a = self.atom(name, strong=self.on("strongneg") and rng.random() < 0.3)
            if a not in head:
                head.append(a)
        agg_pool = None
        if self.layers:
            k = next(i for i, l in enumerate(self.layers) if l is layer)
            allowed = [q for l in self.layers[:k + 1] for q in l]
            agg_pool = [q for l in self.layers[:k] for q in l]
            allow_agg = True
        else:
            allowed = self.lower if layer is self.lower else self.preds
            allow_agg = layer is not self.lower
        if self.on("posrec"):
            pos_pool = list(allowed)
        else:
            # only predicates strictly before every head predicate: no positive cycle
            first = min(self.preds.index(h) for h in heads)
            pos_pool = [q for q in allowed if self.preds.index(q) < first]
        neg_pool = list(allowed)
        if rng.random() < 0.8:
            # "p :- not p" and the like mostly just kill every answer set
            neg_pool = [q for q in neg_pool if q not in heads]
        body = self.gen_body(pos_pool, neg_pool, rng.randint(0, 3),
                             allow_agg=allow_agg, agg_pool=agg_pool)
        self.p.rules.append(Rule(head, self.make_safe(body, head)))

    def add_guesses(self):
        """Rules that open a choice, so that programs tend to have several
        answer sets: an even negative loop, or a disjunction over the domain."""
        rng = self.rng
        kinds = []
        if self.on("neg"):
            kinds.append("even")
        if self.on("disj"):
            kinds.append("disj")
        if not kinds:
            return
        for _ in range(rng.choice([1, 1, 2])):
            layer = self.lower if not self.upper or rng.random() < 0.7 else self.upper
            if len(layer) < 2:
                continue
            x, y = rng.sample(layer, 2)
            ax = Atom(x, tuple(rng.choice(VARS[:1] + tuple(self.dom)) if i == 0 else "X"
                               for i in range(self.arity[x])),
                      self.on("strongneg") and rng.random() < 0.2)
            ay = Atom(y, tuple("X" for _ in range(self.arity[y])))
            if rng.choice(kinds) == "disj":
                head = [ax, ay]
                self.p.rules.append(Rule(head, self.make_safe([], head)))
            else:
                self.p.rules.append(Rule([ax], self.make_safe([Lit("atom", naf=True, atom=ay)], [ax])))
                self.p.rules.append(Rule([ay], self.make_safe([Lit("atom", naf=True, atom=ax)], [ay])))

    def add_key_choice(self):
        """s(X) or t(X) for every X, by a disjunction or an even loop: the
        elements of a #times over them stay open until the search decides
        them, one key after another."""
        a, b = (Atom(q, ("X",)) for q in KEY_PREDS)
        dom = Lit("atom", atom=Atom(DOMAIN_PRED, ("X",)))
        if self.on("disj") and self.rng.random() < 0.5:
            self.p.rules.append(Rule([a, b], [dom]))
        else:
            self.p.rules.append(Rule([a], [dom, Lit("atom", naf=True, atom=b)]))
            self.p.rules.append(Rule([b], [dom, Lit("atom", naf=True, atom=a)]))

    def add_times_rules(self):
        """Rules whose body is just a #times, and constraints with one: what
        the product derives is seen in the answer sets, not hidden by the
        other literals of a random body."""
        rng = self.rng
        for i in range(rng.randint(1, 4)):
            lit = self.gen_times(*AGG_VARS[i % 2][::-1],
                                 [q for q in self.lower if self.arity[q] >= 1] + [EDB_PRED])
            roll = rng.random()
            if roll < 0.7 and self.upper:
                head = [self.atom(rng.choice(self.upper))]
                self.p.rules.append(Rule(head, self.make_safe([lit], head)))
            elif roll < 0.85:
                self.p.constraints.append(self.make_safe([lit], []))
            else:
                body = [lit, Lit("atom", atom=self.ground_atom(KEY_PREDS[0]))]
                self.p.constraints.append(self.make_safe(body, []))

    def add_loop(self):
        """Two rules that make two predicates of one layer depend positively
        on each other; with a disjunctive rule over both this is a head cycle."""
        rng = self.rng
        layer = self.lower if len(self.lower) >= 2 or not self.upper else self.upper
        if self.layers:
            # a loop across layers would make an aggregate recursive
            layer = rng.choice([l for l in self.layers if len(l) >= 2])
        if len(layer) < 2:
            return
        x, y = rng.sample(layer, 2)
        ax, ay = self.atom(x), self.atom(y)
        self.p.rules.append(Rule([ax], self.make_safe([Lit("atom", atom=ay)], [ax])))
        self.p.rules.append(Rule([ay], self.make_safe([Lit("atom", atom=ax)], [ay])))
        if self.on("disj") and rng.random() < 0.7:
            head = [self.atom(x), self.atom(y)]
            self.p.rules.append(Rule(head, self.make_safe([], head)))
        if self.layers and self.arity[x] == 1 and self.on("constraints"):
            # support of the loop that a choice can take away, and an
            # aggregate over it that must hold: the loop may stay open to
            # the leaves of the search
            ex = Atom(x, ("X",))
            body = self.gen_body(self.lower, None, 1, allow_agg=False)
            self.p.rules.append(Rule([ex], self.make_safe(body, [ex])))
            lit = Lit("agg", naf=True, func="#count", aggvar="Z",
                      elems=[Lit("atom", atom=Atom(x, ("Z",)))], form="right",
                      lop="<=", lval=rng.randint(1, len(self.dom) - 1))
            self.p.constraints.append([lit])

    def gen_body(self, pos_pool, neg_pool, n, allow_agg, agg_pool=None):
        rng = self.rng
        body = []
        if neg_pool is None:
            neg_pool = list(pos_pool)
        for _ in range(n):
            roll = rng.random()
            if self.on("neg") and roll < 0.35:
                name = rng.choice(neg_pool + [EDB_PRED])
                strong = self.on("strongneg") and name != EDB_PRED and rng.random() < 0.25
                body.append(Lit("atom", naf=True, atom=self.atom(name, strong)))
            elif self.on("cmp") and roll < 0.5:
                op = rng.choice(["<", "<=", ">", ">=", "!="])
                left = rng.choice(VARS)
                right = rng.choice([v for v in VARS if v != left] + self.dom)
                body.append(Lit("cmp", op=op, left=left, right=right))
            else:
                pool = pos_pool + [EDB_PRED]
                name = rng.choice(pool)
                strong = self.on("strongneg") and name != EDB_PRED and rng.random() < 0.25
                body.append(Lit("atom", atom=self.atom(name, strong)))
        if allow_agg and self.on("aggr"):
            aggvars = list(AGG_VARS) if self.on("aggtuple") else ["Z", "W"]
            for _ in range(rng.choice([0, 1, 1, 1, 2])):
                lit = self.gen_aggregate(aggvars.pop(0), agg_pool)
                if lit is not None:
                    body.append(lit)
        # no literal twice (orvex drops repetitions, clingo does too; keep it plain)
        out = []
        for lit in body:
            if lit not in out:
                out.append(lit)
        return out

    def gen_aggregate(self, z, pool=None):
        rng = self.rng
        w = None
        if isinstance(z, tuple):
            z, w = z
        lower = self.lower if pool is None else pool
        inner = [q for q in lower if self.arity[q] >= 1] + [EDB_PRED]
        if self.on("times") and rng.random() < 0.75:
            return self.gen_times(TIMES_KEYS[z] if w is None else w, z, inner)
        funcs = ["#count", "#count", "#sum"]
        if self.on("minmax"):
            funcs += ["#min", "#max"]
        func = rng.choice(funcs)
        if func in ("#min", "#max"):
            # #min and #max of an empty set differ between the two systems;
            # a fact keeps the set non-empty
            cands = [q for q in lower if self.arity[q] == 1]
            if not cands:
                func = "#count"
            else:
                name = rng.choice(cands)
                self.p.kept_facts.append(Atom(name, (rng.choice(self.dom),)))
                elems = [Lit("atom", atom=Atom(name, (z,)))]
        if func in ("#count", "#sum"):
            name = rng.choice(inner)
            ar = self.arity[name]
            pos = rng.randrange(ar)
            args = [z if i == pos else self.term(0.3) for i in range(ar)]
            strong = self.on("strongneg") and name != EDB_PRED and rng.random() < 0.2
            first = Atom(name, tuple(args), strong)
            elems = [Lit("atom", atom=first)]
            if rng.random() < 0.4:
                # second element literal: only variables bound by the first one
                name2 = rng.choice(inner)
                known = [a for a in first.args if isinstance(a, str)]
                args2 = []
                for _ in range(self.arity[name2]):
                    args2.append(rng.choice(known) if rng.random() < 0.7 else rng.choice(self.dom))
                if z not in args2:
                    args2[rng.randrange(len(args2))] = z
                naf = self.on("neg") and rng.random() < 0.6
                elems.append(Lit("atom", naf=naf, atom=Atom(name2, tuple(args2))))
        aggvar = z
        if w is not None and rng.random() < 0.6:
            aggvar = self.add_tuple_variable(elems, z, w, inner, func in ("#min", "#max"))
        top = len(self.dom) + 2 if func != "#sum" else sum(self.dom) + 1
        if "," in aggvar:
            top = 2 * top
        return self.guarded(func, aggvar, elems, top)

    def guarded(self, func, aggvar, elems, top):
        """The aggregate literal with random guards up to top."""
        rng = self.rng
        form = rng.choice(["right", "left", "both"])
        lit = Lit("agg", naf=self.on("neg") and rng.random() < 0.25, func=func,
                  aggvar=aggvar, elems=elems, form=form)
        if form == "both":
            lit.lop, lit.uop = rng.choice(["<", "<="]), rng.choice(["<", "<="])
            lo = rng.randint(0, top - 1)
            hi = rng.randint(lo, top)
            if lit.uop == "<" and hi == 0:
                hi = 1
            lit.lval, lit.uval = lo, hi
        else:
            lit.lop = rng.choice(["<", "<=", "=", ">=", ">"])
            lit.lval = rng.randint(0, top)
            # a strict upper guard of 0 is refused: "A < 0", "0 > A"
            strict_upper = (form == "right" and lit.lop == "<") or (form == "left" and lit.lop == ">")
            if strict_upper and lit.lval == 0:
                lit.lval = 1
        return lit

    def gen_times(self, key_var, z, inner):
        """#times{z,K : m(K,z), conditions on K}: the key K is the aggregate's
        own variable, X or Y (global when the rule binds it outside) or a
        constant; the conditions are atoms over the lower predicates, some
        of them negated, whose variables the weight literal binds (or
        positive ones that bind their own)."""
        rng = self.rng
        roll = rng.random()
        key = key_var if roll < 0.8 else rng.choice(VARS) if roll < 0.95 else rng.choice(self.dom)
        elems = [Lit("atom", atom=Atom(WEIGHT_PRED, (key, z)))]
        for _ in range(rng.choice([1, 1, 1, 2])):
            name = rng.choice(KEY_PREDS if rng.random() < 0.7 else inner)
            naf = self.on("neg") and rng.random() < 0.35
            args = []
            for _ in range(self.arity[name]):
                if isinstance(key, str) and rng.random() < 0.7:
                    args.append(key)
                elif naf:
                    args.append(rng.choice(self.dom))
                else:
                    args.append(self.term(0.5))
            strong = self.on("strongneg") and name != EDB_PRED and rng.random() < 0.2
            lit = Lit("atom", naf=naf, atom=Atom(name, tuple(args), strong))
            if lit not in elems:
                elems.append(lit)
        aggvar = z
        if key == key_var:
            # the pair counts every key apart; z alone multiplies the
            # distinct weights; with the key first, the key weighs
            roll = rng.random()
            aggvar = z + "," + key if roll < 0.7 else z if roll < 0.9 else key + "," + z
        return self.guarded("#times", aggvar, elems, 4)

    def add_tuple_variable(self, elems, z, w, inner, minmax):
        """Makes the aggregate range over the pair of z and w: w replaces an
        argument of the first element literal, or a further positive literal
        binds it. Returns the aggregation list ("Z,W" or "W,Z"; the first
        variable gives the weight)."""
        rng = self.rng
        first = elems[0].atom
        used = {v for e in elems[1:] for v in e.atom.variables()}
        others = [i for i, a in enumerate(first.args) if a != z and a not in used]
        if others and rng.random() < 0.5:
            args = list(first.args)
            args[rng.choice(others)] = w
            elems[0] = Lit("atom", atom=Atom(first.pred, tuple(args), first.strong))
        else:
            # #min and #max must keep their set non-empty: the domain then
            names = [DOMAIN_PRED, DOMAIN_PRED]
            if not minmax:
                names += [q for q in inner if self.arity[q] == 1]
            name = rng.choice(names)
            elems.insert(rng.randrange(len(elems) + 1), Lit("atom", atom=Atom(name, (w,))))
        return z + "," + w if rng.random() < 0.6 else w + "," + z

    def make_safe(self, body, head):
        """Binds every variable that needs it with the domain predicate."""
        bound = set()
        for lit in body:
            if lit.kind == "atom" and not lit.naf:
                bound.update(lit.atom.variables())
        need = []
        for a in head:
            need += a.variables()
        for lit in body:
            if lit.kind == "atom" and lit.naf:
                need += lit.atom.variables()
            elif lit.kind == "cmp":
                need += lit.outer_variables()
            elif lit.kind == "agg":
                # variables of an aggregate's elements are global when they
                # occur outside as well; bind some of them outside
                for v in lit.outer_variables():
                    if v not in bound and self.rng.random() < 0.5:
                        need.append(v)
        extra = []
        for v in need:
            if v not in bound:
                bound.add(v)
                extra.append(Lit("atom", atom=Atom(DOMAIN_PRED, (v,))))
        return extra + body if self.rng.random() < 0.5 else body + extra


def generate(rng, features):
    unknown = set(features) - set(ALL_FEATURES)
    if unknown:
        raise ValueError("unknown features: " + ", ".join(sorted(unknown)))
    return _Gen(rng, features).generate()


# ---------------------------------------------------------------- rendering

class _Style:
    def __init__(self, style):
        self.style = style
        self.count = {}

    def pick(self, key, default):
        seq = self.style.get(key)
        if not seq:
            return default
        i = self.count.get(key, 0)
        self.count[key] = i + 1
        return seq[i % len(seq)]


def _orvex_atom(a, st):
    name = a.pred
    if a.strong:
        name = st.pick("minus", "-") + name
    if a.args:
        name += "(" + ",".join(str(x) for x in a.args) + ")"
    return name


def _clingo_atom(a):
    return a.text()


def _guards(lit, inner):
    if lit.form == "right":
        return "%s %s %d" % (inner, lit.lop, lit.lval)
    if lit.form == "left":
        return "%d %s %s" % (lit.lval, lit.lop, inner)
    return "%d %s %s %s %d" % (lit.lval, lit.lop, inner, lit.uop, lit.uval)


def _lit(lit, orvex, st):
    if lit.kind == "atom":
        text = _orvex_atom(lit.atom, st) if orvex else _clingo_atom(lit.atom)
    elif lit.kind == "cmp":
        op = lit.op
        if op == "!=" and orvex:
            op = st.pick("neq", "!=")
        text = "%s %s %s" % (lit.left, op, lit.right)
    else:
        elems = ", ".join(_lit(e, orvex, st) for e in lit.elems)
        text = _guards(lit, "%s{%s : %s}" % (lit.func, lit.aggvar, elems))
    if lit.naf:
        text = (st.pick("not", "not") if orvex else "not") + " " + text
    return text


def _body(body, orvex, st):
    return ", ".join(_lit(l, orvex, st) for l in body)


def _weight_text(w):
    if w % 1000 == 0:
        return str(w // 1000)
    frac = "%03d" % (w % 1000)
    return "%d.%s" % (w // 1000, frac.rstrip("0"))


def to_orvex(p):
    st = _Style(p.style)
    out = []
    for a in p.facts + p.kept_facts:
        out.append(_orvex_atom(a, st) + ".")
    for heads in p.disj_facts:
        sep = st.pick("disj", "v")
        out.append((" %s " % sep).join(_orvex_atom(a, st) for a in heads) + ".")
    for r in p.rules:
        sep = st.pick("disj", "v")
        head = (" %s " % sep).join(_orvex_atom(a, st) for a in r.head)
        if r.body:
            out.append("%s %s %s." % (head, st.pick("arrow", ":-"), _body(r.body, True, st)))
        else:
            out.append(head + ".")
    for body in p.constraints:
        out.append(":- %s." % _body(body, True, st))
    for w in p.weaks:
        text = ":~ %s." % _body(w.body, True, st)
        if p.weight_format == 2:
            text += " [:%d]" % w.level
        elif p.weight_format == 3:
            text += " [%s:]" % _weight_text(w.weight)
        elif p.weight_format == 4:
            text += " [%s:%d]" % (_weight_text(w.weight), w.level)
        out.append(text)
    return "\n".join(out) + "\n"


def orvex_query(p):
    st = _Style(p.style)
    parts = [("%s " % st.pick("not", "not") if naf else "") + _orvex_atom(a, st)
             for a, naf in p.query]
    return ", ".join(parts) + "?\n"


def _body_variables(body):
    seen = []
    for lit in body:
        for v in lit.outer_variables():
            if v not in seen:
                seen.append(v)
    return seen


def _clingo_guards(lit, value):
    if lit.form == "right":
        return ["%s %s %d" % (value, lit.lop, lit.lval)]
    if lit.form == "left":
        return ["%d %s %s" % (lit.lval, lit.lop, value)]
    return ["%d %s %s" % (lit.lval, lit.lop, value), "%s %s %d" % (value, lit.uop, lit.uval)]


def _clingo_times(lit, outside, domain, aux):
    """The product as a chain over the possible elements of the #times
    literal, in rules appended to aux (the j-th chain's predicates end in
    j); returns the literal that replaces it. Element i multiplies the
    product of those before it by its weight when its conditions hold and
    keeps it otherwise (the empty product is 1). The chain is built for
    every value of the literal's global variables."""
    j = aux.count(None)
    aux.append(None)
    aggvars = lit.aggvar.split(",")
    weight_var = lit.elems[0].atom.args[1]
    glob = []
    for e in lit.elems:
        for v in e.atom.variables():
            if v in outside and v not in aggvars and v not in glob:
                glob.append(v)
    g = "".join(v + "," for v in glob)
    ranges = [TIMES_WEIGHTS if v == weight_var else domain for v in aggvars]
    cands = list(itertools.product(*ranges))
    a = ",".join(aggvars)
    for i, vals in enumerate(cands, 1):
        aux.append("times_el%d(%d,%s)." % (j, i, ",".join(str(x) for x in vals)))
    aux.append("times_in%d(%s%s) :- %s." % (j, g, a, _body(lit.elems, False, None)))
    start = ", ".join("%s(%s)" % (DOMAIN_PRED, v) for v in glob)
    aux.append("times_p%d(%s0,1)%s." % (j, g, " :- " + start if start else ""))
    aux.append("times_p%d(%sI,P*%s) :- times_p%d(%sI-1,P), times_el%d(I,%s), times_in%d(%s%s)."
               % (j, g, aggvars[0], j, g, j, a, j, g, a))
    aux.append("times_p%d(%sI,P) :- times_p%d(%sI-1,P), times_el%d(I,%s), not times_in%d(%s%s)."
               % (j, g, j, g, j, a, j, g, a))
    ok = "times_ok%d%s" % (j, "(%s)" % ",".join(glob) if glob else "")
    aux.append("%s :- %s." % (ok, ", ".join(["times_p%d(%s%d,P)" % (j, g, len(cands))]
                                             + _clingo_guards(lit, "P"))))
    return ("not " if lit.naf else "") + ok


def _clingo_body(body, head, domain, aux):
    if not any(l.kind == "agg" and l.func == "#times" for l in body):
        return _body(body, False, None)
    # a variable of the elements is global when it occurs outside every
    # aggregate of the rule
    outside = {v for a in head for v in a.variables()}
    for l in body:
        if l.kind != "agg":
            outside.update(l.outer_variables())
    return ", ".join(_clingo_times(l, outside, domain, aux) if l.kind == "agg" and l.func == "#times"
                     else _lit(l, False, None) for l in body)


def _shown(p):
    """#show directives for the program's own predicates (not the chains'
    auxiliary ones)."""
    atoms = list(p.facts) + list(p.kept_facts) + [a for h in p.disj_facts for a in h]
    for r in p.rules:
        atoms += r.head
    sigs = sorted({(a.strong, a.pred, len(a.args)) for a in atoms})
    return ["#show %s%s/%d." % ("-" if strong else "", pred, n) for strong, pred, n in sigs]


def to_clingo(p):
    out = []
    aux = []
    for a in p.facts + p.kept_facts:
        out.append(_clingo_atom(a) + ".")
    for heads in p.disj_facts:
        out.append(" ; ".join(_clingo_atom(a) for a in heads) + ".")
    for r in p.rules:
        head = " ; ".join(_clingo_atom(a) for a in r.head)
        if r.body:
            out.append("%s :- %s." % (head, _clingo_body(r.body, r.head, p.domain, aux)))
        else:
            out.append(head + ".")
    for body in p.constraints:
        out.append(":- %s." % _clingo_body(body, [], p.domain, aux))
    for w in p.weaks:
        # the tag and the body's variables make every ground instance count
        # on its own, as in orvex
        terms = [w.tag] + _body_variables(w.body)
        out.append(":~ %s. [%d@%d, %s]" % (_body(w.body, False, None), w.weight, w.level,
                                           ", ".join(terms)))
    if aux:
        out += [line for line in aux if line is not None] + _shown(p)
    return "\n".join(out) + "\n"


# ---------------------------------------------------------------- evaluation

def _holds(lit, model, subst):
    if lit.kind == "atom":
        inside = lit.atom.text(subst) in model
        return inside != lit.naf
    if lit.kind == "cmp":
        l = subst[lit.left] if isinstance(lit.left, str) else lit.left
        r = subst[lit.right] if isinstance(lit.right, str) else lit.right
        return {"<": l < r, "<=": l <= r, ">": l > r, ">=": l >= r, "!=": l != r}[lit.op]
    raise ValueError("aggregates are not evaluated here")


def weak_cost(p, model):
    """Cost of an answer set (a set of atom texts) as {level: thousandths},
    without zero entries."""
    cost = {}
    for w in p.weaks:
        vs = _body_variables(w.body)
        for values in itertools.product(p.domain, repeat=len(vs)):
            subst = dict(zip(vs, values))
            if all(_holds(l, model, subst) for l in w.body):
                cost[w.level] = cost.get(w.level, 0) + w.weight
    return {l: c for l, c in cost.items() if c}


def cost_less(a, b):
    top = max(list(a) + list(b) + [0])
    for l in range(top, 0, -1):
        if a.get(l, 0) != b.get(l, 0):
            return a.get(l, 0) < b.get(l, 0)
    return False


def query_holds(p, model):
    return all((a.text() in model) != naf for a, naf in p.query)
