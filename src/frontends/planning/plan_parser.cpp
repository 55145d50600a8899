// Scanner and recursive-descent parser of planning files.
#include <cctype>
#include <iostream>
#include <sstream>

#include "frontends/planning/planning.h"
#include "parser/parser.h"
#include "program/options.h"
#include "program/rule.h"

namespace {

// The scanner hands the parser one of these at a time. Tokens that share a kind, such as the
// comparisons, are told apart by the token text.
enum TOKEN_KIND {
    TK_EOF,
    TK_ERROR,
    TK_ID,
    TK_NUM,
    TK_ACTIONS,
    TK_FLUENTS,
    TK_INITIALLY,
    TK_ALWAYS,
    TK_GOAL,
    TK_CAUSED,
    TK_IF,
    TK_AFTER,
    TK_NONEXECUTABLE,
    TK_EXECUTABLE,
    TK_FORBIDDEN,
    TK_INERTIAL,
    TK_DEFAULT,
    TK_TOTAL,
    TK_REQUIRES,
    TK_COSTS,
    TK_WHERE,
    TK_NOCONCURRENCY,
    TK_SECUREPLAN,
    TK_TIME,
    TK_FALSE,
    TK_NOT,
    TK_MINUS,
    TK_COMPARISON,  // text holds the comparison's name
    TK_ASSIGN,      // "="
    TK_PLUS,
    TK_TIMES,
    TK_COMMA,
    TK_DOT,
    TK_COLON,
    TK_QUESTION,
    TK_LPAREN,
    TK_RPAREN,
    TK_UNDERSCORE,
    TK_MAXINT,
    TK_INT,
    TK_SUCC,
    TK_BAR,
};

struct KEYWORD {
    const char* text;
    TOKEN_KIND kind;
};
// Matched against whole words and with case, so "iffy" stays an identifier. Two entries may share
// a kind: "non" reads as "not", and "False" as "false".
const KEYWORD KEYWORDS[] = {
    {"actions", TK_ACTIONS},     {"fluents", TK_FLUENTS},         {"initially", TK_INITIALLY},
    {"always", TK_ALWAYS},       {"goal", TK_GOAL},               {"caused", TK_CAUSED},
    {"if", TK_IF},               {"after", TK_AFTER},             {"nonexecutable", TK_NONEXECUTABLE},
    {"executable", TK_EXECUTABLE}, {"forbidden", TK_FORBIDDEN},   {"inertial", TK_INERTIAL},
    {"default", TK_DEFAULT},     {"total", TK_TOTAL},             {"requires", TK_REQUIRES},
    {"costs", TK_COSTS},         {"where", TK_WHERE},             {"noConcurrency", TK_NOCONCURRENCY},
    {"securePlan", TK_SECUREPLAN}, {"time", TK_TIME},             {"false", TK_FALSE},
    {"False", TK_FALSE},         {"not", TK_NOT},                 {"non", TK_NOT},
};

// For errors that leave the grammar intact: the message is counted and parsing goes on, so one run
// can report several. syntaxError, in contrast, gives up on the rest of the text.
void countedError(const std::string& message) {
    reportParseError(message);
    ++PARSE_ERROR_COUNT;
}

bool languageC() { return PLANNING_LANGUAGE_C; }

// Recursive descent with one token of lookahead, held in kind_ and tokenText_. Each parse method
// starts at its first token and leaves the first token it did not use; a false result means that a
// syntax error has been raised and the caller just returns.
class PLAN_PARSER {
public:
    // Reads the first token, since each parse method expects one to be current already.
    explicit PLAN_PARSER(const std::string& text) : text_(text) { advance(); }

    // Runs through the sections in whatever order they come. A section ends at the first token
    // that cannot start another of its entries; that token must then open a new section, or it is
    // a syntax error.
    void parseFile() {
        while (ok_ && kind_ != TK_EOF) {
            switch (kind_) {
            case TK_ACTIONS:
            case TK_FLUENTS:
                // Set before the entries are parsed, because parseDeclaration reads it.
                DECLARING_FLUENTS = kind_ == TK_FLUENTS;
                advance();
                if (!expect(TK_COLON)) return;
                // The section must hold at least one entry; an empty one is a syntax error.
                if (!startsLiteral()) return syntaxError();
                while (ok_ && startsLiteral()) {
                    parseDeclaration();
                    afterDot();
                }
                break;
            case TK_INITIALLY:
            case TK_ALWAYS:
                // A global that stays in force for the whole section, so it has to be set before
                // the first statement adds its rule.
                IN_INITIAL_SECTION = kind_ == TK_INITIALLY;
                advance();
                if (!expect(TK_COLON)) return;
                if (!startsStatement()) return syntaxError();
                while (ok_ && startsStatement()) {
                    parseStatement();
                    afterDot();
                }
                break;
            case TK_GOAL:
                advance();
                if (!expect(TK_COLON)) return;
                parseGoal();
                break;
            default:
                return syntaxError();
            }
        }
    }

private:
    // --- scanner ---
    void scanError(const std::string& message) {
        countedError(message);
        // No grammar rule accepts this kind, so the parser stops with a syntax error as soon as it
        // looks at the token.
        kind_ = TK_ERROR;
    }

    // Moves to the next token and overwrites kind_ and tokenText_. Whoever needs the text of the
    // current token must copy it before calling this.
    void advance() {
        tokenText_.clear();
        // Skips blanks, line ends and comments while keeping the line count. A "%" comment stops
        // in front of its newline, so the next round counts that line; "\r\n" counts as one line
        // end.
        for (;;) {
            if (pos_ >= text_.size()) {
                kind_ = TK_EOF;
                return;
            }
            char c = text_[pos_];
            if (c == ' ' || c == '\t') {
                ++pos_;
            } else if (c == '\n') {
                ++pos_;
                ++CURRENT_LINE;
            } else if (c == '\r' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '\n') {
                pos_ += 2;
                ++CURRENT_LINE;
            } else if (c == '%') {
                while (pos_ < text_.size() && text_[pos_] != '\n') ++pos_;
            } else {
                break;
            }
        }
        char c = text_[pos_];
        if (std::isalpha(static_cast<unsigned char>(c))) {
            size_t start = pos_;
            while (pos_ < text_.size() &&
                   (std::isalnum(static_cast<unsigned char>(text_[pos_])) || text_[pos_] == '_'))
                ++pos_;
            // Keywords keep their text as well; only the kind tells them from identifiers.
            tokenText_ = text_.substr(start, pos_ - start);
            kind_ = TK_ID;
            for (const KEYWORD& k : KEYWORDS)
                if (tokenText_ == k.text) kind_ = k.kind;
            return;
        }
        if (std::isdigit(static_cast<unsigned char>(c))) {
            size_t start = pos_;
            while (pos_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[pos_]))) ++pos_;
            tokenText_ = text_.substr(start, pos_ - start);
            // Checked before any conversion, since the parser later passes the text to std::stoi,
            // which throws on values beyond int.
            if (tokenText_.size() > MAX_NUMBER_DIGITS)
                return scanError("numeric constant " + tokenText_ + " is too long");
            kind_ = TK_NUM;
            return;
        }
        if (c == '"') {
            size_t end = text_.find('"', pos_ + 1);
            // A quoted string becomes an identifier with its quotes kept. An empty or unclosed one
            // is not taken here and ends up as an error on the quote character.
            if (end != std::string::npos && end > pos_ + 1) {
                tokenText_ = text_.substr(pos_, end - pos_ + 1);
                pos_ = end + 1;
                kind_ = TK_ID;
                return;
            }
        }
        auto startsWith = [&](const char* s) { return text_.compare(pos_, std::char_traits<char>::length(s), s) == 0; };
        struct FIXED {
            const char* text;
            TOKEN_KIND kind;
            const char* name;
        };
        // The first match wins, so a longer token must stand before its own prefix: with "<" ahead
        // of "<=", the input "<=" would be read as "<" and "=". Spellings are unified here too:
        // "<>" gets the name "!=", and "~" counts as a minus.
        static const FIXED FIXED_TOKENS[] = {
            {"#maxint", TK_MAXINT, ""}, {"#succ", TK_SUCC, ""},      {"#int", TK_INT, ""},
            {"!=", TK_COMPARISON, "!="}, {"<>", TK_COMPARISON, "!="}, {"==", TK_COMPARISON, "=="},
            {"<=", TK_COMPARISON, "<="}, {">=", TK_COMPARISON, ">="}, {"<", TK_COMPARISON, "<"},
            {">", TK_COMPARISON, ">"},  {"=", TK_ASSIGN, "="},       {"+", TK_PLUS, "+"},
            {"*", TK_TIMES, "*"},        {",", TK_COMMA, ""},         {".", TK_DOT, ""},
            {":", TK_COLON, ""},         {"?", TK_QUESTION, ""},      {"(", TK_LPAREN, ""},
            {")", TK_RPAREN, ""},        {"_", TK_UNDERSCORE, "_"},   {"-", TK_MINUS, ""},
            {"~", TK_MINUS, ""},         {"|", TK_BAR, ""},
        };
        for (const FIXED& f : FIXED_TOKENS) {
            if (startsWith(f.text)) {
                pos_ += std::char_traits<char>::length(f.text);
                kind_ = f.kind;
                tokenText_ = f.name;
                return;
            }
        }
        // Steps over the unknown character first; without this the skipping loop in syntaxError
        // would meet it again forever.
        ++pos_;
        scanError(std::string("syntax error (") + c + ")");
    }

    // --- error handling: the rest of the file is skipped, every token counted ---
    void syntaxError() {
        // Only the first syntax error is reported; later calls while the parser unwinds do
        // nothing.
        if (!ok_) return;
        ok_ = false;
        reportParseError("syntax error");
        ++PARSE_ERROR_COUNT;
        // Counts the offending token and each one after it: an error with three more tokens behind
        // it adds 1 + 4 in all. Reading to the end also leaves kind_ at TK_EOF, which stops the
        // loops above.
        while (kind_ != TK_EOF) {
            advance();
            if (kind_ != TK_EOF) ++PARSE_ERROR_COUNT;
        }
    }
    // Checks the current token and moves past it. Use atDot for a full stop, where the move has to
    // wait.
    bool expect(TOKEN_KIND k) {
        if (!ok_) return false;
        if (kind_ != k) {
            syntaxError();
            return false;
        }
        advance();
        return true;
    }

    // The full stop ends a statement; its action runs before the next token
    // is read (so that messages name the statement's line).
    bool atDot() {
        if (!ok_) return false;
        if (kind_ != TK_DOT) {
            syntaxError();
            return false;
        }
        return true;
    }
    // Second half of atDot, called by parseFile once the statement's rule or declaration has been
    // added. After a syntax error nothing is left to read.
    void afterDot() {
        if (ok_) advance();
    }

    // Also decides whether a declaration section goes on, so it must agree with what parseLiteral
    // accepts at its start.
    bool startsLiteral() const { return kind_ == TK_ID || kind_ == TK_MINUS; }
    // Must list the same kinds as the cases of parseStatement: one missing here ends the section
    // early, and one missing there turns into a syntax error.
    bool startsStatement() const {
        switch (kind_) {
        case TK_CAUSED:
        case TK_NONEXECUTABLE:
        case TK_FORBIDDEN:
        case TK_EXECUTABLE:
        case TK_INERTIAL:
        case TK_TOTAL:
        case TK_DEFAULT:
        case TK_NOCONCURRENCY:
        case TK_SECUREPLAN:
        case TK_ID:
        case TK_MINUS:
            return true;
        default:
            return false;
        }
    }
    bool startsTerm() const {
        return kind_ == TK_ID || kind_ == TK_NUM || kind_ == TK_MAXINT || kind_ == TK_UNDERSCORE || kind_ == TK_TIME;
    }
    // Lets parseBody tell an empty body from one that follows, and must match the cases of
    // parseBodyLiteral.
    bool startsBodyLiteral() const {
        return startsTerm() || kind_ == TK_MINUS || kind_ == TK_NOT || kind_ == TK_INT || kind_ == TK_SUCC ||
               kind_ == TK_COMPARISON || kind_ == TK_PLUS || kind_ == TK_TIMES;
    }

    // --- values ---
    std::string integerText() {
        if (kind_ == TK_MAXINT) {
            advance();
            // A bound of -1 means that none was given. The error is counted and "-1" stands in as
            // text, so that parsing can continue.
            if (OPTIONS.maxint == -1) {
                countedError("#maxint used but no upper integer bound (option -N) given");
                return "-1";
            }
            return std::to_string(OPTIONS.maxint);
        }
        int value = std::stoi(tokenText_);
        advance();
        // Tracks the largest number written in the input, even one outside the bound. With a bound
        // of 10, the number 12 is recorded, counted as an error and still returned as "12".
        if (value > LARGEST_INPUT_INTEGER) LARGEST_INPUT_INTEGER = value;
        if (OPTIONS.maxint != -1 && OPTIONS.maxint < value) countedError("number outside of given integer range");
        // Rebuilt from the value, so leading zeros vanish: 007 becomes "7".
        return std::to_string(value);
    }

    bool parseTerm(std::string& out) {
        if (!ok_) return false;
        switch (kind_) {
        case TK_ID:
            out = tokenText_;
            advance();
            return true;
        case TK_NUM:
        case TK_MAXINT:
            out = integerText();
            return true;
        case TK_UNDERSCORE:
            out = "_";
            advance();
            return true;
        case TK_TIME:
            advance();
            if (!TIME_TERM_ALLOWED) countedError("Keyword 'time' not allowed here");
            // The variable that stands for the time step. A scanned identifier cannot contain "$",
            // so no variable of the user can clash with it.
            out = "T$1";
            return true;
        default:
            syntaxError();
            return false;
        }
    }

    bool parseArguments(PLAN_LITERAL& l) {
        // at "("
        advance();
        l.hasArguments = true;
        for (;;) {
            std::string t;
            // At least one term is required, also after each comma, so "p()" and "p(a,)" are
            // syntax errors.
            if (!parseTerm(t)) return false;
            l.arguments.push_back(t);
            if (kind_ == TK_COMMA) {
                advance();
                continue;
            }
            return expect(TK_RPAREN);
        }
    }

    bool parseLiteral(PLAN_LITERAL& l) {
        if (!ok_) return false;
        // Clears whatever the caller's object held, as arguments are appended later.
        l = PLAN_LITERAL();
        // This minus is true negation, a part of the literal itself; "not" is dealt with in
        // parseBodyLiteral.
        if (kind_ == TK_MINUS) {
            l.trueNegated = true;
            advance();
        }
        if (kind_ != TK_ID) {
            syntaxError();
            return false;
        }
        l.name = tokenText_;
        advance();
        if (kind_ == TK_LPAREN) return parseArguments(l);
        return true;
    }

    // Built-ins in prefix form: name "(" n terms ")".
    bool parsePrefix(PLAN_LITERAL& l, std::string name, int n) {
        // The callers pass tokenText_ as the name and this call overwrites it, which is why the
        // parameter is taken by value and not by reference.
        advance();
        l = PLAN_LITERAL(false, name);
        l.hasArguments = true;
        if (!expect(TK_LPAREN)) return false;
        for (int i = 0; i < n; ++i) {
            if (i && !expect(TK_COMMA)) return false;
            std::string t;
            if (!parseTerm(t)) return false;
            l.arguments.push_back(t);
        }
        return expect(TK_RPAREN);
    }

    // Turns infix notation into the argument order of the prefix built-ins; x is the left side,
    // already read. "X < 3" becomes <(X,3), and "X = Y + 1" becomes +(Y,1,X) with the result last.
    bool parseInfix(PLAN_LITERAL& l, const std::string& x) {
        if (kind_ == TK_COMPARISON) {
            l = PLAN_LITERAL(false, tokenText_);
            advance();
            std::string y;
            if (!parseTerm(y)) return false;
            l.addArgument(x);
            l.addArgument(y);
            return true;
        }
        if (kind_ != TK_ASSIGN) {
            syntaxError();
            return false;
        }
        advance();
        std::string y, z;
        if (!parseTerm(y)) return false;
        // A single "=" only introduces a sum or a product; plain equality has to be written "==",
        // so "X = Y" is a syntax error.
        if (kind_ != TK_PLUS && kind_ != TK_TIMES) {
            syntaxError();
            return false;
        }
        l = PLAN_LITERAL(false, tokenText_);
        advance();
        if (!parseTerm(z)) return false;
        l.addArgument(y);
        l.addArgument(z);
        l.addArgument(x);
        return true;
    }

    bool parseBodyLiteral(PLAN_BODY_LITERAL& b) {
        b = PLAN_BODY_LITERAL();
        switch (kind_) {
        // Only an ordinary literal may follow "not"; a built-in there is a syntax error.
        case TK_NOT:
            advance();
            b.negative = true;
            return parseLiteral(b.literal);
        case TK_MINUS:
            return parseLiteral(b.literal);
        case TK_INT:
            // The number is the count of arguments each built-in takes: one for #int, two for
            // #succ and comparisons, three for sums and products.
            return parsePrefix(b.literal, "#int", 1);
        case TK_SUCC:
            return parsePrefix(b.literal, "#succ", 2);
        case TK_COMPARISON:
            return parsePrefix(b.literal, tokenText_, 2);
        case TK_PLUS:
        case TK_TIMES:
            return parsePrefix(b.literal, tokenText_, 3);
        // An identifier may be a predicate name or the left side of a built-in, and only the token
        // after it decides. So the name is saved before moving on.
        case TK_ID: {
            std::string name = tokenText_;
            advance();
            if (kind_ == TK_COMPARISON || kind_ == TK_ASSIGN) return parseInfix(b.literal, name);
            b.literal = PLAN_LITERAL(false, name);
            if (kind_ == TK_LPAREN) return parseArguments(b.literal);
            return true;
        }
        // What is left are terms that cannot name a predicate, such as numbers, so an infix
        // built-in has to follow.
        default: {
            std::string x;
            if (!parseTerm(x)) return false;
            return parseInfix(b.literal, x);
        }
        }
    }

    // body ::= (nothing) | body-literal | body "," body-literal
    bool parseBody(PLAN_BODY& body) {
        body.clear();
        if (!ok_) return false;
        // By the grammar the part before the first comma may be empty, so a body may begin with a
        // comma; a literal must then follow.
        if (kind_ == TK_COMMA) {
            advance();
            if (!startsBodyLiteral()) {
                syntaxError();
                return false;
            }
        } else if (!startsBodyLiteral()) {
            // An empty body is valid and uses up no token; whether the current token fits is for
            // the caller to find out.
            return true;
        }
        for (;;) {
            PLAN_BODY_LITERAL b;
            if (!parseBodyLiteral(b)) return false;
            body.push_back(std::move(b));
            if (kind_ != TK_COMMA) return true;
            advance();
            if (!startsBodyLiteral()) {
                syntaxError();
                return false;
            }
        }
    }

    // --- declarations ---
    bool parseCostValue(std::string& out) {
        // "time" is accepted here without asking TIME_TERM_ALLOWED, which governs only terms
        // inside bodies.
        if (kind_ == TK_TIME) {
            advance();
            out = "T$1";
            return true;
        }
        if (kind_ == TK_NUM || kind_ == TK_MAXINT) {
            out = integerText();
            return true;
        }
        if (kind_ == TK_ID) {
            out = tokenText_;
            advance();
            // An identifier counts as a variable if it begins with a capital; a constant or quoted
            // string is counted as an error, but parsing goes on.
            if (!std::isupper(static_cast<unsigned char>(out[0])))
                countedError("Action costs or cost levels should be 'time', a number, or a variable");
            return true;
        }
        syntaxError();
        return false;
    }

    // Reads a literal with optional "requires" and "costs ... where" parts up to the full stop.
    // The declaration is added only once the whole of it has been read, so a syntax error adds
    // nothing.
    void parseDeclaration() {
        PLAN_LITERAL l;
        PLAN_BODY requiresPart, wherePart;
        if (!parseLiteral(l)) return;
        if (kind_ == TK_REQUIRES) {
            advance();
            if (!parseBody(requiresPart)) return;
        }
        if (kind_ == TK_COSTS) {
            advance();
            std::string weight, level;
            if (!parseCostValue(weight)) return;
            // The cost is passed on as one string, weight before level, with level 1 as the
            // default: "costs 3" gives "3:1" and "costs C:2" gives "C:2".
            std::string cost = weight + ":1";
            if (kind_ == TK_COLON) {
                advance();
                if (!parseCostValue(level)) return;
                cost = weight + ":" + level;
                COST_LEVELS_USED = true;
            }
            COSTS_DECLARED = true;
            // "time" may be used as a term only within the where part, so the flag is raised just
            // for that parse. The early return in between happens only after a syntax error, when
            // no more terms are read.
            TIME_TERM_ALLOWED = 1;
            if (kind_ == TK_WHERE) {
                advance();
                if (!parseBody(wherePart)) return;
            }
            TIME_TERM_ALLOWED = 0;
            if (!atDot()) return;
            if (languageC()) countedError("Costs not allowed inPlanning Language C");
            addPlanDeclaration(l, &requiresPart, &cost, &wherePart);
            return;
        }
        if (!atDot()) return;
        addPlanDeclaration(l, &requiresPart, nullptr, nullptr);
        if (languageC()) {
            // In language C a declaration also adds a rule, with the literal as head and the
            // requires part as its if part. It counts as initial for fluents but not for actions,
            // and the flag is not put back; the next "initially" or "always" section sets it anew.
            IN_INITIAL_SECTION = DECLARING_FLUENTS ? 1 : 0;
            addPlanRule(&l, &requiresPart, nullptr, true);
        }
    }

    // --- statements ---
    bool parseConditions(PLAN_BODY& ifPart, PLAN_BODY& afterPart, bool& hasIf, bool& hasAfter) {
        // The flags record that the keyword was there, which the bodies cannot show: "if" with
        // nothing behind it is valid and leaves the body empty.
        hasIf = hasAfter = false;
        if (kind_ == TK_IF) {
            hasIf = true;
            advance();
            if (!parseBody(ifPart)) return false;
        }
        if (kind_ == TK_AFTER) {
            hasAfter = true;
            advance();
            if (!parseBody(afterPart)) return false;
        }
        return true;
    }

    // Builds "not" plus the opposite literal: p gives "not -p", and -p gives "not p". Such a
    // condition holds as long as the opposite is not derived.
    static PLAN_BODY_LITERAL complementDefault(const PLAN_LITERAL& l) {
        PLAN_BODY_LITERAL b;
        b.negative = true;
        b.literal = l;
        b.literal.trueNegated = !l.trueNegated;
        return b;
    }

    // Reads one statement and stops on its full stop, leaving the move past it to afterDot. Every
    // case checks the syntax to the end before it adds a rule; breaches of meaning are only
    // counted, and the rule is still added.
    void parseStatement() {
        PLAN_BODY a, ifPart, afterPart;
        bool hasIf = false, hasAfter = false;
        PLAN_LITERAL l;
        TOKEN_KIND k = kind_;
        switch (k) {
        case TK_CAUSED: {
            advance();
            bool hasHead = true;
            if (kind_ == TK_FALSE) {
                // "caused false" has no head, which addPlanRule is told by a null pointer.
                hasHead = false;
                advance();
            } else if (!parseLiteral(l)) {
                return;
            }
            if (!parseConditions(ifPart, afterPart, hasIf, hasAfter) || !atDot()) return;
            addPlanRule(hasHead ? &l : nullptr, &ifPart, &afterPart, false);
            return;
        }
        case TK_ID:
        case TK_MINUS:
            if (!parseLiteral(l) || !atDot()) return;
            // A bare literal is a head without conditions.
            addPlanRule(&l, nullptr, nullptr, false);
            return;
        case TK_NONEXECUTABLE: {
            advance();
            if (!parseBody(a) || !parseConditions(ifPart, afterPart, hasIf, hasAfter) || !atDot()) return;
            if (hasAfter) countedError("No after part allowed in nonexecutable statements");
            for (const PLAN_BODY_LITERAL& b : a) {
                if (b.negative)
                    countedError("Negation as failure not allowed for A in rule: nonexecutable A if B");
                else if (!ACTION_TABLE.contains(b.literal.name))
                    countedError("Only actions allowed for A in rule: nonexecutable A if B");
            }
            // The conditions and the actions all go into the after part of a rule without a head:
            // "nonexecutable a if b" becomes "caused false after b, a".
            PLAN_BODY after = ifPart;
            after.insert(after.end(), a.begin(), a.end());
            addPlanRule(nullptr, nullptr, &after, false);
            return;
        }
        case TK_FORBIDDEN:
            advance();
            // The body follows directly, without an "if"; the rule added is the same as for
            // "caused false if ... after ...".
            if (!parseBody(ifPart)) return;
            if (kind_ == TK_AFTER) {
                advance();
                if (!parseBody(afterPart)) return;
            }
            if (!atDot()) return;
            addPlanRule(nullptr, &ifPart, &afterPart, false);
            return;
        case TK_EXECUTABLE: {
            advance();
            if (!parseLiteral(l) || !parseConditions(ifPart, afterPart, hasIf, hasAfter) || !atDot()) return;
            if (languageC()) {
                countedError("Executable not allowed in Frontend -FPc");
            } else {
                if (!ACTION_TABLE.contains(l.name)) countedError("Only actions allowed for A in rule: executable A if B");
                if (hasAfter) countedError("No after part allowed in executable statements");
            }
            // The rule is added as a non-initial one even within an "initially" section. The old
            // value is put back so that the statements behind it still count as initial.
            int saved = IN_INITIAL_SECTION;
            IN_INITIAL_SECTION = 0;
            addPlanRule(&l, &ifPart, nullptr, true);
            IN_INITIAL_SECTION = saved;
            return;
        }
        case TK_INERTIAL: {
            advance();
            if (!parseBody(a) || !parseConditions(ifPart, afterPart, hasIf, hasAfter) || !atDot()) return;
            if (languageC() && (hasIf || hasAfter))
                countedError("inertial ... if... after ... not allowed in Frontend -FPc");
            for (const PLAN_BODY_LITERAL& b : a)
                if (b.negative)
                    countedError("Negation as failure not allowed for A in rule: inertial A if B after C");
            // Each literal's rule carries only its own additions: carrying
            // those of the earlier literals would make one fluent's inertia
            // depend on another's.
            for (const PLAN_BODY_LITERAL& b : a) {
                PLAN_BODY ifCopy = ifPart, afterCopy = afterPart;
                if (languageC()) {
                    PLAN_BODY_LITERAL same;
                    same.literal = b.literal;
                    ifCopy.push_back(same);
                } else {
                    // Keeps the literal unless its opposite is derived: "inertial p if q after r"
                    // becomes "caused p if q, not -p after r, p". Language C repeats p itself in
                    // the if part instead.
                    ifCopy.push_back(complementDefault(b.literal));
                }
                PLAN_BODY_LITERAL before;
                before.literal = b.literal;
                afterCopy.push_back(before);
                addPlanRule(&b.literal, &ifCopy, &afterCopy, false);
            }
            return;
        }
        case TK_TOTAL: {
            advance();
            if (!parseLiteral(l) || !parseConditions(ifPart, afterPart, hasIf, hasAfter) || !atDot()) return;
            // Only counted, like the checks below it; the rule is added in any case, with the same
            // last argument as for "executable".
            if (l.trueNegated) countedError("True negation not allowed for A in rule: total A if B after C");
            if (languageC())
                countedError("Total not allowed in Frontend -FPc");
            else if (!FLUENT_TABLE.contains(l.name))
                countedError("Only fluents allowed for A in rule: total A if B");
            addPlanRule(&l, &ifPart, &afterPart, true);
            return;
        }
        case TK_DEFAULT: {
            advance();
            if (!parseBody(a) || !atDot()) return;
            for (const PLAN_BODY_LITERAL& b : a)
                if (b.negative) countedError("Negation as failure not allowed for A in rule: default A");
            for (const PLAN_BODY_LITERAL& b : a) {
                // One rule per literal, each with a fresh condition: "default p" becomes "caused p
                // if not -p", or "caused p if p" in language C.
                PLAN_BODY fresh;
                if (languageC()) {
                    PLAN_BODY_LITERAL same;
                    same.literal = b.literal;
                    fresh.push_back(same);
                } else {
                    fresh.push_back(complementDefault(b.literal));
                }
                addPlanRule(&b.literal, &fresh, nullptr, false);
            }
            return;
        }
        case TK_NOCONCURRENCY:
            advance();
            if (!atDot()) return;
            // Takes effect only while both limits are 0, so limits that are already set are left
            // as they are.
            if (MIN_ACTIONS_PER_TIME == 0 && MAX_ACTIONS_PER_TIME == 0) MAX_ACTIONS_PER_TIME = 1;
            return;
        case TK_SECUREPLAN:
            advance();
            if (!atDot()) return;
            if (languageC()) countedError("Secure Planning not allowed in Frontend -FPc");
            // Bit 1 switches secure planning on, but a mode with bit 2 set is kept unchanged.
            if (!(PLANNING_MODE & 2)) PLANNING_MODE |= 1;
            return;
        default:
            syntaxError();
        }
    }

    // --- goal ---
    void parseGoal() {
        PLAN_BODY body;
        // A goal ends with "?" and an optional length in parentheses, not with a full stop.
        if (!parseBody(body) || !expect(TK_QUESTION)) return;
        bool withLength = false;
        int k = 0;
        if (kind_ == TK_LPAREN) {
            advance();
            // Only a plain number will do; #maxint is refused, and the value is not compared with
            // the integer bound.
            if (kind_ != TK_NUM) return syntaxError();
            k = std::stoi(tokenText_);
            if (k > LARGEST_INPUT_INTEGER) LARGEST_INPUT_INTEGER = k;
            advance();
            // The parenthesis is checked but stays the current token until the goal is stored, as
            // atDot does with a full stop.
            if (kind_ != TK_RPAREN) return syntaxError();
            withLength = true;
        }
        if (PLANNING_GOAL_SET) {
            // A PLAN_LENGTH that is already set overrides the lengths in the goals, so both are
            // shown with it. Otherwise, a goal with length 4 after one with length 3 is reported
            // as 4 replacing 3, and a missing length shows as 0.
            int kNew = PLAN_LENGTH >= 0 ? PLAN_LENGTH : (withLength ? k : 0);
            int kOld = PLAN_LENGTH >= 0 ? PLAN_LENGTH : (GOAL_PLAN_LENGTH >= 0 ? GOAL_PLAN_LENGTH : 0);
            std::ostringstream w;
            w << "Warning: goal: ";
            printPlanBodyLiterals(w, body);
            w << "? (" << kNew << (withLength ? ") replaces goal: " : ") replaces goal:");
            printPlanBodyLiterals(w, PLANNING_GOAL);
            w << "? (" << kOld << ")";
            // Flushed first so that the warning on the error stream comes after the output written
            // so far.
            std::cout.flush();
            std::cerr << w.str() << std::endl;
        }
        PLANNING_GOAL = body;
        // An empty goal does not count as set, so a later goal replaces it without a warning.
        PLANNING_GOAL_SET = !body.empty();
        if (withLength) {
            if (PLAN_LENGTH < 0) GOAL_PLAN_LENGTH = k;
        } else {
            // The new goal has no length, so the one left by an earlier goal must not carry over.
            GOAL_PLAN_LENGTH = -1;
        }
        if (withLength) advance();
    }

    // Only a reference: the caller's string must outlive the parser.
    const std::string& text_;
    // First character behind the current token.
    size_t pos_ = 0;
    TOKEN_KIND kind_ = TK_EOF;
    std::string tokenText_;
    // Goes false at the first syntax error and never returns to true; the parse methods test it to
    // unwind.
    bool ok_ = true;
};

}  // namespace

// The result is 0 even after errors; they show only in PARSE_ERROR_COUNT.
int parsePlanningText(const std::string& text) {
    PLAN_PARSER parser(text);
    parser.parseFile();
    return 0;
}

// False means that the file could not be read. Errors in its text do not change the result, so
// check PARSE_ERROR_COUNT as well.
bool parsePlanningFile(const char* fileName) {
    std::string text;
    if (!readInputFile(fileName, text)) return false;
    parsePlanningText(text);
    return true;
}
