// Text rewrites of the database interface: empty literals, blocks, binds.

#include "platform/oradb/SqlText.h"

#include <gtest/gtest.h>

using namespace oradb::sqltext;

// Each case checks emptyLiteralsToNull. Only a literal that is exactly two quote characters
// becomes NULL. Doubled quotes inside longer literals, E-strings, quoted identifiers, comments and
// dollar-quoted bodies are left as written. The LIKE'' case shows that a space is put before NULL.
TEST(SqlText, EmptyLiteralsBecomeNullOnlyWhenWhole) {
    struct Case { const char* in; const char* out; } cases[] = {
        {"UPDATE t SET a='' WHERE b=1", "UPDATE t SET a=NULL WHERE b=1"},
        {"INSERT INTO t VALUES ('','x','')", "INSERT INTO t VALUES (NULL,'x',NULL)"},
        {"SELECT 'it''s' FROM t", "SELECT 'it''s' FROM t"},          // doubled quote inside a literal
        {"SELECT '''' FROM t", "SELECT '''' FROM t"},                // a literal holding one quote
        {"SELECT 'a''''b', '' FROM t", "SELECT 'a''''b', NULL FROM t"},
        {"SELECT ''''''", "SELECT ''''''"},                          // two quotes inside
        {"SELECT E'\\'' , E''", "SELECT E'\\'' , NULL"},             // escape-string literals
        {"SELECT \"a''b\" FROM t WHERE x=''", "SELECT \"a''b\" FROM t WHERE x=NULL"},
        {"SELECT 1 -- it''s ''\nFROM t", "SELECT 1 -- it''s ''\nFROM t"},
        {"SELECT /* '' */ $$''$$, $f$ '' $f$", "SELECT /* '' */ $$''$$, $f$ '' $f$"},
        {"SELECT x FROM t WHERE y IS NOT NULL AND z=''", "SELECT x FROM t WHERE y IS NOT NULL AND z=NULL"},
        {"WHERE a LIKE''", "WHERE a LIKE NULL"},
    };
    // The input SQL is streamed after a failed comparison so the report names the failing case.
    for (const Case& c : cases)
        EXPECT_EQ(emptyLiteralsToNull(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

TEST(SqlText, BlankRewriteTouchesOnlyWholeEmptyLiterals) {
    // Here '' becomes the one-space literal ' ' rather than NULL, while 'it''s' stays because its
    // quotes are escapes inside a longer literal.
    EXPECT_EQ(emptyLiteralsToBlank("UPDATE t SET a='', b='it''s'"), "UPDATE t SET a=' ', b='it''s'");
    // '''' is a single literal holding one quote, not two empty literals, so nothing changes.
    EXPECT_EQ(emptyLiteralsToBlank("SELECT ''''"), "SELECT ''''");
}

// blockToCall turns a BEGIN ... END block holding exactly one procedure call into a CALL
// statement, and reports through the optional flag whether it did.
TEST(SqlText, BlocksBecomeCalls) {
    bool block = false;
    EXPECT_EQ(blockToCall("Begin XT_wkr_job_qty('401','0001',0,1,0); end;", &block),
              "CALL XT_wkr_job_qty('401','0001',0,1,0)");
    EXPECT_TRUE(block);
    // Letter case and surrounding spaces do not matter, and the semicolons before and after END
    // are dropped.
    EXPECT_EQ(blockToCall("  BEGIN p(a,b) ;  END ; "), "CALL p(a,b)");
    // A call written without parentheses gets an empty argument list.
    EXPECT_EQ(blockToCall("begin p; end;"), "CALL p()");
    // The semicolon and END inside the quoted argument do not end the block.
    EXPECT_EQ(blockToCall("Begin p('x; end;'); end;"), "CALL p('x; end;')");
    // Not a single call: left alone.
    EXPECT_EQ(blockToCall("Begin p(1); q(2); end;", &block), "Begin p(1); q(2); end;");
    // The flag is set back to false when no rewrite happens, so the earlier true does not carry
    // over.
    EXPECT_FALSE(block);
    EXPECT_EQ(blockToCall("SELECT 1", &block), "SELECT 1");
    EXPECT_FALSE(block);
}

TEST(SqlText, BindsOutsideLiteralsAndCasts) {
    QStringList order;
    const QString out = substituteBinds(
        "CALL p(:A, ':A', x::text, :b, :missing) -- :A",
        [](const QString& n) { return n.compare("a", Qt::CaseInsensitive) == 0 ? QString("NULL")
                                    : n == "b"                                 ? QString("'v'")
                                                                               : QString(); },
        &order);
    // :missing stays because the lookup returned an empty QString. The binds inside the literal,
    // the :: cast and the comment are not looked up.
    EXPECT_EQ(out, "CALL p(NULL, ':A', x::text, 'v', :missing) -- :A");
    // Names are recorded in their source spelling, in the order they appear, and only for binds
    // that were replaced.
    EXPECT_EQ(order, QStringList({"A", "b"}));
}

TEST(SqlText, TerminatorStrippedOutsideLiterals) {
    EXPECT_EQ(stripTerminator(" SELECT 1; "), "SELECT 1");
    // A semicolon inside a literal is not a terminator.
    EXPECT_EQ(stripTerminator("SELECT ';'"), "SELECT ';'");
}

TEST(SqlText, LiteralsLoseNulAndLoneSurrogates) {
    const QString nul(QChar(0)), high(QChar(0xD83D)), low(QChar(0xDE00));
    struct Case { QString in; QString out; } cases[] = {
        {"B-100", "'B-100'"},
        {"B" + nul + "1" + nul, "'B1'"},
        {nul, "''"},
        {"a" + high, "'a'"},
        {low + "a", "'a'"},
        {"x" + high + low + "y", "'x" + high + low + "y'"}, // a whole pair stays
        {low + high, "''"},                                // reversed: two lone halves
        {"it's" + nul, "'it''s'"},
    };
    // A failing input is printed as the hex of its UTF-8 bytes, because NUL and lone surrogates do
    // not print readably.
    for (const Case& c : cases) EXPECT_EQ(quoteLiteral(c.in), c.out) << c.in.toUtf8().toHex().constData();
}

// withValues fills $n from the 1-based list in one pass. $10 is one number, while $0, a bare $ and
// numbers past the list stay. Inserted text is not scanned again. A null QVariant and an empty
// QString both give NULL, and a backslash makes an E'' string with backslashes doubled.
TEST(SqlText, ValuesTakeTheirPlacesOnce) {
    struct Case {
        const char* sql;
        QList<QVariant> params;
        const char* out;
    } cases[] = {
        {"SELECT a FROM t WHERE b = $1 AND c = $2", {QStringLiteral("x"), 3}, "SELECT a FROM t WHERE b = 'x' AND c = '3'"},
        {"SELECT $1, $10", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, "SELECT '1', '10'"},
        {"SELECT $1, $12", {QStringLiteral("a")}, "SELECT 'a', $12"},          // no value for $12
        {"SELECT $2, $1", {QStringLiteral("$2"), QStringLiteral("b")}, "SELECT 'b', '$2'"}, // a value is not read again
        {"SELECT $1, $2", {QVariant(), QString()}, "SELECT NULL, NULL"},
        {"SELECT $1", {QStringLiteral("it's")}, "SELECT 'it''s'"},
        {"SELECT $1", {QStringLiteral("a\\b'c")}, "SELECT E'a\\\\b''c'"}, // an escape string
        {"SELECT $ || $0", {QStringLiteral("a")}, "SELECT $ || $0"},
        {"SELECT 1", {}, "SELECT 1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(withValues(QString::fromUtf8(c.sql), c.params), QString::fromUtf8(c.out)) << c.sql;
}
