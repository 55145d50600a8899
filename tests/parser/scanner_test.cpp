/*
 * Fixes how text is cut into tokens, which characters are refused and how lines are counted. The
 * tokens helper turns a whole text into one string of kind codes, so a case is a comparison of two
 * strings. Line number, error count and captured messages carry over from one call to the next
 * within a test.
 */
#include <string>
#include <vector>

#include "parse_fixture.h"

namespace {

// The tokens of a text, each as its kind code and, for names and numbers,
// its text ("258:p").
std::string tokens(const std::string& text) {
    setScannerInput(text.data(), text.data() + text.size());
    std::string s;
    for (TOKEN t = nextProgramToken(); t.kind != TOK_END; t = nextProgramToken()) {
        if (!s.empty()) s += ' ';
        s += std::to_string(t.kind);
        if (t.kind == TOK_SYMBOL || t.kind == TOK_NUMBER) s += ":" + std::string(t.text);
    }
    return s;
}

class ScannerTest : public ParseTest {};

TEST_F(ScannerTest, SpellingsOfTheSameToken) {
    const std::vector<std::pair<std::string, std::string>> same = {
        {"p(X) :- q(X).", "p(X) <- q(X)."},
        {"a != b", "a <> b"},
        {"not a", "non a"},
    };
    for (const auto& [a, b] : same) EXPECT_EQ(tokens(a), tokens(b)) << a;
}

// "<-" is one token unless a space parts it. A word such as "v" is a keyword only when it stands
// alone, whereas "#count" is recognised even in front of further letters, leaving x as a name.
TEST_F(ScannerTest, LongestMatchAndKeywords) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"p(1..3)", "258:p 277 259:1 263 263 259:3 278"},
        {"X<-1", "258:X 274 259:1"},
        {"X < -1", "258:X 285 270 259:1"},
        {"v vx nota v_1", "273 258:vx 258:nota 258:v_1"},
        {"_abc", "276 258:abc"},
        {"#maxint #maxi", "304 297 258:i"},
        {"#count #countx #exists #const", "296 296 258:x 301 305"},
        {"a:-b:~c:d", "258:a 274 258:b 275 258:c 264 258:d"},
        {"== = <= >= < > ! ? ~ | ;", "283 271 287 288 285 286 266 306 303 272 265"},
        {"\"a b\"(007)", "258:\"a b\" 277 259:007 278"},
        {"p. % comment ( ]\nq", "258:p 263 258:q"},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(tokens(text), expected) << text;
    EXPECT_EQ(err.str(), "");
    EXPECT_EQ(PARSE_ERROR_COUNT, 0);
}

// Nine digits always fit a 32-bit integer, ten may not. The refused number comes out as a single
// token.
TEST_F(ScannerTest, NumbersOfTenDigitsAreRefused) {
    EXPECT_EQ(tokens("123456789"), "259:123456789");
    EXPECT_EQ(tokens("1234567890"), "260");
    EXPECT_EQ(err.str(), "in.dl: line 1: numeric constant 1234567890 is too long.\n");
    EXPECT_EQ(PARSE_ERROR_COUNT, 1);
}

TEST_F(ScannerTest, StrayCharactersAreReportedOneByOne) {
    EXPECT_EQ(tokens("a & #Int '"), "258:a 260 260 258:Int 260");
    EXPECT_EQ(err.str(),
              "in.dl: line 1: syntax error (&).\n"
              "in.dl: line 1: syntax error (#).\n"
              "in.dl: line 1: syntax error (').\n");
    EXPECT_EQ(PARSE_ERROR_COUNT, 3);
}

TEST_F(ScannerTest, LineEnds) {
    CURRENT_LINE = 1;
    EXPECT_EQ(tokens("a\r\nb\nc\r d"), "258:a 258:b 258:c 260 258:d");
    EXPECT_EQ(CURRENT_LINE, 3);
    EXPECT_EQ(err.str(), "in.dl: line 3: syntax error (\r).\n");
}

TEST_F(ScannerTest, QuotedStringSpansLinesWithoutCountingThem) {
    CURRENT_LINE = 1;
    EXPECT_EQ(tokens("\"a\nb\" x\n"), "258:\"a\nb\" 258:x");
    EXPECT_EQ(CURRENT_LINE, 2);
    // An unclosed quote is refused by itself, and scanning goes on with the word after it.
    EXPECT_EQ(tokens("x \"open"), "258:x 260 258:open");
    EXPECT_EQ(err.str(), "in.dl: line 2: syntax error (\").\n");
}

TEST_F(ScannerTest, DirectivesOnlyAtTheStartOfALine) {
    // Code 261 is the newline that closes a directive; other newlines give no token.
    EXPECT_EQ(tokens("#import(a).\nb"), "307 277 258:a 278 263 261 258:b");
    EXPECT_EQ(tokens("  #import"), "260 258:import");
    // The line is 2 because the first text contained a newline.
    EXPECT_EQ(err.str(), "in.dl: line 2: syntax error (#).\n");
    // After the directive's line the newline is an ordinary line end again.
    EXPECT_EQ(tokens("#export\n\nx"), "308 261 258:x");
}

TEST_F(ScannerTest, DollarNamesOnlyInGeneratedText) {
    // The whole name is swallowed, so no token for x follows.
    EXPECT_EQ(tokens("$x"), "260");
    EXPECT_EQ(err.str(), "in.dl: line 1: identifier starts with '$'.\n");
    INTERNAL_PARSE = true;
    EXPECT_EQ(tokens("$time(T$1)"), "258:$time 277 258:T$1 278");
}

}  // namespace
